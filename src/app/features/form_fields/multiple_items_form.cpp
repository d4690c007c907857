/*
 * Builds a field for choosing several items: a framed combo box to pick from and, under it, a
 * wrapping row of chips for what is selected. Picking a row and pressing a chip's remove button
 * both end in onChanged_ with the item's value, and neither changes selected_. The chips change
 * only when the owner answers with setSelectedItems, which replaces the list and builds the chips
 * anew. itemLabel_ and itemValue_ are called without a check, so both must be callable, while
 * onChanged_ may be empty.
 */
#include "features/form_fields/multiple_items_form.h"

#include "features/form_fields/field_frame.h"
#include "features/form_fields/text_input_style.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QSignalBlocker>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// The platform's own word for removing something, as Qt's translations hold it.
QString deleteText()
{
    // The translated text carries the mnemonic mark of a button, which a tooltip would show
    // literally, so "&Delete" becomes "Delete".
    QString text = QCoreApplication::translate("QFileDialog", "&Delete");
    text.remove(QLatin1Char('&'));
    return text;
}

} // namespace

MultipleItemsForm::MultipleItemsForm(QString label, QVariantList items, ItemText itemLabel, ItemText itemValue,
                                     std::function<void(const QString &)> onChanged, QVariantList selectedItems,
                                     QString key, QWidget *parent)
    : QWidget(parent),
      items_(std::move(items)),
      itemLabel_(std::move(itemLabel)),
      itemValue_(std::move(itemValue)),
      onChanged_(std::move(onChanged)),
      selected_(std::move(selectedItems))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    frame_ = new FieldFrame(this);
    frame_->setLabel(label);
    combo_ = new QComboBox;
    if (!key.isEmpty())
        combo_->setObjectName(key);
    styleFieldComboBox(combo_);
    combo_->setAccessibleName(label);
    // Rows are added in the order of items_, because the activated handler uses the row number as
    // an index into items_.
    for (const QVariant &item : items_)
        combo_->addItem(itemLabel_(item), itemValue_(item));
    // Adding to an empty combo box makes its first row current; -1 takes that choice back.
    combo_->setCurrentIndex(-1);
    auto *chevron = new GlyphView(Glyph::expandMore, &ColorScheme::onSurfaceVariant, widget_metrics::kIconSize);
    frame_->setControl(combo_, chevron);
    column->addWidget(frame_);
    connect(frame_, &FieldFrame::pressed, combo_, &QComboBox::showPopup);
    // activated comes only from the user's choice, also when the same row is chosen twice, so the
    // reset to -1 inside the handler does not call it again.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= items_.size())
            return;
        // Read before the callback runs, since the owner may answer it with setItems, which
        // replaces items_.
        const QString value = itemValue_(items_.at(index));
        // The drop-down is a picker: it shows no choice of its own, the chips do.
        combo_->setCurrentIndex(-1);
        if (onChanged_)
            onChanged_(value);
    });

    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("chips"));
    chipLayout_ = new FlowLayout(8, 8, chips_);
    column->addWidget(chips_);
    rebuildChips();
    // The fixed vertical policy gives the widget exactly its hinted height, which is why
    // rebuildChips has to announce a new one.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MultipleItemsForm::setItems(QVariantList items)
{
    items_ = std::move(items);
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // changes from anyone listening to the combo box.
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    for (const QVariant &item : items_)
        combo_->addItem(itemLabel_(item), itemValue_(item));
    combo_->setCurrentIndex(-1);
}

// The chips follow the order of this list. An item that is no longer among items_ still gets its
// chip, because label and value are taken from the selected item itself.
void MultipleItemsForm::setSelectedItems(const QVariantList &selectedItems)
{
    selected_ = selectedItems;
    rebuildChips();
}

// Searches by the object name that rebuildChips sets; null when no chip has this value.
QToolButton *MultipleItemsForm::chipRemoveButton(const QString &value) const
{
    return chips_->findChild<QToolButton *>(QStringLiteral("chip-remove-") + value);
}

void MultipleItemsForm::rebuildChips()
{
    using namespace widget_metrics;
    // Old chips go later (the click being answered may come from one of them); until then they
    // are hidden and nameless so that nothing finds them.
    while (QLayoutItem *item = chipLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // A value that stays selected gets a new button with the same name, so the old name
            // has to be gone before the loop below sets it again.
            for (QObject *child : widget->findChildren<QObject *>())
                child->setObjectName(QString());
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller. Deleting it leaves the widget alive until
        // its deleteLater runs.
        delete item;
    }
    for (const QVariant &item : selected_) {
        const QString value = itemValue_(item);
        auto *chip = new QFrame(chips_);
        chip->setObjectName(QStringLiteral("chip"));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 6, 4, 6);
        row->setSpacing(4);
        auto *text = new QLabel(chip);
        text->setObjectName(QStringLiteral("chip-label"));
        // Item labels are data, so markup in them is shown as typed.
        text->setTextFormat(Qt::PlainText);
        text->setFont(WidgetStyle::font(kBody, 600));
        const QString shown = itemLabel_(item);
        // Labels wider than 240 pixels are cut with an ellipsis and the tooltip keeps the full
        // text. The font must already be set, as the width is measured with it.
        text->setText(text->fontMetrics().elidedText(shown, Qt::ElideRight, 240));
        text->setToolTip(shown);
        row->addWidget(text);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("chip-remove-") + value);
        remove->setIcon(glyphIcon(Glyph::clear, &ColorScheme::onSurfaceVariant));
        remove->setIconSize(QSize(18, 18));
        remove->setToolTip(deleteText());
        remove->setAccessibleName(deleteText() + QLatin1Char(' ') + shown);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        // The colours are read inside the callback and not captured, so each run uses those of the
        // current theme.
        followTheme(chip, [chip, text, remove] {
            const WidgetColors &c = WidgetStyle::colors();
            // QLabel is a QFrame too, so without the #chip selector the label inside would get the
            // border and background as well.
            chip->setStyleSheet(
                QStringLiteral("QFrame#chip { background-color: %1; border: 1px solid %2; border-radius: %3px; }")
                    .arg(WidgetStyle::css(c.surface), WidgetStyle::css(c.outlineVariant))
                    .arg(kChipRadius));
            text->setStyleSheet(
                QStringLiteral("color: %1; border: none; background: transparent;").arg(WidgetStyle::css(c.onSurface)));
            remove->setStyleSheet(
                QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; border-radius: 12px; }"
                               "QToolButton:hover { background-color: %1; }")
                    .arg(WidgetStyle::css(WidgetStyle::withOpacity(c.onSurface, 0.08))));
        });
        row->addWidget(remove);
        // The chip stays in place after the click until the owner passes a selection without this
        // value.
        connect(remove, &QToolButton::clicked, this, [this, value] {
            if (onChanged_)
                onChanged_(value);
        });
        chipLayout_->addWidget(chip);
    }
    // Hiding the empty container also drops the 8 pixel spacing the column would keep below the
    // frame.
    chips_->setVisible(!selected_.isEmpty());
    updateGeometry();
}

} // namespace quillomar
