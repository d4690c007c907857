/*
 * Draws the kit's symbols with QPainter on a grid of 24 by 24 units and hands them out in two
 * forms, as a QIcon and as a fixed-size widget. Both forms call the same paint function at the
 * size they need, so a shape is defined in one place and scales without a bitmap. The caller
 * decides whether a QIcon is mirrored, while the widget works it out from its layout direction.
 */
#include "kit/appearance/vantorelle_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillomar {

void paintVantorelleIcon(QPainter &painter, const QRectF &rect, VantorelleIcon icon, const QColor &colour,
                         bool mirrored)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    if (mirrored) {
        // The two steps together turn x into 24 - x, so a point at 21 lands at 3 and the symbol
        // stays inside its rectangle.
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case VantorelleIcon::apps:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The squares start at 3 and 13 and are 8 wide, which leaves a gap of 2 between them and a
        // margin of 3 around.
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col)
                painter.drawRoundedRect(QRectF(3 + col * 10, 3 + row * 10, 8, 8), 2, 2);
        }
        break;
    case VantorelleIcon::feedback: {
        QPainterPath bubble;
        bubble.moveTo(4, 4);
        bubble.lineTo(20, 4);
        bubble.lineTo(20, 16);
        bubble.lineTo(9, 16);
        bubble.lineTo(4, 20);
        bubble.closeSubpath();
        painter.drawPath(bubble);
        painter.drawLine(QPointF(8, 8.5), QPointF(16, 8.5));
        painter.drawLine(QPointF(8, 12), QPointF(13, 12));
        break;
    }
    case VantorelleIcon::image:
        painter.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(10, 11), QPointF(14, 15), QPointF(16, 13),
                                        QPointF(20, 17)}));
        // The frame and the hill are outlines, but the sun is filled, so pen and brush change only
        // after those are drawn.
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(15.5, 8.5), 1.8, 1.8);
        break;
    case VantorelleIcon::send: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        QPainterPath plane;
        plane.moveTo(3, 20);
        plane.lineTo(21, 12);
        plane.lineTo(3, 4);
        plane.lineTo(3, 10.5);
        plane.lineTo(14, 12);
        plane.lineTo(3, 13.5);
        plane.closeSubpath();
        painter.drawPath(plane);
        break;
    }
    case VantorelleIcon::check:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case VantorelleIcon::error:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(12, 16.3), 1.2, 1.2);
        break;
    case VantorelleIcon::close:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    // Undoes the scaling, pen and brush for the caller's painter; each case must therefore leave
    // by break, not by return.
    painter.restore();
}

namespace {

class VantorelleIconEngine final : public QIconEngine {
public:
    VantorelleIconEngine(VantorelleIcon icon, QColor colour, bool mirrored)
        : icon_(icon), colour_(std::move(colour)), mirrored_(mirrored)
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = colour_;
        // The factor applies to the colour's own opacity: a colour at 0.5 is drawn at 0.19 when
        // disabled.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.38);
        paintVantorelleIcon(*painter, rect, icon_, colour, mirrored_);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, and the symbol covers only part of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new VantorelleIconEngine(icon_, colour_, mirrored_); }

private:
    VantorelleIcon icon_;
    QColor colour_;
    bool mirrored_;
};

} // namespace

QIcon vantorelleIcon(VantorelleIcon icon, const QColor &colour, bool mirrored)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new VantorelleIconEngine(icon, colour, mirrored));
}

VantorelleIconView::VantorelleIconView(VantorelleIcon icon, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent), icon_(icon), colour_(colour)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so a symbol laid over a clickable area does
    // not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VantorelleIconView::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void VantorelleIconView::setIcon(VantorelleIcon icon)
{
    icon_ = icon;
    update();
}

void VantorelleIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the paper plane points along the reading direction, so it alone is flipped in
    // right-to-left layouts.
    paintVantorelleIcon(painter, QRectF(rect()), icon_, colour_, layoutDirection() == Qt::RightToLeft
                                                                        && icon_ == VantorelleIcon::send);
}

} // namespace quillomar
