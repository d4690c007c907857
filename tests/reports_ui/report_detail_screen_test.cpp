// The page of one report: opening and watching, its body by the report's state, the key
// figures, the top-products choice, and the export button.
#include "features/reports/presentation/report_export_button.h"
#include "features/reports/presentation/report_filter_bar.h"
#include "features/reports/presentation/report_parts.h"
#include "features/reports/presentation/report_text.h"
#include "report_screens_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace quillomar::test {
namespace {

using DetailPageTest = ReportScreensTest;

TEST_F(DetailPageTest, APageWatchesItsReportWhileItIsOpen)
{
    startNavigation();
    openDashboard();
    // The dashboard does not load this report by itself, so the counts below come from the pages
    // alone.
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 0);
    ReportDetailScreen *page = openReport(ReportKey::salesByUser);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/reports/sales_by_user"));
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 1);
    ASSERT_NE(visible<QLabel>(QStringLiteral("report-page-title")), nullptr);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("report-page-title"))->text(), QStringLiteral("Sales by user"));

    // A second page of the same report is pushed over the first; the report is loaded once.
    openReport(ReportKey::salesByUser);
    EXPECT_EQ(navigator->routeStack(),
              (QStringList{"/home", "/reports", "/reports/sales_by_user", "/reports/sales_by_user"}));
    // Both pages watch the same state in the controller, so the second finds the report there and
    // asks for nothing.
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 1);

    // While either page is open a filter change reloads the report; after both closed it does not.
    runTask(controller()->selectPreset(DatePreset::yesterday));
    // Two watchers still cause one reload for one filter change, so the count goes from 1 to 2 and
    // not to 3.
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 2);
    // One page is left as a watcher, which is enough to keep the report reloading; the second
    // closeTop() below takes the last one away.
    closeTop();
    runTask(controller()->selectPreset(DatePreset::last7Days));
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 3);
    closeTop();
    runTask(controller()->selectPreset(DatePreset::thisMonth));
    EXPECT_EQ(api->calls[ReportKey::salesByUser], 3);
}

TEST_F(DetailPageTest, TheOpenTaskCompletesWhenThePageCloses)
{
    startNavigation();
    openDashboard();
    bool done = false;
    // The task ends only when the page closes, so waiting for it here would never return. It is
    // detached and reports through `done`, which must live until the task has finished.
    startDetached(markWhenDone(ReportDetailScreen::open(ReportKey::stock), &done));
    drainEvents();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/reports/stock"));
    EXPECT_FALSE(done);
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("report-back")), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/reports"));
}

