#pragma once

#include "features/home/home_left_view/home_left_controller.h"
#include "features/sell/sell.h"
#include "runtime/observable.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillomar {

class CustomerSelection;
class InvoiceAdjustmentsEditor;
class InvoiceManager;
class OrderModel;
class BaseSellRepository;

// The invoice panel's controller: adds catalogue products to the cart, cancels the open
// invoice, opens a stored sale for editing or resumes a suspended one, and keeps the device's
// invoice counter ahead of the stored sales. Every refusal is posted as an error event with
// its message key and changes nothing.
class HomeLeftControllerImpl final : public HomeLeftController {
    Q_OBJECT
public:
    // The summary must also be an InvoiceAdjustmentsEditor and the customer controller a
    // CustomerSelection; anything else is refused with std::invalid_argument.
    HomeLeftControllerImpl(std::shared_ptr<InvoiceSummaryController> invoiceSummaryController,
                           std::shared_ptr<CustomerController> customerController,
                           std::shared_ptr<InvoiceOrdersController> invoiceOrdersController,
                           std::shared_ptr<InvoiceManager> invoiceManager,
                           std::shared_ptr<BaseSellRepository> sellRepository);

    QString orderNo() const override;

    void onInit() override;

    InvoiceSummaryController &invoiceSummaryController() override { return *summary_; }
    CustomerController &customerController() override { return *customer_; }
    InvoiceOrdersController &invoiceOrdersController() override { return *cart_; }

    void addProductToInvoice(const std::shared_ptr<const ProductUIModel> &product) override;
    void onCancelInvoice() override;
    void setItemsQuantityAndSubTotal() override;
    void onProductModifierChanged() override;
    void refreshScreens() override;

    // False after a refusal already posted.
    bool beginEditing(const SalePtr &sale) override;
    bool resumeSuspended(const SalePtr &sale) override;

    // The business's item addition method: that of the one stored business, else 0.
    static int cachedItemAdditionMethod();

private:
    void restoreAdjustments(const SellsRequest &sale);
    void setInvoiceNo();
    void onCustomerChanged();

    std::shared_ptr<InvoiceSummaryController> summary_;
    std::shared_ptr<CustomerController> customer_;
    std::shared_ptr<InvoiceOrdersController> cart_;
    std::shared_ptr<InvoiceManager> invoiceManager_;
    std::shared_ptr<BaseSellRepository> sellRepository_;
    InvoiceAdjustmentsEditor *adjustments_;
    CustomerSelection *selection_;
};

} // namespace quillomar
