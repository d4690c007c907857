// The kit's look (theme, scope and registries), its apps list and its push handler.

#include "kit/appearance/vantorelle_appearance.h"
#include "kit/appearance/vantorelle_appearance_scope.h"
#include "kit/apps/app_list_controller.h"
#include "kit/core/vantorelle_errors.h"
#include "kit/apps/presentation/apps_list_page.h"
#include "kit/push/vantorelle_push_handler.h"
#include "kit/vantorelle.h"
#include "service_kit/kit_fixture.h"
#include "widgets/widget_style.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QImage>
#include <QPushButton>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

namespace quillomar::kit_test {
namespace {

using test::runTask;

// The two colours differ so a test can tell which theme supplied a value. Merging a teal accent
// into the navy theme, for example, must give a teal accent beside a brand colour that is still
// navy.
const QColor kNavy = QColor::fromRgb(0x1E2553);
const QColor kTeal = QColor::fromRgb(0x00897B);

// The theme a menu hands to the kit. Accent and brand share navy while the secondary is teal, and
// the corner radius keeps its default, so two calls give equal themes.
VantorelleTheme menuTheme()
{
    VantorelleTheme theme;
    theme.accentColor = kNavy;
    theme.brandColor = kNavy;
    theme.secondaryColor = kTeal;
    return theme;
}

// Shows a kit page in a window and completes when the test closes it.
struct PageHost {
    // Becomes the page's parent, so a page still alive when the window is destroyed goes with it.
    std::unique_ptr<QWidget> window;
    // Null until the kit hands over its page, and null again once that page is deleted. Tests spin
    // on this to learn that the page exists.
    QPointer<QWidget> page;
    // Must be set before the opening task is run to its end. The loop in push() polls it and
    // otherwise waits for the page to be deleted.
    bool closed = false;