TEST_F(DetailPageTest, TheBodyFollowsTheReportsState)
{
    startNavigation();
    openDashboard();
    // Held before the page opens, so the first load cannot finish and the page stays on its
    // skeleton.
    api->held = true;
    ReportDetailScreen *page = openReport(ReportKey::salesByUser);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(visible(QStringLiteral("report-skeleton")), nullptr);
    // The pointer is kept through all the states below, so the button has to survive each change
    // of the body and only switch between enabled and disabled.
    auto *exportButton = page->exportButton()->findChild<QToolButton *>();
    EXPECT_FALSE(exportButton->isEnabled());

    // The failure is set before the hold is lifted, because the waiting request looks it up as
    // soon as it wakes.
    api->failures[ReportKey::salesByUser] = ReportFailureKind::offline;
    api->held = false;
    ASSERT_TRUE(spinUntil([this] { return controller()->stateOf(ReportKey::salesByUser).value().status == ReportLoadStatus::failed; }));
    drainEvents();
    // With no earlier data to fall back on, a failed load takes the whole body and leaves only the
    // way to try again.
    EXPECT_EQ(visible(QStringLiteral("report-skeleton")), nullptr);
    ASSERT_NE(visible(QStringLiteral("report-retry")), nullptr);

    // The failure would otherwise answer the retry as well.
    api->failures.clear();
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("report-retry")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return controller()->stateOf(ReportKey::salesByUser).value().status == ReportLoadStatus::ready; }));
    drainEvents();
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
    EXPECT_TRUE(exportButton->isEnabled());

    // A reload in progress shows the thin line above the data; a failed one the stale banner.
    api->held = true;
    QTest::mouseClick(visible<QToolButton>(QStringLiteral("report-refresh")), Qt::LeftButton);
    drainEvents();
    EXPECT_NE(visible(QStringLiteral("report-progress")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
    api->failures[ReportKey::salesByUser] = ReportFailureKind::failed;
    api->held = false;
    ASSERT_TRUE(spinUntil([this] { return controller()->stateOf(ReportKey::salesByUser).value().status == ReportLoadStatus::failed; }));
    drainEvents();
    EXPECT_EQ(visible(QStringLiteral("report-progress")), nullptr);
    // This time data was already loaded, so the failure leaves the figures in place under a banner
    // and they can still be exported.
    EXPECT_NE(visible(QStringLiteral("report-stale-banner")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
    EXPECT_TRUE(exportButton->isEnabled());
}

TEST_F(DetailPageTest, AReportTheCatalogueDoesNotListIsRefused)
{
    // The list has to be cut down before the catalogue is loaded, since the controller judges a
    // report by the catalogue it got.
    api->allow({"top_products", "sales_summary"});
    startNavigation();
    openDashboard();
    openReport(ReportKey::tax);
    // The refusal comes before any request is made. The page shows neither data nor a skeleton,
    // and no retry, as the answer would stay the same.
    EXPECT_EQ(api->calls[ReportKey::tax], 0);
    EXPECT_EQ(visible(QStringLiteral("report-kpi-grid")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-retry")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-skeleton")), nullptr);
}

TEST_F(DetailPageTest, AnEmptyResultShowsItsFiguresAndOneMessage)
{
    // The rows are present but empty, which is a successful reply: the figures stand and a single
    // message takes the place of the table.
    api->replies[ReportKey::salesByUser] = {{"summary", {{"total", 0}}}, {"rows", nlohmann::json::array()}};
    startNavigation();
    openDashboard();
    openReport(ReportKey::salesByUser);
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-empty")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-table-block-0")), nullptr);

    // Profit and loss has no tables: its figures stand even when all are zero.
    api->replies[ReportKey::profitLoss] = {{"summary", {{"net_profit", 0}}}};
    openReport(ReportKey::profitLoss);
    EXPECT_NE(visible(QStringLiteral("report-kpi-grid")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-empty")), nullptr);
}

TEST_F(DetailPageTest, TheStockPageHasNoDateControls)
{
    startNavigation();
    openDashboard();
    ReportDetailScreen *page = openReport(ReportKey::stock);
    ASSERT_NE(page, nullptr);
    // Stock is a picture of the present, so the bar drops its dates and the range text says why.
    // The check on another report below shows that this depends on the report.
    EXPECT_FALSE(page->filterBar()->showsDates());
    EXPECT_EQ(visible<QLabel>(QStringLiteral("report-range-text"))->text(),
              QStringLiteral("Current stock (dates do not apply)"));
    EXPECT_TRUE(openReport(ReportKey::salesByUser)->filterBar()->showsDates());
}

TEST_F(DetailPageTest, TopProductsStartsByQuantityWhateverTheDashboardShows)
{
    api->replies[ReportKey::topProducts] = screensTopProducts(12);
    startNavigation();
    openDashboard();
    // The dashboard is set to revenue first, so a page that took over its choice would open on the
    // wrong table.
    controller()->topByRevenue.set(true);
    ReportDetailScreen *page = openReport(ReportKey::topProducts);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->byRevenue());
    // Table 0 is ranked by quantity and table 1 by revenue; the page shows one of them at a time.
    EXPECT_EQ(page->shownTables(), (std::vector<int>{0}));
    auto *heading = visible<QLabel>(QStringLiteral("report-table-heading-0"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("By quantity (12)"));

    QTest::mouseClick(visible<QPushButton>(QStringLiteral("top-products-by-revenue")), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(page->byRevenue());
    EXPECT_TRUE(controller()->topByRevenue.value());  // the dashboard's own choice is untouched
    EXPECT_EQ(page->shownTables(), (std::vector<int>{1}));
    ASSERT_NE(visible<QLabel>(QStringLiteral("report-table-heading-1")), nullptr);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("report-table-heading-1"))->text(), QStringLiteral("By revenue (12)"));
    EXPECT_EQ(visible(QStringLiteral("report-table-heading-0")), nullptr);
}

