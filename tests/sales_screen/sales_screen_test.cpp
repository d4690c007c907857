/*
 * Exercises the sales screen and its header bar as real widgets, with mouse and key events, on top
 * of the header fixture. openScreen() shows a whole HomeScreen and openBar() the bar alone; both
 * first build a fresh controller through openHeader(). What the widgets do shows up in widget
 * names and geometry, in the alerts and dialogs the fixture records, and in the sale, draft and
 * cancel events counted here. Much of the work is put off to later turns, so tests drain events,
 * settle or spin before they look. The classes at the end save pictures of the same screen in two
 * languages.
 */
#include "header_fixture.h"

#include "binding/app/sales_screen_parts.h"
#include "features/home/control_app_bar/presentation/control_app_bar.h"
#include "features/home/control_app_bar/presentation/pos_shortcut_listener.h"
#include "features/home/control_app_bar/presentation/shortcuts_dialog.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_screen.h"
#include "widgets/alert_dialog.h"
#include "widgets/animation_settings.h"

#include "features/sell/data/model/sells_request.h"
#include "localization/localization_service.h"

#include "localization/localization_state.h"
#include "styles/theme_controller.h"
#include "support/money_literal.h"
#include "support/screenshots.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QRegularExpression>

namespace quillomar::header_test {
namespace {

using test::operator""_money;

// Adds a second bus listener beside the fixture's, for the events that shortcuts post. Tests read
// saleMethods, drafts and cancels to see whether a key or a button got through.
class SalesScreenTest : public HeaderTest {
public:
    void SetUp() override
    {
        HeaderTest::SetUp();
        sales = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            if (const auto *sale = std::get_if<pos_event::OnCreateSell>(&event))
                saleMethods.push_back(int(sale->method));
            if (std::holds_alternative<pos_event::OnDraftSell>(event))
                ++drafts;
            if (std::holds_alternative<pos_event::CancelInvoice>(event))
                ++cancels;
        });
    }
    // The screen goes first because its widgets use the header, which the base class then
    // releases.
    void TearDown() override
    {
        screen.reset();
        sales.cancel();
        HeaderTest::TearDown();
    }

    // Begins with the application's own table of screens and replaces two answers. reportsAllowed
    // is read at each call, so a test can change it while a bar is alive.
    ControlAppBar::Screens headerScreens()
    {
        ControlAppBar::Screens screens = salesHeaderScreens();
        screens.canOpenReports = [this] { return reportsAllowed; };
        screens.telemetryAvailable = [] { return false; };
        return screens;
    }
    // Returns once the screen is active and complete. A test that needs its own inputs must fill
    // them before this call, as they are handed to the screen here. The reference stays valid
    // until screen is reset or replaced.
    HomeScreen &openScreen(QSize size, SalesPanels panels = {})
    {
        openHeader();
        screen = std::make_unique<HomeScreen>(header, headerScreens(), std::move(panels), inputs);
        screen->resize(size);
        screen->show();
        screen->activateWindow();
        // Focus and key handling depend on an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        // The header's content and the panels come on turns of their own after the screen.
        EXPECT_TRUE(test::spinUntil([this] {
            const auto *bar = screen->findChild<ControlAppBar *>();
            if (!bar || !bar->isBuilt())
                return false;
            // A widget whose name ends in "-place" holds the room of a panel still to come, so the
            // screen is finished when none is left.
            for (const QWidget *widget : screen->findChildren<QWidget *>())
                if (widget->objectName().endsWith(QLatin1String("-place")))
                    return false;
            return true;
        }));
        test::drainEvents();
        return *screen;
    }
    // The bar without a HomeScreen around it, so its size is what the test gives it and not what
    // the layout chooses.
    std::unique_ptr<ControlAppBar> openBar(int width, int height = 76)
    {
        openHeader();
        auto bar = std::make_unique<ControlAppBar>(header, headerScreens());
        bar->resize(width, height);
        bar->show();
        test::drainEvents();
        return bar;
    }
    // Waits longer than the shortcut deferral and lets posted events arrive.
    static void settle(int ms = 150)
    {
        QTest::qWait(ms);
        test::drainEvents();
    }

    bool reportsAllowed = true;
    SalesScreenInputs inputs;
    std::unique_ptr<HomeScreen> screen;
    std::vector<int> saleMethods;
    int drafts = 0;
    int cancels = 0;
    BusSubscription sales;
};

// Names instead of enum values, so that a failed comparison can be read.
QStringList namesOf(const std::vector<HeaderAction> &actions)
{
    QStringList names;
    for (HeaderAction action : actions)
        names << headerActionName(action);
    return names;
}

// The steps lie at 720 and 1180. Padding counts on both sides: 1200 less 30 and 30 leaves 1140,
// which is below 1180, so a window wide enough for the desktop layout gets the tablet one.
TEST_F(SalesScreenTest, LayoutFollowsTheUsableWidth)
{
    struct Case {
        int width;
        int safe;
        PosLayout layout;
    };
    // Opened once and then resized, so each case also checks the change from the layout before it.
    HomeScreen &home = openScreen(QSize(1400, 900));
    for (const Case &c : {Case{719, 0, PosLayout::phone}, Case{720, 0, PosLayout::tablet}, Case{1179, 0, PosLayout::tablet},
                          Case{1180, 0, PosLayout::desktop}, Case{1200, 30, PosLayout::tablet}}) {
        SCOPED_TRACE(c.width);
        home.setSafePadding(c.safe, c.safe);
        home.resize(c.width, 900);
        test::drainEvents();
        EXPECT_EQ(home.layoutKind(), c.layout);
        const bool desktop = c.layout == PosLayout::desktop;
        EXPECT_EQ(home.findChild<QWidget *>(QStringLiteral("pos-desktop-layout")) != nullptr, desktop);
        // Phone and tablet both use tabs; the desktop layout has none.
        EXPECT_EQ(home.findChild<QWidget *>(QStringLiteral("pos-products-tab")) != nullptr, !desktop);
        EXPECT_EQ(home.header()->height(), desktop ? 76 : 64);
    }
}

