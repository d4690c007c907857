#include "widget_test_support.h"

#include "widgets/soft_shadow.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

namespace quillomar::test {
namespace {

class CardShadowTest : public WidgetTest {
protected:
    // What the window shows: its backing store as last painted, not a fresh rendering.
    QImage onScreen(QWidget &window)
    {
        drainEvents();
        return window.screen()->grabWindow(window.winId()).toImage();
    }
    static int lightness(const QImage &image, QPoint at) { return image.pixelColor(at).lightness(); }
};

// The shadow a drop-shadow effect drew under a box of that size and corner radius, the box itself
// left out, on a transparent picture with `margin` around the box.
QImage effectsShadow(const QSize &box, int radius, const SoftShadow &shadow, int margin)
{
    QPixmap shape(box);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    QGraphicsScene scene;
    auto *item = scene.addPixmap(shape);
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(shadow.blurRadius);
    effect->setOffset(shadow.offset);
    effect->setColor(shadow.colour);
    item->setGraphicsEffect(effect);
    const QRectF area(-margin, -margin, box.width() + 2 * margin, box.height() + 2 * margin);
    scene.setSceneRect(area);
    QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    return image;
}

// Every size of box, small or far larger than the picture the shadow is made from, gets the
// shadow the effect drew, outside the box (which covers the rest).
TEST(SoftShadowLook, IsTheDropShadowEffectsForEverySize)
{
    const SoftShadow shadow{28, QPoint(0, 6), QColor(0, 0, 0, 90)};
    const int radius = 20;
    const int margin = softShadowReach(shadow) + 4;
    for (const QSize box : {QSize(40, 30), QSize(150, 150), QSize(460, 230), QSize(900, 640)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(box.width()).arg(box.height()).toStdString());
        const QImage theirs = effectsShadow(box, radius, shadow, margin);
        QImage mine(theirs.size(), QImage::Format_ARGB32_Premultiplied);
        mine.fill(Qt::transparent);
        {
            QPainter painter(&mine);
            paintSoftShadow(painter, QRect(QPoint(margin, margin), box), radius, shadow);
        }
        const QRect covered = QRect(QPoint(margin, margin), box).adjusted(-1, -1, 1, 1);
        int worst = 0;
        QPoint where;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) {
                if (covered.contains(x, y))
                    continue;
                const int difference = std::abs(qAlpha(mine.pixel(x, y)) - qAlpha(theirs.pixel(x, y)));
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        EXPECT_LE(worst, 3) << "at " << where.x() << "," << where.y();
    }
}

// A card made before it has a place (as the keyboard is) gets its shadow once placed; the shadow
// stands under it, follows it on the screen, hides with it and goes with it.
TEST_F(CardShadowTest, FollowsItsCardOnTheScreenAndGoesWithIt)
{
    auto window = makeWindow(600, 400);
    window->setStyleSheet(QStringLiteral("QWidget { background: white; }"));
    auto *card = new QFrame;
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 12px; }"));
    new CardShadow(card, 12, {20, QPoint(0, 4), QColor(0, 0, 0, 120)});
    drainEvents();
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<CardShadow *>(top) && top->isVisible()) << "no window of its own";

    card->setParent(window.get());
    card->setGeometry(100, 100, 200, 100);
    card->show();
    QPointer<CardShadow> shadow = window->findChild<CardShadow *>();
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_LT(window->children().indexOf(shadow), window->children().indexOf(card)) << "under the card";

    const QPoint below(200, 206);
    QImage shown = onScreen(*window);
    const int plain = lightness(shown, QPoint(500, 350));
    EXPECT_LT(lightness(shown, below), plain - 4) << "the shadow under the card's edge";

    card->move(250, 250);
    shown = onScreen(*window);
    EXPECT_NEAR(lightness(shown, below), plain, 1) << "nothing left where the card was";
    EXPECT_LT(lightness(shown, QPoint(350, 356)), plain - 4) << "the shadow came with the card";

    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());

    delete card;
    EXPECT_FALSE(shadow && shadow->isVisible()) << "gone from the screen with the card";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shadow);
}

} // namespace
} // namespace quillomar::test
