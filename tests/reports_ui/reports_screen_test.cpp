// The reports page: opening it through its route, its body by the catalogue's state, the
// dashboard's cards and further reports, the top-products list and the export button.
#include "features/reports/presentation/report_export_button.h"
#include "features/reports/presentation/report_filter_bar.h"
#include "features/reports/presentation/report_parts.h"
#include "features/reports/presentation/report_text.h"
#include "report_screens_fixture.h"
#include "support/global_pool_hold.h"

#include <QCursor>
#include <QLabel>
#include <QSet>
#include <QPushButton>
#include <QToolButton>

namespace quillomar::test {
namespace {

using DashboardTest = ReportScreensTest;

// The count of catalogue calls tells a kept controller from a new one: 1 after opening, still 1
// after opening again, and 2 after closing and coming back.
TEST_F(DashboardTest, OpeningRegistersTheControllerOnceAndClosingEndsIt)
{
    startNavigation();
    ReportsScreen *screen = openDashboard();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/home", "/reports"}));
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(controller()->businessName(), QStringLiteral("Cold Brew"));
    EXPECT_EQ(api->catalogCalls, 1);

    // Opening again while the page is on top pushes nothing.
    startDetached(ReportsScreen::open());
    drainEvents();
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/home", "/reports"}));
    EXPECT_EQ(api->catalogCalls, 1);

    // The back button closes the page and its controller goes with it.
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("report-back")), Qt::LeftButton);
    // The page and its controller are looked for only after the pending deletes have run.
    flushDeletes();
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/home"}));
    EXPECT_EQ(controller(), nullptr);

    // A new visit makes a new controller, which loads the catalogue again.
    ASSERT_NE(openDashboard(), nullptr);
    EXPECT_EQ(api->catalogCalls, 2);
}

// The task of open() stands for the whole visit: it is still pending once the page has loaded, and
// completes after the page is closed.
TEST_F(DashboardTest, TheOpenTaskCompletesWhenThePageCloses)
{
    startNavigation();
    // The detached task writes here through a pointer, so the flag must live until the task ends;
    // the last wait sees to that.
    bool done = false;
    startDetached(markWhenDone(ReportsScreen::open(), &done));
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    EXPECT_FALSE(done);
    closeTop();
    EXPECT_TRUE(spinUntil([&] { return done; }));
}