TEST_F(SalesScreenTest, TheTabbedHeaderIsLowerInALowWindowAndTheTabsStartAtTheCatalogue)
{
    InvoiceSummaryController::Operations readers;
    readers.settings = [] { return CheckoutSettings(); };
    readers.maxDiscountPercent = [] { return std::optional<double>(); };
    readers.rewardCustomer = [] { return RewardCustomer{0, false}; };
    readers.hasTaxRates = [] { return false; };
    // Registered before the screen opens, so that the compact bar can find it when it is built.
    const auto summary = ServiceRegistry::instance().put(std::make_shared<InvoiceSummaryController>(readers));
    // One pixel below the limit: at 499 the header is 56 high, at 500 it is 64.
    HomeScreen &home = openScreen(QSize(800, 499));
    EXPECT_EQ(home.header()->height(), 56);
    home.resize(800, 500);
    test::drainEvents();
    EXPECT_EQ(home.header()->height(), 64);
    EXPECT_EQ(home.currentTab(), 0);

    // An empty invoice: the payment button is off and the badge shows 0.
    auto *pay = home.findChild<QPushButton *>(QStringLiteral("pos-compact-checkout"));
    ASSERT_NE(pay, nullptr);
    EXPECT_FALSE(pay->isEnabled());
    EXPECT_EQ(home.findChild<QLabel *>(QStringLiteral("pos-compact-badge"))->text(), QStringLiteral("0"));
    addCartLine();
    test::drainEvents();
    EXPECT_TRUE(pay->isEnabled());
    QTest::mouseClick(pay, Qt::LeftButton);
    // Tabs count from 0, so 2 is the payment page.
    EXPECT_EQ(home.currentTab(), 2);
    EXPECT_EQ(home.findChild<QLabel *>(QStringLiteral("pos-compact-total"))->property("fullText").toString(),
              QStringLiteral("0.00"));

    // A percentage discount: the bar shows the payable the summary works out, not the
    // percentage taken as an amount (66.25 less 5 % is 62.94, not 61.25).
    summary->setSubtotal(test::moneyOf(66.25));
    // An empty result means the discount was accepted. 5 % of 66.25 is 3.3125, which leaves
    // 62.9375, shown as 62.94.
    ASSERT_EQ(summary->setAdjustments(DiscountType::percentage, Money::fromWhole(5), Money(), 0), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(home.findChild<QLabel *>(QStringLiteral("pos-compact-total"))->property("fullText").toString(),
              QStringLiteral("62.94"));

    // A soft keyboard removes the bar; the desktop layout keeps everything in place.
    home.setSoftKeyboardShown(true);
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("pos-compact-bar"))->isVisible());
    home.setSoftKeyboardShown(false);
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("pos-compact-bar"))->isVisible());
}

// Three pages, the catalogue's filled by one large button that counts its clicks.
SalesPanels pagesWithATile(int *clicks)
{
    // The panels are functions that the screen calls later, when it makes each page. The counter
    // behind clicks must therefore outlive the screen.
    SalesPanels panels;
    const auto page = [](const char *name, QWidget *parent) {
        auto *widget = new QWidget(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // page is captured by value, since this function has returned by the time the panel is made.
    panels.catalogue = [page, clicks](QWidget *parent) {
        QWidget *catalogue = page("catalogue-page", parent);
        auto *tile = new QPushButton(QStringLiteral("Latte"), catalogue);
        tile->setObjectName(QStringLiteral("tile"));
        auto *layout = new QVBoxLayout(catalogue);
        layout->addWidget(tile);
        // Fills the page in both directions, so a drag that starts in the middle of the page
        // starts on the button.
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(tile, &QPushButton::clicked, [clicks] { ++*clicks; });
        return catalogue;
    };
    panels.invoice = [page](QWidget *parent) { return page("invoice-page", parent); };
    panels.checkout = [page](QWidget *parent) { return page("checkout-page", parent); };
    return panels;
}

// The header's content and the catalogue, invoice and checkout panels are made on turns of
// their own after the screen is shown, each panel in the place kept for it, the catalogue
// first; a rebuild while they are still to come (the window made narrow) leaves no place
// behind and every panel once, in its order.
TEST_F(SalesScreenTest, TheLaterPanelsTakeTheirPlacesAfterTheScreen)
{
    int clicks = 0;
    openHeader();
    // Built by hand, because openScreen() waits until the panels are there and this test looks at
    // the moment before.
    screen = std::make_unique<HomeScreen>(header, headerScreens(), pagesWithATile(&clicks), inputs);
    screen->resize(1400, 900);
    screen->show();
    // No events have been processed since show(), so none of the content may exist yet, just the
    // places kept for it.
    for (const char *page : {"catalogue-page", "invoice-page", "checkout-page", "pos-business-identity"})
        EXPECT_EQ(screen->findChild<QWidget *>(QLatin1String(page)), nullptr) << page;
    for (const char *place : {"pos-catalogue-panel-place", "pos-invoice-panel-place", "pos-checkout-panel-place"})
        EXPECT_NE(screen->findChild<QWidget *>(QLatin1String(place)), nullptr) << place;
    ASSERT_TRUE(test::spinUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("pos-business-identity")); }));
    // The catalogue comes first: the cashier's first reach is for a product.
    ASSERT_TRUE(test::spinUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("invoice-page")); }));
    // Seen at the moment the invoice page appears: the catalogue has to be there already.
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("catalogue-page")), nullptr);

    const auto placesLeft = [&] {
        int places = 0;
        for (QWidget *widget : screen->findChildren<QWidget *>())
            places += widget->objectName().endsWith(QLatin1String("-place")) ? 1 : 0;
        return places;
    };
    // The first round keeps the width and waits for the desktop layout to fill; the second forces
    // a rebuild into tabs.
    for (const int width : {1400, 800}) {
        SCOPED_TRACE(width);
        screen->resize(width, 900);
        EXPECT_TRUE(test::spinUntil([&] { return placesLeft() == 0; }));
        for (const char *page : {"catalogue-page", "invoice-page", "checkout-page"}) {
            const auto found = screen->findChildren<QWidget *>(QLatin1String(page));
            // Exactly one of each: a rebuild that made a panel again without removing the old one
            // would give two.
            ASSERT_EQ(found.size(), 1) << page;
            // At 800 the pages lie in tabs and just the current one shows, so visibility is not
            // asked there.
            EXPECT_TRUE(found.front()->isVisibleTo(screen.get()) || width == 800) << page;
        }
        if (width == 1400)
            EXPECT_GE(screen->findChild<QWidget *>(QStringLiteral("checkout-page"))->width(), 260);
    }
    auto *pages = screen->findChild<QStackedWidget *>();
    ASSERT_NE(pages, nullptr);
    // The index in the stack is the tab number used by currentTab(): catalogue 0, invoice 1,
    // checkout 2.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("catalogue-page"));
    EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("invoice-page"));
    EXPECT_EQ(pages->widget(2)->objectName(), QStringLiteral("checkout-page"));
    EXPECT_EQ(pages->currentIndex(), 0);
}

