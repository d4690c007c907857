/*
 * Presents the invoice panel as the sale engine's cart by forwarding each call to the panel or its
 * summary and customer controllers. It stores no invoice data itself, so each read shows the
 * panel's state at that moment. Only clear() also reaches the checkout panel.
 */
#include "features/home/home_left_view/invoice_panel_cart.h"

#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"

#include <stdexcept>

namespace quillomar {

InvoicePanelCart::InvoicePanelCart(std::shared_ptr<HomeLeftController> panel, std::shared_ptr<CheckoutPanelPort> checkout)
    : panel_(std::move(panel)), checkout_(std::move(checkout))
{
    // The member is tested because the parameter has already been moved from. The other methods
    // use the panel without checking it again.
    if (!panel_)
        throw std::invalid_argument("the cart needs the invoice panel");
}

SaleCart::SalePtr InvoicePanelCart::editedSale() const
{
    return panel_->editedSale();
}

SaleCart::SalePtr InvoicePanelCart::resumedSale() const
{
    return panel_->resumedSale();
}

std::vector<OrderModel> InvoicePanelCart::lines() const
{
    return panel_->sellLines();
}

CartTotals InvoicePanelCart::totals() const
{
    const InvoiceSummaryController &summary = panel_->invoiceSummaryController();
    // Adjustments that no longer validate are still handed over, together with their message key,
    // so the receiver must look at both.
    return CartTotals{summary.subTotal(), summary.adjustments(), summary.validationError()};
}

SaleCart::CustomerPtr InvoicePanelCart::customer() const
{
    return panel_->customerController().customer();
}

SaleCart::CustomerPtr InvoicePanelCart::storedCustomer() const
{
    return panel_->customerController().selectedContact();
}

SaleCart::CustomerPtr InvoicePanelCart::findContact(const QString &contactId) const
{
    return panel_->customerController().findContact(contactId);
}

void InvoicePanelCart::clear()
{
    // Cancelling comes first so that the payable total read below is the one after the reset.
    panel_->onCancelInvoice();
    if (checkout_)
        checkout_->setPayableAmount(panel_->payableTotal());
}

bool InvoicePanelCart::beginEditing(const SalePtr &sale)
{
    return panel_->beginEditing(sale);
}

bool InvoicePanelCart::resumeSuspended(const SalePtr &sale)
{
    return panel_->resumeSuspended(sale);
}

} // namespace quillomar
