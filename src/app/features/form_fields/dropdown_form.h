#pragma once

#include "features/form_fields/base_form.h"

#include <QVariantList>

#include <functional>

class QComboBox;

namespace quillomar {

// A labelled drop-down. The menu lists the items in their order, each shown by itemLabel on
// one line (cut with an ellipsis). Choosing an item sets the field's text to itemToText of it
// and hands that text to onChanged, so owners receive the item's text key, not the item. The
// item equal to initialValue is chosen at first. The validator gets the chosen item (invalid
// for none) on every choice and when the form is validated.
class DropdownForm : public BaseForm {
    Q_OBJECT
public:
    using ItemText = std::function<QString(const QVariant &item)>;

    DropdownForm(BaseFormDescription description, QVariantList items, ItemText itemToText, ItemText itemLabel,
                 QWidget *parent = nullptr);

    QString text() const override { return text_; }
    void setText(const QString &text) override;

    // The chosen item, or an invalid value for none.
    QVariant chosenItem() const;
    // Offers other items (a choice that depends on another field); nothing stays chosen.
    void setItems(QVariantList items);
    // Chooses the item at index (-1 for none) as the user would.
    void choose(int index);
    QComboBox *comboBox() const { return combo_; }
    const QVariantList &items() const { return items_; }

protected:
    QVariant validationValue() const override { return chosenItem(); }
    void applyDescription() override;
    void onTap() override;

private:
    QComboBox *combo_ = nullptr;
    QVariantList items_;
    ItemText itemToText_;
    ItemText itemLabel_;
    QString text_;
};

} // namespace quillomar
