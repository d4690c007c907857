#pragma once

// Stand-ins for the event-bus manager's collaborators whose features have not landed yet: the
// push job, the header bar, the catalogue, the checkout panel and receipt printing. Each does
// the least that keeps the road of a sale whole, and each is a separate class so that the
// feature that brings the real one deletes exactly its stand-in (and its line in
// registerInterimCollaborators) and nothing else.

#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sync_to_online/pos_push_to_online_syncer.h"
#include "packages/printing/print_receipt_use_case.h"
#include "packages/printing/sale_receipt_builder.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillomar {

class InvoiceSummaryController;
class SellController;
class ServiceRegistry;

// Push job: holds the reachability flag and the session-change mark; it uploads nothing.
class InterimPushJob final : public PosPushToOnlineSyncer {
public:
    Observable<bool> &isOnline() override { return online_; }
    bool beginSessionChange() override;
    void endSessionChange() override { sessionChanging_ = false; }
    bool isSessionChanging() const { return sessionChanging_; }

private:
    Observable<bool> online_{false};
    bool sessionChanging_ = false;
};

// Catalogue: nothing to reload.
class InterimHomeRightController final : public HomeRightController {};

// Checkout panel: the payable amount, the clocked-in flag and the gate through which every
// built sale and every draft deletion passes to the sale controller.
class InterimInvoiceSideViewController final : public InvoiceSideViewController {
public:
    explicit InterimInvoiceSideViewController(std::shared_ptr<SellController> sellController);

    Observable<double> lastPayableAmount{0.0};
    Observable<bool> isClockedIn{false};

    // Reads the preference "clocked_in": only the stored value true counts.
    void onInit() override;
    void setPayableAmount(double amount) override { lastPayableAmount.set(amount); }
    void onConnectionChanged(bool isConnected) override;
    void onUserClockStatusChanged(bool isClockedIn) override { this->isClockedIn.set(isClockedIn); }

    // Not clocked in: the clock-in warning; no product line: the no-product warning; otherwise
    // the sale controller stores the sale.
    QCoro::Task<> createSell(SellsRequestPtr sale);
    // Clocked in: the sale controller deletes the draft; otherwise the clock-in warning.
    QCoro::Task<> deleteSell(QString invoiceNo);

private:
    std::shared_ptr<SellController> sellController_;
};

// Receipt printing: nothing can be printed yet, so every request fails (and the caller shows
// "print_failed").
class InterimPrintReceiptUseCase final : public PrintReceiptUseCase {
public:
    QCoro::Task<PrintReceiptOutcome> printReceipt(ReceiptModelPtr receipt) override;
};
class InterimSaleReceiptBuilder final : public SaleReceiptBuilder {
public:
    std::shared_ptr<const ReceiptModel> receiptForSale(const SellsRequest &sale) override;
};

// The stand-ins this run uses: each one that the registry does not hold yet is registered under
// its type (a real collaborator registered at its own row wins); null where the real one is.
struct InterimCollaborators {
    std::shared_ptr<InterimPushJob> pushJob;
    std::shared_ptr<InterimHomeRightController> catalogue;
    std::shared_ptr<InterimInvoiceSideViewController> checkout;
    std::shared_ptr<InterimSaleReceiptBuilder> receiptBuilder;
};
InterimCollaborators registerInterimCollaborators(ServiceRegistry &registry);

} // namespace quillomar
