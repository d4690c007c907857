/*
 * Builds modal picking steps: a dialog with some content above a cancel and a confirm button, and
 * a calendar version of it. PickerDialog lays out the panel and joins the two buttons to reject
 * and accept. DatePicker makes the themed calendar first, hands it to that base as the content,
 * then limits it to the dates and selects the starting day. The dialog stores no date of its own:
 * callers read the choice from the calendar through selectedDate().
 */
#include "widgets/date_picker.h"

#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace quillomar {

namespace {

QCalendarWidget *themedCalendar()
{
    // Made without a parent; PickerDialog's constructor moves it under its panel, which owns it
    // from then on.
    auto *calendar = new QCalendarWidget;
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setMinimumSize(320, 260);
    followTheme(calendar, [calendar] {
        using namespace widget_metrics;
        const WidgetColors &c = WidgetStyle::colors();
        // The calendar draws weekends in red through its weekday formats, which the style sheet's
        // colour does not replace, so both days are set here to the ordinary text colour.
        QTextCharFormat weekend;
        weekend.setForeground(c.onSurface);
        calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
        // Each arg() call fills the lowest numbers still open: the first takes %1 and %2, the
        // weight %3, the last %4 to %7. A placeholder added in the middle shifts all later ones.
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
    return calendar;
}

} // namespace

PickerNames PickerNames::after(const QString &dialog, const QString &content)
{
    return {dialog, content, dialog + QStringLiteral("-cancel"), dialog + QStringLiteral("-ok")};
}

PickerDialog::PickerDialog(const PickerNames &names, QWidget *content, QWidget *context, const QString &okKey)
    : OverlayDialog(context)
{
    using namespace widget_metrics;
    setObjectName(names.dialog);
    content->setObjectName(names.content);
    column_ = new QVBoxLayout(panel());
    column_->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, space::kLg);
    column_->setSpacing(space::kLg);
    content->setParent(panel());
    column_->addWidget(content, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel->setObjectName(names.cancel);
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setMinimumSize(kMinTapTarget, kMinTapTarget);
    // A focused auto-default button would take Enter for itself, so both buttons switch it off and
    // Enter stays with the default button set below.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(translate(okKey), panel());
    ok->setObjectName(names.ok);
    ok->setMinimumSize(kMinTapTarget, kMinTapTarget);
    ok->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    column_->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setDefaultButton(ok);
    setInitialFocus(content);
}

DatePicker::DatePicker(const PickerNames &names, QDate first, QDate last, QDate selected, QWidget *context,
                       const QString &okKey)
    : DatePicker(names, first, last, selected, context, okKey, Selection::day)
{
}

DatePicker::DatePicker(const PickerNames &names, QDate first, QDate last, QDate selected, QWidget *context,
                       const QString &okKey, Selection selection)
    : DatePicker(names, themedCalendar(), first, last, selected, context, okKey, selection)
{
}

// The calendar comes in as a parameter because the base is constructed before calendar_, and both
// need the same object.
DatePicker::DatePicker(const PickerNames &names, QCalendarWidget *calendar, QDate first, QDate last, QDate selected,
                       QWidget *context, const QString &okKey, Selection selection)
    : PickerDialog(names, calendar, context, okKey), calendar_(calendar)
{
    calendar_->setDateRange(first, last);
    calendar_->setSelectedDate(selected);
    // The page follows the date the calendar accepted, not the argument: with a range of 1 to 10
    // March, a selected 15 March becomes the 10th.
    calendar_->setCurrentPage(calendar_->selectedDate().year(), calendar_->selectedDate().month());
    // For a range, the null focus replaces the content focus that the base constructor has just
    // set.
    if (selection == Selection::day)
        connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    else
        setInitialFocus(nullptr);
}

QDate DatePicker::selectedDate() const
{
    // Follows every click, even if the dialog is then cancelled, so the result of the dialog
    // decides whether the date counts.
    return calendar_->selectedDate();
}

} // namespace quillomar
