// The welcome tour's keys and swipes in both reading directions, the banner following the
// running demo, and (with QUILLOMAR_SHOTS_DIR set) pictures of the banner, each tour step and
// the exit dialog in English and Arabic.
#include "widgets/widget_test_support.h"

#include "features/demo/domain/demo_controller.h"
#include "features/demo/presentation/demo_banner.h"
#include "features/demo/presentation/demo_welcome_tour.h"
#include "features/demo/presentation/exit_demo_dialog.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "runtime/clock.h"
#include "overlay_host.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

// Checks the demo's widgets by sending them real key, mouse and swipe input and reading back their
// state. The tour tests compare the step reached and the direction of travel in English and
// Arabic. The banner tests write a demo session into an in-memory store, reload the controller and
// watch the banner follow it, and the same fixture takes the optional pictures. The last part
// holds a demo start open to see how the entry button behaves meanwhile.
class DemoTourWidgetTest : public WidgetTest {};

TEST_F(DemoTourWidgetTest, ArrowKeysFollowTheReadingDirection)
{
    struct Case {
        const char *name;
        AppLocale locale;
        // The two keys swap between the rows: Right goes forward in English, Left goes forward in
        // Arabic.
        Qt::Key forward;
        Qt::Key backward;
    };
    const std::vector<Case> cases{
        {"left to right", AppLocale(QStringLiteral("en"), QStringLiteral("US")), Qt::Key_Right, Qt::Key_Left},
        {"right to left", AppLocale(QStringLiteral("ar")), Qt::Key_Left, Qt::Key_Right},
    };
    for (const Case &c : cases) {
        useLocale(c.locale);
        auto window = makeWindow();
        auto *tour = new DemoWelcomeTour(window.get());
        // The qualified call runs QWidget's own show(), whatever show() the tour class may declare
        // itself.
        tour->QWidget::show();
        drainEvents();
        QTest::keyClick(tour, c.backward); // nothing before the first step
        EXPECT_EQ(tour->step(), 0) << c.name;
        EXPECT_EQ(tour->findChild<QPushButton *>(QStringLiteral("demo-tour-back"))->isVisible(), false) << c.name;
        QTest::keyClick(tour, c.forward);
        QTest::keyClick(tour, c.forward);
        EXPECT_EQ(tour->step(), 2) << c.name;
        // travel() gives the direction of the last move in steps, not on the screen: 1 for forward
        // and -1 for back in both languages.
        EXPECT_EQ(tour->travel(), 1) << c.name;
        EXPECT_NE(tour->findChild<QLabel *>(QStringLiteral("demo-tour-title-pay")), nullptr) << c.name;
        QTest::keyClick(tour, c.backward);
        EXPECT_EQ(tour->step(), 1) << c.name;
        EXPECT_EQ(tour->travel(), -1) << c.name;
        // Steps count from 0, so 4 is the fifth and last one, where the create-account button
        // shows and one more forward key ends the tour.
        tour->go(4);
        EXPECT_TRUE(tour->findChild<QPushButton *>(QStringLiteral("demo-tour-create-account"))->isVisible()) << c.name;
        QTest::keyClick(tour, c.forward); // the last step's next closes the tour as finished
        EXPECT_EQ(DemoWelcomeTour::resultOf(tour->result()), DemoTourResult::finished) << c.name;
        delete tour;
    }
}