// Walks one page through loading, failed, ready, and ready with a failed reload, checking at each
// step what is shown and what is not.
TEST_F(DashboardTest, TheBodyFollowsTheCatalogue)
{
    startNavigation();
    // Held before the page opens, so the catalogue cannot arrive before the loading state is
    // checked.
    api->held = true;
    openDashboard();
    EXPECT_NE(visible(QStringLiteral("report-skeleton")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-filter-bar")), nullptr);

    // The failure is set before the hold is lifted, so that the waiting call ends with it and not
    // with a catalogue.
    api->catalogFailure = ReportFailureKind::offline;
    api->held = false;
    // Waits for the failed status itself, as this step is about the failure and not about a loaded
    // dashboard.
    ASSERT_TRUE(spinUntil([this] { return controller()->catalog.value().status == ReportLoadStatus::failed; }));
    drainEvents();
    EXPECT_EQ(visible(QStringLiteral("report-skeleton")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-retry")), nullptr);

    // Retry loads the catalogue again; the dashboard follows.
    api->catalogFailure.reset();
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("report-retry")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    drainEvents();
    EXPECT_NE(visible(QStringLiteral("report-filter-bar")), nullptr);
    EXPECT_NE(visible(QStringLiteral("dashboard-top-products")), nullptr);

    // A failed reload keeps the dashboard and adds the stale banner above it.
    api->catalogFailure = ReportFailureKind::failed;
    // The catalogue is already loaded by now, so this failure leaves the old content in place. In
    // the step before there was nothing to keep, and the failure took the whole body.
    runTask(controller()->loadCatalog());
    drainEvents();
    EXPECT_NE(visible(QStringLiteral("report-stale-banner")), nullptr);
    EXPECT_NE(visible(QStringLiteral("dashboard-top-products")), nullptr);
}

TEST_F(DashboardTest, WithoutAnyReportTheNoneMessageShowsWithoutFilters)
{
    // The catalogue still loads without error, it just grants nothing, so the page shows a message
    // of its own and not the failure view.
    api->allow({});
    startNavigation();
    openDashboard();
    EXPECT_NE(visible(QStringLiteral("reports-none")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-filter-bar")), nullptr);
    // The app bar's refresh stays.
    auto *refresh = visible<QToolButton>(QStringLiteral("reports-refresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(DashboardTest, CardsAndTilesFollowThePermissions)
{
    // Top products and the sales summary have cards of their own; every other granted report
    // becomes a tile. Stock and tax beside the sales summary therefore give one card and two
    // tiles.
    const struct {
        std::vector<const char *> reports;
        bool topCard;
        bool salesCard;
        QStringList tiles;
    } cases[] = {
        {{"sales_summary"}, false, true, {}},
        {{"top_products", "sales_summary"}, true, true, {}},
        {{"sales_summary", "stock", "tax"}, false, true, {"report-link-stock", "report-link-tax"}},
        {{"top_products", "profit_loss", "payment_methods", "sales_by_user"},
         true,
         false,
         {"report-link-profit_loss", "report-link-payment_methods", "report-link-sales_by_user"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tiles.join(' ').toStdString());
        // The permissions are set before the page opens because the catalogue is read on opening.
        api->allow(c.reports);
        startNavigation();
        openDashboard();
        EXPECT_EQ(visible(QStringLiteral("dashboard-top-products")) != nullptr, c.topCard);
        EXPECT_EQ(visible(QStringLiteral("dashboard-sales-summary")) != nullptr, c.salesCard);
        EXPECT_EQ(visible(QStringLiteral("reports-more-heading")) != nullptr, !c.tiles.isEmpty());
        QStringList tiles;
        // Without further reports there is no grid, and the list stays empty, which is what the
        // first two cases expect. The comparison also checks the order of the tiles.
        if (auto *grid = visible<ReportTileGrid>(QStringLiteral("reports-more-grid")))
            for (QWidget *tile : grid->tiles())
                tiles << tile->objectName();
        EXPECT_EQ(tiles, c.tiles);
        // Closing ends the controller, so the next case loads its own catalogue.
        closeTop();
    }
}

TEST_F(DashboardTest, MoreReportsTilesTakeColumnsByWidthAndOpenTheirReport)
{
    // Top products goes to its card, which leaves five tiles, enough to fill a row of three and
    // start another.
    api->allow({"top_products", "profit_loss", "payment_methods", "sales_by_user", "stock", "tax"});
    const struct {
        int pageWidth;
        int columns;
    } cases[] = {{1400, 3}, {900, 2}, {560, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pageWidth);
        startNavigation(c.pageWidth);
        openDashboard();
        auto *grid = visible<ReportTileGrid>(QStringLiteral("reports-more-grid"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columnsFor(grid->width()), c.columns);
        // The gaps of 12 lie between the columns only, and the division drops any remainder. A
        // grid 1000 wide with three columns gives (1000 - 24) / 3 = 325.
        const int tileWidth = (grid->width() - (c.columns - 1) * 12) / c.columns;
        EXPECT_EQ(grid->tiles()[0]->width(), tileWidth);
        // With a single column the second tile lies under the first, so a shared row is checked
        // only from two columns up.
        if (c.columns > 1)
            EXPECT_EQ(grid->tiles()[1]->y(), grid->tiles()[0]->y());
        closeTop();
    }
    // Navigation is started again at the default width, as the click does not depend on the number
    // of columns.
    startNavigation();
    openDashboard();
    auto *tile = visible(QStringLiteral("report-link-stock"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/reports/stock"));
}

TEST_F(DashboardTest, TheTopProductsCardListsTenInTheChosenOrder)
{
    // More products than the card lists, so the limit of ten is put to work.
    api->replies[ReportKey::topProducts] = screensTopProducts(25);
    startNavigation(1400);
    openDashboard();
    const auto names = [this] {
        QStringList names;
        // Looks for twelve tiles and not ten: an eleventh would then make the count wrong instead
        // of going unseen.
        for (int i = 0; i < 12; ++i)
            if (auto *tile = visible(QStringLiteral("top-product-%1").arg(i)))
                names << tile->findChild<QLabel *>(QStringLiteral("top-product-name"))->text();
        return names;
    };
    EXPECT_EQ(names().size(), 10);
    EXPECT_EQ(names().first(), QStringLiteral("Product 1"));  // the most sold

    QTest::mouseClick(visible<QPushButton>(QStringLiteral("top-products-by-revenue")), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(controller()->topByRevenue.value());
    // Revenue (25 − i)(1 + i) is largest at i = 12 and 11 (182 and 182): the reply has no
    // revenue list, so the ranking is worked out from the rows.
    const TopProductsResult top(*controller()->stateOf(ReportKey::topProducts).value().data);
    QStringList expected;
    // The expected order comes from TopProductsResult, built on the very reply the controller
    // holds, so the card is compared with the domain's ranking and not with names written out
    // here.
    for (int i = 0; i < 10; ++i)
        expected << top.byRevenue()[std::size_t(i)].name;
    EXPECT_EQ(names(), expected);
    // Shows that the order really changed. If both rankings began with the same product, the
    // comparison above could pass without the button doing anything.
    EXPECT_NE(expected.first(), QStringLiteral("Product 1"));

    // Two columns from 1000 wide: 10 products give 5 + 5.
    auto *list = visible<TopProductsList>(QStringLiteral("top-products-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columnSizes(), (std::vector<int>{5, 5}));

    QTest::mouseClick(visible<QPushButton>(QStringLiteral("top-products-see-all")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/reports/top_products"));
}

// Holds both reports, then releases them one at a time in either order, to show that a card fills
// from its own reply and does not wait for the other.
TEST_F(DashboardTest, EachReplyFillsItsCardWhicheverArrivesFirst)
{
    startNavigation(1400);
    // Collects the texts a card shows, from plain labels and from ReportText widgets alike. Hidden
    // or empty ones are left out, and a card that is not visible gives an empty list.
    const auto figures = [this](const QString &card) {
        QStringList texts;
        if (QWidget *shown = visible(card))
        {
            for (auto *label : shown->findChildren<QLabel *>())
                if (label->isVisibleTo(shown) && !label->text().isEmpty())
                    texts << label->text();
            for (auto *text : shown->findChildren<ReportText *>())
                if (text->isVisibleTo(shown) && !text->text().isEmpty())
                    texts << text->text();
        }
        return texts;
    };
    const QString top = QStringLiteral("dashboard-top-products");
    const QString sales = QStringLiteral("dashboard-sales-summary");
    for (const bool salesFirst : {true, false}) {
        SCOPED_TRACE(salesFirst ? "sales summary first" : "top products first");
        // Only the two reports are held. The catalogue still arrives, so both cards are on the
        // page without their figures.
        api->heldKeys = {ReportKey::topProducts, ReportKey::salesSummary};
        startDetached(ReportsScreen::open());
        // The controller may not exist yet on the first tries, so it is tested before its
        // catalogue is read.
        ASSERT_TRUE(spinUntil([this] {
            return controller() && controller()->catalog.value().status == ReportLoadStatus::ready;
        }));
        drainEvents();
        EXPECT_FALSE(figures(top).contains(QStringLiteral("Product 1")));
        EXPECT_FALSE(figures(sales).contains(QStringLiteral("Net sales")));

        const ReportKey first = salesFirst ? ReportKey::salesSummary : ReportKey::topProducts;
        const ReportKey second = salesFirst ? ReportKey::topProducts : ReportKey::salesSummary;
        // With the sales summary first, round one expects figures in the sales card only (salesIn
        // true, topIn false). In round two the key is the second one, which makes both true.
        for (const ReportKey key : {first, second}) {
            api->heldKeys.erase(key.value());
            ASSERT_TRUE(spinUntil(
                [this, key] { return controller()->stateOf(key).value().status == ReportLoadStatus::ready; }));
            drainEvents();
            // The card of the reply shows its figures; the other shows its own state still.
            const bool topIn = key == second || first == ReportKey::topProducts;
            const bool salesIn = key == second || first == ReportKey::salesSummary;
            EXPECT_EQ(figures(top).contains(QStringLiteral("Product 1")), topIn) << figures(top).join('|').toStdString();
            EXPECT_EQ(visible(QStringLiteral("top-products-list")) != nullptr, topIn);
            EXPECT_EQ(figures(sales).contains(QStringLiteral("Net sales")), salesIn)
                << figures(sales).join('|').toStdString();
            EXPECT_EQ(visible(QStringLiteral("report-kpi-grid")) != nullptr, salesIn);
            // A card on its first load shows its own loading state and is not marked busy; busy is
            // for a reload over data already shown.
            EXPECT_FALSE(visible<ReportSectionCard>(top)->isBusy());
            EXPECT_FALSE(visible<ReportSectionCard>(sales)->isBusy());
        }
        // Both figures stay once both replies are in, and the export has data.
        EXPECT_TRUE(figures(top).contains(QStringLiteral("Product 1")));
        // The list is joined first because the amount may be part of a longer text: contains on a
        // list needs a whole entry to match, on a string any part.
        EXPECT_TRUE(figures(sales).join('|').contains(QStringLiteral("1,820.50"))) << figures(sales).join('|').toStdString();
        auto *exportButton = qobject_cast<ReportsScreen *>(navigator->currentScreen())->exportButton();
        ASSERT_NE(exportButton->findChild<QToolButton *>(), nullptr);
        EXPECT_TRUE(exportButton->findChild<QToolButton *>()->isEnabled());
        // The page is closed so that the other order starts with a new controller and no data.
        closeTop();
    }
}

// The front page shows the sales summary's figures beside the products' own (counted net of
// returns, at line prices before the invoice's discounts): no two of its figures share a label.
TEST_F(DashboardTest, EveryFigureOfTheFrontPageHasItsOwnLabel)
{
    api->replies[ReportKey::topProducts] = screensTopProducts(3);
    startNavigation(1400);
    ReportsScreen *page = openDashboard();
    ASSERT_NE(page, nullptr);
    QStringList labels;
    // A chip's accessible name reads as label, colon, value. section keeps what stands before the
    // first colon and space, so "Items: 12" gives "Items".
    for (auto *chip : page->findChildren<QWidget *>(QStringLiteral("report-fact-chip")))
        if (chip->isVisibleTo(page))
            labels << chip->accessibleName().section(QStringLiteral(": "), 0, 0);
    for (auto *kpi : page->findChildren<QLabel *>(QStringLiteral("kpi-label")))
        if (kpi->isVisibleTo(page))
            labels << kpi->text();
    // These four checks also prove that labels were collected from both kinds of widget; an empty
    // list would pass the uniqueness check below.
    EXPECT_TRUE(labels.contains(translate(QStringLiteral("report_kpi_items_sold"))));
    EXPECT_TRUE(labels.contains(translate(QStringLiteral("report_kpi_items_net_of_returns"))));
    EXPECT_TRUE(labels.contains(translate(QStringLiteral("report_kpi_net_sales"))));
    EXPECT_TRUE(labels.contains(translate(QStringLiteral("report_kpi_revenue_before_invoice_discounts"))));
    // A set drops repeats, so the sizes are equal only when no label occurs twice. On failure all
    // labels are printed.
    EXPECT_EQ(labels.size(), QSet<QString>(labels.begin(), labels.end()).size()) << labels.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(DashboardTest, TopProductsListSplitsOnlyAboveFiveInTwoColumnMode)
{
    ReportFormatter formatter;
    const struct {
        int count;
        bool twoColumns;
        std::vector<int> sizes;
    } cases[] = {{5, true, {5}}, {6, true, {3, 3}}, {7, true, {4, 3}}, {7, false, {7}}, {0, true, {0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // The products are identical because only their number matters to the split.
        std::vector<TopProduct> products(std::size_t(c.count), TopProduct{QStringLiteral("Tea"), {}, {}, 1, 2_money, {}});
        TopProductsList list(products, false, formatter, c.twoColumns);
        EXPECT_EQ(list.columnSizes(), c.sizes);
    }
}

TEST_F(DashboardTest, SharesAreOfTheLargestMetricAndEmptyWhenItIsZero)
{
    const struct {
        double metric, largest, share;
    } cases[] = {{5, 10, 0.5}, {10, 10, 1}, {0, 0, 0}, {3, 0, 0}, {-2, 10, 0}, {12, 10, 1}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(topProductShare(c.metric, c.largest), c.share) << c.metric << " of " << c.largest;

    ReportFormatter formatter;
    // Quantity and revenue are both zero, so the largest metric is zero whichever of them the list
    // ranks by.
    std::vector<TopProduct> zero(3, TopProduct{QStringLiteral("Tea"), {}, {}, 0, Money(), {}});
    TopProductsList list(zero, true, formatter, false);
    for (auto *tile : list.findChildren<TopProductTile *>())
        EXPECT_EQ(tile->share(), 0);
}

TEST_F(DashboardTest, AnEmptyTopProductsListShowsTheNoSalesMessage)
{
    // A well-formed reply with no rows: the load succeeds, so the card must show the empty message
    // and not a failure.
    api->replies[ReportKey::topProducts] = {{"summary", nlohmann::json::object()}, {"rows", nlohmann::json::array()}};
    startNavigation();
    openDashboard();
    auto *card = visible(QStringLiteral("dashboard-top-products"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(visible(QStringLiteral("top-products-list")), nullptr);
    QStringList texts;
    for (auto *label : card->findChildren<QLabel *>())
        texts << label->text();
    // The message may be drawn by either kind of text widget, so both are gathered before looking
    // for it.
    for (auto *text : card->findChildren<ReportText *>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No sales in this period"))) << texts.join('|').toStdString();
}

TEST_F(DashboardTest, TheExportButtonWaitsForDataAndStaysEnabledWhileReloading)
{
    startNavigation();
    // Held before the page opens, so that the button is first seen without any data behind it.
    api->held = true;
    ReportsScreen *screen = openDashboard();
    ASSERT_NE(screen, nullptr);
    // The same button is kept through all the steps, so the checks follow one widget as its state
    // changes.
    auto *button = screen->exportButton()->findChild<QToolButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    api->held = false;
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    drainEvents();
    EXPECT_TRUE(button->isEnabled());

    api->held = true;
    // Detached because the refresh cannot finish while the replies are held.
    startDetached(controller()->refreshAll());
    drainEvents();
    // Confirms that a reload is under way. The status alone would suggest there is nothing to
    // export, but the data of the earlier load is still there, so the button stays enabled and the
    // card is marked busy.
    EXPECT_EQ(controller()->stateOf(ReportKey::topProducts).value().status, ReportLoadStatus::loading);
    EXPECT_TRUE(button->isEnabled());
    auto *card = visible<ReportSectionCard>(QStringLiteral("dashboard-top-products"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isBusy());
    api->held = false;
    // Lets the detached refresh finish before the test ends.
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
}

TEST_F(DashboardTest, PageMarginsKeepTheContentAtMost1320Wide)
{
    const struct {
        int width, margin;
    } cases[] = {{400, 16}, {719, 16}, {720, 24}, {1368, 24}, {1369, 25}, {1400, 40}, {1920, 300}};
    for (const auto &c : cases) {
        EXPECT_EQ(reportPageMargin(c.width), c.margin) << c.width;
        EXPECT_LE(reportContentWidth(c.width), 1320) << c.width;
    }
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

TEST_F(DashboardTest, ACardsFailureStaysInItsCardAndRetriesItsReport)
{
    // Only the sales summary fails; the catalogue and the top products load as usual.
    api->failures[ReportKey::salesSummary] = ReportFailureKind::failed;
    startNavigation();
    openDashboard();
    auto *sales = visible(QStringLiteral("dashboard-sales-summary"));
    auto *top = visible(QStringLiteral("dashboard-top-products"));
    ASSERT_NE(sales, nullptr);
    ASSERT_NE(top, nullptr);
    // The failure view is searched for inside each card, since a search of the whole page could
    // not tell whose it is.
    EXPECT_NE(sales->findChild<QWidget *>(QStringLiteral("report-failure-failed")), nullptr);
    EXPECT_EQ(top->findChild<QWidget *>(QStringLiteral("report-failure-failed")), nullptr);
    EXPECT_NE(visible(QStringLiteral("top-products-list")), nullptr);

    // Cleared before the click, so that the retry succeeds.
    api->failures.clear();
    const int before = api->calls[ReportKey::salesSummary];
    QTest::mouseClick(sales->findChild<QPushButton *>(QStringLiteral("report-retry")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    drainEvents();
    // One more call for the failed report and none for the other: the retry asks for its own
    // report and does not refresh the page.
    EXPECT_EQ(api->calls[ReportKey::salesSummary], before + 1);
    EXPECT_EQ(api->calls[ReportKey::topProducts], 1);
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The page stays open while the permissions grow, so the new card has to appear in a dashboard
// already built, and its report has to be loaded although it was not asked for on opening.
TEST_F(DashboardTest, AReportGrantedByALaterCatalogueShowsItsCardWithData)
{
    api->allow({"sales_summary"});
    startNavigation();
    openDashboard();
    EXPECT_EQ(visible(QStringLiteral("dashboard-top-products")), nullptr);
    api->allow({"top_products", "sales_summary"});
    runTask(controller()->loadCatalog());
    // Reloading the catalogue is all the test asks for. This wait covers the load of the newly
    // granted report that follows from it.
    ASSERT_TRUE(spinUntil([this] { return settled(); }));
    drainEvents();
    EXPECT_NE(visible(QStringLiteral("dashboard-top-products")), nullptr);
    EXPECT_NE(visible(QStringLiteral("top-products-list")), nullptr);
}

// Qt's raster engine draws a gradient or a translucent colour over a tall shape in slices on its
// global thread pool and waits for them: on a busy two-core till each wait is a wait for a core.
// The page is drawn in opaque colours in every state it first shows in (loading, filled, no
// sales), light and dark, in either direction: drawing it waits for no other thread.
TEST_F(DashboardTest, DrawingThePageWaitsForNoOtherThread)
{
    // Grants further reports too, so their tiles are part of what is drawn.
    api->allow({"top_products", "sales_summary", "profit_loss", "payment_methods", "product_sales", "top_customers",
                "sales_by_user", "registers", "expenses", "stock", "tax"});
    // Outlives the cases, one of which refers to it from its function.
    const nlohmann::json noSales = {{"summary", nlohmann::json::object()}, {"rows", nlohmann::json::array()}};
    struct Case {
        std::string name;
        // Prepares the api for the state and is called before the page opens, so the first load
        // already meets it.
        std::function<void(ScriptedReportsApi &)> answer;
        // What shows once the page stands in that state.
        QString shown;
    };
    // Each case runs in two themes and two directions, sixteen openings in all. Replies stay set
    // from one case to the next, so the last case replaces both reports' replies, including the
    // twelve products set by the one before.
    const Case cases[] = {
        {"the catalogue loading", [](ScriptedReportsApi &api) { api.held = true; }, QStringLiteral("report-skeleton")},
        {"the reports loading",
         [](ScriptedReportsApi &api) { api.heldKeys = {ReportKey::topProducts, ReportKey::salesSummary}; },
         QStringLiteral("report-skeleton-box")},
        {"filled", [](ScriptedReportsApi &api) { api.replies[ReportKey::topProducts] = screensTopProducts(12); },
         QStringLiteral("top-products-list")},
        {"no sales",
         [&noSales](ScriptedReportsApi &api) {
             api.replies[ReportKey::topProducts] = noSales;
             api.replies[ReportKey::salesSummary] = noSales;
         },
         QStringLiteral("report-no-chart")},
    };
    for (const Case &c : cases) {
        // Pointers, because an initializer list cannot hold references and the themes need not be
        // copied.
        for (const AppThemeData *theme : {&AppTheme::light(), &AppTheme::dark()}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << brightnessName(theme->brightness).toStdString()
                                                << ", " << (direction == Qt::RightToLeft ? "right to left" : "left to right"));
                // Theme, answers and direction are all set before the page is opened, so it is
                // built in that state and not changed into it.
                themes->setTheme(*theme);
                c.answer(*api);
                startNavigation(1920, 1080);
                stack->setLayoutDirection(direction);
                // The pointer away from the page: the hover tints of its buttons are not what it
                // first shows.
                QCursor::setPos(stack->mapToGlobal(QPoint(-100, -100)));
                startDetached(ReportsScreen::open());
                // Waits for the widget that marks the state, since a page in the held cases does
                // not finish loading.
                ASSERT_TRUE(spinUntil([&] { return visible(c.shown) != nullptr; }));
                drainEvents();
                // grab paints the stack and its children into a pixmap within this call, so the
                // drawing happens while it is being watched.
                EXPECT_FALSE(drawingWaitsForGlobalPool([this] { stack->grab(); }));
                // The holds are lifted before the page closes, so waiting requests can end and the
                // next pass starts with none.
                api->held = false;
                api->heldKeys.clear();
                closeTop();
                // Both are dropped so that the next pass starts without the widgets and routes of
                // this one.
                stack.reset();
                navigator.reset();
            }
        }
    }
}

} // namespace
} // namespace quillomar::test
