/*
 * Runs a one-line input that a decimal filter keeps normalised, either as a phone number or as a
 * non-negative amount. Typing and setText obey the same formatter, which setText reaches through
 * the validator on the line edit. Each change of the text is passed on to the base form through
 * notifyChanged.
 */
#include "features/form_fields/numeric_form.h"

#include "features/form_fields/text_input_style.h"
#include "utils/decimal_input_filter.h"

#include <QLineEdit>

namespace quillomar {

NumericForm::NumericForm(BaseFormDescription description, bool isPhone, QWidget *parent)
    : BaseForm(std::move(description), parent), isPhone_(isPhone)
{
    line_ = new QLineEdit;
    line_->setText(initialText());
    styleFieldLineEdit(line_);
    if (isPhone) {
        line_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        installDecimalInputFilter(line_, NormalizedDecimalFormatter(std::nullopt, /*digitsOnly=*/true));
    } else {
        line_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        installDecimalInputFilter(line_, NonNegativeDecimalFormatter());
    }
    connect(line_, &QLineEdit::textChanged, this, &NumericForm::notifyChanged);
    // Only the user's own edits re-validate at once.
    connect(line_, &QLineEdit::textEdited, this, [this] { validate(); });
    // Without a textInputAction the return key does nothing, not even call onFieldSubmitted. With
    // one, the text is submitted before the focus moves.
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

QString NumericForm::text() const
{
    return line_->text();
}

// Setting the line emits textChanged but not textEdited, so the change is notified without
// validate() being called from here.
void NumericForm::setText(const QString &text)
{
    // Texts that arrive from outside (the on-screen keyboard, the owner) obey the same rule as
    // typing: normalised, or refused so that the field keeps its text.
    const auto *validator = static_cast<const NormalizedDecimalValidator *>(line_->validator());
    // The text is offered as if just typed, with the caret at its end and no composing range. An
    // amount such as "1.2.3" gives no result and the old text stays.
    const auto accepted = validator->formatter().normalize(
        {text, TextSelection::collapsed(static_cast<int>(text.size())), TextRange::empty()});
    if (accepted)
        line_->setText(accepted->text);
}

void NumericForm::applyDescription()
{
    line_->setReadOnly(description().readOnly);
}

} // namespace quillomar