TEST_F(DemoTourWidgetTest, SwipesBelowTwoHundredPixelsASecondChangeNothing)
{
    useLocale(AppLocale(QStringLiteral("ar")));
    auto window = makeWindow();
    auto *tour = new DemoWelcomeTour(window.get());
    tour->QWidget::show();
    tour->onSwipe(-199);
    EXPECT_EQ(tour->step(), 0);
    // In Arabic a positive speed moves on and a negative one moves back, so +250 goes from step 0
    // to 1 and -250 returns to 0.
    tour->onSwipe(250); // finger moving right: forwards when reading right to left
    EXPECT_EQ(tour->step(), 1);
    tour->onSwipe(-250);
    EXPECT_EQ(tour->step(), 0);

    // A real drag across the card: finger moving left goes back when reading right to left.
    tour->go(2);
    QWidget *header = tour->findChild<QWidget *>(QStringLiteral("demo-tour-header"));
    ASSERT_NE(header, nullptr);
    // The mouse events are sent to the tour itself, so the header's centre is converted to the
    // tour's coordinates.
    const QPoint from = header->mapTo(tour, header->rect().center());
    QTest::mousePress(tour, Qt::LeftButton, Qt::NoModifier, from);
    // 120 pixels to the left with a 50 ms delay is about 2400 pixels a second, far above the 200
    // limit, so step 2 becomes step 1.
    QTest::mouseRelease(tour, Qt::LeftButton, Qt::NoModifier, from - QPoint(120, 0), 50);
    EXPECT_EQ(tour->step(), 1);
    EXPECT_TRUE(tour->isVisible());
    delete tour;
}

class DemoBannerTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        DemoController::Operations ops;
        ops.demoOwnsCache = [](std::int64_t) { return true; };
        // The controller asks for its store through the callback, so it reads the same prefs that
        // runDemo() writes.
        controller = std::make_shared<DemoController>(
            nullptr, ops, [this]() -> KeyValueStore & { return prefs; }, [] { return QStringLiteral("d"); });
    }
    // Stores a session for business 12 and marks the tour as seen with the same number. The
    // controller takes up the new session at reload(), so the writes must be finished before it.
    void runDemo()
    {
        DemoSession session;
        session.businessId = 12;
        runTask(prefs.write(DemoSessionStore::sessionKey, session.toMap()));
        runTask(prefs.write(DemoTourStore::seenKey, 12));
        controller->reload();
    }

    // Declared before the controller, whose callback returns a reference to it, so that it is
    // destroyed later than the fixture's hold on the controller.
    InMemoryKeyValueStore prefs;
    std::shared_ptr<DemoController> controller;
};

TEST_F(DemoBannerTest, TakesNoSpaceWithoutARunningDemoAndOneRowFromSevenHundredTwenty)
{
    auto window = makeWindow(1000, 400);
    auto *layout = new QVBoxLayout(window.get());
    auto *banner = new DemoBanner(controller, window.get());
    layout->addWidget(banner);
    layout->addStretch(1);
    drainEvents();
    EXPECT_FALSE(banner->isVisible());
    runDemo();
    drainEvents();
    ASSERT_TRUE(banner->isVisible());
    auto *message = banner->findChild<QLabel *>(QStringLiteral("demo-banner-message"));
    auto *exit = banner->findChild<QPushButton *>(QStringLiteral("demo-exit-button"));
    struct Case {
        int width;
        bool oneRow;
    };
    // The two widths sit on either side of the limit: 720 still gives one row, 719 already gives
    // two.
    for (const Case c : {Case{720, true}, Case{719, false}}) {
        banner->setFixedWidth(c.width);
        drainEvents();
        // Both positions are taken in the banner's coordinates. The button shares the row when its
        // top lies above the message's bottom edge, so a top of 10 against a bottom of 30 is one
        // row and a top of 36 is two.
        const bool sameRow = exit->mapTo(banner, QPoint(0, 0)).y() < message->mapTo(banner, QPoint(0, message->height())).y();
        EXPECT_EQ(sameRow, c.oneRow) << c.width;
    }
    // Emptying the session value is enough to hide the banner; no reload is needed.
    controller->session.set(std::nullopt);
    drainEvents();
    EXPECT_FALSE(banner->isVisible());
}