TEST_F(DetailPageTest, KpiGridColumnsFollowItsWidth)
{
    // The widths sit on both sides of the two switches: four columns from 960, three from 600, and
    // two below that, however narrow.
    const struct {
        int width, columns;
    } cases[] = {{1000, 4}, {960, 4}, {959, 3}, {600, 3}, {599, 2}, {300, 2}};
    // Five values are one more than the widest grid has columns, so there is a wrapped tile to
    // look at in every case.
    std::vector<KpiValue> values(5, KpiValue{QStringLiteral("Net sales"), QStringLiteral("$1.00"), {}, false});
    values[0].emphasised = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        ReportKpiGrid grid(values);
        // The height depends on the width through the number of rows, so it is asked for the same
        // width.
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        drainEvents();
        EXPECT_EQ(grid.columnsFor(c.width), c.columns);
        // The gaps of 12 come off first and the rest is divided in whole pixels: 1000 gives (1000
        // - 36) / 4 = 241, and 959 gives (959 - 24) / 3 = 311. The first tile is emphasised and
        // still takes one column.
        const int tile = (c.width - (c.columns - 1) * 12) / c.columns;
        EXPECT_EQ(grid.tiles()[0]->width(), tile);
        // The tile after the first row starts a new row, 12 below.
        const QWidget *wrapped = grid.tiles()[std::size_t(c.columns)];
        EXPECT_EQ(wrapped->y(), grid.tiles()[0]->height() + 12);
        EXPECT_EQ(wrapped->x(), 0);
    }
}

TEST_F(DetailPageTest, TopProductTileShowsTheChosenFigureFirst)
{
    ReportFormatter formatter(ReportCurrency{}, QStringLiteral("en"));
    const TopProduct tea{QStringLiteral("Tea"), QStringLiteral("T-1"), QStringLiteral("Drinks"), 3, 12.5_money, {}};
    // The third argument chooses revenue as the main figure. The other figure is not dropped but
    // moves to second place, and the spoken description follows the same order.
    TopProductTile byQuantity(1, tea, false, 0.5, formatter);
    EXPECT_EQ(byQuantity.mainFigure(), QStringLiteral("3 sold"));
    EXPECT_EQ(byQuantity.secondFigure(), formatter.money(12.5_money));
    EXPECT_EQ(byQuantity.accessibleName(), QStringLiteral("#1 Tea"));
    EXPECT_EQ(byQuantity.accessibleDescription(), QStringLiteral("3 sold, ") + formatter.money(12.5_money));
    TopProductTile byRevenue(4, tea, true, 0.5, formatter);
    EXPECT_EQ(byRevenue.mainFigure(), formatter.money(12.5_money));
    EXPECT_EQ(byRevenue.secondFigure(), QStringLiteral("3 sold"));
}

namespace quillomar::test {
namespace {

TEST_F(DetailPageTest, LongTablesAreBuiltAsThePageScrolls)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 300; ++i)
        rows.push_back({{"name", "Cashier " + std::to_string(i)}, {"invoices", 1}, {"total", i}, {"average_sale", i}});
    api->replies[ReportKey::salesByUser] = {{"summary", {{"total", 300}}}, {"rows", rows}};
    startNavigation(1280, 800);
    openDashboard();
    ReportDetailScreen *page = openReport(ReportKey::salesByUser);
    ASSERT_NE(page, nullptr);
    drainEvents();
    // Rows not yet built. Some must exist at once and some must be missing, or the page would
    // either be blank or have built all 300 up front.
    const std::size_t first = page->pendingRows();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, 300u);
    auto *scroll = visible<QScrollArea>(QStringLiteral("report-detail-sales_by_user"));
    ASSERT_NE(scroll, nullptr);
    // Each jump to the end lets more rows be built, which moves the end further down, so the jump
    // is repeated. The limit of 50 rounds makes a page that stops building fail the check below
    // instead of hanging the test.
    for (int round = 0; round < 50 && page->pendingRows() > 0; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        drainEvents();
    }
    EXPECT_EQ(page->pendingRows(), 0u);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The report's sign-in is the session's offer in place: the cashier stays on the report.
