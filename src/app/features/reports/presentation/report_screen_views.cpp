#include "features/reports/presentation/report_screen_views.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/domain/report_table.h"
#include "features/reports/presentation/report_charts.h"
#include "features/reports/presentation/report_load_views.h"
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

std::function<QWidget *(std::size_t)> reportRowMaker(ReportKey, const ReportTableSpec &table,
                                                    std::vector<ReportRow> rows, const ReportFormatter &formatter)
{
    // One line per row: the label column's text and the value column's, apart.
    std::optional<ReportColumn> label;
    std::optional<ReportColumn> value;
    for (const ReportColumn &column : table.columns) {
        if (column.key == table.labelColumn && !label)
            label = column;
        if (column.key == table.valueColumn && !value)
            value = column;
    }
    return [rows = std::move(rows), label, value, formatter](std::size_t j) -> QWidget * {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("report-row"));
        line->setMinimumHeight(44);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(12, 0, 12, 0);
        const auto text = [&](const std::optional<ReportColumn> &column) {
            return column ? reportCellText()(rows[j], *column, formatter) : QString();
        };
        auto *name = WidgetStyle::label(text(label), widget_metrics::kBody, 500);
        name->setTextFormat(Qt::PlainText);
        row->addWidget(name, 1);
        auto *figure = WidgetStyle::label(text(value), widget_metrics::kBody, widget_metrics::kBoldWeight);
        figure->setTextFormat(Qt::PlainText);
        row->addWidget(figure);
        return line;
    };
}

QWidget *salesChartsOf(ReportsController &controller, const ReportResult &result)
{
    return new SalesCharts(controller, result);
}

} // namespace quillomar
