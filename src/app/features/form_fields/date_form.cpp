#include "features/form_fields/date_form.h"

#include "features/form_fields/text_input_style.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "widgets/glyph_icons.h"
#include "styles/theme_controller.h"
#include "widgets/alert_dialog.h"
#include "widgets/widget_style.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// The date picker: a calendar on a dialog surface with "cancel" and "ok".
class DatePickerDialog : public OverlayDialog {
public:
    DatePickerDialog(const DateForm::PickerRange &range, QWidget *context) : OverlayDialog(context)
    {
        using namespace widget_metrics;
        setObjectName(QStringLiteral("date-picker"));
        auto *column = new QVBoxLayout(panel());
        column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, 16);
        column->setSpacing(16);
        calendar = new QCalendarWidget(panel());
        calendar->setObjectName(QStringLiteral("date-picker-calendar"));
        calendar->setDateRange(range.first, range.last);
        calendar->setSelectedDate(range.shown);
        calendar->setCurrentPage(range.shown.year(), range.shown.month());
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
        followTheme(calendar, [calendar = calendar] {
            const WidgetColors &c = WidgetStyle::colors();
            QTextCharFormat weekend;
            weekend.setForeground(c.onSurface);
            calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
            calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
            calendar->setStyleSheet(
                QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }\n"
                               "QCalendarWidget QToolButton { color: %2; background: transparent; font-weight: %3; "
                               "padding: 6px; border-radius: 8px; }\n"
                               "QCalendarWidget QAbstractItemView:enabled { color: %4; selection-background-color: %5; "
                               "selection-color: %6; background-color: %1; }\n"
                               "QCalendarWidget QAbstractItemView:disabled { color: %7; }")
                    .arg(WidgetStyle::css(c.surface), WidgetStyle::css(c.onSurface))
                    .arg(kBoldWeight)
                    .arg(WidgetStyle::css(c.onSurface), WidgetStyle::css(c.primary), WidgetStyle::css(c.onPrimary),
                         WidgetStyle::css(WidgetStyle::withOpacity(c.onSurface, 0.38))));
        });
        column->addWidget(calendar);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), panel());
        cancel->setObjectName(QStringLiteral("date-picker-cancel"));
        cancel->setProperty("variant", QStringLiteral("text"));
        cancel->setMinimumSize(kMinTapTarget, kMinTapTarget);
        cancel->setAutoDefault(false);
        auto *ok = new QPushButton(translate(QStringLiteral("confirm")), panel());
        ok->setObjectName(QStringLiteral("date-picker-ok"));
        ok->setMinimumSize(kMinTapTarget, kMinTapTarget);
        ok->setAutoDefault(false);
        actions->addWidget(cancel);
        actions->addWidget(ok);
        column->addLayout(actions);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(calendar, &QCalendarWidget::activated, this, &QDialog::accept);
        setDefaultButton(ok);
        setInitialFocus(calendar);
    }

    QCalendarWidget *calendar = nullptr;
};

} // namespace

DateForm::DateForm(BaseFormDescription description, QWidget *parent) : BaseForm(std::move(description), parent)
{
    line_ = new QLineEdit;
    line_->setText(initialText());
    styleFieldLineEdit(line_);
    auto *icon = new GlyphView(Glyph::calendar, &ColorScheme::onSurfaceVariant, widget_metrics::kIconSize);
    icon->setObjectName(QStringLiteral("date-icon"));
    setInput(line_, icon);
}

QString DateForm::text() const
{
    return line_->text();
}

void DateForm::setText(const QString &text)
{
    line_->setText(text);
}

DateForm::PickerRange DateForm::pickerRange(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    return {today.addDays(-25200), today.addDays(-6480), today.addDays(-10800)};
}

QString DateForm::reportedText(const QDate &date)
{
    return QDateTime(date, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString DateForm::displayText(const QDate &date)
{
    // The language's long date pattern without the weekday and with the short month name:
    // the medium form ("Jun 5, 1995", "5 juin 1995").
    QString pattern = LocaleFormat::qtLocaleFor(LocaleFormat::currentTag()).dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("[,،\\s]*d{4}[,،\\s]*"));
    if (pattern.contains(QStringLiteral("dddd"))) {
        const int at = pattern.indexOf(QStringLiteral("dddd"));
        pattern.replace(weekday, at == 0 ? QString() : QStringLiteral(" "));
        pattern = pattern.trimmed();
    }
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return LocaleFormat::date(date, pattern);
}

void DateForm::pick(const QDate &date)
{
    if (description().onChanged)
        description().onChanged(reportedText(date));
    line_->setText(displayText(date));
}

void DateForm::onTap()
{
    if (picker_)
        return;
    auto *dialog = new DatePickerDialog(pickerRange(Clock::current().now()), this);
    dialog->setWindowTitle(labelText());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    picker_ = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QDate picked = dialog->calendar->selectedDate();
        if (picked.isValid())
            pick(picked);
    });
    connect(dialog, &QDialog::finished, this, [this] { picker_ = nullptr; });
    dialog->open();
}

} // namespace quillomar
