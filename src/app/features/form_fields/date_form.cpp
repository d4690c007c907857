/*
 * Joins a text line with a date picker and keeps two texts of one date apart: the stored form goes
 * to the owner, the localized form into the line. onTap() opens the picker without blocking; its
 * acceptance leads to pick(), which reports first and shows second. After that text() returns the
 * shown form, since it reads the line.
 */
#include "features/form_fields/date_form.h"

#include "features/form_fields/text_input_style.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "utils/stored_date_time.h"
#include "widgets/date_picker.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

namespace quillomar {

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
    // The moment is turned into local time before the day is taken, so 23:30 UTC already counts as
    // the next day two hours further east.
    const QDate today = now.toLocalTime().date();
    return {today.addDays(-25200), today.addDays(-6480), today.addDays(-10800)};
}

QString DateForm::reportedText(const QDate &date)
{
    return storedDateTimeText(QDateTime(date, QTime(0, 0)), StoredDateTimeForm::Milliseconds);
}

QString DateForm::displayText(const QDate &date)
{
    // The language's long date pattern without the weekday and with the short month name:
    // the medium form ("Jun 5, 1995", "5 juin 1995").
    QString pattern = LocaleFormat::qtLocaleFor(LocaleFormat::currentTag()).dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("[,،\\s]*d{4}[,،\\s]*"));
    if (pattern.contains(QStringLiteral("dddd"))) {
        const int at = pattern.indexOf(QStringLiteral("dddd"));
        // A leading weekday goes with its separators: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy"
        // and below "MMM d, yyyy". One further in leaves a space so that its neighbours do not run
        // together; at the end of the pattern trimmed() removes that space.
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
    // Set last, so the line ends with the localized form even if the owner calls setText() from
    // onChanged.
    line_->setText(displayText(date));
}

void DateForm::onTap()
{
    if (picker_)
        return;
    const PickerRange range = pickerRange(Clock::current().now());
    auto *dialog = new DatePicker(PickerNames::after(QStringLiteral("date-picker"), QStringLiteral("date-picker-calendar")),
                                  range.first, range.last, range.shown, this);
    dialog->setWindowTitle(labelText());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    picker_ = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QDate picked = dialog->selectedDate();
        if (picked.isValid())
            pick(picked);
    });
    connect(dialog, &QDialog::finished, this, [this] { picker_ = nullptr; });
    dialog->open();
}

} // namespace quillomar
