// The alert banner driven as the user sees it: a root window with the banner on top, a fake
// clock moving time, real mouse events on the banner and its close button.
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/drop_down_alert/dropdown_alert.h"
#include "runtime/clock.h"
#include "styles/theme_constants.h"
#include "widgets/animation_settings.h"
#include "widgets/glyph_icons.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillomar {
namespace {

using Phase = DropdownAlertWidget::Phase;

// Time moves only through clock.advance(), so a test can stop 1 ms before a change and then step
// onto it. Messages go in through the static AlertController::show(), and the tests read the
// outcome from the banner widget and its state().
class DropdownAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock and the animation setting are in place before the banner is built, so
        // nothing in it starts on real time.
        Clock::setCurrent(&clock);
        // The value means "animations off": false keeps the slides, whatever the machine's own
        // setting, and true makes banners appear and vanish at once. TearDown() passes nullopt to
        // drop the override.
        AnimationSettings::setOverride(false);
        root = std::make_unique<QWidget>();
        root->resize(1280, 720);
        banner = new DropdownAlert(root.get());
        root->show();
    }

    void TearDown() override
    {
        // Destroys the banner with its window while the fake clock is still current; only then is
        // the clock taken away.
        root.reset();
        Clock::setCurrent(nullptr);
        AnimationSettings::setOverride(std::nullopt);
    }

    DropdownAlertWidget &state() { return banner->state(); }
    Phase phase() { return state().phase(); }

    // Renders the banner and reads a pixel near its bottom left corner, 2 in from the left and 2
    // up from the lower edge, to get the background rather than icon or text.
    QColor surfaceColour()
    {
        const QImage image = banner->grab().toImage();
        return image.pixelColor(2, image.height() - 2);
    }

    // Presses at (200, 30), moves by the given distance and releases there, so swipe(0, -30) ends
    // at (200, 0). sendEvent() delivers directly, so the phase can be checked as soon as this
    // returns.
    void swipe(int dx, int dy)
    {
        const QPointF from(200, 30);
        const QPointF to = from + QPointF(dx, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, banner->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(banner, &press);
        QMouseEvent move(QEvent::MouseMove, to, banner->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(banner, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, banner->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(banner, &release);
    }

    FakeClock clock;
    std::unique_ptr<QWidget> root;
    // Owned by root through Qt's parent link, so it must not be deleted here and is invalid once
    // root is reset.
    DropdownAlert *banner = nullptr;
};

// displayMs runs from the start of the slide in, not from its end, and colour is an ARGB value as
// QColor::fromRgba() takes it.
struct KindCase {
    TypeAlert type;
    qint64 displayMs;
    quint32 colour;
    bool closeButton;
};

// A slide takes 300 ms. For success the checks fall at 150, 300, 2999, 3000, 3299 and 3300 ms; for
// error the last four fall at 7999, 8000, 8299 and 8300 ms. Each case has to end hidden, because
// the next one uses the same banner.
TEST_F(DropdownAlertTest, EachKindSlidesInForItsTimeAndSlidesOutFromTheStartOfTheSlide)
{
    const KindCase cases[] = {
        {TypeAlert::success, 3000, theme::alert::kSuccess, false},
        {TypeAlert::warning, 3000, theme::alert::kWarning, false},
        {TypeAlert::error, 8000, theme::alert::kError, true},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(toString(c.type).toStdString());
        ASSERT_EQ(phase(), Phase::hidden);
        EXPECT_FALSE(banner->isVisible());

        AlertController::show(QStringLiteral("Sale saved"), c.type);
        EXPECT_EQ(phase(), Phase::slidingIn);
        EXPECT_TRUE(banner->isVisible());
        const int height = banner->height();
        EXPECT_EQ(banner->geometry(), QRect(0, -height, 1280, height)) << "starts one banner height above";

        clock.advance(150);
        EXPECT_DOUBLE_EQ(state().progress(), 0.5);
        // progress() follows the clock exactly, 150 / 300 = 0.5, but the widget stands where the
        // last animation frame put it, hence the tolerance. With a banner 60 px high, 4 px would
        // be 20 ms of the slide.
        EXPECT_NEAR(banner->y(), -height / 2, 4) << "half way down at the last frame";

        clock.advance(150);
        EXPECT_EQ(phase(), Phase::shown);
        EXPECT_EQ(banner->geometry(), QRect(0, 0, 1280, height));
        EXPECT_EQ(surfaceColour(), QColor::fromRgba(c.colour));
        EXPECT_EQ(banner->closeButton()->isVisible(), c.closeButton);

        // 300 ms have already passed, so this stops 1 ms short of the display time: 3000 - 300 - 1
        // = 2699 for success.
        clock.advance(c.displayMs - 300 - 1);
        EXPECT_EQ(phase(), Phase::shown) << "still showing 1 ms before the display time";
        clock.advance(1);
        EXPECT_EQ(phase(), Phase::slidingOut) << "display time counts from the start of the slide";
        clock.advance(299);
        EXPECT_TRUE(banner->isVisible());
        clock.advance(1);
        EXPECT_EQ(phase(), Phase::hidden);
        EXPECT_FALSE(banner->isVisible()) << "a hidden banner takes no space and no input";
        EXPECT_FALSE(state().isDisplayTimerRunning());
    }
}

// The second message arrives at 1000 ms and starts the first one's slide out. The relay timer
// holds it back for those 300 ms, so it slides in at 1300, leaves at 4300 and is gone at 4600 ms.
TEST_F(DropdownAlertTest, NewerMessageWaitsForTheOldOneToSlideOutThenStaysItsFullTime)
{
    AlertController::show(QStringLiteral("First"), TypeAlert::success);
    clock.advance(1000);
    AlertController::show(QStringLiteral("Second"), TypeAlert::success);
    EXPECT_EQ(phase(), Phase::slidingOut);
    EXPECT_EQ(state().message(), QStringLiteral("First"));
    EXPECT_TRUE(state().isRelayTimerRunning());
    EXPECT_FALSE(state().isDisplayTimerRunning()) << "the first banner's display timer is cancelled";

    clock.advance(299);
    EXPECT_EQ(state().message(), QStringLiteral("First"));
    clock.advance(1);
    EXPECT_EQ(state().message(), QStringLiteral("Second"));
    EXPECT_EQ(phase(), Phase::slidingIn);
    EXPECT_EQ(banner->findChild<QLabel *>(QStringLiteral("dropdown-alert-message"))->text(), QStringLiteral("Second"));

    clock.advance(2999);
    EXPECT_EQ(phase(), Phase::shown);
    clock.advance(1);
    EXPECT_EQ(phase(), Phase::slidingOut) << "3000 ms from the moment the second slid in";
    clock.advance(300);
    EXPECT_EQ(phase(), Phase::hidden);
}

// The relay wait stays at 300 ms even when the slide back is shorter. Here the banner is gone 100
// ms after the newer messages arrive, yet the text changes only at 300 ms. "Three" takes the place
// of "Two" in that wait, so "Two" never appears.
TEST_F(DropdownAlertTest, OnlyTheNewestOfSeveralMessagesIsShown)
{
    AlertController::show(QStringLiteral("One"), TypeAlert::success);
    clock.advance(100); // a third of the way in: sliding back takes 100 ms
    AlertController::show(QStringLiteral("Two"), TypeAlert::warning);
    AlertController::show(QStringLiteral("Three"), TypeAlert::error);
    clock.advance(150);
    EXPECT_EQ(phase(), Phase::hidden) << "the partly shown banner slid back in proportion";
    EXPECT_EQ(state().message(), QStringLiteral("One"));
    clock.advance(150);
    EXPECT_EQ(state().message(), QStringLiteral("Three"));
    EXPECT_EQ(state().type(), TypeAlert::error);
    // The error needs 8000 + 300 ms to come and go, which leaves 1700 ms in which a message still
    // queued would have shown up.
    clock.advance(10000);
    EXPECT_EQ(phase(), Phase::hidden);
    EXPECT_EQ(state().message(), QStringLiteral("Three")) << "nothing queued behind it";
}

// Whitespace alone counts as blank, and so does a null string. The blank one at 500 ms must change
// nothing: the banner still leaves at 500 + 2500 = 3000 ms, where a restarted timer would have
// kept it until 3500.
TEST_F(DropdownAlertTest, BlankMessagesAreIgnoredAndLeaveABannerOnScreenUntouched)
{
    AlertController::show(QStringLiteral("   "), TypeAlert::error);
    AlertController::show(QString(), TypeAlert::success);
    EXPECT_EQ(phase(), Phase::hidden);
    EXPECT_FALSE(banner->isVisible());

    AlertController::show(QStringLiteral("Customer created"), TypeAlert::success);
    clock.advance(500);
    AlertController::show(QStringLiteral(" \n\t "), TypeAlert::error);
    EXPECT_EQ(phase(), Phase::shown);
    EXPECT_EQ(state().message(), QStringLiteral("Customer created"));
    EXPECT_FALSE(state().isRelayTimerRunning());
    clock.advance(2500);
    EXPECT_EQ(phase(), Phase::slidingOut) << "its display timer was not restarted";
}

TEST_F(DropdownAlertTest, TapsAndSwipesHideOtherBannersButNotErrors)
{
    // A tap on a success banner.
    AlertController::show(QStringLiteral("Saved"), TypeAlert::success);
    clock.advance(300);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_EQ(phase(), Phase::slidingOut);
    EXPECT_FALSE(state().isDisplayTimerRunning());
    // Finishes the slide out, so that the next message slides in directly instead of waiting
    // behind the relay timer.
    clock.advance(300);
    EXPECT_EQ(phase(), Phase::hidden);

    // A vertical drag on a warning banner; a horizontal one does nothing.
    AlertController::show(QStringLiteral("Low stock"), TypeAlert::warning);
    clock.advance(300);
    // Moves 40 px sideways and only 5 px down, so it counts as horizontal and the banner stays.
    swipe(40, 5);
    EXPECT_EQ(phase(), Phase::shown);
    swipe(0, -30);
    EXPECT_EQ(phase(), Phase::slidingOut);
    clock.advance(300);

    // An error banner ignores both and stays its full 8000 ms.
    AlertController::show(QStringLiteral("Printer not found"), TypeAlert::error);
    clock.advance(300);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(300, 30));
    swipe(0, -30);
    EXPECT_EQ(phase(), Phase::shown);
    EXPECT_TRUE(state().isDisplayTimerRunning());
    // 300 + 7699 = 7999 ms since the error appeared, so the ignored tap and swipe neither
    // shortened nor restarted its time.
    clock.advance(7699);
    EXPECT_EQ(phase(), Phase::shown);
    clock.advance(1);
    EXPECT_EQ(phase(), Phase::slidingOut);
}

// The button exists from the start and is only shown or hidden per message, which is why it can be
// looked up before an alert is up and the same pointer checked again for the success banner.
TEST_F(DropdownAlertTest, ErrorBannerClosesWithItsCloseButton)
{
    auto *close = banner->findChild<QToolButton *>(QStringLiteral("dropdown-alert-dismiss"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("dismiss")) << "the key itself without a translator";
    // Setting a translator has to update the existing tooltip straight away, without waiting for
    // the next message.
    banner->setTranslator([](const QString &key) { return key == QLatin1String("dismiss") ? QStringLiteral("Dismiss") : key; });
    EXPECT_EQ(close->toolTip(), QStringLiteral("Dismiss"));

    AlertController::show(QStringLiteral("Sync failed"), TypeAlert::error);
    clock.advance(300);
    ASSERT_TRUE(close->isVisible());
    // Large enough to hit with a finger.
    EXPECT_GE(close->width(), 48);
    EXPECT_GE(close->height(), 48);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(phase(), Phase::slidingOut);
    clock.advance(300);
    EXPECT_EQ(phase(), Phase::hidden);

    AlertController::show(QStringLiteral("Saved"), TypeAlert::success);
    EXPECT_FALSE(close->isVisible()) << "only error banners have a close button";
}

// With no slides the phase jumps straight between hidden and shown. A replacement still goes
// through the relay timer, now with no delay, so the old banner disappears first and advance(0) is
// what lets the new one in.
TEST_F(DropdownAlertTest, WithAnimationsOffBannersComeAndGoAtOnce)
{
    AnimationSettings::setOverride(true);
    AlertController::show(QStringLiteral("First"), TypeAlert::success);
    EXPECT_EQ(phase(), Phase::shown);
    EXPECT_EQ(banner->y(), 0);

    AlertController::show(QStringLiteral("Second"), TypeAlert::success);
    EXPECT_EQ(phase(), Phase::hidden);
    EXPECT_EQ(state().message(), QStringLiteral("First"));
    clock.advance(0);
    EXPECT_EQ(phase(), Phase::shown) << "the replacement comes on the next timer tick";
    EXPECT_EQ(state().message(), QStringLiteral("Second"));

    // The display time is the same as with animations, but the banner goes to hidden without
    // passing through slidingOut.
    clock.advance(3000);
    EXPECT_EQ(phase(), Phase::hidden);
}

struct LayoutCase {
    Qt::LayoutDirection direction;
    TypeAlert type;
};

// Checks positions against the theme constants, so a changed constant needs no change here. The
// error banner has its own trailing padding, and its row is as high as the close button instead of
// the icon.
TEST_F(DropdownAlertTest, LayoutKeepsTheInsetsAndMirrorsForRightToLeft)
{
    using namespace theme::alert;
    const LayoutCase cases[] = {
        {Qt::LeftToRight, TypeAlert::success},
        {Qt::LeftToRight, TypeAlert::error},
        {Qt::RightToLeft, TypeAlert::success},
        {Qt::RightToLeft, TypeAlert::error},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.direction).arg(toString(c.type)).toStdString());
        root->setLayoutDirection(c.direction);
        AlertController::show(QStringLiteral("تم حفظ البيع"), c.type);
        // Completes the slide, then lets Qt apply pending layout work, since the child positions
        // read below are settled only after that.
        clock.advance(300);
        QApplication::processEvents();

        const bool error = c.type == TypeAlert::error;
        const int trailing = error ? kPaddingTrailingWithClose : kPaddingTrailing;
        const int rowHeight = error ? kCloseButtonSize : kIconSize;
        EXPECT_EQ(banner->height(), kInsetTop + rowHeight + kInsetBottom) << "one line of text";

        auto *icon = banner->findChild<GlyphView *>();
        auto *message = banner->findChild<QLabel *>(QStringLiteral("dropdown-alert-message"));
        QToolButton *close = banner->closeButton();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(kIconSize, kIconSize));
        if (c.direction == Qt::LeftToRight) {
            EXPECT_EQ(icon->x(), kPaddingLeading);
            EXPECT_EQ(message->x(), kPaddingLeading + kIconSize + kIconGap);
            // QRect::right() is the last column inside the rectangle, hence the extra 1. In a
            // banner 1280 wide, a trailing padding of 16 would put it at 1263 and leave columns
            // 1264 to 1279 free.
            if (error)
                EXPECT_EQ(close->geometry().right(), banner->width() - 1 - trailing);
        } else {
            EXPECT_EQ(icon->geometry().right(), banner->width() - 1 - kPaddingLeading) << "icon at the right edge";
            EXPECT_EQ(message->geometry().right(), banner->width() - 1 - kPaddingLeading - kIconSize - kIconGap);
            if (error)
                EXPECT_EQ(close->x(), trailing) << "close button at the left edge";
        }
        // Closes through the state, because no single user action fits both kinds: errors ignore
        // taps and success banners have no close button. The 300 ms after it bring the banner back
        // to hidden for the next case.
        banner->state().onCloseAlert();
        clock.advance(300);
    }
}

