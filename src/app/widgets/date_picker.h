#pragma once

#include "widgets/alert_dialog.h"

#include <QDate>
#include <QString>

class QCalendarWidget;
class QVBoxLayout;

namespace quillomar {

// The object names of a picker's parts, which tests find them by.
struct PickerNames {
    QString dialog;
    QString content;
    QString cancel;
    QString ok;

    // The buttons named after the dialog ("<dialog>-cancel", "<dialog>-ok").
    static PickerNames after(const QString &dialog, const QString &content);
};

// One picking step over the window: a content widget above "cancel" and a confirming button
// (the default, answered by Enter). The content takes the focus when the dialog opens.
class PickerDialog : public OverlayDialog {
    Q_OBJECT
public:
    PickerDialog(const PickerNames &names, QWidget *content, QWidget *context,
                 const QString &okKey = QStringLiteral("confirm"));

protected:
    // The column of the panel, for what a picker shows above its content.
    QVBoxLayout *column() const { return column_; }

private:
    QVBoxLayout *column_ = nullptr;
};

// The program's date picker: a calendar in the theme's colours, limited to [first, last] and
// showing `selected` first. It picks one day, which a double click or Enter on the calendar
// confirms; a picker of a range of days (see the protected constructor) handles the clicks
// itself and leaves the focus to the dialog, so that Enter confirms the range.
class DatePicker : public PickerDialog {
    Q_OBJECT
public:
    DatePicker(const PickerNames &names, QDate first, QDate last, QDate selected, QWidget *context,
               const QString &okKey = QStringLiteral("confirm"));

    QCalendarWidget *calendar() const { return calendar_; }
    QDate selectedDate() const;

protected:
    enum class Selection { day, range };
    DatePicker(const PickerNames &names, QDate first, QDate last, QDate selected, QWidget *context,
               const QString &okKey, Selection selection);

private:
    DatePicker(const PickerNames &names, QCalendarWidget *calendar, QDate first, QDate last, QDate selected,
               QWidget *context, const QString &okKey, Selection selection);

    QCalendarWidget *calendar_ = nullptr;
};

} // namespace quillomar