TEST_F(DetailPageTest, SignInAgainIsOfferedWhereTheReportStands)
{
    startNavigation();
    openDashboard();
    api->failures[ReportKey::salesByUser] = ReportFailureKind::unauthenticated;
    openReport(ReportKey::salesByUser);
    // Trying again cannot help without a session, so the sign-in button stands where the retry
    // would be.
    EXPECT_EQ(visible(QStringLiteral("report-retry")), nullptr);
    auto *signIn = visible<QPushButton>(QStringLiteral("report-sign-in-again"));
    ASSERT_NE(signIn, nullptr);
    // The routes are taken before the click, to show that the offer neither pushes a page nor
    // leaves the report.
    const QStringList routes = navigator->routeStack();
    QTest::mouseClick(signIn, Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(navigator->routeStack(), routes);
    EXPECT_EQ(signIns, 1);
    EXPECT_NE(controller(), nullptr);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

TEST_F(DetailPageTest, NarrowTopProductsShowRankedTilesSharedAgainstTheLargest)
{
    api->replies[ReportKey::topProducts] = screensTopProducts(4);  // quantities 4, 3, 2, 1
    startNavigation(700, 900);
    openDashboard();
    openReport(ReportKey::topProducts);
    std::vector<double> shares;
    // The object names count from 0 while the spoken rank counts from 1, so "top-product-0" is "#1
    // Product 1".
    for (int j = 0; j < 4; ++j) {
        auto *tile = visible<TopProductTile>(QStringLiteral("top-product-%1").arg(j));
        ASSERT_NE(tile, nullptr) << j;
        shares.push_back(tile->share());
    }
    // Each share is the quantity over the largest one, here 4: 4/4, 3/4, 2/4 and 1/4.
    EXPECT_EQ(shares, (std::vector<double>{1, 0.75, 0.5, 0.25}));
    EXPECT_EQ(visible<TopProductTile>(QStringLiteral("top-product-0"))->accessibleName(), QStringLiteral("#1 Product 1"));
}

} // namespace
} // namespace quillomar::test