TEST_F(DropdownAlertTest, BannerFollowsTheWidthOfItsWindow)
{
    AlertController::show(QStringLiteral("Saved"), TypeAlert::success);
    clock.advance(300);
    // Resized while the banner is up; it has to take the new width and stay at the top left
    // corner.
    root->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner->width(), 900);

    // A long message wraps and the banner grows to hold it.
    const int oneLine = banner->height();
    AlertController::show(QString(QStringLiteral("A long message about the printer. ")).repeated(12), TypeAlert::success);
    // 300 ms for the old banner to slide out and 300 ms for the long one to slide in, after which
    // its height is final.
    clock.advance(600);
    EXPECT_GT(banner->height(), oneLine);
}

// An announcement is made when a message starts to slide in, not when show() is called. The third
// message therefore goes unheard until the second has left, and the announcer can be taken out and
// put back in between without losing it.
TEST_F(DropdownAlertTest, EveryMessageIsAnnouncedInTheScreensDirection)
{
    std::vector<AlertAnnouncement> heard;
    banner->state().setAnnouncer([&heard](QWidget *, const AlertAnnouncement &a) { heard.push_back(a); });
    root->setLayoutDirection(Qt::RightToLeft);

    AlertController::show(QStringLiteral("  تم الحفظ  "), TypeAlert::success);
    clock.advance(300);
    AlertController::show(QStringLiteral("فشل الطباعة"), TypeAlert::error);
    clock.advance(600);
    root->setLayoutDirection(Qt::LeftToRight);
    // Title and message are trimmed separately and then joined, so " Sync " and " failed " are
    // read out as "Sync failed".
    banner->state().show(QStringLiteral(" Sync "), QStringLiteral(" failed "), TypeAlert::warning);
    banner->state().setAnnouncer(nullptr);

    // Fatal on purpose: the entries indexed below must exist.
    ASSERT_EQ(heard.size(), 2u) << "the third waits for the second to slide out";
    EXPECT_EQ(heard[0].text, QStringLiteral("تم الحفظ")) << "trimmed";
    EXPECT_EQ(heard[0].politeness, AlertAnnouncement::Politeness::polite);
    EXPECT_EQ(heard[0].direction, Qt::RightToLeft);
    EXPECT_EQ(heard[1].politeness, AlertAnnouncement::Politeness::assertive);

    banner->state().setAnnouncer([&heard](QWidget *, const AlertAnnouncement &a) { heard.push_back(a); });
    clock.advance(300);
    // The announcer refers to the local vector, so it is removed before that goes out of scope;
    // the banner itself lives until TearDown().
    banner->state().setAnnouncer(nullptr);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].text, QStringLiteral("Sync failed")) << "title and message joined by one blank";
    EXPECT_EQ(heard[2].direction, Qt::LeftToRight);
}

