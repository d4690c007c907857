#pragma once

#include "features/form_fields/base_form.h"

class QLineEdit;

namespace quillomar {

// A labelled numeric input. Every edit is normalised (Arabic-Indic and Persian digits become
// ASCII, the Arabic and comma decimal separators a point, marks and blanks go):
//  - amounts (isPhone false): digits with at most one point; any other edit (a second point,
//    a minus sign, letters) is refused and the field keeps its text;
//  - phone numbers (isPhone true): every character that is not a digit is dropped.
// The validator runs after every change by the user and when the form is validated.
class NumericForm : public BaseForm {
    Q_OBJECT
public:
    explicit NumericForm(BaseFormDescription description, bool isPhone = false, QWidget *parent = nullptr);

    bool isPhone() const { return isPhone_; }
    QString text() const override;
    // Normalised like typing; a text the field would refuse is ignored.
    void setText(const QString &text) override;
    QLineEdit *lineEdit() const { return line_; }

protected:
    void applyDescription() override;

private:
    QLineEdit *line_ = nullptr;
    bool isPhone_;
};

} // namespace quillomar
