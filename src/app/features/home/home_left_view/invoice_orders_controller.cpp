/*
 * Keeps the cart's lines in one observable list and changes them by swapping a line for an altered
 * copy, built by withQuantity, withLineEdit or copyWith. Line edits name their line by uuid, while
 * incrementing and removing go by position, which holds only until the list changes. Where an
 * event is posted, it follows the list update, so handlers read the new lines. The modifier
 * helpers at the end work on a single line and return the result, leaving the list to the caller.
 */
#include "features/home/home_left_view/invoice_orders_controller.h"

#include "features/core/core.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include <memory>
#include <utility>

namespace quillomar {

namespace {

// A modifier list is held by pointer, so a null one and an empty one both count as having no
// modifiers.
bool isEmpty(const ProductUIModelList &list)
{
    return !list || list->empty();
}

} // namespace

int InvoiceOrdersController::itemsQuantity() const
{
    std::int64_t sum = 0;
    for (const OrderModel &line : orders.value())
        sum += line.quantity;
    return int(sum);
}

Money InvoiceOrdersController::itemsSubtotal() const
{
    // Each chosen modifier's value rounded once at the currency's places, as the receipt
    // prints it.
    const int places = currencyPlaces();
    Money sum;
    for (const OrderModel &line : orders.value())
        sum += line.subTotal + line.modifiersTotal(places);
    return sum;
}

int InvoiceOrdersController::mergeTargetIndex(const QString &variationId) const
{
    const auto &lines = orders.value();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OrderModel &line = lines[i];
        // A line that offers modifiers is passed over even while none is chosen. With lines A
        // (offers modifiers), B and a plain A, a search for A gives 2. Notes, discounts and prices
        // play no part in the match.
        if (line.variationId == variationId && isEmpty(line.modifiers) && isEmpty(line.selectedModifier))
            return int(i);
    }
    return -1;
}

void InvoiceOrdersController::incrementQuantityAt(int index)
{
    // The -1 that mergeTargetIndex gives for no match ends here, before the list is touched.
    if (index < 0 || std::size_t(index) >= orders.value().size())
        return;
    orders.update([index](std::vector<OrderModel> &lines) {
        OrderModel &line = lines[std::size_t(index)];
        line = line.withQuantity(line.quantity + 1);
    });
}

void InvoiceOrdersController::addOrder(OrderModel line)
{
    orders.update([&line](std::vector<OrderModel> &lines) { lines.push_back(std::move(line)); });
}

void InvoiceOrdersController::replaceOrders(std::vector<OrderModel> lines)
{
    orders.set(std::move(lines), true);
}

void InvoiceOrdersController::onUpdateQuantity(const QString &uuid, std::int64_t quantity)
{
    // Zero does not delete a line; that goes through removeOrder.
    if (quantity < 1)
        return;
    orders.update([&](std::vector<OrderModel> &lines) {
        for (OrderModel &line : lines) {
            if (line.uuid == uuid)
                line = line.withQuantity(quantity);
        }
    });
    EventBusDispatcher::fire(PosEventState{pos_event::OnQuantityChanged{}});
}

bool InvoiceOrdersController::applyLineEdit(const QString &uuid, const std::optional<QString> &discountType,
                                            const std::optional<QString> &note, Money discountAmount,
                                            Money unitPrice, Money unitPriceIncTax)
{
    const auto &current = orders.value();
    // The size serves as the mark for "not found": with three lines, a match on the second leaves
    // 1 and no match leaves 3. Searching before the update keeps an unknown uuid from touching the
    // observable.
    std::size_t found = current.size();
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (current[i].uuid == uuid) {
            found = i;
            break;
        }
    }
    if (found == current.size())
        return false;
    orders.update([&](std::vector<OrderModel> &lines) {
        lines[found] = lines[found].withLineEdit(discountType, note, discountAmount, unitPrice, unitPriceIncTax);
    });
    // Price and discount edits alter the subtotal just as a quantity does, so they share its
    // event.
    EventBusDispatcher::fire(PosEventState{pos_event::OnQuantityChanged{}});
    return true;
}

void InvoiceOrdersController::onSelectModifier(const QString &uuid, const QString &modifierVariationId)
{
    orders.update([&](std::vector<OrderModel> &lines) {
        for (OrderModel &line : lines) {
            if (line.uuid != uuid)
                continue;
            // The line's chosen list decides the direction, so a second call with the same id
            // undoes the first. An id the line does not offer leaves the line as it was, yet the
            // event below is still posted.
            line = OrderModelUtils::modifierExists(line, modifierVariationId)
                       ? OrderModelUtils::removeModifier(line, modifierVariationId)
                       : OrderModelUtils::addModifier(line, modifierVariationId);
        }
    });
    EventBusDispatcher::fire(PosEventState{pos_event::OnProductModifierChanged{}});
}

void InvoiceOrdersController::removeOrder(int index)
{
    if (index < 0 || std::size_t(index) >= orders.value().size())
        return;
    // Later lines move up by one: after removing position 1 of three, the former position 2 is 1.
    orders.update([index](std::vector<OrderModel> &lines) { lines.erase(lines.begin() + index); });
    EventBusDispatcher::fire(PosEventState{pos_event::OnDeleteItem{}});
}

void InvoiceOrdersController::onInvoiceCanceled()
{
    orders.set({}, true);
}

namespace OrderModelUtils {

bool modifierExists(const OrderModel &line, const QString &modifierVariationId)
{
    if (isEmpty(line.selectedModifier))
        return false;
    for (const ProductUIModel &modifier : *line.selectedModifier) {
        if (modifier.variationId == modifierVariationId)
            return true;
    }
    return false;
}

OrderModel addModifier(const OrderModel &line, const QString &modifierVariationId)
{
    // An id already chosen is not added again, which keeps the toggle reversible in one step.
    if (modifierExists(line, modifierVariationId) || isEmpty(line.modifiers))
        return line;
    const ProductUIModel *offered = nullptr;
    for (const ProductUIModel &modifier : *line.modifiers) {
        if (modifier.variationId == modifierVariationId) {
            offered = &modifier;
            break;
        }
    }
    if (!offered)
        return line;
    // The choice is built in a new list because copies of a line can point at the same one;
    // appending in place would change them too.
    auto chosen = std::make_shared<std::vector<ProductUIModel>>();
    if (line.selectedModifier)
        *chosen = *line.selectedModifier;
    // The chosen copy starts with the line's quantity, so on a line of 3 units it is stored with
    // 3, while the offered entry stays unchanged.
    chosen->push_back(offered->copyWith({.quantity = line.quantity}));
    return line.copyWith(std::move(chosen));
}

OrderModel removeModifier(const OrderModel &line, const QString &modifierVariationId)
{
    // Removing the last choice leaves an empty list rather than a null one, which isEmpty treats
    // alike. An unknown id yields an equal list.
    auto chosen = std::make_shared<std::vector<ProductUIModel>>();
    if (line.selectedModifier) {
        for (const ProductUIModel &modifier : *line.selectedModifier) {
            if (modifier.variationId != modifierVariationId)
                chosen->push_back(modifier);
        }
    }
    return line.copyWith(std::move(chosen));
}

} // namespace OrderModelUtils

} // namespace quillomar
