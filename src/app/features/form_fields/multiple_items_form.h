#pragma once

#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;

namespace quillomar {

class FieldFrame;
class FlowLayout;

// A drop-down for picking several items, followed by the selected items as removable chips.
// Holds no state: choosing an item and removing its chip both hand the item's value to
// onChanged, and the owner decides what that means (toggling it in its selection) and passes
// the new selection back with setSelectedItems.
class MultipleItemsForm : public QWidget {
    Q_OBJECT
public:
    using ItemText = std::function<QString(const QVariant &item)>;

    // label is shown as given (not translated). key: object name of the drop-down.
    MultipleItemsForm(QString label, QVariantList items, ItemText itemLabel, ItemText itemValue,
                      std::function<void(const QString &value)> onChanged, QVariantList selectedItems,
                      QString key = QString(), QWidget *parent = nullptr);

    void setSelectedItems(const QVariantList &selectedItems);
    // Offers other items to pick from; the selection stays as it is.
    void setItems(QVariantList items);
    const QVariantList &selectedItems() const { return selected_; }
    QComboBox *comboBox() const { return combo_; }
    // The clear button of the chip of a selected item (object name "chip-remove-" + value).
    QToolButton *chipRemoveButton(const QString &value) const;

private:
    void rebuildChips();

    QVariantList items_;
    ItemText itemLabel_;
    ItemText itemValue_;
    std::function<void(const QString &)> onChanged_;
    QVariantList selected_;
    FieldFrame *frame_ = nullptr;
    QComboBox *combo_ = nullptr;
    QWidget *chips_ = nullptr;
    FlowLayout *chipLayout_ = nullptr;
};

} // namespace quillomar