// Builds the accessibility events directly, without showing a banner, and checks only which event
// type each politeness maps to.
TEST(AlertAnnouncementTest, ErrorsInterruptAndOtherKindsAreALiveRegionChange)
{
    QWidget banner;
    EXPECT_EQ(AlertAnnouncementEvent(&banner, {QStringLiteral("x"), Qt::LeftToRight,
                                               AlertAnnouncement::Politeness::assertive})
                  .type(),
              QAccessible::Alert);
    EXPECT_EQ(AlertAnnouncementEvent(&banner, {QStringLiteral("x"), Qt::LeftToRight,
                                               AlertAnnouncement::Politeness::polite})
                  .type(),
              QAccessible::NameChanged);
}

// Does without the fixture because that creates a banner in SetUp(), while this test has to send a
// message before there is one.
TEST(AlertControllerTest, MessagesReachOnlyABannerThatIsOnScreen)
{
    FakeClock clock;
    Clock::setCurrent(&clock);
    AnimationSettings::setOverride(false);
    QWidget root;
    root.resize(800, 600);
    root.show();

    AlertController::show(QStringLiteral("Too early"), TypeAlert::success);
    EXPECT_FALSE(AlertController::registered()->hasBanner());

    // Creating the banner is enough to register it with the controller, and destroying it takes it
    // out again.
    auto *banner = new DropdownAlert(&root);
    EXPECT_TRUE(AlertController::registered()->hasBanner());
    EXPECT_EQ(banner->state().phase(), Phase::hidden) << "the early message was dropped, not queued";
    AlertController::show(QStringLiteral("Now"), TypeAlert::success);
    EXPECT_EQ(banner->state().phase(), Phase::slidingIn);

    // Deleted in the middle of its slide, while its timers are running. Qt also removes it from
    // root's children, so root will not delete it a second time.
    delete banner;
    EXPECT_FALSE(AlertController::registered()->hasBanner());
    AlertController::show(QStringLiteral("Gone"), TypeAlert::error); // dropped, and no crash
    clock.advance(10000);
    EXPECT_EQ(clock.activeTimerCount(), 0) << "the banner's timers went with it";

    // Both settings are global, and the clock is a local about to be destroyed, so they are reset
    // before the test returns.
    Clock::setCurrent(nullptr);
    AnimationSettings::setOverride(std::nullopt);
}

} // namespace
} // namespace quillomar
