#pragma once

#include "packages/drop_down_alert/model/data_alert.h"
#include "packages/event_handler/core/checkout_command.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/core/sales_screen_ports.h"
#include "packages/event_handler/service/event_bus.h"
#include "packages/event_handler/service/sell_manager/sell_manager.h"
#include "runtime/lifecycle_controller.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillomar {

class AccountBoxes;
class AudioManager;
class BaseSellRepository;
class DemoEntry;
class InvoiceManager;
class PosPushToOnlineSyncer;
class PrintReceiptUseCase;
class RouteNavigator;
class SaleReceiptBuilder;
class WarningManager;

// The one general listener of the event bus. It turns every application event and checkout
// command into calls on the sales screen (through the screen's ports), the sale engine, the
// push job and receipt printing, and it owns the log-out sequence and the printing of a
// stored sale.
//
// Handlers are not serialised: one that waits (a dialog, a store write, printing) lets later
// events be handled meanwhile. An error that a collaborator lets escape ends that handler and
// goes to the uncaught-error hook; the subscriptions and later events are unaffected.
// Registered permanently: created once when the registry is filled, never closed.
class EventBusManager final : public LifecycleController {
public:
    // What the manager needs besides its eight collaborators. The look-ups run when needed,
    // since some of these come up after the manager (the navigator with the root window).
    struct Operations {
        // Builds the sale manager at initialisation.
        SellManagerFactory makeSellManager;
        // Pending-work queries and clearing of the account's boxes.
        std::shared_ptr<AccountBoxes> accountBoxes;
        // Builds the receipt of a stored sale.
        std::shared_ptr<SaleReceiptBuilder> receiptBuilder;
        // The demonstration mode; nothing means no demo can be running. When left empty, the
        // DemoEntry registered in the ServiceRegistry, if any.
        std::function<std::shared_ptr<DemoEntry>()> demo;
        // The root navigator, or null before the root exists.
        std::function<RouteNavigator *()> navigator;
        // The widget the warning dialogs stand over (the root navigator's), or null when no
        // screen is mounted.
        std::function<QWidget *()> dialogContext;
        // Marks what stays on the device (the records the server refused) as the signed-in
        // account's, for that account's next sign-in here; false when it cannot be tied to the
        // account. Without it such a sign-out is refused like any other with pending work.
        std::function<QCoro::Task<bool>()> keepForSameAccount;
    };

    // The eight collaborators, in this order: push job, header bar, catalogue, invoice panel,
    // checkout panel, invoice numbering, sale store, receipt printing. They are shared,
    // registry-owned objects.
    EventBusManager(std::shared_ptr<PosPushToOnlineSyncer> pushJob, std::shared_ptr<SessionHeaderPort> header,
                    std::shared_ptr<CataloguePort> catalogue, std::shared_ptr<InvoicePanelPort> invoicePanel,
                    std::shared_ptr<CheckoutPanelPort> checkoutPanel,
                    std::shared_ptr<InvoiceManager> invoiceManager, std::shared_ptr<BaseSellRepository> sellRepository,
                    std::shared_ptr<PrintReceiptUseCase> printReceipt, Operations services);
    ~EventBusManager() override;

    // Subscribes to the event view and the command view, then creates the warning manager
    // and the sale manager.
    void onInit() override;

    // Forwards to the sale manager's partial return and answers its result: the model id of
    // the stored return, or nothing.
    QCoro::Task<std::optional<QString>> submitReturn(QString invoiceNo, std::optional<ReturnQuantities> quantities,
                                                     std::optional<ReturnQuantities> serverReturned);

    // Shows the translation of the key in a drop-down banner of that kind.
    static void showAlert(const QString &key, TypeAlert type);

    // The translated reason why log-out must wait for the server, or nothing.
    std::optional<QString> logoutBlockedMessage() const;

    // Empties the open invoice at the end of a session: invoice cancelled, default customer
    // selected, payable amount set to the (reset) payable total.
    void resetCartForSessionEnd();

    // Created at initialisation; null before.
    WarningManager *warningManager() const { return warningManager_.get(); }
    SellManager *sellManager() const { return sellManager_.get(); }

    static inline const QString kLoginRoute = QStringLiteral("/login");

private:
    void onEvent(const PosEventState &event);
    void onCheckoutCommand(const CheckoutCommand &command);

    void payableRefresh();
    void addProductToInvoice(const ProductUIModelPtr &product);
    void onCancelInvoice();
    void onQuantityChanged();
    void onModifierChanged();
    void onConnectionStatusChanged(bool isConnected);
    void onUserClockStatusChanged(bool isClockedIn);
    void onError(const PosError &error);
    void onWarning(const PosWarning &warning);
    void onSyncComplete();
    void onCustomerCreated();
    void onProductCreated();
    void onExpenseCreated();
    void onFreeReturnChanged(bool enabled);

    QCoro::Task<> onSellCreated(QString invoiceNo);
    QCoro::Task<> onEditSell(QString invoiceNo);
    QCoro::Task<> onPrintSell(QString invoiceNo);
    // The guarded log-out sequence; the warning manager's log-out action.
    QCoro::Task<> onLogOut();

    // The sale manager; raises a wiring error when there is none.
    const std::shared_ptr<SellManager> &sales() const;
    WarningManager &warnings() const;

    std::shared_ptr<PosPushToOnlineSyncer> pushJob_;
    std::shared_ptr<SessionHeaderPort> header_;
    std::shared_ptr<CataloguePort> catalogue_;
    std::shared_ptr<InvoicePanelPort> invoicePanel_;
    std::shared_ptr<CheckoutPanelPort> checkoutPanel_;
    std::shared_ptr<InvoiceManager> invoiceManager_;
    std::shared_ptr<BaseSellRepository> sellRepository_;
    std::shared_ptr<PrintReceiptUseCase> printReceipt_;
    Operations services_;

    BusSubscription eventSubscription_;
    BusSubscription commandSubscription_;
    std::shared_ptr<SellManager> sellManager_;
    std::unique_ptr<WarningManager> warningManager_;
    // Shared with the warning manager's error sound, which may outlive a call.
    std::shared_ptr<const AudioManager> audio_;
};

} // namespace quillomar
