/*
 * Links a combo box to the items behind it and to a separate text for the owner. The box's index
 * is the choice and chosenItem() looks it up in items_, so both must keep the same order. A user's
 * choice and a direct choose() take one path: the index, then the text with onChanged, then the
 * validator.
 */
#include "features/form_fields/dropdown_form.h"

#include "features/form_fields/text_input_style.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalBlocker>

namespace quillomar {

namespace {

QString plainText(const QVariant &item)
{
    return item.toString();
}

} // namespace

DropdownForm::DropdownForm(BaseFormDescription description, QVariantList items, ItemText itemToText,
                           ItemText itemLabel, QWidget *parent)
    : BaseForm(std::move(description), parent),
      items_(std::move(items)),
      itemToText_(itemToText ? std::move(itemToText) : ItemText(plainText)),
      itemLabel_(itemLabel ? std::move(itemLabel) : ItemText(plainText))
{
    combo_ = new QComboBox;
    styleFieldComboBox(combo_);
    for (const QVariant &item : items_)
        combo_->addItem(itemLabel_(item));
    combo_->setPlaceholderText(QString());
    int initial = -1;
    // The constructor's parameter has been moved from, so the value is read from the base's copy.
    const QVariant &initialValue = this->description().initialValue;
    if (initialValue.isValid())
        initial = static_cast<int>(items_.indexOf(initialValue));
    // Adding to an empty box selects its first item, so the index is set after the loop. A value
    // not among the items leaves nothing chosen, yet text_ takes the initial text: chosenItem() is
    // then invalid while text() still answers.
    combo_->setCurrentIndex(initial);
    text_ = initial >= 0 ? itemToText_(items_.at(initial)) : initialText();
    connect(combo_, &QComboBox::activated, this, [this](int index) { choose(index); });
    auto *chevron = new GlyphView(Glyph::expandMore, &ColorScheme::onSurfaceVariant, widget_metrics::kIconSize);
    chevron->setObjectName(QStringLiteral("dropdown-icon"));
    setInput(combo_, chevron);
}

void DropdownForm::setItems(QVariantList items)
{
    items_ = std::move(items);
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    for (const QVariant &item : items_)
        combo_->addItem(itemLabel_(item));
    combo_->setCurrentIndex(-1);
    // Cleared directly instead of through setText(), so new items do not trigger onChanged.
    text_.clear();
}

QVariant DropdownForm::chosenItem() const
{
    const int index = combo_->currentIndex();
    return index >= 0 && index < items_.size() ? items_.at(index) : QVariant();
}

void DropdownForm::choose(int index)
{
    if (index < 0 || index >= items_.size())
        index = -1;
    // After a user's choice the index is already set; a call from code has to move the box here,
    // before validate() reads the choice from it.
    if (combo_->currentIndex() != index)
        combo_->setCurrentIndex(index);
    setText(index >= 0 ? itemToText_(items_.at(index)) : QString());
    validate();
}

void DropdownForm::setText(const QString &text)
{
    text_ = text;
    notifyChanged();
}

void DropdownForm::applyDescription()
{
    combo_->setEnabled(!description().readOnly);
}

void DropdownForm::onTap()
{
    // A press on the outline or the chevron opens the menu, as a press on the text does.
    if (combo_->isEnabled() && !combo_->view()->isVisible())
        combo_->showPopup();
}

} // namespace quillomar
