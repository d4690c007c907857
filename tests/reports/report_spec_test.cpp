// What each report shows: its key figures, tables, row sources and limits, and the
// stock level rule.
#include "features/reports/domain/report_spec.h"
#include "localization/translation_catalog.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace quillomar {
namespace {

using json = nlohmann::json;

// Puts the report's body under "data", the envelope ReportResult::fromResponse reads, so that a
// test writes the body alone.
ReportResult result(ReportKey key, json data) { return ReportResult::fromResponse(key, {{"data", std::move(data)}}); }

// Reads one column from the rows in their order. A row without the value gives "?", so the list
// keeps one entry per row and a missing value shows up in the comparison instead of shortening the
// list.
QStringList texts(const std::vector<ReportRow> &rows, const char *key)
{
    QStringList list;
    for (const auto &row : rows)
        list << row.text(QLatin1String(key)).value_or(QStringLiteral("?"));
    return list;
}

TEST(ReportSpecs, CoverEveryReportWithKnownTranslationKeys)
{
    const auto catalog = TranslationCatalog::shared();
    const auto *english = catalog->table(QStringLiteral("en_US"));
    // Fatal, because the loops below dereference the table.
    ASSERT_NE(english, nullptr);
    for (const ReportKey key : ReportKey::all()) {
        SCOPED_TRACE(key.wire().toStdString());
        const auto &spec = ReportSpec::of(key);
        EXPECT_EQ(spec.key, key);
        EXPECT_FALSE(spec.kpis.empty());
        EXPECT_TRUE(english->contains(key.titleKey()));
        EXPECT_TRUE(english->contains(key.descriptionKey()));
        for (const auto &kpi : spec.kpis) {
            EXPECT_TRUE(english->contains(kpi.label)) << kpi.label.toStdString();
            EXPECT_FALSE(kpi.icon.isEmpty());
        }
        for (const auto &table : spec.tables) {
            EXPECT_TRUE(english->contains(table.title)) << table.title.toStdString();
            // The row source is called to fill the table, so a spec that leaves it unset would
            // have nothing to call.
            EXPECT_TRUE(table.rowSource);
            std::set<QString> columnKeys;
            for (const auto &column : table.columns) {
                EXPECT_TRUE(english->contains(column.label)) << column.label.toStdString();
                // insert() gives false in second when the key is already in the set. The set is
                // made anew for each table, so two tables of one report may use the same column
                // key.
                EXPECT_TRUE(columnKeys.insert(column.key).second) << "repeated column " << column.key.toStdString();
            }
            // A row card's title and value are columns of its table.
            EXPECT_TRUE(columnKeys.count(table.labelColumn));
            EXPECT_TRUE(columnKeys.count(table.valueColumn));
        }
    }
}

TEST(ReportSpecs, GiveTheFiguresTablesAndLimitsOfEachReport)
{
    struct Case {
        ReportKey key;
        std::size_t kpis;
        std::vector<const char *> tables;
        // Empty where the report has no row limit. A limit also goes into the request: the 50 of
        // top products is sent as limit=50.
        std::optional<int> limit;
    };
    const std::vector<Case> cases = {
        {ReportKey::topProducts, 3, {"reports_by_quantity", "reports_by_revenue"}, 50},
        {ReportKey::salesSummary, 9, {"reports_sales_by_day"}, {}},
        {ReportKey::profitLoss, 9, {}, {}},
        {ReportKey::paymentMethods, 1, {"report_payment_methods_title"}, {}},
        {ReportKey::productSales, 2, {"report_product_sales_title"}, 100},
        {ReportKey::topCustomers, 3, {"report_top_customers_title"}, 50},
        {ReportKey::salesByUser, 1, {"report_sales_by_user_title"}, {}},
        {ReportKey::registers, 2, {"report_registers_title"}, {}},
        {ReportKey::expenses, 1, {"reports_by_category", "reports_latest_expenses"}, {}},
        {ReportKey::stock, 5, {"report_stock_title"}, {}},
        {ReportKey::tax, 3, {"report_tax_title"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.wire().toStdString());
        const auto &spec = ReportSpec::of(c.key);
        EXPECT_EQ(spec.kpis.size(), c.kpis);
        // Fatal, because the loop below indexes spec.tables by the expected count.
        ASSERT_EQ(spec.tables.size(), c.tables.size());
        for (std::size_t i = 0; i < c.tables.size(); ++i)
            EXPECT_EQ(spec.tables[i].title, QLatin1String(c.tables[i]));
        EXPECT_EQ(spec.limit, c.limit);
    }
    const auto &registers = ReportSpec::of(ReportKey::registers).tables[0];
    ASSERT_EQ(registers.columns.size(), 12u);
    // Columns are checked by position, so putting a new one before the fifth moves the status
    // column and breaks this. The last of the twelve sets no minimum width.
    EXPECT_EQ(registers.columns[4].type, ReportValueType::status);
    EXPECT_EQ(registers.columns[4].minWidth, 90);
    EXPECT_FALSE(registers.columns[11].minWidth);
    EXPECT_EQ(ReportSpec::of(ReportKey::salesSummary).kpis[0].key, QStringLiteral("net_sales"));
    EXPECT_EQ(ReportSpec::of(ReportKey::profitLoss).kpis[2].type, ReportValueType::percent);
}

TEST(ReportSpecs, TakeTableRowsFromTheirSources)
{
    // The summary has no rows of its own kind: its day table is built from "series". The label
    // becomes the date and the value becomes net_sales, here 2025-03-07 and 120.
    const auto summary = result(ReportKey::salesSummary, {{"series", {{{"label", "2025-03-07"}, {"value", 120}}}}});
    const auto days = ReportSpec::of(ReportKey::salesSummary).tables[0].rowSource(summary);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].text(QStringLiteral("date")), QStringLiteral("2025-03-07"));
    EXPECT_EQ(days[0].number(QStringLiteral("net_sales")), 120);