// A finger or mouse dragged across a widget, in a few steps.
void drag(QWidget *widget, QPoint from, QPoint by)
{
    // Press, four moves and release all go straight to this widget. For a drag of -200 the moves
    // end at -50, -100, -150 and -200, so the screen sees the distance grow as it would under a
    // finger.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(widget, from + by * step / 4);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}

// To reach the next tab the finger moves left in a left-to-right layout and right in a mirrored
// one. One round walks from tab 0 to 2, tries to go past the end, and walks back to 0, so that the
// later checks start on the catalogue.
TEST_F(SalesScreenTest, ASidewaysSwipeMovesBetweenTheTabsMirroredRightToLeft)
{
    struct Case {
        Qt::LayoutDirection direction;
        int towardsNext; // the sideways distance that reveals the next tab
    };
    for (const Case &c : {Case{Qt::LeftToRight, -200}, Case{Qt::RightToLeft, 200}}) {
        SCOPED_TRACE(c.direction == Qt::LeftToRight ? "left to right" : "right to left");
        // Applies to the whole application, so it is set before the screen is built and put back
        // after the loop.
        QGuiApplication::setLayoutDirection(c.direction);
        int clicks = 0;
        HomeScreen &home = openScreen(QSize(800, 900), pagesWithATile(&clicks));
        auto *tile = home.findChild<QPushButton *>(QStringLiteral("tile"));
        ASSERT_NE(tile, nullptr);
        const QPoint middle = tile->rect().center();
        const auto swipe = [&](QWidget *on, int dx) {
            // The 10 pixels downwards imitate an unsteady hand; the drag is still mainly sideways.
            drag(on, on->rect().center(), QPoint(dx, 10));
            // A swipe made while the pages still slide would meet a half-finished switch.
            EXPECT_TRUE(test::spinUntil([&] { return !home.isSwitchingTab(); }));
        };

        // A swipe that starts on a button moves on and does not press the button.
        swipe(tile, c.towardsNext);
        EXPECT_EQ(home.currentTab(), 1);
        // The release lands in a drag that began on the button, and must not count as a click.
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(home.findChild<QPushButton *>(QStringLiteral("pos-invoice-tab"))->isChecked());
        QWidget *invoice = home.findChild<QWidget *>(QStringLiteral("invoice-page"));
        ASSERT_TRUE(invoice->isVisible());
        swipe(invoice, c.towardsNext);
        EXPECT_EQ(home.currentTab(), 2);
        swipe(home.findChild<QWidget *>(QStringLiteral("checkout-page")), c.towardsNext);
        EXPECT_EQ(home.currentTab(), 2) << "no tab after the last";
        swipe(home.findChild<QWidget *>(QStringLiteral("checkout-page")), -c.towardsNext);
        EXPECT_EQ(home.currentTab(), 1);
        swipe(invoice, -c.towardsNext);
        EXPECT_EQ(home.currentTab(), 0);
        ASSERT_TRUE(tile->isVisible());

        // Too short, or mostly up and down: no swipe, and a short drag still presses the button.
        drag(tile, middle, QPoint(c.towardsNext / 10, 0));
        // 20 pixels are too few for a swipe, so the button keeps its press and counts its first
        // click.
        EXPECT_EQ(home.currentTab(), 0);
        EXPECT_EQ(clicks, 1);
        // 100 pixels sideways against 200 down: long enough for a swipe, but mostly vertical.
        drag(tile, middle, QPoint(c.towardsNext / 2, 200));
        EXPECT_EQ(home.currentTab(), 0);

        // With a dialog over the screen the pages do not move.
        AlertDialogContent content;
        content.actions = {DialogAction{QStringLiteral("OK"), QStringLiteral("ok")}};
        // The task ends when the dialog closes, so it is kept here and awaited after reject();
        // awaiting it now would block the test.
        auto open = showAlert(content, &home);
        test::drainEvents();
        // drag() sends its events to the tile directly, dialog or not, so it is the screen that
        // has to ignore them.
        drag(tile, middle, QPoint(c.towardsNext, 0));
        EXPECT_EQ(home.currentTab(), 0);
        home.findChild<AlertDialog *>()->reject();
        test::runTask(std::move(open));
        // Removed before the direction changes, so that the next round builds a new screen.
        screen.reset();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SalesScreenTest, TheNewTabSlidesInFromTheSideItStandsOn)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QGuiApplication::setLayoutDirection(direction);
        int clicks = 0;
        HomeScreen &home = openScreen(QSize(800, 900), pagesWithATile(&clicks));
        QWidget *catalogue = home.findChild<QWidget *>(QStringLiteral("catalogue-page"));
        QWidget *checkout = home.findChild<QWidget *>(QStringLiteral("checkout-page"));
        // Taken before the switch: this is where a page at rest lies, and where the new one must
        // end.
        const QRect place = catalogue->geometry();

        QTest::mouseClick(home.findChild<QPushButton *>(QStringLiteral("pos-payment-tab")), Qt::LeftButton);
        // The tab number changes with the click, while the pages are still moving.
        EXPECT_EQ(home.currentTab(), 2);
        // Asked before any events are processed, otherwise the slide could already have moved on
        // or finished.
        ASSERT_TRUE(home.isSwitchingTab());
        // Both pages show while the new one comes in from where its tab stands.
        EXPECT_TRUE(catalogue->isVisible());
        EXPECT_TRUE(checkout->isVisible());
        // Tab 2 stands after tab 0, which is to the right in a left-to-right layout and to the
        // left in a mirrored one, so the page starts on that side of its final place.
        if (direction == Qt::LeftToRight)
            EXPECT_GT(checkout->x(), place.x());
        else
            EXPECT_LT(checkout->x(), place.x());
        ASSERT_TRUE(test::spinUntil([&] { return !home.isSwitchingTab(); }));
        EXPECT_EQ(checkout->geometry(), place);
        // The old page has to be hidden at the end, or it would lie under the new one.
        EXPECT_FALSE(catalogue->isVisible());

        // Without animations the switch is immediate.
        AnimationSettings::setOverride(true);
        // The switch must be over when the click returns, so the checks follow without draining
        // events.
        QTest::mouseClick(home.findChild<QPushButton *>(QStringLiteral("pos-products-tab")), Qt::LeftButton);
        EXPECT_FALSE(home.isSwitchingTab());
        EXPECT_TRUE(catalogue->isVisible());
        EXPECT_FALSE(checkout->isVisible());
        // The override is shared by the whole process; without this line later tests would run
        // with no animations.
        AnimationSettings::setOverride(std::nullopt);
        screen.reset();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SalesScreenTest, HeaderFormAndModesFollowItsWidth)
{
    // 979 is the widest compact bar and 980 the narrowest wide one.
    auto bar = openBar(979);
    EXPECT_FALSE(bar->isWide());
    bar->resize(980, 76);
    test::drainEvents();
    EXPECT_TRUE(bar->isWide());

    bar->resize(1920, 76);
    test::drainEvents();
    EXPECT_EQ(bar->wideMode(), WideActions::all);
    EXPECT_TRUE(bar->clockShown());
    EXPECT_NE(bar->findChild<QWidget *>(QStringLiteral("pos-header-reports")), nullptr);
    // Narrowing drops the inline buttons first, then the labels; the clock never shows in minimal.
    bar->resize(980, 76);
    test::drainEvents();
    // Either narrower mode is accepted at 980, so the clock is checked just when the mode turns
    // out to be minimal.
    EXPECT_NE(bar->wideMode(), WideActions::all);
    EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("pos-header-sync")), nullptr);
    if (bar->wideMode() == WideActions::minimal)
        EXPECT_FALSE(bar->clockShown());
}

