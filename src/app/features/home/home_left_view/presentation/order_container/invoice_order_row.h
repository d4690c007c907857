#pragma once

#include "features/order/order.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillomar {

class InvoiceOrdersController;
class ModifiersDropDown;
class QuantityModifier;

// The cells of a cart line, shared by the wide row and the compact card.
namespace DataTableModifierExtension {
QWidget *buildProductNameCell(const OrderModel &line);
// The translated discount label of a discounted line.
QString lineDiscountLabel(const OrderModel &line);
QWidget *buildProductUnitPriceCell(const OrderModel &line, Qt::Alignment alignment = Qt::AlignTrailing);
QWidget *buildProductLineSubtotalCell(const OrderModel &line, Qt::Alignment alignment = Qt::AlignTrailing);
// The line's subtotal with its chosen modifiers (OrderModel::modifiersTotal).
Money lineSubtotalWithModifiers(const OrderModel &line);
// Null when the line offers no modifiers.
ModifiersDropDown *buildModifiersDropDown(const OrderModel &line,
                                          std::function<void(const QString &variationId)> onSelect);
} // namespace DataTableModifierExtension

// The widths of the wide form's columns in reading order (name, modifiers, gap, quantity, unit
// price, subtotal, action) for a row of that width.
std::vector<int> invoiceOrderColumnWidths(int width);

// The column titles of the wide form, 48 high.
class InvoiceOrderHeader : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceOrderHeader(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<QLabel *> titles_;
    QWidget *action_ = nullptr;
};

// One cart line: a one-row form with the columns of the header at 680 wide or more, a compact
// card below that. Every change goes through the cart controller.
class InvoiceOrderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 680;

    explicit InvoiceOrderRow(OrderModel line, QWidget *parent = nullptr);

    const OrderModel &line() const { return line_; }
    QString uuid() const { return line_.uuid; }
    // A redraw with the line as the cart now holds it; the stepper and the drop-down keep their
    // own state unless the line's values differ from theirs.
    void setLine(OrderModel line);
    bool isWide() const { return wide_; }
    // The owner's choice of form (the same threshold it uses for its column titles, measured on
    // its own width), so that titles and columns always go together.
    void pinWide(bool wide);

    QuantityModifier *stepper() const { return stepper_; }
    ModifiersDropDown *modifiersDropDown() const { return modifiers_; }

    QCoro::Task<> _editLine();
    QCoro::Task<> _confirmRemoval();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void fillCells();
    void applyColumnWidths();
    bool wantsWide() const;
    void buildWide(QBoxLayout *root);
    void buildCompact(QBoxLayout *root);
    QWidget *thumbnail();
    QToolButton *editButton();
    QToolButton *deleteButton();
    std::shared_ptr<InvoiceOrdersController> controller() const;

    OrderModel line_;
    bool wide_ = false;
    bool built_ = false;
    std::optional<bool> pinnedWide_;
    QPointer<QuantityModifier> stepper_;
    QPointer<ModifiersDropDown> modifiers_;
    // Where the redrawn cells go in the current form.
    QVBoxLayout *nameSlot_ = nullptr;
    QVBoxLayout *editSlot_ = nullptr;
    QVBoxLayout *unitSlot_ = nullptr;
    QVBoxLayout *subtotalSlot_ = nullptr;
    // The wide form's columns, in reading order.
    std::vector<QPointer<QWidget>> columns_;
};

} // namespace quillomar
