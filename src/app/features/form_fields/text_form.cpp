/*
 * Wraps either a line edit or a plain text edit as the input of a form field. The constructor
 * creates exactly one of the two, and the other methods tell by multiline_ which one to use.
 */
#include "features/form_fields/text_form.h"

#include "features/form_fields/text_input_style.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace quillomar {

TextForm::TextForm(BaseFormDescription description, bool isMultiline, QWidget *parent)
    : BaseForm(std::move(description), parent)
{
    setShowsSupportingText(true);
    if (isMultiline) {
        multiline_ = new QPlainTextEdit;
        multiline_->setFrameShape(QFrame::NoFrame);
        // Tab moves to the next field; by default the editor would insert a tab character and hold
        // the keyboard focus.
        multiline_->setTabChangesFocus(true);
        multiline_->setPlainText(initialText());
        styleFieldControl(multiline_);
        // The viewport paints a background of its own, which would cover what lies behind the
        // control.
        multiline_->viewport()->setAutoFillBackground(false);
        multiline_->document()->setDocumentMargin(0);
        // Room for three lines, so a line spacing of 20 gives 60 pixels. It is measured after
        // styleFieldControl has set the font.
        multiline_->setMinimumHeight(3 * multiline_->fontMetrics().lineSpacing());
        connect(multiline_, &QPlainTextEdit::textChanged, this, &TextForm::notifyChanged);
        setInput(multiline_);
    } else {
        line_ = new QLineEdit;
        line_->setText(initialText());
        styleFieldLineEdit(line_);
        connect(line_, &QLineEdit::textChanged, this, &TextForm::notifyChanged);
        // Only the one-line input submits; in the multi-line one the return key starts a new line.
        // Without a textInputAction it is ignored here.
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            const BaseFormDescription &desc = this->description();
            if (!desc.textInputAction)
                return;
            if (desc.onFieldSubmitted)
                desc.onFieldSubmitted(text());
            if (*desc.textInputAction == TextInputAction::next)
                focusNextChild();
            else
                line_->clearFocus();
        });
        setInput(line_);
    }
}

QString TextForm::text() const
{
    return multiline_ ? multiline_->toPlainText() : line_->text();
}

void TextForm::setText(const QString &text)
{
    if (multiline_)
        multiline_->setPlainText(text);
    else
        line_->setText(text);
}

void TextForm::applyDescription()
{
    const bool readOnly = description().readOnly;
    if (multiline_)
        multiline_->setReadOnly(readOnly);
    else
        line_->setReadOnly(readOnly);
}

} // namespace quillomar
