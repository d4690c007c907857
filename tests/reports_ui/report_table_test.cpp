// The report table's order, widths and cell texts, and what its header, rows, cards and sort
// menu show and do.
#include "reports_ui_fixture.h"

#include "features/reports/domain/report_table.h"
#include "features/reports/presentation/report_table_view.h"
#include "features/reports/presentation/report_text.h"
#include "widgets/widget_style.h"

#include <QMenu>
#include <QTest>

namespace quillomar::test {
namespace {

// A small table with a text and a money column, the two kinds whose first tap sorts in opposite
// directions.
ReportTableSpec amountsTable()
{
    ReportTableSpec spec;
    spec.title = QStringLiteral("amounts");
    spec.columns = {{QStringLiteral("name"), QStringLiteral("report_col_product"), ReportValueType::text, 4, std::nullopt},
                    {QStringLiteral("amount"), QStringLiteral("report_col_amount"), ReportValueType::money, 2, std::nullopt}};
    spec.labelColumn = QStringLiteral("name");
    spec.valueColumn = QStringLiteral("amount");
    return spec;
}

// A row without a name becomes "?", so the list keeps one entry per row and a lost name shows up
// in the comparison.
QStringList namesOf(const std::vector<ReportRow> &rows)
{
    QStringList names;
    for (const ReportRow &r : rows)
        names << r.text(QStringLiteral("name")).value_or(QStringLiteral("?"));
    return names;
}

using TableOrder = ReportsUiTest;

TEST_F(TableOrder, SortsStablyInBothDirectionsWithMissingAmountsAsZero)
{
    // The order here is the server order that ties fall back to. d has its amount as a string,
    // which must still sort as the number 12.5, while the "x" of e cannot be read as one.
    const std::vector<ReportRow> rows = {
        row(R"({"name":"b","amount":5})"),      row(R"({"name":"a","amount":-2})"),
        row(R"({"name":"e","amount":"x"})"),   row(R"({"name":"B","amount":5})"),
        row(R"({"name":"c"})"),                 row(R"({"name":"d","amount":"12.5"})"),
    };
    const ReportTableSpec spec = amountsTable();
    struct Case {
        std::optional<ReportSort> sort;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        // Equal amounts (b, B) and the missing or unreadable ones (e, c, as 0) keep their order.
        {ReportSort{QStringLiteral("amount"), true}, {"a", "e", "c", "b", "B", "d"}},
        {ReportSort{QStringLiteral("amount"), false}, {"d", "b", "B", "e", "c", "a"}},
        // b and B differ only in case: equal, server order in both directions.
        {ReportSort{QStringLiteral("name"), true}, {"a", "b", "B", "c", "d", "e"}},
        {ReportSort{QStringLiteral("name"), false}, {"e", "d", "c", "b", "B", "a"}},
        {ReportSort{QStringLiteral("nope"), true}, {"b", "a", "e", "B", "c", "d"}},
        {std::nullopt, {"b", "a", "e", "B", "c", "d"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(sortRows(rows, spec, c.sort)), c.expected)
            << (c.sort ? c.sort->column.toStdString() + (c.sort->ascending ? " asc" : " desc") : "none");
}

// Text starts ascending and money descending. A tap on the sorted column flips it, while a sort on
// another column counts for nothing, so the new column begins in its own natural direction.
TEST_F(TableOrder, TapsChooseTheColumnsNaturalDirectionThenFlip)
{
    const ReportTableSpec spec = amountsTable();
    const ReportColumn &name = spec.column(QStringLiteral("name"));
    const ReportColumn &amount = spec.column(QStringLiteral("amount"));
    EXPECT_EQ(nextSort(name, std::nullopt), (ReportSort{"name", true}));
    EXPECT_EQ(nextSort(amount, std::nullopt), (ReportSort{"amount", false}));
    EXPECT_EQ(nextSort(amount, ReportSort{"amount", false}), (ReportSort{"amount", true}));
    EXPECT_EQ(nextSort(name, ReportSort{"amount", true}), (ReportSort{"name", true}));
}

// The columns need 96 and 124, together 220. At 1000 wide the spare 780 is split evenly, 390 each,
// giving 486 and 514. At 100 wide the minimums hold and the table is wider than its space. At
// scale 1.5 the minimums grow to 144 and 186, and as their sum of 330 exceeds 300, nothing is left
// to share.
TEST_F(TableOrder, WidthsShareTheSpareWidthByFlex)
{
    const ReportTableSpec &byDay = ReportSpec::of(ReportKey::salesSummary).tables.front();
    EXPECT_EQ(byDay.minWidth(), 220);
    struct Case {
        double width, scale;
        std::vector<double> expected;
    };
    for (const Case &c : std::vector<Case>{{1000, 1, {486, 514}}, {100, 1, {96, 124}}, {300, 1.5, {144, 186}}}) {
        const std::vector<double> widths = columnWidths(byDay, c.width, c.scale);
        // Stops here on a wrong count, because the lines below index both widths.
        ASSERT_EQ(widths.size(), 2u);
        EXPECT_NEAR(widths[0], c.expected[0], 1e-9) << c.width;
        EXPECT_NEAR(widths[1], c.expected[1], 1e-9) << c.width;
    }
}

// Both "close" and "closed" read as Closed. A status that is not recognised is shown as it came,
// and a missing one as a dash.
TEST_F(TableOrder, StatusCellsReadAsOpenOrClosedWhateverTheCase)
{
    const ReportColumn status{QStringLiteral("status"), QStringLiteral("report_col_status"), ReportValueType::status};
    const std::vector<std::pair<const char *, QString>> cases = {
        {R"({"status":"OPEN"})", QStringLiteral("Open")},     {R"({"status":"close"})", QStringLiteral("Closed")},
        {R"({"status":"Closed"})", QStringLiteral("Closed")}, {R"({"status":"paused"})", QStringLiteral("paused")},
        {R"({})", QStringLiteral("—")},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(cellText(row(json), status, formatter), expected) << json;
    const ReportColumn amount{QStringLiteral("amount"), QStringLiteral("report_col_amount"), ReportValueType::money};
    // An amount sent as a string is formatted like a number, with grouping and two decimals.
    EXPECT_EQ(cellText(row(R"({"amount":"1234.5"})"), amount, formatter), QStringLiteral("1,234.50"));
    EXPECT_TRUE(isNegativeCell(row(R"({"amount":-1})"), amount));
    // The column's type decides, not the value alone: -1 in a status column is not a negative
    // amount.
    EXPECT_FALSE(isNegativeCell(row(R"({"status":-1})"), status));
}

using TableViews = ReportsUiTest;

TEST_F(TableViews, HeaderTapsReportTheNextSortAndShowTheCurrentOne)
{
    const ReportTableSpec spec = amountsTable();
    // Declared before the header because its callback writes here by reference.
    std::vector<std::optional<ReportSort>> chosen;
    ReportTableHeader header(spec, columnWidths(spec, 600, 1), ReportSort{"amount", false},
                             [&](std::optional<ReportSort> sort) { chosen.push_back(sort); });
    header.resize(600, 60);
    header.show();
    auto *name = child<ReportHeaderCell>(&header, QStringLiteral("report-header-name"));
    auto *amount = child<ReportHeaderCell>(&header, QStringLiteral("report-header-amount"));
    ASSERT_TRUE(name && amount);
    EXPECT_EQ(name->accessibleName(), QStringLiteral("Product"));
    EXPECT_FALSE(name->sortedAscending().has_value());
    // Compares an optional with false, so this holds only if a direction is present and
    // descending. An unsorted column, with an empty optional, would fail it.
    EXPECT_EQ(amount->sortedAscending(), false);
    EXPECT_EQ(child<GlyphView>(amount, QStringLiteral("report-sort-icon"))->glyph(), Glyph::arrowDownward);
    // A sortable column that is not the current one still carries an icon, the neutral one.
    EXPECT_EQ(child<GlyphView>(name, QStringLiteral("report-sort-icon"))->glyph(), Glyph::unfoldMore);
    QTest::mouseClick(amount, Qt::LeftButton);
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2u);
    // The header was built with amount descending, so tapping amount asks for ascending. The
    // header only reports the choice through the callback; applying it is up to the receiver.
    EXPECT_EQ(chosen[0], (ReportSort{"amount", true}));
    EXPECT_EQ(chosen[1], (ReportSort{"name", true}));
}

// The row and the card draw the same shift and must agree on text and colour. The positive cash
// amount is checked too, so that painting every amount red would fail.
TEST_F(TableViews, NegativeDifferenceIsRedInTheRowAndOnTheCard)
{
    const ReportTableSpec &registers = ReportSpec::of(ReportKey::registers).tables.front();
    const ReportRow shift = row(R"({"user_name":"Maya","status":"OPEN","difference":-12.5,"cash_sales":40})");
    const QColor error = WidgetStyle::colors().error;
    ReportTableRow tableRow(ReportKey::registers, registers, shift, columnWidths(registers, 1600, 1), formatter, true, false);
    ReportRowCard card(ReportKey::registers, registers, shift, formatter);
    for (QWidget *view : {static_cast<QWidget *>(&tableRow), static_cast<QWidget *>(&card)}) {
        // The card shows the difference as its headline value, under another object name than the
        // row's cell.
        auto *difference = child<ReportText>(view, view == &card ? QStringLiteral("report-card-value") : QStringLiteral("report-cell-difference"));
        ASSERT_TRUE(difference);
        // The left-to-right mark before the minus keeps the sign in front of the digits when the
        // surrounding text runs right to left.
        EXPECT_EQ(difference->text(), QStringLiteral("\u200E-12.50"));
        EXPECT_EQ(difference->colour(), error);
        auto *cash = child<ReportText>(view, QStringLiteral("report-cell-cash_sales"));
        ASSERT_TRUE(cash);
        EXPECT_NE(cash->colour(), error);
        EXPECT_EQ(child<ReportText>(view, QStringLiteral("report-cell-status"))->text(), QStringLiteral("Open"));
    }
    // The card's first line is the user and the difference; the other columns come below with
    // their labels.
    EXPECT_EQ(child<ReportText>(&card, QStringLiteral("report-card-label"))->text(), QStringLiteral("Maya"));
    EXPECT_TRUE(child<ReportText>(&card, QStringLiteral("report-card-name-status")));
    // The headline already shows the difference, so a label for it further down would mean the
    // value appears twice.
    EXPECT_FALSE(child<ReportText>(&card, QStringLiteral("report-card-name-difference")));
}

// Quantity 3 against an alert level of 5 is low, and 0 is out of stock even though it is below the
// level as well. With no alert level, 3 gets no badge.
TEST_F(TableViews, StockRowsCarryTheirLevelBadge)
{
    const ReportTableSpec &stock = ReportSpec::of(ReportKey::stock).tables.front();
    struct Case {
        const char *json;
        std::optional<QString> badge;
    };
    const std::vector<Case> cases = {
        {R"({"name":"Tea","quantity":3,"alert_quantity":5})", QStringLiteral("Low stock")},
        {R"({"name":"Tea","quantity":0,"alert_quantity":5})", QStringLiteral("Out of stock")},
        {R"({"name":"Tea","quantity":3})", std::nullopt},
    };
    for (const Case &c : cases) {
        ReportTableRow tableRow(ReportKey::stock, stock, row(c.json), columnWidths(stock, 1200, 1), formatter, false, true);
        ReportRowCard card(ReportKey::stock, stock, row(c.json), formatter);
        for (QWidget *view : {static_cast<QWidget *>(&tableRow), static_cast<QWidget *>(&card)}) {
            auto *badge = view->findChild<StockLevelBadge *>();
            // Without an expected badge the widget must be absent altogether, and there is no text
            // left to compare.
            if (!c.badge) {
                EXPECT_FALSE(badge) << c.json;
                continue;
            }
            ASSERT_TRUE(badge) << c.json;
            EXPECT_EQ(badge->text(), *c.badge);
        }
        // The same row in another report never shows a badge.
        ReportTableRow other(ReportKey::productSales, stock, row(c.json), columnWidths(stock, 1200, 1), formatter, false, true);
        EXPECT_FALSE(other.findChild<StockLevelBadge *>());
    }
}

TEST_F(TableViews, SortMenuMarksTheCurrentEntryAndOffersTheServerOrder)
{
    const ReportTableSpec spec = amountsTable();
    std::vector<std::optional<ReportSort>> chosen;
    ReportSortMenu button(spec, ReportSort{"name", true}, [&](std::optional<ReportSort> s) { chosen.push_back(s); });
    EXPECT_EQ(button.objectName(), QStringLiteral("report-sort-amounts"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Sort"));
    const QList<QAction *> entries = button.sortMenu()->actions();
    // One entry for the server order plus one for each of the two columns.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Default order"));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
    // The icon marks the current entry alongside its check state, so the other column's entry has
    // none.
    EXPECT_FALSE(entries[1]->icon().isNull());
    EXPECT_TRUE(entries[2]->icon().isNull());
    // Choosing the current column again flips it, here from ascending to descending, and another
    // column starts in its natural direction. The first entry passes an empty sort, which sortRows
    // takes as the server order.
    entries[1]->trigger();
    entries[2]->trigger();
    entries[0]->trigger();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], (ReportSort{"name", false}));
    EXPECT_EQ(chosen[1], (ReportSort{"amount", false}));
    EXPECT_EQ(chosen[2], std::nullopt);
}

} // namespace
} // namespace quillomar::test
