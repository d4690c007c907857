#pragma once

#include "features/home/home_left_view/order_container/data/models/cart_line_permissions.h"
#include "features/order/order.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quillomar {

// The lines of the open invoice (the cart), in the order they were added. Every change goes
// through here; the changes a cashier makes on a line are announced on the event bus so that
// the totals are recomputed by their handlers, after the change has returned.
class InvoiceOrdersController : public LifecycleController {
public:
    using LifecycleController::LifecycleController;

    Observable<std::vector<OrderModel>> orders;

    // The sum of the lines' quantities (units, not lines).
    virtual int itemsQuantity() const;
    // The lines' subtotals plus their chosen modifiers; 0 for an empty cart.
    virtual Money itemsSubtotal() const;

    // The first line of the variation that neither offers nor carries modifiers, or -1.
    int mergeTargetIndex(const QString &variationId) const;
    // Raises the line at the position by one unit.
    void incrementQuantityAt(int index);
    // Appends a line; nothing is posted.
    void addOrder(OrderModel line);
    // Replaces every line at once (a restored sale); nothing is posted.
    void replaceOrders(std::vector<OrderModel> lines);

    // A quantity below 1 is ignored; otherwise the line takes it and onQuantityChanged is
    // posted, also when no line has the uuid.
    void onUpdateQuantity(const QString &uuid, std::int64_t quantity);
    // False, and nothing posted, when no line has the uuid.
    bool applyLineEdit(const QString &uuid, const std::optional<QString> &discountType,
                       const std::optional<QString> &note, Money discountAmount, Money unitPrice,
                       Money unitPriceIncTax);
    // Toggles the modifier on the line and posts onProductModifierChanged.
    void onSelectModifier(const QString &uuid, const QString &modifierVariationId);
    // Removes the line at the position and posts onDeleteItem.
    void removeOrder(int index);
    // Removes every line; nothing is posted.
    void onInvoiceCanceled();

    // What the signed-in user may change on a line, read afresh.
    CartLinePermissions linePermissions() const { return CartLinePermissions::current(); }
};

// Operations on the chosen modifiers of one line.
namespace OrderModelUtils {
bool modifierExists(const OrderModel &line, const QString &modifierVariationId);
OrderModel addModifier(const OrderModel &line, const QString &modifierVariationId);
OrderModel removeModifier(const OrderModel &line, const QString &modifierVariationId);
} // namespace OrderModelUtils

} // namespace quillomar
