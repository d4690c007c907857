#pragma once

#include "packages/event_handler/core/sales_screen_ports.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quillomar {

class CustomerController;
class InvoiceSummaryController;
class SellController;
class SellsRequest;
class UserModel;

// The checkout panel's controller: who the cashier is, whether the cashier may check out now,
// the currency text put after amounts, and the last gate every built sale passes before the
// sale controller stores it. Its initialise step (onInit) is run again after a sync: it re-reads
// the signed-in user, the clock records and the clocked-in flag.
class InvoiceSideViewController : public LifecycleController, public CheckoutPanelPort {
public:
    // Without collaborators (stand-ins in tests): nothing is ever stored.
    InvoiceSideViewController() = default;
    InvoiceSideViewController(std::shared_ptr<SellController> sellController,
                              std::shared_ptr<CustomerController> customerController,
                              std::shared_ptr<InvoiceSummaryController> invoiceSummaryController);

    Observable<QString> cashierName;
    Observable<std::optional<QString>> logo;
    Observable<QString> avatarInitialText;
    // No setting fills it; displays append it after one blank whenever it is not empty.
    Observable<QString> currency;
    Observable<Money> lastPayableAmount;
    Observable<bool> isClockedIn{false};

    void onInit() override;
    void reload() override { onInit(); }

    void setAvatarInitialText(const UserModel &user);
    // Stores the amount in lastPayableAmount.
    void setPayableAmount(Money amount) override;
    // Passes reachability on to the sale controller's online flag.
    void onConnectionChanged(bool isConnected) override;
    // Follows the header bar's clock-status events.
    void onUserClockStatusChanged(bool isClockedIn) override;

    // The invoice summary's payable total (its adjustments applied to its items subtotal); 0
    // without a summary.
    Money payableAmount() const;
    // True while the sale controller stores a sale.
    bool isSaving() const;

    // Not clocked in: the clock-in warning; no product line: the no-product warning (tested in
    // this order); otherwise the sale controller stores the sale.
    QCoro::Task<> createSell(std::shared_ptr<const SellsRequest> sale);
    // Clocked in: the sale controller deletes the draft; otherwise the clock-in warning.
    QCoro::Task<> deleteSell(QString invoiceNo);
    void warnNotClockedIn() const;

    SellController *sellController() const { return sellController_.get(); }
    CustomerController *customerController() const { return customerController_.get(); }
    InvoiceSummaryController *invoiceSummaryController() const { return invoiceSummaryController_.get(); }

private:
    std::shared_ptr<SellController> sellController_;
    std::shared_ptr<CustomerController> customerController_;
    std::shared_ptr<InvoiceSummaryController> invoiceSummaryController_;
};

} // namespace quillomar
