/*
 * Answers the event bus's requests to the invoice panel by passing them to the cart, summary and
 * customer controllers, which a subclass supplies through the accessors.
 */
#include "features/home/home_left_view/home_left_controller.h"

#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"

namespace quillomar {

std::vector<OrderModel> HomeLeftController::sellLines()
{
    return invoiceOrdersController().orders();
}

Money HomeLeftController::payableTotal()
{
    return invoiceSummaryController().payableTotal();
}

// The summary doesn't follow the cart by itself in this step: both figures are read from the cart
// and written over. Call it after the cart lines have changed, or the old count and subtotal stay.
void HomeLeftController::recountFromCart()
{
    InvoiceOrdersController &cart = invoiceOrdersController();
    const Money subtotal = cart.itemsSubtotal();
    const int quantity = cart.itemsQuantity();
    InvoiceSummaryController &summary = invoiceSummaryController();
    summary.setItemsCount(quantity);
    summary.setSubtotal(subtotal);
}

void HomeLeftController::resetCustomer()
{
    customerController().resetContact();
}

void HomeLeftController::reloadCustomers()
{
    customerController().onInit();
}

void HomeLeftController::endSellReturn()
{
    customerController().setIsSellReturnValue();
}

} // namespace quillomar
