// The views of a report that is loading, failed, or failed again over data still shown.
#include "reports_ui_fixture.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/presentation/report_load_views.h"
#include "features/reports/presentation/report_text.h"
#include "widgets/widget_style.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quillomar::test {
namespace {

// A back-end that answers every report at once, with a failure while one is scripted.
class InstantReportsApi final : public ReportsApi {
public:
    QCoro::Task<ReportCatalog> catalog() override { co_return ReportCatalog::fromResponse(catalogBody()); }
    // Ignores the query. The body has no suspension point, so a caller gets its answer or its
    // exception without a turn of the event loop.
    QCoro::Task<ReportResult> report(ReportKey key, ReportQuery) override
    {
        // Counted before the failure check, so calls is the number of requests, failed ones
        // included.
        ++calls;
        if (failure)
            throw *failure;
        // The answer carries its own number, {"summary": {"call": 1}} for the first request, so
        // two answers can be told apart.
        co_return ReportResult::fromResponse(key, {{"data", {{"summary", {{"call", calls}}}}}});
    }
    // Static so that SetUp can build the same catalogue without asking the back-end for it.
    static nlohmann::json catalogBody()
    {
        return {{"data", {{"reports", {"top_products", "sales_summary"}}, {"today", "2025-03-31"}}}};
    }
    int calls = 0;
    // While set, a copy is thrown for each report request; the catalogue is not affected.
    std::optional<ReportFailure> failure;
};

// Starts from default filters and drops writes, as these tests look at load states and not at what
// is remembered.
class NoWriteFilters final : public ReportFiltersStore {
public:
    ReportFilters read() const override { return {}; }
    QCoro::Task<> write(ReportFilters) override { co_return; }
};

class LoadViews : public ReportsUiTest {
protected:
    void SetUp() override
    {
        ReportsUiTest::SetUp();
        api = std::make_shared<InstantReportsApi>();
        ReportsController::Operations collaborators;
        collaborators.filtersStore = std::make_shared<NoWriteFilters>();
        collaborators.online = [] { return true; };
        // The clock is fixed on the day that the catalogue calls today, so the result does not
        // depend on when the test runs.
        collaborators.now = [] { return QDateTime(QDate(2025, 3, 31), QTime(9, 0)); };
        // The controller's offer to sign in is merely counted here, which lets a test see that a
        // click reached it.
        collaborators.offerSignIn = [this] { ++signIns; };
        controller = std::make_unique<ReportsController>(api, QStringLiteral("Cold Brew"), collaborators);
        // Puts the catalogue in place by hand as already loaded, so no catalogue request is needed
        // before the views are tried.
        controller->catalog.set(ReportLoad<ReportCatalog>::ready(
            std::make_shared<const ReportCatalog>(ReportCatalog::fromResponse(InstantReportsApi::catalogBody()))));
    }
    void TearDown() override
    {
        controller.reset();
        ReportsUiTest::TearDown();
    }
    // Builds a result in the shape the back-end gives, but without a request, so api->calls stays
    // as it was.
    std::shared_ptr<const ReportResult> result(double call)
    {
        return std::make_shared<const ReportResult>(
            ReportResult::fromResponse(ReportKey::salesSummary, {{"data", {{"summary", {{"call", call}}}}}}));
    }
    // The shown one of the children of that name (replaced views linger hidden until deleted).
    template <typename T = QWidget>
    static T *shownChild(QWidget *root, const QString &name)
    {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Uses findChild and not shownChild, so it also works on a view that was never shown, such as
    // the banners below.
    static QString textOf(QWidget *root, const char *name)
    {
        auto *text = root->findChild<ReportText *>(QString::fromLatin1(name));
        return text ? text->text() : QStringLiteral("<none>");
    }

    std::shared_ptr<InstantReportsApi> api;
    std::unique_ptr<ReportsController> controller;
    int signIns = 0;
};

TEST_F(LoadViews, EachFailureKindHasItsTextsIconAndAction)
{
    struct Case {
        ReportFailureKind kind;
        const char *key;
        Glyph icon;
        const char *title;
        const char *button; // none: no button at all
    };
    // One row per failure kind. Forbidden is the one without a button; an expired sign-in has a
    // sign-in button where the others have Retry.
    const std::vector<Case> cases = {
        {ReportFailureKind::offline, "report-failure-offline", Glyph::cloudOff, "You are offline", "report-retry"},
        {ReportFailureKind::unauthenticated, "report-failure-unauthenticated", Glyph::clockLock,
         "Your sign-in has expired", "report-sign-in-again"},
        {ReportFailureKind::forbidden, "report-failure-forbidden", Glyph::lock, "You do not have access to this report",
         nullptr},
        {ReportFailureKind::locationForbidden, "report-failure-locationForbidden", Glyph::lock,
         "You do not have access to this branch", "report-retry"},
        {ReportFailureKind::invalidFilters, "report-failure-invalidFilters", Glyph::calendarOff,
         "These dates cannot be used", "report-retry"},
        {ReportFailureKind::failed, "report-failure-failed", Glyph::error, "The report could not be loaded", "report-retry"},
    };
    for (const Case &c : cases) {
        int retries = 0;
        // This local hides the fixture's signIns: the view gets its callbacks directly here, with
        // no controller in between.
        int signIns = 0;
        ReportFailureView view(ReportFailure(c.kind), [&] { ++retries; }, [&] { ++signIns; });
        view.resize(600, 400);
        view.show();
        EXPECT_EQ(view.objectName(), QString::fromLatin1(c.key));
        EXPECT_EQ(view.icon(), c.icon) << c.key;
        EXPECT_EQ(textOf(&view, "report-message-title"), QString::fromUtf8(c.title));
        // The message takes its full 460 pixels where there is room, whatever its texts' lengths.
        EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("report-message-panel"))->width(), 460) << c.key;
        // Collects buttons of any name, so a surplus button fails the count as surely as a missing
        // one.
        const QList<QPushButton *> buttons = view.findChildren<QPushButton *>();
        if (!c.button) {
            EXPECT_TRUE(buttons.isEmpty()) << c.key;
            EXPECT_EQ(view.accent(), WidgetStyle::colors().error);
            continue;
        }
        ASSERT_EQ(buttons.size(), 1) << c.key;
        EXPECT_EQ(buttons.front()->objectName(), QString::fromLatin1(c.button));
        QTest::mouseClick(buttons.front(), Qt::LeftButton);
        // Both counters are checked after the one click, so a button wired to the wrong callback,
        // or to both, is caught.
        EXPECT_EQ(retries, c.kind == ReportFailureKind::unauthenticated ? 0 : 1) << c.key;
        EXPECT_EQ(signIns, c.kind == ReportFailureKind::unauthenticated ? 1 : 0) << c.key;
    }
    // The callbacks are left empty because only the text of the button is read and it is not
    // clicked.
    ReportFailureView expired(ReportFailure(ReportFailureKind::unauthenticated), {}, {});
    EXPECT_EQ(expired.findChild<QPushButton *>()->text(), QStringLiteral("Sign in again"));
}