    // The callback keeps a pointer to this host, so the host has to stay in place until the
    // opening task has finished.
    VantorellePush push()
    {
        return [this](QWidget *shown) -> QCoro::Task<> {
            page = shown;
            // Reparenting hides a widget in Qt, which is why show() comes after this line and not
            // before it.
            shown->setParent(window.get());
            shown->resize(window->size());
            shown->show();
            // A guarded pointer local to this call, so the loop notices a page that something else
            // has deleted.
            QPointer<QWidget> watched(shown);
            // Ends on either event: the page is gone, or the test set closed. Sleeping 10 ms per
            // round hands control back to the event loop, so the page can load and repaint
            // meanwhile.
            while (watched && !closed)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            // Deletes a page that the flag closed. If the page went first, the pointer is null and
            // the delete does nothing.
            delete watched.data();
        };
    }
};

class KitAppearance : public KitTest {};

TEST_F(KitAppearance, ThemesMergeColourByColour)
{
    // An invalid colour means "not set" in a theme. The radius has no such state and starts at 12.
    const VantorelleTheme defaults;
    EXPECT_FALSE(defaults.accentColor.isValid());
    EXPECT_EQ(defaults.cornerRadius, 12);

    VantorelleTheme accentOnly;
    accentOnly.accentColor = kTeal;
    // The argument's valid colours replace the receiver's and its invalid ones are skipped, so
    // here only the accent changes.
    const VantorelleTheme merged = defaults.merge(accentOnly);
    EXPECT_EQ(merged.accentColor, kTeal);
    EXPECT_EQ(merged.cornerRadius, 12);
    EXPECT_FALSE(merged.brandColor.isValid());
    EXPECT_FALSE(merged.secondaryColor.isValid());
    EXPECT_EQ(menuTheme().merge(std::nullopt), menuTheme());
    // The other theme's colours win where it has them.
    EXPECT_EQ(menuTheme().merge(accentOnly).accentColor, kTeal);
    // accentOnly has no brand colour, so the navy one survives the merge instead of being
    // overwritten by an invalid colour.
    EXPECT_EQ(menuTheme().merge(accentOnly).brandColor, kNavy);

    // Resolving leaves the registry as it was; applying changes it.
    EXPECT_EQ(VantorelleAppearanceRegistry::resolve(accentOnly).accentColor, kTeal);
    EXPECT_EQ(VantorelleAppearanceRegistry::resolve(std::nullopt), VantorelleAppearanceRegistry::current());
    // Has to stand before apply(): it shows that resolving teal two checks earlier returned a
    // result without storing it.
    EXPECT_FALSE(VantorelleAppearanceRegistry::current().accentColor.isValid());
    VantorelleAppearanceRegistry::apply(accentOnly);
    EXPECT_EQ(VantorelleAppearanceRegistry::current().accentColor, kTeal);
}

TEST_F(KitAppearance, APageWithoutScopeTakesTheApplicationsPrimaryColour)
{
    QWidget loose;
    // With no scope above the widget the lookup gives an empty theme, not a failure, and accent()
    // then falls back to the primary colour of the widget style.
    EXPECT_EQ(VantorelleAppearanceScope::maybeOf(&loose), VantorelleTheme{});
    EXPECT_EQ(VantorelleAppearanceScope::maybeOf(&loose).accent(&loose), WidgetStyle::colors().primary);

    auto *inner = new QWidget;
    VantorelleAppearanceScope scope(menuTheme(), inner);
    // The same lookup started from a widget inside a scope finds that scope's theme, so the
    // fallback is not used.
    EXPECT_EQ(VantorelleAppearanceScope::maybeOf(inner).accent(inner), kNavy);
    // The argument is the theme to compare with. An equal one needs no repaint, while an empty one
    // differs from the navy theme and does.
    EXPECT_FALSE(scope.updateShouldNotify(menuTheme()));
    EXPECT_TRUE(scope.updateShouldNotify(VantorelleTheme{}));
}

TEST_F(KitAppearance, OpeningAPageTakesTheMenusColoursAndTheDefaultTexts)
{
    // Opening a page without this throws a state error, so nothing below would be reached.
    ASSERT_TRUE(runTask(Vantorelle::initialize()));
    // Texts changed earlier in the process go back to the defaults with the next page.
    AiStrings changed = AiStrings::defaults();
    // Without a changed title, the later comparison with the defaults would pass even if opening a
    // page reset nothing.
    changed.title = QStringLiteral("Changed");
    AiAppearanceRegistry::set(changed);

    PageHost host{std::make_unique<QWidget>()};
    host.window->resize(900, 600);
    host.window->show();
    // Kept as a task and not run to its end here, because it completes only after the page has
    // closed.
    auto opening = Vantorelle::openApps(host.push(), menuTheme());
    ASSERT_TRUE(test::spinUntil([&] { return !host.page.isNull(); }));

    EXPECT_EQ(VantorelleAppearanceRegistry::current().accentColor, kNavy);
    EXPECT_EQ(VantorelleAppearanceRegistry::current().secondaryColor, kTeal);
    EXPECT_EQ(VantorelleAppearanceRegistry::current().brandColor, kNavy);
    EXPECT_EQ(AiAppearanceRegistry::current(), AiStrings::defaults());
    EXPECT_EQ(BlogsAppearanceRegistry::current(), BlogsStrings::defaults());
    EXPECT_EQ(AppsAppearanceRegistry::current(), AppListStrings{});
    EXPECT_EQ(*BlogsAppearanceRegistry::current().readMore, QStringLiteral("Read More \u2192"));

    // The widget handed to the push callback is the scope itself. The list page and its title lie
    // beneath it, so they are looked up from there.
    auto *scope = qobject_cast<VantorelleAppearanceScope *>(host.page.data());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->theme().accentColor, kNavy);
    auto *title = scope->findChild<QLabel *>(AppsListPage::kTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Our Apps"));
    // The style sheet is searched for the navy colour, which shows that the theme travelled from
    // openApps() through the scope into the label.
    EXPECT_TRUE(title->styleSheet().contains(WidgetStyle::css(kNavy))) << title->styleSheet().toStdString();
    host.closed = true;
    runTask(std::move(opening));
}

TEST_F(KitAppearance, TheAppsPageLoadsThenShowsWhyThereAreNoApps)
{
    ASSERT_TRUE(runTask(Vantorelle::initialize()));
    // This is the text as shown to the user: the error kind, a colon and the service's own
    // message.
    const QString expected =
        QStringLiteral("Unsupported operation: Apps require the Vantorelle native bridge (iOS/Android).");
    // The second round shows that closing a page really drops its state: a controller left over
    // from the first would already have finished loading.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        PageHost host{std::make_unique<QWidget>()};
        host.window->resize(900, 600);
        host.window->show();
        auto task = Vantorelle::openApps(host.push(), menuTheme());
        ASSERT_TRUE(test::spinUntil([&] { return !host.page.isNull(); }));
        auto *body = host.page->findChild<QStackedWidget *>();
        ASSERT_NE(body, nullptr);
        // Built with the loading state; the failure arrives on the next turn.
        auto *controller = ServiceRegistry::instance().existing<AppListController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->loading.value());
        EXPECT_EQ(body->currentWidget()->objectName(), AppsListPage::kLoading);
        // Only after this may the error be checked. The stacked widget switches from the loading
        // page to the error page when the load has failed.
        ASSERT_TRUE(test::spinUntil([&] { return !controller->loading.value(); }));
        EXPECT_EQ(controller->errorText.value(), expected);
        EXPECT_TRUE(controller->apps.value().empty());
        EXPECT_EQ(body->currentWidget()->objectName(), AppsListPage::kError);
        // The stack's current page was checked by its object name; the same name is used here to
        // find the label and read its text.
        EXPECT_EQ(host.page->findChild<QLabel *>(AppsListPage::kError)->text(), expected);
        host.closed = true;
        runTask(std::move(task));
        // The controller went with its page; the factory stays for the next one.
        EXPECT_FALSE(ServiceRegistry::instance().isBuilt<AppListController>());
        EXPECT_TRUE(ServiceRegistry::instance().isRegistered<AppListController>());
    }
}