TEST_F(DetailPageTest, TheSalesSummaryShowsItsChartsOnTheDashboardAndItsPage)
{
    startNavigation();
    openDashboard();
    auto *card = visible(QStringLiteral("dashboard-sales-summary"));
    ASSERT_NE(card, nullptr);
    // The dashboard and the report page use the same names for their charts, so each search starts
    // from its own card and one cannot stand in for the other.
    EXPECT_NE(card->findChild<QWidget *>(QStringLiteral("chart-by-day")), nullptr);
    EXPECT_NE(card->findChild<QWidget *>(QStringLiteral("chart-by-hour")), nullptr);

    ASSERT_NE(openReport(ReportKey::salesSummary), nullptr);
    auto *charts = visible(QStringLiteral("report-charts-card"));
    ASSERT_NE(charts, nullptr);
    EXPECT_NE(charts->findChild<QWidget *>(QStringLiteral("chart-by-day")), nullptr);
    EXPECT_NE(charts->findChild<QWidget *>(QStringLiteral("chart-by-hour")), nullptr);

    // Other reports have no chart card.
    ASSERT_NE(openReport(ReportKey::salesByUser), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-charts-card")), nullptr);
}

// The names in the order the page shows its rows.
QStringList shownUserNames(const QWidget *page)
{
    QStringList names;
    // The order is that of the widget tree, not of positions on the screen, so it matches the rows
    // only as long as they are created from top to bottom. Texts hidden within the page are left
    // out.
    for (auto *text : page->findChildren<ReportText *>(QStringLiteral("report-cell-name")))
        if (text->isVisibleTo(page))
            names << text->text();
    return names;
}

TEST_F(DetailPageTest, AWideTableSortsByTheTappedHeader)
{
    nlohmann::json rows = nlohmann::json::array();
    // The totals 5, 30, 10 are neither rising nor falling, so the order of arrival, highest first
    // and lowest first give three different lists.
    for (auto [name, total] : {std::pair{"Ann", 5}, {"Bob", 30}, {"Cy", 10}})
        rows.push_back({{"name", name}, {"invoices", 1}, {"total", total}, {"average_sale", total}});
    api->replies[ReportKey::salesByUser] = {{"summary", {{"total", 45}}}, {"rows", rows}};
    startNavigation(1280, 900);
    openDashboard();
    ReportDetailScreen *page = openReport(ReportKey::salesByUser);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(visible(QStringLiteral("report-table-header")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-card")), nullptr);
    // Before any tap the rows stand as the reply gave them.
    EXPECT_EQ(shownUserNames(page), (QStringList{"Ann", "Bob", "Cy"}));
    // Money sorts highest first, a second tap flips it.
    QTest::mouseClick(visible<QAbstractButton>(QStringLiteral("report-header-total")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shownUserNames(page), (QStringList{"Bob", "Cy", "Ann"}));
    QTest::mouseClick(visible<QAbstractButton>(QStringLiteral("report-header-total")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shownUserNames(page), (QStringList{"Ann", "Cy", "Bob"}));
}

TEST_F(DetailPageTest, ANarrowTableShowsCardsWithASortMenu)
{
    // At this width the table gives way to cards. They have no header to tap, so sorting moves to
    // a menu.
    startNavigation(600, 900);
    openDashboard();
    ASSERT_NE(openReport(ReportKey::salesByUser), nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-table-header")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-card")), nullptr);
    EXPECT_NE(visible(QStringLiteral("report-sort-report_sales_by_user_title")), nullptr);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The twelve register columns need more than the usual content width: in a narrow window they
// scroll sideways in a strip with its scroll bar always shown, which keeps its place while the
// page is resized; a wide window (1920) gives them the room to stand whole, with no strip. A
// table that fits fills the page's width, whatever width the page has at the moment.
TEST_F(DetailPageTest, AWideTableScrollsSidewaysAndColumnsFollowTheWidth)
{
    // The list is replaced as a whole, so the second report this test opens has to be named here
    // too.
    api->allow({"registers", "sales_by_user"});
    nlohmann::json rows = nlohmann::json::array();
    for (const char *name : {"Ann", "Bob"})
        rows.push_back({{"user_name", name}, {"location", "Main Street"}, {"opened_at", "2026-12-15 08:00:00"},
                        {"status", "open"}, {"opening_cash", 150}, {"cash_sales", 10}, {"card_sales", 0},
                        {"other_sales", 0}, {"expected_cash", 160}, {"closing_amount", 160}, {"difference", -2.5}});
    api->replies[ReportKey::registers] = {{"summary", {{"sessions", 2}, {"total_sales", 20}}}, {"rows", rows}};
    startNavigation(1024, 768);
    openDashboard();
    ReportDetailScreen *page = openReport(ReportKey::registers);
    ASSERT_NE(page, nullptr);
    auto *strip = visible<QScrollArea>(QStringLiteral("report-table-scroll-0"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto *header = visible(QStringLiteral("report-table-header"));
    ASSERT_NE(header, nullptr);
    // Inside the strip the columns get exactly their least width; the strip itself stays within
    // the page's content.
    EXPECT_EQ(header->width(), ReportSpec::of(ReportKey::registers).tables.front().minWidth());
    EXPECT_LE(strip->width(), reportContentWidth(1024));
    // The last columns are reached by scrolling, and the place is kept through a resize.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    const int end = strip->horizontalScrollBar()->value();
    // Guards the check after the resize: with nothing to scroll, a kept place of 0 would prove
    // nothing.
    EXPECT_GT(end, 0);
    stack->resize(1100, 768);
    drainEvents();
    // The strip is looked up afresh, so the check holds whether the resize kept the old widget or
    // put a new one in its place.
    strip = visible<QScrollArea>(QStringLiteral("report-table-scroll-0"));
    ASSERT_NE(strip, nullptr);
    // A wider window leaves less to scroll, so the old place may lie beyond the new end and is
    // then cut back to it.
    EXPECT_EQ(strip->horizontalScrollBar()->value(), std::min(end, strip->horizontalScrollBar()->maximum()));

    stack->resize(1920, 1080);
    drainEvents();
    EXPECT_EQ(visible(QStringLiteral("report-table-scroll-0")), nullptr) << "cut off in a wide window";
    header = visible(QStringLiteral("report-table-header"));
    ASSERT_NE(header, nullptr);
    EXPECT_GE(header->width(), ReportSpec::of(ReportKey::registers).tables.front().minWidth());
    // The header's right edge is measured in the window's own coordinates and must leave at least
    // 24 free at the side.
    EXPECT_LE(QRect(header->mapTo(stack.get(), QPoint(0, 0)), header->size()).right(), 1920 - 24);

    closeTop();
    page = openReport(ReportKey::salesByUser);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(visible(QStringLiteral("report-table-scroll-0")), nullptr);
    std::vector<int> tableWidths;
    for (const int width : {1100, 900}) {
        stack->resize(width, 768);
        drainEvents();
        header = visible(QStringLiteral("report-table-header"));
        auto *block = visible(QStringLiteral("report-table-block-0"));
        ASSERT_TRUE(header && block);
        int cells = 0;
        // Only direct children are cells; counting the widgets inside them as well would add the
        // same width twice.
        for (const QWidget *cell : header->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            cells += cell->width();
        // The cells together take up the whole block, with no strip left empty at the end and
        // nothing cut off.
        EXPECT_EQ(cells, block->width()) << width;
        tableWidths.push_back(cells);
    }
    // The window lost 1100 - 900 = 200 and the table lost exactly as much, so it follows the
    // page's width instead of keeping the width it was first built with.
    EXPECT_EQ(tableWidths.front() - tableWidths.back(), 200);
}

} // namespace
} // namespace quillomar::test
