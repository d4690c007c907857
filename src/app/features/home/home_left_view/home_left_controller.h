#pragma once

#include "runtime/lifecycle_controller.h"

#include <memory>

namespace quillomar {

class CustomerController;
class InvoiceOrdersController;
class InvoiceSummaryController;
class ProductUIModel;

// The invoice panel's controller, through which the event-bus manager reaches the summary,
// the customer and the cart. Its initialise step (onInit) is run again after a sync.
class HomeLeftController : public LifecycleController {
public:
    using LifecycleController::LifecycleController;

    virtual InvoiceSummaryController &invoiceSummaryController() = 0;
    virtual CustomerController &customerController() = 0;
    virtual InvoiceOrdersController &invoiceOrdersController() = 0;

    // Merges the catalogue row into the cart or appends a line, and pushes the items count and
    // subtotal to the summary. A row whose prices it refuses is announced as an error event and
    // changes nothing.
    virtual void addProductToInvoice(const std::shared_ptr<const ProductUIModel> &product) = 0;
    // Forgets the edited and the resumed sale, empties the cart, resets the invoice
    // adjustments and pushes count and subtotal to the summary.
    virtual void onCancelInvoice() = 0;
    // Recomputes the items count and subtotal from the cart lines and stores both in the
    // summary.
    virtual void setItemsQuantityAndSubTotal() = 0;
    // Recomputes the items subtotal after a modifier change.
    virtual void onProductModifierChanged() = 0;
    // Redraws the invoice panel's screens.
    virtual void refreshScreens() = 0;
};

} // namespace quillomar
