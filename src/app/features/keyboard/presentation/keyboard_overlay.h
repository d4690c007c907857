#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <vector>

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
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    // Sizes the keys to the box.
    void fitKeys();

    static constexpr int kSideMargin = 24;
    static constexpr int kEndMargin = 8;
    std::vector<QPointer<QToolButton>> keys_;
    int rowCount_ = 0;
    int longestRow_ = 0;
    QPoint grab_;
    bool dragging_ = false;

    std::shared_ptr<KeyboardController> controller_;
};

} // namespace quillomar
