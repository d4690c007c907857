#pragma once

#include "features/order/order.h"
#include "packages/event_handler/core/sales_screen_ports.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillomar {

class CustomerController;
class InvoiceOrdersController;
class InvoiceSummaryController;
class ProductUIModel;
class SellsRequest;

// The invoice panel's controller: the summary, the customer and the cart of the open invoice,
// the stored sale open for editing and the suspended sale being resumed. Its initialise step
// (onInit) is run again after a sync. The event-bus manager drives it as an InvoicePanelPort.
class HomeLeftController : public LifecycleController, public InvoicePanelPort {
    Q_OBJECT
public:
    using SalePtr = std::shared_ptr<const SellsRequest>;

    using LifecycleController::LifecycleController;

    virtual InvoiceSummaryController &invoiceSummaryController() = 0;
    virtual CustomerController &customerController() = 0;
    virtual InvoiceOrdersController &invoiceOrdersController() = 0;

    // The stored sale open for editing, and the back-end suspended sale being resumed.
    Observable<SalePtr> editedSale;
    Observable<SalePtr> resumedSale;

    bool isInEditMode() const { return editedSale() != nullptr; }
    bool isResumingSuspended() const { return resumedSale() != nullptr; }
    // A copy of the cart lines in cart order.
    std::vector<OrderModel> sellLines();
    // The order number the open invoice shows.
    virtual QString orderNo() const = 0;

    // Opens a stored sale for editing, or resumes a suspended one. False after a refusal
    // already announced.
    virtual bool beginEditing(const SalePtr &sale) = 0;
    virtual bool resumeSuspended(const SalePtr &sale) = 0;

    // The bus's view of the panel, through the panel's parts.
    Money payableTotal() override;
    void recountFromCart() override;
    void resetCustomer() override;
    void reloadCustomers() override;
    void endSellReturn() override;
    void reload() override { onInit(); }

Q_SIGNALS:
    // The panel as a whole changed (asked for first thing after a sale was stored).
    void changed();
};

} // namespace quillomar
