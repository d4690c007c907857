#include "widget_test_support.h"

#include "widgets/soft_shadow.h"

#include <QFrame>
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