TEST_F(KitAppearance, ListedAppsShowTheirPicturesAndOpenTheirLinks)
{
    // A real PNG is encoded in memory so that the page has something it can decode.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor::fromRgb(0x00897B));
    QByteArray png;
    // The buffer writes straight into png, so png must be declared first and outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // One picture is scripted. The other address used below, missing.png, has no reply prepared
    // for it.
    backend.on("GET", QStringLiteral("/icons/ledgerly.png"), test::ScriptedReply::text(png, 200, "image/png"));

    ASSERT_TRUE(runTask(Vantorelle::initialize()));
    PageHost host{std::make_unique<QWidget>()};
    host.window->resize(900, 600);
    host.window->show();
    auto task = Vantorelle::openApps(host.push(), menuTheme());
    ASSERT_TRUE(test::spinUntil([&] { return !host.page.isNull(); }));
    auto *controller = ServiceRegistry::instance().existing<AppListController>();
    // The opening load must have failed before the test fills in its own list, or the late failure
    // could overwrite it.
    ASSERT_TRUE(test::spinUntil([&] { return !controller->loading.value(); }));
    auto *page = host.page->findChild<AppsListPage *>();
    ASSERT_NE(page, nullptr);
    std::vector<QString> opened;
    // Records each address in place of opening it. The vector is captured by reference, so it must
    // outlive the clicks below.
    page->setOpener([&opened](const QUrl &url) {
        opened.push_back(url.toString());
        return true;
    });

    // What a platform with the kit's bridge would list.
    VantorelleAppItem ledgerly;
    // The three apps cover a picture that arrives with a store link, a picture that does not
    // arrive with a third link, and neither picture nor link.
    ledgerly.name = QStringLiteral("Ledgerly");
    ledgerly.iconUrl = backend.origin().toString() + QStringLiteral("/icons/ledgerly.png");
    ledgerly.storeLink = QStringLiteral("https://store.example/ledgerly");
    VantorelleAppItem tablewise;
    tablewise.name = QStringLiteral("Tablewise");
    tablewise.iconUrl = backend.origin().toString() + QStringLiteral("/icons/missing.png");
    tablewise.thirdLink = QStringLiteral("https://example.com/tablewise");
    VantorelleAppItem plain;
    plain.name = QStringLiteral("Plain");
    // The failed load left its error text behind, so that is cleared before the list is set.
    controller->errorText.set(QString());
    controller->apps.set({ledgerly, tablewise, plain});
    EXPECT_EQ(host.page->findChild<QStackedWidget *>()->currentWidget()->objectName(), AppsListPage::kList);

    // The object names end in the app's position in the list, counted from 0.
    QWidget *withPicture = host.page->findChild<QWidget *>(QStringLiteral("vantorelle-app-icon-0"));
    ASSERT_NE(withPicture, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return withPicture->property("showsPicture").toBool(); }));
    // Waits until both picture requests have reached the back-end. Checking the second icon sooner
    // would prove nothing, as its picture might simply not have been asked for yet.
    ASSERT_TRUE(test::spinUntil([&] { return backend.requests().size() >= 2; }));
    test::drainEvents();
    EXPECT_FALSE(host.page->findChild<QWidget *>(QStringLiteral("vantorelle-app-icon-1"))->property("showsPicture").toBool())
        << "a picture that does not arrive leaves the symbol";
    EXPECT_FALSE(host.page->findChild<QWidget *>(QStringLiteral("vantorelle-app-icon-2"))->property("showsPicture").toBool());

    // Clicks the button of the first app, the whole row of the second and the button of the third.
    // The third has no link, so three clicks leave two addresses.
    QTest::mouseClick(host.page->findChild<QPushButton *>(QStringLiteral("vantorelle-app-open-0")), Qt::LeftButton);
    QTest::mouseClick(host.page->findChild<QWidget *>(QStringLiteral("vantorelle-app-1")), Qt::LeftButton);
    QTest::mouseClick(host.page->findChild<QPushButton *>(QStringLiteral("vantorelle-app-open-2")), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://store.example/ledgerly"),
                                            QStringLiteral("https://example.com/tablewise")}));
    host.closed = true;
    runTask(std::move(task));
}

