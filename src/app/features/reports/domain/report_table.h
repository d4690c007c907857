#pragma once

#include "features/reports/domain/report_result.h"
#include "features/reports/domain/report_spec.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillomar {

class ReportFormatter;

// The sort chosen for one table: the row key of the column and the direction. No sort (an empty
// optional) keeps the server's order.
struct ReportSort {
    QString column;
    bool ascending = true;
    bool operator==(const ReportSort &) const = default;
};

// The widths of the table's columns, in column order: each column's minimum times the text
// scale, plus its flex share of whatever the table width leaves over. They add up to the larger
// of the table width and the scaled minimum.
std::vector<double> columnWidths(const ReportTableSpec &spec, double tableWidth, double textScale);

// The rows in the order of the sort: numeric columns by number (0 when missing), the others by
// their lower-case text; equal rows keep their server order in both directions. Without a sort,
// or with a sort on a column the table does not have, the list itself comes back (moved, not
// copied, when the caller hands it over).
std::vector<ReportRow> sortRows(std::vector<ReportRow> rows, const ReportTableSpec &spec,
                                const std::optional<ReportSort> &sort);

// The sort a tap on a column's header (or its sort menu entry) chooses: the same column flipped,
// or the column afresh, highest first for numbers and A to Z for the others.
ReportSort nextSort(const ReportColumn &column, const std::optional<ReportSort> &current);

// The text of one cell, as the table, the cards and the exported document show it.
QString cellText(const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter);

// A numeric cell whose number is below 0.
bool isNegativeCell(const ReportRow &row, const ReportColumn &column);

} // namespace quillomar
