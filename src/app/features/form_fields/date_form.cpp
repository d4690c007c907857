#include "features/form_fields/date_form.h"

#include "features/form_fields/text_input_style.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"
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
class DatePickerDialog : public QDialog {
public:
    DatePickerDialog(const DateForm::PickerRange &range, QWidget *parent) : QDialog(parent)
    {
        using namespace widget_metrics;
        const WidgetColors &c = WidgetStyle::colors();
        setObjectName(QStringLiteral("date-picker"));
        setStyleSheet(QStringLiteral("QDialog#date-picker { background-color: %1; }").arg(WidgetStyle::css(c.surface)));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, 16);
        column->setSpacing(16);
        calendar = new QCalendarWidget(this);
        calendar->setObjectName(QStringLiteral("date-picker-calendar"));
        calendar->setDateRange(range.first, range.last);
        calendar->setSelectedDate(range.shown);
        calendar->setCurrentPage(range.shown.year(), range.shown.month());
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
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
        column->addWidget(calendar);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), this);
        cancel->setObjectName(QStringLiteral("date-picker-cancel"));
        cancel->setStyleSheet(WidgetStyle::textButtonSheet());
        cancel->setMinimumSize(kMinTapTarget, kMinTapTarget);
        cancel->setAutoDefault(false);
        auto *ok = new QPushButton(translate(QStringLiteral("confirm")), this);
        ok->setObjectName(QStringLiteral("date-picker-ok"));
        ok->setStyleSheet(WidgetStyle::filledButtonSheet());
        ok->setMinimumSize(kMinTapTarget, kMinTapTarget);
        ok->setAutoDefault(false);
        actions->addWidget(cancel);
        actions->addWidget(ok);
        column->addLayout(actions);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    }

    QCalendarWidget *calendar = nullptr;
};

QCoro::Task<> runPicker(QPointer<DateForm> field, DateForm::PickerRange range)
{
    auto *dialog = new DatePickerDialog(range, field);
    dialog->setWindowTitle(field->labelText());
    QDate picked;
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &picked] { picked = dialog->calendar->selectedDate(); });
    const int result = co_await execDialog(dialog);
    if (field && result == QDialog::Accepted && picked.isValid())
        field->pick(picked);
}

} // namespace

DateForm::DateForm(BaseFormDescription description, QWidget *parent) : BaseForm(std::move(description), parent)
{
    line_ = new QLineEdit;
    line_->setText(initialText());
    styleFieldLineEdit(line_);
    auto *icon = new GlyphView(Glyph::calendar, WidgetStyle::colors().onSurfaceVariant, widget_metrics::kIconSize);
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
    if (picking_)
        return;
    picking_ = true;
    QPointer<DateForm> self(this);
    auto task = [](QPointer<DateForm> field, PickerRange range) -> QCoro::Task<> {
        co_await runPicker(field, range);
        if (field)
            field->picking_ = false;
    };
    task(self, pickerRange(Clock::current().now()));
}

} // namespace quillomar