TEST_F(LoadViews, StaleBannerOffersRetryForEveryKind)
{
    // Retry is offered here even for an expired sign-in and for forbidden, where the full view has
    // another button or none.
    for (const ReportFailureKind kind : {ReportFailureKind::offline, ReportFailureKind::unauthenticated,
                                        ReportFailureKind::forbidden, ReportFailureKind::failed}) {
        int retries = 0;
        ReportStaleBanner banner(ReportFailure(kind), [&] { ++retries; });
        EXPECT_EQ(banner.objectName(), QStringLiteral("report-stale-banner"));
        EXPECT_EQ(banner.findChild<GlyphView *>()->glyph(), kind == ReportFailureKind::offline ? Glyph::cloudOff : Glyph::info);
        auto *retry = banner.findChild<QPushButton *>(QStringLiteral("report-retry"));
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
        // click() works on a widget that is not on screen, and this banner is not shown.
        retry->click();
        EXPECT_EQ(retries, 1);
    }
    ReportStaleBanner expired(ReportFailure(ReportFailureKind::unauthenticated), {});
    EXPECT_EQ(textOf(&expired, "report-stale-title"), QStringLiteral("Your sign-in has expired"));
}

TEST_F(LoadViews, SkeletonPutsFourKeyFiguresOnOneLineFrom720)
{
    // Six is the number of table rows. The boxes come in a fixed order: four key figures, one
    // large block, then the rows, which makes 4 + 1 + 6 = 11.
    const std::vector<QRect> narrow = ReportSkeleton::boxesAt(719, 6);
    const std::vector<QRect> wide = ReportSkeleton::boxesAt(720, 6);
    ASSERT_EQ(narrow.size(), 4u + 1 + 6);
    // 719: two lines of two, (719 - 12) / 2 wide.
    EXPECT_EQ(narrow[1].top(), narrow[0].top());
    EXPECT_EQ(narrow[2].top(), 92 + 12);
    // (719 - 12) / 2 is 353.5, cut down to whole pixels.
    EXPECT_EQ(narrow[0].width(), 353);
    // The large block starts below two lines of key figures, each 92 high with a gap of 12: 2 *
    // 104 = 208.
    EXPECT_EQ(narrow[4].top(), 2 * (92 + 12));
    // 720: one line of four, (720 - 36) / 4 wide.
    EXPECT_EQ(wide[3].top(), 0);
    EXPECT_EQ(wide[3].width(), 171);
    // Below a single line the block starts at 92 + 12 = 104. It is 180 high, so the first row
    // follows after another gap at 104 + 180 + 12 = 296.
    EXPECT_EQ(wide[4], QRect(0, 104, 720, 180));
    EXPECT_EQ(wide[5], QRect(0, 296, 720, 56));
    ReportSkeleton skeleton(5);
    EXPECT_EQ(skeleton.objectName(), QStringLiteral("report-skeleton"));
    EXPECT_EQ(skeleton.accessibleName(), QStringLiteral("Loading report"));
    EXPECT_EQ(skeleton.findChildren<ReportSkeletonBox *>().size(), 4 + 1 + 5);
}

