#pragma once

#include "features/form_fields/base_form.h"

#include <QDate>
#include <QDateTime>

class QLineEdit;

namespace quillomar {

// A labelled date input. A tap opens the date picker: selectable from 25200 days before today
// (about 69 years) to 6480 days before today (about 17.7 years), showing 10800 days before
// today (about 29.6 years) first. A picked date goes to onChanged as its full local text at
// midnight ("1995-06-05 00:00:00.000") and shows in the field in the interface language's
// medium form without weekday ("Jun 5, 1995"). Text typed on the keyboard shows but is never
// reported.
class DateForm : public BaseForm {
    Q_OBJECT
public:
    explicit DateForm(BaseFormDescription description, QWidget *parent = nullptr);

    QString text() const override;
    void setText(const QString &text) override;

    // The picker's range and first shown date for a moment.
    struct PickerRange {
        QDate first;
        QDate last;
        QDate shown;
    };
    static PickerRange pickerRange(const QDateTime &now);
    // "yyyy-MM-dd 00:00:00.000" of the date.
    static QString reportedText(const QDate &date);
    // The date in the interface language's medium form without weekday.
    static QString displayText(const QDate &date);

    // Takes a date as if picked (the picker's OK): reports it and shows it.
    void pick(const QDate &date);

protected:
    void onTap() override;

private:
    QLineEdit *line_ = nullptr;
    bool picking_ = false;
};

} // namespace quillomar