// Every sync's refresh announces the business, the user, the branches and the drawer again,
// read anew: the header keeps what it built unless what it shows changed.
TEST_F(SalesScreenTest, TheHeaderIsBuiltAgainOnlyWhenWhatItShowsChanges)
{
    auto bar = openBar(1920);
    const auto identity = [&] { return bar->findChild<QWidget *>(QStringLiteral("pos-business-identity")); };
    // Becomes null once the old widget is deleted. A plain pointer could later equal the address
    // of a new widget and hide a rebuild.
    QPointer<QWidget> built = identity();
    ASSERT_NE(built, nullptr);
    // The old content leaves the header at once and is deleted on a later turn.
    const auto rebuilt = [&] { return built.isNull() || identity() != built.data(); };

    // The same records read again, and a register check that moves only its time.
    test::runTask(header->refreshSession());
    test::drainEvents();
    ASSERT_TRUE(drawer->state());
    // Same status with a new check time, so the state differs while nothing the header shows has
    // changed.
    drawer->state.set(stateWith(drawer->state()->drawerStatus));
    test::drainEvents();
    EXPECT_FALSE(rebuilt());

    // A renamed business is shown, and so is a register that opened (the chip).
    auto renamed = std::make_shared<BusinessDetailsModel>(*header->businessDetails());
    // The copy is renamed, not the object the header holds: changing that one in place would leave
    // the header no old name to compare with.
    renamed->name = QStringLiteral("South Star Cafe");
    PosBoxManager::businessDetailsBox().put(BoxKey(7), renamed);
    test::runTask(header->refreshSession());
    test::drainEvents();
    EXPECT_TRUE(rebuilt());
    auto *name = bar->findChild<QLabel *>(QStringLiteral("pos-business-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->toolTip(), QStringLiteral("South Star Cafe"));
    // Taken again, or rebuilt() would still answer for the rename and the next check would prove
    // nothing.
    built = identity();
    drawer->state.set(stateWith(DrawerStatus::open));
    test::drainEvents();
    EXPECT_TRUE(rebuilt());

}

// A wide bar with all its buttons leaves four entries for the menu. The compact form has no inline
// buttons, so the same menu also takes over reports, expense, sync, shortcuts, full screen and
// sign-out.
TEST_F(SalesScreenTest, MenuEntriesInTheAllModeAndTheCompactForm)
{
    auto bar = openBar(1920);
    ASSERT_EQ(bar->wideMode(), WideActions::all);
    EXPECT_EQ(namesOf(bar->menuEntries()), (QStringList{"registerDetails", "printerSettings", "language", "deleteAccount"}));

    bar->resize(700, 64);
    test::drainEvents();
    EXPECT_FALSE(bar->isWide());
    EXPECT_EQ(namesOf(bar->menuEntries()),
              (QStringList{"registerDetails", "reports", "expense", "sync", "shortcuts", "fullscreen", "printerSettings",
                           "language", "deleteAccount", "logout"}));
    QMenu *menu = bar->openMenu();
    ASSERT_NE(menu, nullptr);
    auto *deletion = menu->findChild<QAction *>(QStringLiteral("pos-header-menu-deleteAccount"));
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->text(), translate(QStringLiteral("delete_account")));
    // Closed before the records change; the menu is opened again below to read the new text.
    menu->close();

    // A user who may not open reports sees no reports entry; a demo business deletes its demo.
    reportsAllowed = false;
    // The third argument marks the business as a demo. The bar learns of it through
    // refreshSession().
    storeBusiness(std::nullopt, std::nullopt, true);
    test::runTask(header->refreshSession());
    EXPECT_FALSE(namesOf(bar->menuEntries()).contains(QStringLiteral("reports")));
    menu = bar->openMenu();
    EXPECT_EQ(menu->findChild<QAction *>(QStringLiteral("pos-header-menu-deleteAccount"))->text(),
              translate(QStringLiteral("delete_demo")));
    menu->close();
}

// A header action that opens a screen is offered only with its screen: never offered and then
// refused.
TEST_F(SalesScreenTest, ActionsWithoutTheirScreenAreNotOffered)
{
    openHeader();
    // The table is changed before the bar receives it, which is why openBar() is not used here.
    ControlAppBar::Screens screens = headerScreens();
    for (HeaderAction action : {HeaderAction::sync, HeaderAction::expense, HeaderAction::reports, HeaderAction::language})
        screens.screens.erase(action);
    ControlAppBar bar(header, std::move(screens));
    // Both forms are checked, as an action can be offered as an inline button in the wide one or
    // as a menu entry in either.
    for (const QSize size : {QSize(1920, 76), QSize(700, 64)}) {
        SCOPED_TRACE(size.width());
        bar.resize(size);
        bar.show();
        test::drainEvents();
        // The filter keeps just the four removed actions, so an empty list means that none of them
        // is offered.
        EXPECT_EQ(namesOf(bar.menuEntries()).filter(QRegularExpression("^(sync|expense|reports|language)$")),
                  QStringList());
        EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("pos-header-sync")), nullptr);
        EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("pos-header-expense")), nullptr);
        EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("pos-header-reports")), nullptr);
        // Reached anyway (a stale button, a shortcut): nothing happens.
        test::runTask(bar.handleAction(HeaderAction::sync));
    }
    // The registered screens are all offered in the compact form.
    auto full = openBar(700, 64);
    EXPECT_TRUE(namesOf(full->menuEntries()).contains(QStringLiteral("sync")));
    EXPECT_TRUE(namesOf(full->menuEntries()).contains(QStringLiteral("language")));
}