    // The rows come in the order A, B, C, with revenue as text in A, as a number in B and absent
    // in C. Without a list from the back-end the table sorts them by revenue, highest first: B
    // with 50, A with 5, then C.
    const json rows = {{{"name", "A"}, {"revenue", "5"}}, {{"name", "B"}, {"revenue", 50}}, {{"name", "C"}}};
    const auto &byRevenue = ReportSpec::of(ReportKey::topProducts).tables[1];
    EXPECT_EQ(texts(byRevenue.rowSource(result(ReportKey::topProducts, {{"rows", rows}})), "name"),
              (QStringList{"B", "A", "C"}));
    // The reply's own list is shown as it comes, even with other products.
    EXPECT_EQ(texts(byRevenue.rowSource(result(ReportKey::topProducts,
                                               {{"rows", rows}, {"top_by_revenue", {{{"name", "Z"}}}}})),
                    "name"),
              (QStringList{"Z"}));
    const auto &latest = ReportSpec::of(ReportKey::expenses).tables[1];
    // Latest expenses come from "items", while "rows" belongs to the other expenses table. The two
    // lists hold different categories, so the result tells which one was read.
    EXPECT_EQ(texts(latest.rowSource(result(ReportKey::expenses,
                                            {{"rows", {{{"category", "R"}}}}, {"items", {{{"category", "I"}}}}})),
                    "category"),
              (QStringList{"I"}));
}

TEST(ReportSpecs, GradeStockRows)
{
    struct Case {
        json row;
        StockLevel level;
    };
    // The quantity is judged first: zero, negative or missing is out, whatever the alert quantity.
    // Above zero, a row is low when the quantity is at or below the alert, so 5 against "5.0" is
    // low and 6 against 5 is ok. An alert that is missing, zero or not a number turns the low
    // level off, which leaves a quantity of 3 ok.
    const std::vector<Case> cases = {
        {{{"quantity", 0}, {"alert_quantity", 5}}, StockLevel::out},
        {{{"quantity", -2}}, StockLevel::out},
        {{{"alert_quantity", 5}}, StockLevel::out},
        {{{"quantity", 3}, {"alert_quantity", 5}}, StockLevel::low},
        {{{"quantity", "5"}, {"alert_quantity", "5.0"}}, StockLevel::low},
        {{{"quantity", 6}, {"alert_quantity", 5}}, StockLevel::ok},
        {{{"quantity", 3}}, StockLevel::ok},
        {{{"quantity", 3}, {"alert_quantity", 0}}, StockLevel::ok},
        {{{"quantity", 3}, {"alert_quantity", "none"}}, StockLevel::ok},
    };
    for (const auto &c : cases) {
        // The cases have no names, so a failure is told apart by the row's JSON.
        SCOPED_TRACE(c.row.dump());
        EXPECT_EQ(stockLevelOf(ReportRow(c.row)), c.level);
    }
}

} // namespace
} // namespace quillomar