TEST_F(KitAppearance, FetchingAppsFailsByWhatTheModuleHas)
{
    AppsApiService service;
    // Each call runs a new fetch and turns its exception into the user's text. A fetch that
    // succeeds gives "no failure", which none of the expectations accept.
    const auto failure = [&service] {
        try {
            runTask(service.fetchApps());
        } catch (...) {
            // The current exception exists only inside the handler, so the text has to be made
            // here.
            return vantorelleErrorText(std::current_exception());
        }
        return QStringLiteral("no failure");
    };
    // The conditions are met one at a time: the key is checked first, then the core, then the
    // bridge. Each step below removes one cause and uncovers the next.
    EXPECT_EQ(failure(), QStringLiteral("Bad state: API key is required to load apps."));
    AppsConstants::setApiKey(kKey);
    EXPECT_EQ(failure(), QStringLiteral("Bad state: ") + VantorelleCore::kNotInitialized);
    runTask(VantorelleCore::initialize());
    EXPECT_EQ(failure(), QStringLiteral("Unsupported operation: ") + AppsApiService::kNoBridge);
}

TEST_F(KitAppearance, AnAppOpensItsFirstUsableLink)
{
    struct Case {
        const char *name;
        VantorelleAppItem app;
        // Empty means that the opener must not be called at all.
        std::optional<QString> opened;
    };
    const auto app = [](std::optional<QString> store, std::optional<QString> second, std::optional<QString> third) {
        VantorelleAppItem item;
        item.name = QStringLiteral("Ledger");
        item.storeLink = std::move(store);
        item.secondLink = std::move(second);
        item.thirdLink = std::move(third);
        return item;
    };
    // The store link wins over the second, and a third link is used when it stands alone. A text
    // that is no address, such as "::not a link::", is passed over like a missing one.
    const std::vector<Case> cases{
        {"store and second", app(QStringLiteral("https://store.example/ledger"), QStringLiteral("https://example.com/b"), std::nullopt),
         QStringLiteral("https://store.example/ledger")},
        {"third only", app(std::nullopt, std::nullopt, QStringLiteral("https://example.com/c")), QStringLiteral("https://example.com/c")},
        {"none", app(std::nullopt, std::nullopt, std::nullopt), std::nullopt},
        {"does not parse", app(QStringLiteral("::not a link::"), std::nullopt, std::nullopt), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that an address from one case cannot be taken for the result
        // of the next.
        std::optional<QString> opened;
        openVantorelleApp(c.app, [&opened](const QUrl &url) {
            opened = url.toString();
            return true;
        });
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(KitAppearance, PushMessagesAskForAnAdOnlyWithTheirAction)
{
    const auto message = [](QVariantMap data) { return VantorellePushMessage{std::move(data)}; };
    EXPECT_TRUE(VantorellePushHandler::asksForAd(message({{QStringLiteral("action"), QStringLiteral("FETCH_AD")}})));
    EXPECT_FALSE(VantorellePushHandler::asksForAd(message({{QStringLiteral("action"), QStringLiteral("OTHER")}})));
    // A message without the action key counts as one with another action: no ad is asked for.
    EXPECT_FALSE(VantorellePushHandler::asksForAd(message({})));
    runTask(VantorellePushHandler::handleBackgroundMessage(message({{QStringLiteral("action"), QStringLiteral("FETCH_AD")}})));
    runTask(VantorellePushHandler::handleBackgroundMessage(message({})));
    // Covers both calls above, so even a message with the ad action sends nothing from the
    // background handler.
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
} // namespace quillomar::kit_test