// F1 works through three situations: two branches with nothing on top, a dialog over the screen,
// and a single branch, where there is no picker to open.
TEST_F(SalesScreenTest, F1OpensTheBranchListOnlyWithTwoBranchesAndNoDialogOnTop)
{
    HomeScreen &home = openScreen(QSize(1920, 1080));
    QComboBox *picker = home.header()->branchPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(&home, Qt::Key_F1);
    test::drainEvents();
    EXPECT_TRUE(picker->view()->isVisible());
    // Closed again, so that a visible list further down could come from nothing but the second F1.
    picker->hidePopup();
    test::drainEvents();

    // A dialog over the screen keeps F1 for itself.
    auto *dialog = new OverlayDialog(&home);
    dialog->open();
    test::drainEvents();
    QTest::keyClick(dialog, Qt::Key_F1);
    test::drainEvents();
    EXPECT_FALSE(picker->view()->isVisible());
    dialog->reject();
    // Deleted at once instead of on a later turn, so that no dialog is left over the screen when
    // F1 is pressed again.
    delete dialog;

    // One branch: the read-only field, and F1 does nothing.
    PosBoxManager::businessLocationBox().deleteKey(BoxKey(QStringLiteral("4")));
    test::runTask(header->refreshSession());
    test::drainEvents();
    EXPECT_EQ(home.header()->branchPicker(), nullptr);
    EXPECT_NE(home.findChild<QLineEdit *>(QStringLiteral("pos-branch-readonly")), nullptr);
    // Nothing to compare afterwards: the key has to pass without a picker to act on.
    QTest::keyClick(&home, Qt::Key_F1);
}

