/*
 * Turns a table's spec and rows into what is displayed: column widths, row order, the next sort
 * after a tap, and the text and sign of a cell. The functions keep no state; the caller holds the
 * current ReportSort, gets a new one from nextSort and passes it to sortRows. The column's type
 * steers them all except the widths' flex share, above all through isNumericReportValue.
 */
#include "features/reports/domain/report_table.h"

#include "features/reports/domain/report_formatter.h"
#include "localization/localization_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillomar {

namespace {

// NaN and infinities count as 0 like a missing number. NaN compares false with everything, which
// would break the consistent order that std::sort requires.
double sortNumber(const ReportRow &row, const QString &key)
{
    const std::optional<double> n = row.number(key);
    return n && std::isfinite(*n) ? *n : 0.0;
}

} // namespace

// For the sales-by-day table (minimums 96 and 124, both flex 2) at a table width of 420 and scale
// 1, 200 is left over and each column gets 100 of it: 196 and 224.
std::vector<double> columnWidths(const ReportTableSpec &spec, double tableWidth, double textScale)
{
    const double minimum = spec.minWidth() * textScale;
    double flexSum = 0;
    for (const ReportColumn &c : spec.columns)
        flexSum += c.flex;
    // Held at 0 so that a table narrower than its minimum keeps the minimum widths instead of
    // shrinking them; the sum then exceeds tableWidth.
    const double extra = std::max(0.0, tableWidth - minimum);
    std::vector<double> widths;
    widths.reserve(spec.columns.size());
    for (const ReportColumn &c : spec.columns)
        widths.push_back(minWidthOf(c) * textScale + (flexSum > 0 ? extra * c.flex / flexSum : 0.0));
    return widths;
}

std::vector<ReportRow> sortRows(std::vector<ReportRow> rows, const ReportTableSpec &spec,
                                const std::optional<ReportSort> &sort)
{
    if (!sort)
        return rows;
    const auto found = std::find_if(spec.columns.begin(), spec.columns.end(),
                                    [&](const ReportColumn &c) { return c.key == sort->column; });
    if (found == spec.columns.end())
        return rows;
    const ReportColumn &column = *found;
    // Each row's sort key is read once, not at every comparison.
    std::vector<std::size_t> order(rows.size());
    // Row indexes are sorted instead of the rows, so keys[i] keeps belonging to rows[i] while the
    // order changes, and an index also tells a row's input position.
    std::iota(order.begin(), order.end(), std::size_t(0));
    const int direction = sort->ascending ? 1 : -1;
    // Ties fall back to the input position in both directions, so the sort is stable either way.
    if (isNumericReportValue(column.type)) {
        std::vector<double> keys;
        keys.reserve(rows.size());
        for (const ReportRow &r : rows)
            keys.push_back(sortNumber(r, column.key));
        std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
            if (keys[i] == keys[j])
                return i < j;
            // Descending with keys 5 and 3: the inner value is 1, times -1 is -1, which is below
            // 0, so 5 comes first.
            return direction * (keys[i] < keys[j] ? -1 : 1) < 0;
        });
    } else {
        std::vector<QString> keys;
        keys.reserve(rows.size());
        // Plain code-unit order of the lower-case texts: the server's own words, not the
        // locale's collation, so that the order is the same on every device.
        for (const ReportRow &r : rows)
            keys.push_back(r.text(column.key).value_or(QString()).toLower());
        std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
            const int c = keys[i].compare(keys[j], Qt::CaseSensitive);
            if (c == 0)
                return i < j;
            return direction * c < 0;
        });
    }
    std::vector<ReportRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(rows[i]);
    return sorted;
}

// On a money column the first tap sorts descending, the second ascending, the third descending
// again. No tap leads back to the unsorted server order.
ReportSort nextSort(const ReportColumn &column, const std::optional<ReportSort> &current)
{
    if (current && current->column == column.key)
        return {column.key, !current->ascending};
    return {column.key, !isNumericReportValue(column.type)};
}

QString cellText(const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter)
{
    if (column.type == ReportValueType::status) {
        const std::optional<QString> text = row.text(column.key);
        if (!text)
            return ReportFormatter::missing;
        // Only the comparison ignores case; a status other than these words is shown exactly as
        // the server wrote it.
        const QString lower = text->toLower();
        if (lower == QStringLiteral("open"))
            return translate(QStringLiteral("reports_status_open"));
        if (lower == QStringLiteral("close") || lower == QStringLiteral("closed"))
            return translate(QStringLiteral("reports_status_closed"));
        return *text;
    }
    return formatter.format(row.value(column.key), column.type);
}

// A missing number is not negative, and a text cell such as "-5" is not either, because its column
// is not numeric.
bool isNegativeCell(const ReportRow &row, const ReportColumn &column)
{
    return isNumericReportValue(column.type) && row.number(column.key).value_or(0.0) < 0;
}

} // namespace quillomar
