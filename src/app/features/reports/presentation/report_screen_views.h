#pragma once

#include "features/reports/domain/report_failure.h"
#include "features/reports/domain/report_key.h"
#include "features/reports/export/report_pdf.h"
#include "widgets/glyph_icons.h"

#include <QString>

#include <functional>

class QWidget;

namespace quillomar {

class ReportResult;
class ReportsController;

// The load, failure and chart views as the report screens place them.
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
QWidget *salesChartsOf(ReportsController &controller, const ReportResult &result);

} // namespace quillomar