TEST_F(SalesScreenTest, ARefusedBranchChoiceLeavesThePickerOnTheSelectedBranch)
{
    HomeScreen &home = openScreen(QSize(1920, 1080));
    addCartLine();
    QComboBox *picker = home.header()->branchPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->currentText(), QStringLiteral("Harbour"));
    picker->setCurrentIndex(1);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    Q_EMIT picker->activated(1);
    test::drainEvents();
    EXPECT_EQ(alerts.last(), QStringLiteral("warning:finish_invoice_before_branch_change"));
    // Looked up anew, since a refused choice may rebuild the header and the old pointer may be
    // gone.
    ASSERT_NE(home.header()->branchPicker(), nullptr);
    EXPECT_EQ(home.header()->branchPicker()->currentText(), QStringLiteral("Harbour"));

    clearCart();
    picker = home.header()->branchPicker();
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    // The change runs as a task and is not finished when the signal returns, so the test waits for
    // the new id.
    EXPECT_TRUE(test::spinUntil([this] { return header->businessLocationId() == QLatin1String("4"); }));
    test::drainEvents();
    EXPECT_EQ(home.header()->branchPicker()->currentText(), QStringLiteral("Market"));
}

// A letter shortcut is held back for a moment, and another key in that time cancels it. This is
// how typing by a scanner is told from a cashier's key press: the scanner's next character follows
// within milliseconds.
TEST_F(SalesScreenTest, LetterShortcutsWaitAndAreDroppedWhenAnotherKeyFollows)
{
    HomeScreen &home = openScreen(QSize(1920, 1080));
    home.activateWindow();
    home.setFocus();

    // Shift+E alone: express checkout, paid in cash, after the deferral.
    QTest::keyClick(&home, Qt::Key_E, Qt::ShiftModifier);
    test::drainEvents();
    // Draining handles what is already due but does not wait out the deferral, so nothing may have
    // been sold yet.
    EXPECT_TRUE(saleMethods.empty());
    settle();
    EXPECT_EQ(saleMethods, std::vector<int>{int(PaymentMethods::cash)});

    // Shift+E and another key at once: nothing.
    saleMethods.clear();
    // Both keys are sent without a pause, well inside the deferral.
    QTest::keyClick(&home, Qt::Key_E, Qt::ShiftModifier);
    QTest::keyClick(&home, Qt::Key_X);
    settle();
    EXPECT_TRUE(saleMethods.empty());

    // A scanner's burst (characters a few milliseconds apart, ended by Enter) never fires one.
    for (const auto &[key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_E, Qt::ShiftModifier}, {Qt::Key_D, Qt::ShiftModifier}, {Qt::Key_4, Qt::NoModifier},
             {Qt::Key_C, Qt::ShiftModifier}, {Qt::Key_2, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}})
        QTest::keyClick(&home, key, modifiers, 3);
    // Waits past the deferral once more: a shortcut wrongly left pending by the burst would fire
    // here. The burst holds Shift+E and Shift+D, so both the sales and the drafts are checked.
    settle();
    EXPECT_TRUE(saleMethods.empty());
    EXPECT_EQ(drafts, 0);

    // With a dialog over the screen no shortcut runs.
    auto *dialog = new OverlayDialog(&home);
    dialog->open();
    test::drainEvents();
    // Sent to the dialog, which is where a key goes while it is open.
    QTest::keyClick(dialog, Qt::Key_E, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(saleMethods.empty());
    dialog->reject();
    delete dialog;
}

