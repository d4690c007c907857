/*
 * Builds the widgets that the report screens place, handing each one back as a plain QWidget so
 * that callers need not know the concrete classes. The functions pass no parent to the widgets
 * they create, so the caller has to put the result in a layout or otherwise take ownership.
 * Callbacks are moved into the view that will run them. Table rows differ: reportRowMaker returns
 * a factory that holds its own data and builds one widget per call.
 */
#include "features/reports/presentation/report_screen_views.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/domain/report_table.h"
#include "features/reports/presentation/report_charts.h"
#include "features/reports/presentation/report_load_views.h"
#include "features/reports/presentation/report_table_view.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillomar {

QWidget *reportFailureFor(const ReportFailure &failure, std::function<void()> retry, std::function<void()> signInAgain)
{
    return new ReportFailureView(failure, std::move(retry), std::move(signInAgain));
}

QWidget *reportSkeletonOf(int rows)
{
    return new ReportSkeleton(rows);
}

QWidget *reportStaleBannerFor(const ReportFailure &failure, std::function<void()> retry)
{
    return new ReportStaleBanner(failure, std::move(retry));
}

QWidget *reportMessageOf(Glyph icon, const QString &titleKey, const QString &messageKey, const QString &key)
{
    auto *message = new ReportMessage(icon, translate(titleKey), translate(messageKey));
    if (!key.isEmpty())
        message->setObjectName(key);
    return message;
}

QWidget *reportLoadViewOf(ReportsController &controller, ReportKey key,
                          std::function<QWidget *(const ReportResult &)> content, int placeholderHeight)
{
    return new ReportLoadView(controller, key, std::move(content), placeholderHeight);
}

ReportCellText reportCellText()
{
    return [](const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter) {
        return cellText(row, column, formatter);
    };
}

std::function<QWidget *(std::size_t)> reportRowMaker(ReportKey key, const ReportTableSpec &table,
                                                    std::vector<ReportRow> rows, const ReportFormatter &formatter,
                                                    std::vector<double> widths)
{
    // Table, rows, formatter and widths are held by value, so the maker may outlive the arguments
    // it was built from. The index is not checked: j must be below rows.size().
    return [key, table, rows = std::move(rows), formatter, widths = std::move(widths)](std::size_t j) -> QWidget * {
        if (widths.empty())
            return new ReportRowCard(key, table, rows[j], formatter);
        // Striping starts with the second row, and the last row is known by its index: of three
        // rows, j = 1 is striped and j = 2 is the last, which rounds its bottom corners.
        return new ReportTableRow(key, table, rows[j], widths, formatter, j % 2 == 1, j + 1 == rows.size());
    };
}

QWidget *salesChartsOf(ReportsController &controller, const ReportResult &result)
{
    return new SalesCharts(controller, result);
}

} // namespace quillomar
