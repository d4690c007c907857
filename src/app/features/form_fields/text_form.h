#pragma once

#include "features/form_fields/base_form.h"

class QLineEdit;
class QPlainTextEdit;

namespace quillomar {

// A labelled text input: one line, or unlimited lines when multi-line. The supporting text
// shows under it; the validator runs only when the form is validated.
class TextForm : public BaseForm {
    Q_OBJECT
public:
    explicit TextForm(BaseFormDescription description, bool isMultiline = false, QWidget *parent = nullptr);

    bool isMultiline() const { return multiline_ != nullptr; }
    QString text() const override;
    void setText(const QString &text) override;

protected:
    void applyDescription() override;

private:
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *multiline_ = nullptr;
};

} // namespace quillomar