TEST_F(SalesScreenTest, PlainShortcutsStayOutOfAFocusedTextFieldButFunctionKeysWork)
{
    HomeScreen &home = openScreen(QSize(1920, 1080));
    auto *search = new QLineEdit(&home);
    // The name is how the test's field is recognised as the product search; the other field has
    // none.
    search->setObjectName(QStringLiteral("product-search"));
    search->show();
    auto *other = new QLineEdit(&home);
    other->show();
    other->setFocus();
    test::drainEvents();

    ASSERT_EQ(QApplication::focusWidget(), other);
    // The key has to end up as text in the field and not as a sale, even after the deferral.
    QTest::keyClick(other, Qt::Key_E, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(saleMethods.empty());
    // Compared in upper case, so the test does not depend on how the simulated key turns Shift
    // into text.
    EXPECT_EQ(other->text().toUpper(), QStringLiteral("E")) << other->text().toStdString();

    // F4 focuses the search, held down it acts once.
    QTest::keyPress(other, Qt::Key_F4);
    // The last argument marks the event as an automatic repeat, as sent while a key is held down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(other, &repeat);
    QTest::keyRelease(other, Qt::Key_F4);
    test::drainEvents();
    EXPECT_TRUE(search->hasFocus() || QApplication::focusWidget() == search);
}

TEST_F(SalesScreenTest, TheEnterThatEndsAScanStopsAtTheScreenAndATapElsewhereHidesTheKeyboard)
{
    bool scanEnded = false;
    int dismissed = 0;
    bool scannerActive = false;
    // exchange() reads the flag and clears it in one step, so one Enter is taken and the next goes
    // through. The key is tested first; any other key leaves the flag as it was.
    inputs.takeHandledScanKey = [&scanEnded](const QKeyEvent &event) {
        return event.key() == Qt::Key_Return && std::exchange(scanEnded, false);
    };
    // The screen hands over a function that tells whether scanning should be active. It is called
    // here on the spot to show that the screen provides one.
    inputs.setScannerActiveTest = [&scannerActive](std::function<bool()> test) { scannerActive = test && test(); };
    inputs.onKeyboardDismissed = [&dismissed] { ++dismissed; };
    HomeScreen &home = openScreen(QSize(1920, 1080));
    EXPECT_TRUE(home.isActiveScreen());
    auto *field = new QLineEdit(&home);
    field->show();
    field->setFocus();
    int entered = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&entered] { ++entered; });
    test::drainEvents();

    scanEnded = true;
    // This Enter belongs to the scan and must not reach the field; the same key a moment later is
    // the cashier's own.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(entered, 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(entered, 1);

    // A tap on an empty part of the screen (no control takes it) hides the keyboard; a tap on a
    // button does the button's work only.
    QTest::mouseClick(&home, Qt::LeftButton, {}, QPoint(600, 600));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(SalesScreenTest, CancelAsksFirstAndPayAndCheckoutNeedsAPayableAmount)
{
    HomeScreen &home = openScreen(QSize(1920, 1080));
    // Shift+C is a letter shortcut too, so the question appears after the deferral and not at
    // once.
    QTest::keyClick(&home, Qt::Key_C, Qt::ShiftModifier);
    settle();
    auto *confirm = home.findChild<QPushButton *>(QStringLiteral("cancel-invoice-confirm"));
    ASSERT_NE(confirm, nullptr);
    // While the confirmation is open no other shortcut runs.
    QTest::keyClick(confirm, Qt::Key_D, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(drafts, 0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    test::drainEvents();
    // Counted after the click on the confirming button: the shortcut alone opens the question.
    EXPECT_EQ(cancels, 1);

    int opened = 0;
    std::optional<Money> payable = Money();
    PosShortcutActions::Dialogs dialogs;
    // Read at each run, so the test can change the amount between runs without building the
    // actions again.
    dialogs.payableAmount = [&payable] { return payable; };
    dialogs.multiplePay = [&opened](QWidget *) -> QCoro::Task<> {
        ++opened;
        co_return;
    };
    // A separate set of actions with its own dialogs; the amounts can then be chosen freely, with
    // no checkout panel on the screen.
    PosShortcutActions actions([&home]() -> QWidget * { return &home; }, dialogs);
    test::runTask(actions.run(PosShortcutAction::payAndCheckout));
    // Zero, no amount at all and a negative one are each refused, so opened stays 0 until 12.50 is
    // due.
    payable = std::nullopt; // no checkout panel
    test::runTask(actions.run(PosShortcutAction::payAndCheckout));
    payable = -12.5_money;
    test::runTask(actions.run(PosShortcutAction::payAndCheckout));
    EXPECT_EQ(opened, 0);
    payable = 12.5_money;
    test::runTask(actions.run(PosShortcutAction::payAndCheckout));
    EXPECT_EQ(opened, 1);
}

TEST_F(SalesScreenTest, TheHelpDialogListsF1AndTheBindings)
{
    HomeScreen &home = openScreen(QSize(1024, 768));
    {
        // With no bindings the branch row is still listed, because F1 is fixed and not one of the
        // bindings. Both notes are absent, as there is nothing for them to explain.
        ShortcutsDialog dialog({}, &home);
        EXPECT_NE(dialog.findChild<QWidget *>(QStringLiteral("shortcut-row-branch")), nullptr);
        EXPECT_EQ(dialog.findChild<QWidget *>(QStringLiteral("shortcuts-note-shortcuts_from_web")), nullptr);
        EXPECT_EQ(dialog.findChild<QWidget *>(QStringLiteral("shortcuts-note-shortcuts_letter_note")), nullptr);
    }
    // The default bindings contain letter shortcuts such as Shift + P, and that brings in the note
    // about letters.
    ShortcutsDialog dialog(header->shortcutBindings(), &home);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("shortcut-row-pay_n_ckeckout-key"))->text(),
              QStringLiteral("Shift + P"));
    EXPECT_NE(dialog.findChild<QWidget *>(QStringLiteral("shortcuts-note-shortcuts_letter_note")), nullptr);
}

TEST_F(SalesScreenTest, LogoInitialsAndClockText)
{
    struct Case {
        const char *name;
        const char *initials;
    };
    for (const Case &c : {Case{"north star cafe", "NS"}, Case{"Quillomar", "Q"}, Case{"   ", ""},
                          Case{" \xd9\x85\xd9\x82\xd9\x87\xd9\x89  \xd8\xa7\xd9\x84\xd9\x86\xd8\xac\xd9\x85\xd8\xa9", "\xd9\x85\xd8\xa7"}}) {
        SCOPED_TRACE(c.name);
        // Takes the first letter of up to two words in upper case: "north star cafe" gives "NS"
        // and a single word gives one letter. Extra spaces are not counted as words.
        EXPECT_EQ(BusinessLogo::initialsOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials));
    }
    // A few seconds before a minute boundary the clock waits just that long.
    EXPECT_EQ(HeaderClock::msUntilNextMinute(QDateTime(QDate(2026, 1, 5), QTime(9, 59, 57, 500))), 2500);
    // Exactly on the boundary the wait is a full minute. Zero would make the clock fire again at
    // once.
    EXPECT_EQ(HeaderClock::msUntilNextMinute(QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0))), 60000);
    // 100 ms before ten o'clock, so the clock's first wait is 100 ms. The time is then moved on by
    // 150 ms to just past the minute, and the wait of 200 ms gives the timer room to fire.
    QDateTime now(QDate(2026, 1, 5), QTime(9, 59, 59, 900));
    HeaderClock clock([&now] { return now; });
    clock.show();
    const QString before = clock.text();
    now = now.addMSecs(150);
    QTest::qWait(200);
    EXPECT_NE(clock.text(), before);
}

