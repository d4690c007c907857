#include "features/reports/presentation/report_screen_views.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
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

namespace {

QWidget *plainMessage(const QString &title, const QString &message, const QString &key)
{
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *column = new QVBoxLayout(box);
    auto *head = WidgetStyle::label(title, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    head->setAlignment(Qt::AlignCenter);
    head->setWordWrap(true);
    column->addWidget(head);
    auto *text = WidgetStyle::label(message, widget_metrics::kBody, 400);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}

} // namespace

QWidget *reportFailureFor(const ReportFailure &failure, std::function<void()> retry, std::function<void()> signInAgain)
{
    struct Texts {
        const char *name;
        const char *title;
        const char *message;
    };
    static const Texts texts[] = {
        {"offline", "reports_offline_title", "reports_offline_message"},
        {"unauthenticated", "reports_signed_out_title", "reports_signed_out_message"},
        {"forbidden", "reports_forbidden_title", "reports_forbidden_message"},
        {"locationForbidden", "reports_branch_forbidden_title", "reports_branch_forbidden_message"},
        {"invalidFilters", "reports_invalid_filters_title", "reports_invalid_filters_message"},
        {"failed", "reports_failed_title", "reports_failed_message"},
    };
    const Texts &chosen = texts[int(failure.kind())];
    auto *view = plainMessage(translate(QLatin1String(chosen.title)), translate(QLatin1String(chosen.message)),
                              QStringLiteral("report-failure-") + QLatin1String(chosen.name));
    if (failure.kind() == ReportFailureKind::forbidden)
        return view;
    const bool signIn = failure.kind() == ReportFailureKind::unauthenticated;
    auto *button = new QPushButton(translate(signIn ? QStringLiteral("sign_in_again") : QStringLiteral("retry")));
    button->setObjectName(signIn ? QStringLiteral("report-sign-in-again") : QStringLiteral("report-retry"));
    QObject::connect(button, &QPushButton::clicked, view, [action = signIn ? signInAgain : retry] {
        if (action)
            action();
    });
    static_cast<QVBoxLayout *>(view->layout())->addWidget(button, 0, Qt::AlignHCenter);
    return view;
}

QWidget *reportSkeletonOf(int rows)
{
    auto *skeleton = new QWidget;
    skeleton->setObjectName(QStringLiteral("report-skeleton"));
    skeleton->setAccessibleName(translate(QStringLiteral("reports_loading")));
    auto *column = new QVBoxLayout(skeleton);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto box = [](int height) {
        auto *shape = new QFrame;
        shape->setObjectName(QStringLiteral("report-skeleton-box"));
        shape->setFixedHeight(height);
        shape->setStyleSheet(QStringLiteral("QFrame#report-skeleton-box { background: %1; border-radius: 12px; }")
                                 .arg(WidgetStyle::css(WidgetStyle::withOpacity(WidgetStyle::colors().outlineVariant, 0.35))));
        return shape;
    };
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (int i = 0; i < 4; ++i)
        tiles->addWidget(box(92), 1);
    column->addLayout(tiles);
    column->addWidget(box(180));
    for (int i = 0; i < rows; ++i)
        column->addWidget(box(56));
    return skeleton;
}

QWidget *reportStaleBannerFor(const ReportFailure &failure, std::function<void()> retry)
{
    auto *banner = reportFailureFor(failure, retry, retry);
    banner->setObjectName(QStringLiteral("report-stale-banner"));
    return banner;
}

QWidget *reportMessageOf(Glyph, const QString &titleKey, const QString &messageKey, const QString &key)
{
    return plainMessage(translate(titleKey), translate(messageKey), key);
}

QWidget *reportLoadViewOf(ReportsController &controller, ReportKey key,
                          std::function<QWidget *(const ReportResult &)> content, int placeholderHeight)
{
    const auto &state = controller.stateOf(key).value();
    QPointer<ReportsController> owner(&controller);
    const auto retry = [owner, key] {
        if (owner)
            startDetached(owner->load(key));
    };
    if (state.data) {
        QWidget *view = content(*state.data);
        if (state.status != ReportLoadStatus::failed || !state.failure)
            return view;
        auto *column = new QWidget;
        auto *lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(12);
        lines->addWidget(reportStaleBannerFor(*state.failure, retry));
        lines->addWidget(view);
        return column;
    }
    if (state.status == ReportLoadStatus::failed && state.failure)
        return reportFailureFor(*state.failure, retry, [owner] {
            if (owner)
                owner->signInAgain();
        });
    auto *box = new QWidget;
    box->setFixedHeight(placeholderHeight);
    return box;
}

ReportCellText reportCellText()
{
    return [](const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter) {
        return formatter.format(row.value(column.key), column.type);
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

QWidget *salesChartsOf(ReportsController &, const ReportResult &)
{
    // No chart view in this build yet: the screens leave its place out.
    return nullptr;
}

} // namespace quillomar
