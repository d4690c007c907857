#include "features/form_fields/text_form.h"

#include "features/form_fields/text_input_style.h"

#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace quillomar {

TextForm::TextForm(BaseFormDescription description, bool isMultiline, QWidget *parent)
    : BaseForm(std::move(description), parent)
{
    setShowsSupportingText(true);
    if (isMultiline) {
        multiline_ = new QPlainTextEdit;
        multiline_->setFrameShape(QFrame::NoFrame);
        multiline_->setTabChangesFocus(true);
        multiline_->setPlainText(initialText());
        styleFieldControl(multiline_);
        multiline_->viewport()->setAutoFillBackground(false);
        multiline_->document()->setDocumentMargin(0);
        multiline_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        multiline_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        connect(multiline_, &QPlainTextEdit::textChanged, this, &TextForm::notifyChanged);
        // The field grows with its lines (3 to 8 shown, then it scrolls).
        connect(multiline_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitLines(); });
        fitLines();
        setInput(multiline_);
    } else {
        line_ = new QLineEdit;
        line_->setText(initialText());
        styleFieldLineEdit(line_);
        connect(line_, &QLineEdit::textChanged, this, &TextForm::notifyChanged);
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

void TextForm::fitLines()
{
    if (!multiline_)
        return;
    const int lines = qBound(3, qRound(multiline_->document()->documentLayout()->documentSize().height()), 8);
    multiline_->setFixedHeight(lines * multiline_->fontMetrics().lineSpacing() + 4);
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
