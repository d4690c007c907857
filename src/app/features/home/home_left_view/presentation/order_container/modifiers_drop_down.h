#pragma once

#include "features/order/order.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;

namespace quillomar {

// The modifiers field of a cart line: names the chosen modifiers and opens a floating list of
// the line's modifiers (with a usable price) as checkboxes; each tick or untick is reported at
// once. The list opens below the field, or above it when there is little room below, and is
// driven from the keyboard while the field has the focus: arrows move the highlight round the
// list, Enter or Space toggles, Escape closes, Tab closes and moves on.
class ModifiersDropDown : public QWidget {
    Q_OBJECT
public:
    ModifiersDropDown(ProductUIModelList modifiers, ProductUIModelList selected,
                      std::function<void(const QString &variationId)> onSelect, QWidget *parent = nullptr);
    ~ModifiersDropDown() override;

    // New inputs from the row: the chosen ids are taken again when they differ from the
    // drop-down's own copy.
    void setInputs(ProductUIModelList modifiers, ProductUIModelList selected);

    bool isOpen() const { return overlay_ != nullptr; }
    bool isSelected(const QString &variationId) const { return selectedModifiers_.contains(variationId); }
    QStringList selectedIds() const { return selectedModifiers_; }
    int highlightedIndex() const { return highlighted_; }
    QString _selectedNames() const;
    std::vector<ProductUIModel> _options() const;
    // The open list, or null.
    QFrame *overlay() const { return overlay_; }

    void _showOverlay();
    void _removeOverlay();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList initialIds() const;
    void _select(const ProductUIModel &modifier);
    void _toggleModifierSelection(const QString &variationId);
    void _moveHighlight(int step);
    void buildOverlay();
    void placeOverlay();
    void redrawField();

    ProductUIModelList modifiers_;
    ProductUIModelList selected_;
    std::function<void(const QString &)> onSelect_;
    QStringList selectedModifiers_;
    int highlighted_ = 0;
    int lastStep_ = 1;
    QLabel *label_ = nullptr;
    QLabel *value_ = nullptr;
    QLabel *arrow_ = nullptr;
    QPointer<QFrame> overlay_;
    QScrollArea *scroll_ = nullptr;
};

} // namespace quillomar
