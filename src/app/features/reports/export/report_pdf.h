#pragma once

#include "features/reports/domain/report_filters.h"
#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_spec.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

class ReportFormatter;
class ReportResult;
class ReportRow;
class ReportsController;

// One table of a report document, already translated and formatted. A row may be shorter
// than the headers; its missing cells are empty.
struct ReportPdfTable {
    QString title;
    QStringList headers;
    // One per column: true aligns the column's texts to the end.
    std::vector<bool> numeric;
    std::vector<QStringList> cells;

    bool operator==(const ReportPdfTable &) const = default;
};

// Everything a report document shows, already translated and formatted.
struct ReportPdfContent {
    QString title;
    std::optional<QString> business;
    QStringList filterLines;
    QString generatedAt;
    // (label, value) of every key figure.
    std::vector<std::pair<QString, QString>> kpis;
    std::vector<ReportPdfTable> tables;

    bool operator==(const ReportPdfContent &) const = default;
};

// The text of one table cell as the report tables show it. The screens pass the tables' own
// cell writer, so that screen and document show the same texts.
using ReportCellText = std::function<QString(const ReportRow &, const ReportColumn &, const ReportFormatter &)>;

// A table of the document: translated title and column labels, numeric flags for money,
// quantity, integer and percent columns, and the rows in the order given.
ReportPdfTable pdfTableOf(const ReportTableSpec &spec, const std::vector<ReportRow> &rows,
                          const ReportFormatter &formatter, const ReportCellText &cellText);

// The text of a range as the reports show it: one date for a one-day range, else the start, a
// blank, an en dash, a blank and the end.
QString reportRangeText(const DateRange &range, const ReportFormatter &formatter);

// The range in force (for stock: that dates do not apply), and the branch.
QStringList reportFilterLines(const ReportsController &controller, ReportKey key);

// "reports_generated_at" with the device's current local time.
QString reportGeneratedLine(const ReportFormatter &formatter);

// The document of one report page: its title, business, filters, key figures, and the given
// tables of its spec (the page passes the ones it shows).
ReportPdfContent reportPdfContent(const ReportsController &controller, const ReportResult &result,
                                  const std::vector<ReportTableSpec> &tables, const ReportCellText &cellText);

// The document of the dashboard: the first four key figures of the sales summary, the first
// ten top products in the chosen order, and the sales by day.
ReportPdfContent dashboardPdfContent(const ReportsController &controller, bool byRevenue,
                                     const ReportResult *salesSummary, const ReportResult *topProducts,
                                     const ReportCellText &cellText);

// A text as the document writes it: without U+200E; in a left-to-right document, a negative
// amount followed by Arabic text gets its minus behind the number.
QString reportPdfText(const QString &text, bool rtl);
// Right to left when the text holds Arabic script, else left to right.
Qt::LayoutDirection reportPdfDirection(const QString &text);

// The page of a document: A4 upright, or sideways for tables of seven columns or more; the
// base text size 9 points, 7.5 for tables of nine columns or more.
struct ReportPdfPage {
    QSizeF size;
    double baseSize = 9;
    bool landscape = false;
};
ReportPdfPage reportPdfPage(const ReportPdfContent &content);

// The document as PDF bytes. Raises when the fonts cannot be read or the PDF not written.
QByteArray buildReportPdfNow(const ReportPdfContent &content, bool rtl);
// The same, laid out and written on the thread pool; the fonts are loaded first, here.
QCoro::Task<QByteArray> buildReportPdf(ReportPdfContent content, bool rtl);

} // namespace quillomar