// Pictures for a person to look at; taken only when QUILLOMAR_SHOTS_DIR names a folder.
TEST_F(DemoBannerTest, Screenshots)
{
    // A skip inside a helper cannot return from the calling test, so the empty folder is checked
    // here as well.
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    useShotFont(ShotFamilies::packagedOnly);
    runDemo();
    const auto save = [&shots](QWidget *window, const QString &name) { shots.save(window, name, 80); };
    struct Size {
        const char *name;
        int width, height;
    };
    for (const char *code : {"en", "ar"}) {
        useLocale(AppLocale(QString::fromLatin1(code)));
        for (const Size size : {Size{"wide", 1920, 1080}, Size{"narrow", 1024, 768}}) {
            auto window = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *overlay = new OverlayHost(window.get());
            layout->addWidget(overlay);
            auto *home = new QWidget;
            auto *column = new QVBoxLayout(home);
            column->setContentsMargins(0, 0, 0, 0);
            auto *header = new QLabel(QStringLiteral("  /home"), home);
            header->setFixedHeight(56);
            column->addWidget(header);
            column->addWidget(new DemoBanner(controller, home));
            column->addStretch(1);
            overlay->screens()->addWidget(home);
            window->resize(size.width, size.height);
            window->show();
            QTest::qWaitForWindowExposed(window.get());
            QApplication::setActiveWindow(window.get());
            const QString suffix = QString::fromLatin1(code) + QLatin1Char('_') + QString::fromLatin1(size.name);
            save(window.get(), QStringLiteral("demo_banner_") + suffix);

            auto *tour = new DemoWelcomeTour(home);
            tour->QWidget::show();
            // Steps run from 0 to 4 while the picture names count from 1, so step 0 is saved as
            // demo_tour_1_en_wide.
            for (int step = 0; step < 5; ++step) {
                tour->go(step);
                save(window.get(), QStringLiteral("demo_tour_%1_").arg(step + 1) + suffix);
            }
            // Removed before the exit dialogs open, so that they are pictured over the home page
            // and not over the tour.
            delete tour;
            for (const bool signUp : {false, true}) {
                // The task is kept while its dialog is open. Rejecting the dialog lets it finish,
                // and the answer must then be false.
                auto asking = confirmExitDemo(home, signUp);
                QDialog *dialog = waitForDialog(QStringLiteral("demo-exit-dialog"));
                ASSERT_NE(dialog, nullptr);
                save(window.get(), (signUp ? QStringLiteral("demo_exit_signup_") : QStringLiteral("demo_exit_")) + suffix);
                dialog->reject();
                EXPECT_FALSE(runTask(std::move(asking)));
            }
        }
    }
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// A demo whose start waits until the test lets it finish.
class HeldDemoStart final : public DemoEntry {
public:
    bool release = false;
    int starts = 0;
    QCoro::Task<> start() override
    {
        // Counted before the wait, so a second start would show at once even while the first is
        // still held.
        ++starts;
        // Looks at the flag every 5 ms and gives control back to the event loop in between, so the
        // test can go on clicking and checking.
        while (!release)
            co_await Clock::system().delay(5);
    }
    QCoro::Task<bool> endDemoInsteadOfSignOut() override { co_return false; }
};

class EntryTryDemoTest : public WidgetTest {};

TEST_F(EntryTryDemoTest, TheButtonSpinsWhileTheDemoStartsAndIsUsableAgainAfter)
{
    auto demo = std::make_shared<HeldDemoStart>();
    ServiceRegistry::instance().put<DemoEntry>(demo);
    auto window = makeWindow(500, 200);
    auto *actions = new AccountEntryActions(window.get());
    actions->show();
    QPushButton *button = actions->tryDemoButton();
    ASSERT_EQ(button->objectName(), QStringLiteral("entry_try_demo"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton); // a second press while starting does nothing
    EXPECT_EQ(demo->starts, 1);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(actions->findChild<QWidget *>(QStringLiteral("entry_try_demo_spinner"))->isVisible());
    demo->release = true;
    // The button comes back only after the held start has noticed the flag and finished, so the
    // test waits up to two seconds for it.
    EXPECT_TRUE(spinUntil([&] { return button->isEnabled(); }, 2000));
    EXPECT_EQ(button->text(), translate(QStringLiteral("try_demo")));
}

} // namespace
} // namespace quillomar::test