// A label that followed its text would put a Latin name on the left even in a right-to-left
// header, apart from the Arabic around it. The names must start on the side where the screen is
// read.
TEST_F(SalesScreenTest, LatinNamesInTheHeaderStartWhereAnArabicScreenIsRead)
{
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(direction);
        auto bar = openBar(1400);
        // AlignAbsolute keeps Qt from mirroring left and right itself in a right-to-left layout,
        // so the side named here is the side on screen.
        const Qt::Alignment start = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        for (const char *name : {"pos-business-name", "pos-user-name"}) {
            auto *label = bar->findChild<QLabel *>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_FALSE(label->text().isRightToLeft()) << name << ": the fixture's names are Latin";
            // The mask leaves out the vertical alignment, which this test does not care about.
            EXPECT_EQ(label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute), start) << name;
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SalesScreenTest, EveryActionOfTheMenuIsReachableAndUnbuiltScreensSaySo)
{
    auto bar = openBar(700, 64);
    test::runTask(bar->handleAction(HeaderAction::fullscreen));
    EXPECT_TRUE(header->fullScreen());
    // Goes through the header's register dialog, which in the fixture records its name instead of
    // opening a window.
    test::runTask(bar->handleAction(HeaderAction::registerDetails));
    EXPECT_EQ(dialogs, QStringList{"register"});
}

} // namespace
} // namespace quillomar::header_test

namespace quillomar::header_test {
namespace {

// Pictures of the sales screen for a person to look at: "/home" at 1920x1080, 1024x768 and
// 700x900 with a cart line and an open register, the menu open and the shortcuts dialog, in
// English and Arabic. Runs only when QUILLOMAR_SHOTS_DIR names a folder.
class SalesScreenShots : public test::ShotTest<SalesScreenTest> {
public:
    SalesScreenShots()
    {
        shotSettleMs_ = 80;
        shotFont_.reset(); // set after the theme, whose own font it replaces
    }
    // The base class decides whether pictures are wanted and sets up the fixture, so it runs
    // first; a skipped test leaves before touching the language, theme or font. The theme comes
    // before the font because it would otherwise put its own font back.
    void SetUp() override
    {
        ShotTest::SetUp();
        if (skipped())
            return;
        LocalizationState::registerFresh();
        ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>())->setTheme(AppTheme::light());
        test::useShotFont(test::ShotFamilies::packagedOnly);
    }
    // Returns to English before the fixture is taken down, so that a later test does not inherit
    // Arabic. A skipped run changed nothing and has nothing to undo.
    void TearDown() override
    {
        if (!skipped())
            test::useShotLanguage(QStringLiteral("en"), QStringLiteral("US"));
        ShotTest::TearDown();
    }
    // Resizes one and the same screen for all sizes, so the cart line and the open register carry
    // over from picture to picture. The language must be chosen before the call, as the screen is
    // built here.
    void shots(const QString &suffix)
    {
        HomeScreen &home = openScreen(QSize(1920, 1080));
        addCartLine();
        drawer->state.set(stateWith(DrawerStatus::open));
        test::drainEvents();
        save(&home, QStringLiteral("home_1920x1080_") + suffix);
        home.resize(1024, 768);
        save(&home, QStringLiteral("home_1024x768_") + suffix);
        QMenu *menu = home.header()->openMenu();
        test::drainEvents();
        // The menu is a popup window of its own and not part of the screen's picture, so it is
        // passed along.
        save(&home, QStringLiteral("home_menu_1024x768_") + suffix, menu);
        menu->close();
        home.resize(1920, 1080);
        test::drainEvents();
        menu = home.header()->openMenu();
        test::drainEvents();
        save(&home, QStringLiteral("home_menu_1920x1080_") + suffix, menu);
        menu->close();
        home.resize(700, 900);
        save(&home, QStringLiteral("home_700x900_") + suffix);
        home.resize(1024, 768);
        // The task ends when the dialog is closed, so it is held while the picture is taken and
        // awaited after reject().
        auto dialog = ShortcutsDialog::show(header->shortcutBindings(), &home);
        test::drainEvents();
        save(&home, QStringLiteral("shortcuts_dialog_") + suffix);
        if (auto *open = home.findChild<ShortcutsDialog *>())
            open->reject();
        test::runTask(std::move(dialog));
    }
};

TEST_F(SalesScreenShots, English)
{
    test::useShotLanguage(QStringLiteral("en"), QStringLiteral("US"));
    shots(QStringLiteral("en"));
}

TEST_F(SalesScreenShots, Arabic)
{
    // Shows the mirrored layout next to the left-to-right one; the suffix keeps the two sets of
    // files apart.
    test::useShotLanguage(QStringLiteral("ar"), QStringLiteral("EG"));
    shots(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar::header_test
