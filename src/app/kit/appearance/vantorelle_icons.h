#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;
class QRectF;

namespace quillomar {

// The symbols of the kit's pages, drawn as vector shapes on a 24-unit grid.
enum class VantorelleIcon {
    apps,     // a grid of four rounded squares (an app without picture)
    feedback, // a speech bubble with lines of text
    image,    // a framed picture with a hill and a sun
    send,     // a paper plane
    check,    // a check mark in a circle
    error,    // an exclamation mark in a circle
    close,    // a cross
};

void paintVantorelleIcon(QPainter &painter, const QRectF &rect, VantorelleIcon icon, const QColor &colour,
                         bool mirrored = false);
QIcon vantorelleIcon(VantorelleIcon icon, const QColor &colour, bool mirrored = false);

// One symbol at a fixed square size.
class VantorelleIconView : public QWidget {
    Q_OBJECT
public:
    VantorelleIconView(VantorelleIcon icon, const QColor &colour, int size, QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    void setIcon(VantorelleIcon icon);
    VantorelleIcon icon() const { return icon_; }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VantorelleIcon icon_;
    QColor colour_;
};

} // namespace quillomar
