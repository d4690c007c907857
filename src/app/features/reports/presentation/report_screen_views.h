#pragma once

#include "features/reports/domain/report_failure.h"
#include "features/reports/domain/report_key.h"
#include "features/reports/export/report_pdf.h"
#include "widgets/glyph_icons.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace quillomar {

class ReportResult;
class ReportsController;

// The views the report screens place but do not own: the load, failure and stale views, the
// sales charts and the rows of a table. The screens reach them only through these functions,
// so that each can be swapped for the area's shared view in one place.
QWidget *reportFailureFor(const ReportFailure &failure, std::function<void()> retry,
                          std::function<void()> signInAgain);
QWidget *reportSkeletonOf(int rows);
QWidget *reportStaleBannerFor(const ReportFailure &failure, std::function<void()> retry);
// A centred message; an empty key leaves the view unnamed.
QWidget *reportMessageOf(Glyph icon, const QString &titleKey, const QString &messageKey, const QString &key);
// Follows the report's state: failure, placeholder of the given height, or the content.
QWidget *reportLoadViewOf(ReportsController &controller, ReportKey key,
                          std::function<QWidget *(const ReportResult &)> content, int placeholderHeight);
// The text of a table cell, as the tables and the document show it.
ReportCellText reportCellText();
// Makes the widget of row j of a table's (sorted) rows: a table row in the given column widths,
// or a card when no widths are given.
std::function<QWidget *(std::size_t)> reportRowMaker(ReportKey key, const ReportTableSpec &table,
                                                    std::vector<ReportRow> rows, const ReportFormatter &formatter,
                                                    std::vector<double> widths);
// The sales by day and by hour.
QWidget *salesChartsOf(ReportsController &controller, const ReportResult &result);

} // namespace quillomar
