#pragma once

#include <QFrame>
#include <QPoint>

#include <memory>

namespace quillomar {

class KeyboardController;

// The keys of the on-screen keyboard, redrawn on every update of its controller; hidden unless
// the keyboard is visible. Always laid out left to right.
class KeyboardOverlay : public QFrame {
    Q_OBJECT
public:
    explicit KeyboardOverlay(std::shared_ptr<KeyboardController> controller, QWidget *parent = nullptr);

protected:
    // Dragged by its background: the box follows the pointer and stays where it is dropped.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    QPoint grab_;
    bool dragging_ = false;

    std::shared_ptr<KeyboardController> controller_;
};

} // namespace quillomar
