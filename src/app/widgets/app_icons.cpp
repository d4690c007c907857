/*
 * Draws the shell's icons as filled vector paths. The icon engine behind appIcon and the
 * AppIconView widget both end in paintAppIcon, which builds the path on the grid and scales the
 * painter to the target. The path is built anew on every paint, so a changed icon, colour or size
 * needs no more than a repaint.
 */
#include "widgets/app_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillomar {

namespace {

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// Shapes on a 24 x 24 grid. Holes are drawn with the odd-even rule: a shape inside a hole is
// filled again.
QPainterPath pathFor(AppIcon icon)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    switch (icon) {
    case AppIcon::check:
        path.addPolygon(polygon({{9, 16.17}, {4.83, 12}, {3.41, 13.41}, {9, 19}, {21, 7}, {19.59, 5.59}}));
        break;
    case AppIcon::close:
        path.addPolygon(polygon({{19, 6.41}, {17.59, 5}, {12, 10.59}, {6.41, 5}, {5, 6.41}, {10.59, 12},
                                 {5, 17.59}, {6.41, 19}, {12, 13.41}, {17.59, 19}, {19, 17.59}, {13.41, 12}}));
        break;
    case AppIcon::errorOutlined:
        // The circles of radius 10 and 8 leave a ring 2 units wide. The bar and the dot lie inside
        // both circles, so they count as a third layer and are filled again.
        path.addEllipse(QPointF(12, 12), 10, 10);
        path.addEllipse(QPointF(12, 12), 8, 8);
        path.addRect(QRectF(11, 7, 2, 6));
        path.addRect(QRectF(11, 15, 2, 2));
        break;
    case AppIcon::warningOutlined:
        path.addPolygon(polygon({{12, 2}, {23, 21}, {1, 21}, {12, 2}}));
        path.addPolygon(polygon({{12, 5.99}, {19.53, 19}, {4.47, 19}, {12, 5.99}}));
        path.addRect(QRectF(11, 10, 2, 4));
        path.addRect(QRectF(11, 16, 2, 2));
        break;
    }
    return path;
}

class AppIconEngine final : public QIconEngine {
public:
    AppIconEngine(AppIcon icon, QColor colour) : icon_(icon), colour_(std::move(colour)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = colour_;
        // The colour's own alpha is scaled, not replaced: an alpha of 0.5 becomes 0.19 when
        // disabled.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.38);
        paintAppIcon(*painter, rect, icon_, colour);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A size of 24 x 24 at scale 2 gives 48 x 48 pixels. With the ratio set before the painter
        // opens, painting still uses the 24 x 24 coordinates of size.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap holds undefined pixels, and the icon covers only part of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new AppIconEngine(icon_, colour_); }

private:
    AppIcon icon_;
    QColor colour_;
};

} // namespace

void paintAppIcon(QPainter &painter, const QRectF &rect, AppIcon icon, const QColor &colour)
{
    // The shorter side sets the scale and the icon is centred: a 40 x 24 rectangle at the origin
    // gives side 24, moved 8 to the right. The move comes before the scaling, so it stays in the
    // units of rect.
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(pathFor(icon));
    painter.restore();
}

QIcon appIcon(AppIcon icon, const QColor &colour)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new AppIconEngine(icon, colour));
}

AppIconView::AppIconView(AppIcon icon, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent), icon_(icon), colour_(colour)
{
    setFixedSize(size, size);
    // Clicks on the icon go to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::setIcon(AppIcon icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    update();
}

void AppIconView::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAppIcon(painter, rect(), icon_, colour_);
}

} // namespace quillomar