TEST_F(LoadViews, LoadViewFollowsTheStateAndKeepsShownData)
{
    int built = 0;
    // The builder counts its runs in built, which later tells content that was kept from content
    // that was made again. It hands over a label without a parent for the view to place.
    ReportLoadView view(*controller, ReportKey::salesSummary,
                        [&](const ReportResult &r) {
                            ++built;
                            auto *label = new QLabel(QString::number(r.summaryValue(QStringLiteral("call"))));
                            label->setObjectName(QStringLiteral("content"));
                            return label;
                        },
                        140);
    view.resize(600, 400);
    view.show();
    // Setting this state directly moves the view through its stages without any request going out.
    auto &state = controller->stateOf(ReportKey::salesSummary);
    auto visible = [&](const QString &name) { return shownChild(&view, name) != nullptr; };
    // Nothing yet: the placeholder.
    EXPECT_TRUE(view.findChild<ReportSkeletonBox *>() && view.findChild<ReportSkeletonBox *>()->isVisible());
    // Failed before any data: the message with its action.
    state.set(ReportLoad<ReportResult>::failed(nullptr, ReportFailure(ReportFailureKind::unauthenticated)));
    // Checked without draining events: the view has to follow the state within set() itself.
    EXPECT_TRUE(visible(QStringLiteral("report-failure-unauthenticated")));
    QTest::mouseClick(shownChild<QPushButton>(&view, QStringLiteral("report-sign-in-again")), Qt::LeftButton);
    // The click went through the controller's offerSignIn, which counts in the fixture's member.
    EXPECT_EQ(signIns, 1);
    // Data, then a failed reload of the same data: the banner over the same content.
    const auto data = result(7);
    state.set(ReportLoad<ReportResult>::ready(data));
    drainEvents();
    EXPECT_TRUE(visible(QStringLiteral("content")));
    EXPECT_FALSE(visible(QStringLiteral("report-failure-unauthenticated")));
    // Kept to compare the pointer after the failed reload.
    QWidget *content = shownChild(&view, QStringLiteral("content"));
    state.set(ReportLoad<ReportResult>::failed(data, ReportFailure(ReportFailureKind::unauthenticated)));
    drainEvents();
    EXPECT_TRUE(visible(QStringLiteral("report-stale-banner")));
    // The same widget and a build count still at 1 show that the content stayed in place under the
    // banner, so whatever state it holds is not lost.
    EXPECT_EQ(shownChild(&view, QStringLiteral("content")), content);
    EXPECT_EQ(built, 1);
    // The expired sign-in now appears in the banner, whose action is Retry; the full message with
    // its sign-in button must not come up over data.
    EXPECT_FALSE(visible(QStringLiteral("report-sign-in-again")));
    // Retry on the banner reloads the key; the new data replaces the content and the banner.
    QTest::mouseClick(shownChild<QPushButton>(&view, QStringLiteral("report-retry")), Qt::LeftButton);
    // The state was failed before the click, so ready can come only from the reload.
    ASSERT_TRUE(spinUntil([&] { return state.value().status == ReportLoadStatus::ready; }));
    drainEvents();
    // The earlier states were set by hand, so this is the first request to reach the back-end.
    EXPECT_EQ(api->calls, 1);
    EXPECT_FALSE(visible(QStringLiteral("report-stale-banner")));
    // The reload brought a new result object, for which the builder ran a second time.
    EXPECT_EQ(built, 2);
}

// Retry turns the state to loading and, with a back-end that fails at once, to failed again, all
// inside the button's own click: each round shows the new message and one request went out.
TEST_F(LoadViews, RetryThatFailsAgainAtOnceReplacesTheMessageSafely)
{
    api->failure = ReportFailure(ReportFailureKind::failed, 500);
    ReportLoadView view(*controller, ReportKey::salesSummary, [](const ReportResult &) { return new QWidget; }, 140);
    view.resize(600, 400);
    view.show();
    auto &state = controller->stateOf(ReportKey::salesSummary);
    // Starts from an offline message, so the first round must swap it for the "failed" one, and
    // the second round must replace a message of its own kind.
    state.set(ReportLoad<ReportResult>::failed(nullptr, ReportFailure(ReportFailureKind::offline)));
    for (int round = 0; round < 2; ++round) {
        // Looked up anew in each round, because the button clicked before belongs to a message
        // that has been replaced.
        auto *retry = shownChild<QPushButton>(&view, QStringLiteral("report-retry"));
        ASSERT_TRUE(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        // Lets the deletions that were put off until after the click take place; a view still in
        // use by its own click handler would show up here.
        drainEvents();
        ASSERT_TRUE(shownChild(&view, QStringLiteral("report-failure-failed")));
    }
    EXPECT_EQ(api->calls, 2);
}

} // namespace
} // namespace quillomar::test
