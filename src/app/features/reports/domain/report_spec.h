#pragma once

#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_result.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillomar {

// How a report value is written and sorted. money, quantity, integer and percent are numeric.
enum class ReportValueType { text, money, quantity, integer, percent, date, dateTime, status };

bool isNumericReportValue(ReportValueType type);

// One key figure: the summary member, its label key, its type and its icon (a Material icon
// name with its style, such as "shopping_bag_outlined").
struct ReportKpi {
    QString key;
    QString label;
    ReportValueType type = ReportValueType::money;
    QString icon;
};

// One table column: the row key of its cells, the header label key, the type, the weight in
// the spare width and the minimum width in logical pixels (none: the table's default).
struct ReportColumn {
    QString key;
    QString label;
    ReportValueType type = ReportValueType::text;
    int flex = 2;
    std::optional<int> minWidth;
};

// One table of a report: where its rows come from in the reply, and the columns that title a
// row card and give its value.
struct ReportTableSpec {
    using RowSource = std::function<std::vector<ReportRow>(const ReportResult &)>;

    QString title;
    std::vector<ReportColumn> columns;
    RowSource rowSource;
    QString labelColumn;
    QString valueColumn;

    // The sum of the columns' minimum widths (see minWidthOf).
    int minWidth() const;
    // The first column with the row key; callers pass only keys of the table's own columns.
    const ReportColumn &column(const QString &key) const;
};

// The width a column never goes below: its own, else 124 for money and 96 for the others.
int minWidthOf(const ReportColumn &column);

// What the screens, the export and the request show and send for one report.
struct ReportSpec {
    ReportKey key;
    std::vector<ReportKpi> kpis;
    std::vector<ReportTableSpec> tables;
    // The request's row limit, if any.
    std::optional<int> limit;

    // The constant entry of a key; every key has one.
    static const ReportSpec &of(ReportKey key);
};

// The stock level of a stock row: out at a quantity of 0 or less (missing counts as 0), low up
// to a positive alert level, ok otherwise.
enum class StockLevel { ok, low, out };

StockLevel stockLevelOf(const ReportRow &row);

// The row sources of the tables.
namespace report_rows {
std::vector<ReportRow> rows(const ReportResult &result);
std::vector<ReportRow> items(const ReportResult &result);
// One row per series point: "date" the label, "net_sales" the value.
std::vector<ReportRow> days(const ReportResult &result);
// The reply's own by-revenue rows, else the rows sorted by revenue, highest first.
std::vector<ReportRow> revenueRows(const ReportResult &result);
} // namespace report_rows

} // namespace quillomar
