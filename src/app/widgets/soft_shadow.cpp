#include "widgets/soft_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace quillomar {

int softShadowReach(const SoftShadow &shadow)
{
    return int(std::ceil(shadow.blurRadius)) + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())) + 1;
}

namespace {

// The box's shape, opaque, in the shadow's colour.
QPixmap shapeOf(const QSize &size, int cornerRadius, const QColor &colour, qreal ratio)
{
    QPixmap shape(size * ratio);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
    painter.fillPath(path, QColor(colour.red(), colour.green(), colour.blue()));
    return shape;
}

// The shadow picture of a box of this size, the box at (reach, reach); made with the drop-shadow
// effect itself, once, so that it looks as the effect did.
QPixmap shadowPicture(const QSize &size, int cornerRadius, const SoftShadow &shadow, qreal ratio)
{
    const int reach = softShadowReach(shadow);
    QGraphicsScene scene;
    auto *item = scene.addPixmap(shapeOf(size, cornerRadius, shadow.colour, ratio));
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(shadow.blurRadius);
    effect->setOffset(shadow.offset);
    effect->setColor(shadow.colour);
    item->setGraphicsEffect(effect);
    const QRectF area(-reach, -reach, size.width() + 2 * reach, size.height() + 2 * reach);
    scene.setSceneRect(area);

    QPixmap picture(area.size().toSize() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    // The effect drew the box itself over its shadow; the card covers that part, and what it
    // leaves (its corners' smoothed edge) must show the shadow alone, as it did.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawPixmap(QPointF(reach, reach), shapeOf(size, cornerRadius, Qt::black, ratio));
    painter.end();
    return picture;
}

} // namespace

void paintSoftShadow(QPainter &painter, const QRect &box, int cornerRadius, const SoftShadow &shadow)
{
    if (box.isEmpty() || !shadow.colour.isValid() || shadow.colour.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int reach = softShadowReach(shadow);
    // The picture of a box just large enough that the middle of each side of its shadow is
    // beyond the corners' reach stands for every larger box: its corners are drawn as they are
    // and the middle row and column stretched, so a dialog of a new size costs no new blur.
    const int side = 2 * (cornerRadius + reach) + 2;
    const bool stretched = box.width() > side && box.height() > side;
    const QSize made = stretched ? QSize(side, side) : box.size();
    const QString key = QStringLiteral("soft-shadow-%1x%2-%3-%4-%5,%6-%7@%8")
                            .arg(made.width())
                            .arg(made.height())
                            .arg(cornerRadius)
                            .arg(shadow.blurRadius)
                            .arg(shadow.offset.x())
                            .arg(shadow.offset.y())
                            .arg(shadow.colour.rgba(), 8, 16)
                            .arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = shadowPicture(made, cornerRadius, shadow, ratio);
        QPixmapCache::insert(key, picture);
    }
    const QRect outer = box.adjusted(-reach, -reach, reach, reach);
    if (!stretched) {
        painter.drawPixmap(outer.topLeft(), picture);
        return;
    }
    // Three columns and three rows each: before the middle, the middle (one pixel, stretched),
    // after it.
    const int whole = side + 2 * reach;
    const int middle = whole / 2;
    const int from[4] = {0, middle, middle + 1, whole};
    const int toX[4] = {outer.left(), outer.left() + middle, outer.right() + 1 - (whole - middle - 1), outer.right() + 1};
    const int toY[4] = {outer.top(), outer.top() + middle, outer.bottom() + 1 - (whole - middle - 1), outer.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(toX[column], toY[row]), QPointF(toX[column + 1], toY[row + 1]));
            const QRectF source(QPointF(from[column], from[row]) * ratio, QPointF(from[column + 1], from[row + 1]) * ratio);
            if (!target.isEmpty())
                painter.drawPixmap(target, picture, source);
        }
    }
}

CardShadow::CardShadow(QWidget *card, int cornerRadius, const SoftShadow &shadow)
    : QWidget(card->parentWidget()), card_(card), cornerRadius_(cornerRadius), shadow_(shadow)
{
    // Unnamed: a shadow is decoration, cut by its parent's edge as the card's own shadow always was.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    card->installEventFilter(this);
    connect(card, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

bool CardShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::ParentChange:
            setParent(card_->parentWidget());
            follow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CardShadow::follow()
{
    // Without a parent the shadow would be a window of its own: it waits for the card to get one.
    if (!card_ || !parentWidget() || card_->parentWidget() != parentWidget()) {
        hide();
        return;
    }
    const int reach = softShadowReach(shadow_);
    setGeometry(card_->geometry().adjusted(-reach, -reach, reach, reach));
    stackUnder(card_);
    setVisible(card_->isVisibleTo(parentWidget()));
}

void CardShadow::paintEvent(QPaintEvent *)
{
    if (!card_)
        return;
    QPainter painter(this);
    const int reach = softShadowReach(shadow_);
    paintSoftShadow(painter, QRect(QPoint(reach, reach), card_->size()), cornerRadius_, shadow_);
}

} // namespace quillomar
