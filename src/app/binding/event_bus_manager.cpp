/*
 * Carries the events and commands of the sales screen to the controllers that act on them, and
 * runs the longer flows of stored sales and sign-out. onInit comes first: it subscribes to both
 * streams and builds the warning and sale managers, without which their accessors throw. Cart
 * handlers change the invoice panel and then copy its payable total to the checkout. Long work is
 * started detached, so those coroutines copy the shared pointers they use after a wait. Sign-out
 * does its clearing between beginSessionChange and endSessionChange.
 */
#include "binding/event_bus_manager.h"

#include "features/audio_manager/audio_manager.h"
#include "features/demo/demo.h"
#include "features/sell/sell.h"
#include "features/sync_to_online/sync_to_online.h"
#include "localization/localization_service.h"
#include "navigation/route_navigator.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/warning_manager.h"
#include "packages/pos_caching/boxes/account_boxes.h"
#include "packages/printing/print_receipt_use_case.h"
#include "packages/printing/sale_receipt_builder.h"
#include "runtime/detached_task.h"
#include "runtime/overloaded.h"
#include "runtime/service_registry.h"
#include "widgets/glyph_icons.h"

#include <QPointer>

#include <exception>
#include <stdexcept>
#include <string>

namespace quillomar {

namespace {

// A collaborator that the registry filling did not provide is a wiring error: raise it as one
// (it reaches the uncaught-error hook) instead of crashing on a null object.
template <typename T>
T &need(const std::shared_ptr<T> &object, const char *name)
{
    // The result refers to the object behind the caller's pointer and keeps nothing alive. A
    // coroutine that uses it after a wait must hold its own copy of the shared pointer.
    if (!object)
        throw std::logic_error(std::string("EventBusManager: no ") + name);
    return *object;
}

// The sale's payable refresh: the payable total (the items less the invoice's adjustments,
// to the cent), the very amount the sale charges, so that the checkout never offers to take
// another figure than the one stored.
void setPayableToTotal(InvoicePanelPort &invoicePanel, CheckoutPanelPort &checkoutPanel)
{
    checkoutPanel.setPayableAmount(invoicePanel.payableTotal());
}

// The payable comes last because it is read from the invoice panel: taken before the cancellation,
// it would leave the old sale's amount on the checkout.
void resetCart(InvoicePanelPort &invoicePanel, CheckoutPanelPort &checkoutPanel)
{
    invoicePanel.onCancelInvoice();
    invoicePanel.resetCustomer();
    setPayableToTotal(invoicePanel, checkoutPanel);
}

// nullopt means nothing holds the sign-out back. The order of the tests picks the message: with 2
// unsent uploads and 3 drafts the cashier reads about syncing, with the 3 drafts alone the text
// carries the count 3. The last line covers pending work that is neither, which still blocks.
std::optional<QString> blockedMessage(const AccountBoxes &boxes)
{
    if (!boxes.hasPendingSync())
        return std::nullopt;
    if (boxes.hasUnsentUploads())
        return translate(QStringLiteral("logout_sync_pending"));
    const int drafts = boxes.localDraftCount();
    if (drafts > 0)
        return translateParams(QStringLiteral("logout_drafts_pending"), {{QStringLiteral("count"), QString::number(drafts)}});
    return translate(QStringLiteral("logout_sync_pending"));
}

} // namespace

// Null collaborators are accepted here. need() tests them at the moment of use, so a missing one
// fails only in the handlers that depend on it, and with its name in the error.
EventBusManager::EventBusManager(std::shared_ptr<PosPushToOnlineSyncer> pushJob,
                                 std::shared_ptr<SessionHeaderPort> header, std::shared_ptr<CataloguePort> catalogue,
                                 std::shared_ptr<InvoicePanelPort> invoicePanel,
                                 std::shared_ptr<CheckoutPanelPort> checkoutPanel,
                                 std::shared_ptr<InvoiceManager> invoiceManager,
                                 std::shared_ptr<BaseSellRepository> sellRepository,
                                 std::shared_ptr<PrintReceiptUseCase> printReceipt, Operations services)
    : pushJob_(std::move(pushJob)),
      header_(std::move(header)),
      catalogue_(std::move(catalogue)),
      invoicePanel_(std::move(invoicePanel)),
      checkoutPanel_(std::move(checkoutPanel)),
      invoiceManager_(std::move(invoiceManager)),
      sellRepository_(std::move(sellRepository)),
      printReceipt_(std::move(printReceipt)),
      services_(std::move(services)),
      audio_(std::make_shared<const AudioManager>())
{
    // An operation given by the caller is kept. The default asks the registry at each call, so a
    // demo entry registered after this constructor is still found.
    if (!services_.demo) {
        services_.demo = [] { return ServiceRegistry::instance().tryFind<DemoEntry>(); };
    }
}

EventBusManager::~EventBusManager() = default;

void EventBusManager::onInit()
{
    LifecycleController::onInit();

    // The warning actions can be called from a dialog that outlasts this manager. They reach it
    // through a QPointer, which turns null on destruction, and reach the header through their own
    // shared pointer.
    QPointer<EventBusManager> self(this);
    // These listeners capture this directly, so the subscriptions are members and must not outlive
    // the manager.
    eventSubscription_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) { onEvent(event); });
    commandSubscription_ =
        EventBusDispatcher::commands().listen([this](const CheckoutCommand &command) { onCheckoutCommand(command); });

    const std::shared_ptr<SessionHeaderPort> header = header_;
    WarningManager::Actions actions;
    // The lambda is not a coroutine itself: it only returns the header's task, so its capture is
    // not needed once the call has returned.
    actions.clockInAction = [header]() -> QCoro::Task<> { return need(header, "header controller").clockIn(); };
    // This lambda is no coroutine either and has to return a task even when the manager is gone,
    // hence the inner lambda that is called on the spot for an empty one.
    actions.logOutAction = [self]() -> QCoro::Task<> {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return self->onLogOut();
    };
    // Null both when the manager is gone and when no dialog context was supplied.
    actions.contextProvider = [self]() -> QWidget * {
        return self && self->services_.dialogContext ? self->services_.dialogContext() : nullptr;
    };
    actions.errorSound = [audio = audio_]() { return audio->playError(); };
    // A missing header simply answers false here, whereas the clock-in and recheck actions raise
    // an error for it.
    actions.cashRegisterTest = [header] { return header && header->holdsCashRegister(); };
    actions.recheckRegisterAction = [header](std::chrono::milliseconds limit) -> QCoro::Task<bool> {
        return need(header, "header controller").recheckRegisterBeforePrompt(limit);
    };
    actions.successNotice = [](const QString &text) { AlertController::show(text, TypeAlert::success); };
    warningManager_ = std::make_unique<WarningManager>(std::move(actions));

    // Without this operation the sale manager stays null and the first event that needs sales()
    // raises.
    if (services_.makeSellManager)
        sellManager_ = services_.makeSellManager();
}

// Gives the shared pointer itself and not the object, so that a coroutine can copy it and keep the
// sale manager alive across its waits.
const std::shared_ptr<SellManager> &EventBusManager::sales() const
{
    if (!sellManager_)
        throw std::logic_error("EventBusManager: no sale manager");
    return sellManager_;
}

// Throws until onInit has run.
WarningManager &EventBusManager::warnings() const
{
    if (!warningManager_)
        throw std::logic_error("EventBusManager: not initialised");
    return *warningManager_;
}

// --- Dispatch -------------------------------------------------------------------------------

void EventBusManager::onEvent(const PosEventState &event)
{
    using namespace pos_event;
    // Each event type has its own lambda and there is no catch-all, so a type added to the variant
    // without a handler stops the build instead of being lost at run time. The cart handlers have
    // finished when this returns; work given to startDetached may still be running when the next
    // event arrives. Deleting an item shares the quantity handler, since both call for a new count
    // and subtotal.
    std::visit(
        Overloaded{
            [this](const AddProductToInvoice &e) { addProductToInvoice(e.product); },
            [this](const CancelInvoice &) { onCancelInvoice(); },
            [this](const OnQuantityChanged &) { onQuantityChanged(); },
            [this](const OnDeleteItem &) { onQuantityChanged(); },
            [this](const OnProductModifierChanged &) { onModifierChanged(); },
            [this](const OnCreateSell &e) { startDetached(sales()->onCreateSell(e.method)); },
            [this](const OnDraftSell &) { startDetached(sales()->onDraftSell()); },
            [this](const OnSellCreated &e) { startDetached(onSellCreated(e.invoiceNo)); },
            [this](const OnConnectionStatusChanged &e) { onConnectionStatusChanged(e.isConnected); },
            [this](const OnError &e) { onError(e.error); },
            [this](const OnWarning &e) { onWarning(e.warning); },
            [this](const OnUserClockStatusChanged &e) { onUserClockStatusChanged(e.isClockedIn); },
            [this](const OnLogOut &) { startDetached(warnings().handleOnUserLogOut()); },
            [this](const OnSyncComplete &) { onSyncComplete(); },
            [this](const OnCustomerCreated &) { onCustomerCreated(); },
            [this](const OnDeleteSell &e) { startDetached(sales()->onDeleteSell(e.invoiceNo)); },
            [this](const OnEditSell &e) { startDetached(onEditSell(e.invoiceNo)); },
            [this](const OnPrintSell &e) { startDetached(onPrintSell(e.invoiceNo)); },
            [this](const OnFreeReturnEnabled &e) { onFreeReturnChanged(e.enabled); },
            [this](const OnCreateExpense &) { onExpenseCreated(); },
            [this](const OnProductCreated &) { onProductCreated(); },
            [this](const OnSellWithMultiplePayment &e) {
                startDetached(sales()->onSellWithMultiplePayment(e.paymentLines()));
            },
        },
        event);
}

// Resuming a suspended sale is the one command carried out at once; the other three start a
// detached task.
void EventBusManager::onCheckoutCommand(const CheckoutCommand &command)
{
    std::visit(Overloaded{
                   [this](const CreditSaleCommand &c) { startDetached(sales()->onCreditSale(c.note)); },
                   [this](const SuspendSaleCommand &c) { startDetached(sales()->onSuspendSell(c.note)); },
                   [this](const QuotationCommand &) { startDetached(sales()->onQuotation()); },
                   [this](const ResumeSuspendedSaleCommand &c) { sales()->onResumeSuspended(c.sale); },
               },
               command);
}

// --- Cart -----------------------------------------------------------------------------------

void EventBusManager::payableRefresh()
{
    setPayableToTotal(need(invoicePanel_, "invoice panel controller"),
                         need(checkoutPanel_, "checkout panel controller"));
}

// The panel takes the product before the payable is read. In the other order the checkout would
// lag one change behind: with 10.00 in the cart and an item of 2.50 added, it would still show
// 10.00 instead of 12.50. The three handlers after this one keep the same order.
void EventBusManager::addProductToInvoice(const ProductUIModelPtr &product)
{
    need(invoicePanel_, "invoice panel controller").addProductToInvoice(product);
    payableRefresh();
}

void EventBusManager::onCancelInvoice()
{
    need(invoicePanel_, "invoice panel controller").onCancelInvoice();
    payableRefresh();
}

void EventBusManager::onQuantityChanged()
{
    need(invoicePanel_, "invoice panel controller").setItemsQuantityAndSubTotal();
    payableRefresh();
}

void EventBusManager::onModifierChanged()
{
    need(invoicePanel_, "invoice panel controller").onProductModifierChanged();
    payableRefresh();
}

// --- State changes and notices --------------------------------------------------------------

void EventBusManager::onConnectionStatusChanged(bool isConnected)
{
    // The checkout is told before the push job is looked up, so a missing push job raises only
    // after the checkout has the new state.
    need(checkoutPanel_, "checkout panel controller").onConnectionChanged(isConnected);
    need(pushJob_, "push job").isOnline().set(isConnected);
}

void EventBusManager::onUserClockStatusChanged(bool isClockedIn)
{
    need(checkoutPanel_, "checkout panel controller").onUserClockStatusChanged(isClockedIn);
}

void EventBusManager::onError(const PosError &error)
{
    // A key shows its translation; a text that is no key shows unchanged.
    std::visit(Overloaded{[](const pos_error::Message &m) { showAlert(m.message, TypeAlert::error); }}, error);
}

void EventBusManager::onWarning(const PosWarning &warning)
{
    std::visit(Overloaded{
                   [this](const pos_warning::UserNotClockedIn &) { startDetached(warnings().handleUserNotClockedIn()); },
                   [this](const pos_warning::NoProductSelected &) {
                       startDetached(warnings().handleNoProductsInInvoice());
                   },
               },
               warning);
}

void EventBusManager::onSyncComplete()
{
    // The session refresh runs on its own and the reloads below do not wait for it, so they must
    // not count on its result.
    startDetached(need(header_, "header controller").refreshSession());
    // Re-read the boxes, even when nothing changed.
    need(invoicePanel_, "invoice panel controller").reload();
    need(catalogue_, "catalogue controller").reload();
    need(checkoutPanel_, "checkout panel controller").reload();
}

void EventBusManager::onCustomerCreated()
{
    // The list is read again before the notice, so the new customer is already in it when the
    // cashier is told.
    need(invoicePanel_, "invoice panel controller").reloadCustomers();
    showAlert(QStringLiteral("customer_created"), TypeAlert::success);
    startDetached(audio_->playPopup());
}

void EventBusManager::onProductCreated()
{
    showAlert(QStringLiteral("product_created"), TypeAlert::success);
    need(catalogue_, "catalogue controller").reload();
    startDetached(audio_->playPopup());
}

void EventBusManager::onExpenseCreated()
{
    showAlert(QStringLiteral("expense_created"), TypeAlert::success);
    startDetached(audio_->playPopup());
}

void EventBusManager::onFreeReturnChanged(bool enabled)
{
    // The setting is kept by the sale manager and not here, so the event raises an error when
    // there is none.
    sales()->setFreeReturn(enabled);
}

void EventBusManager::showAlert(const QString &key, TypeAlert type)
{
    AlertController::show(translate(key), type);
}

// --- Stored sales ---------------------------------------------------------------------------

QCoro::Task<> EventBusManager::onSellCreated(QString invoiceNo)
{
    // Copies: the flow must finish its steps even if this manager goes away meanwhile.
    const std::shared_ptr<InvoicePanelPort> invoicePanel = invoicePanel_;
    const std::shared_ptr<InvoiceManager> invoiceManager = invoiceManager_;
    // What the flow cannot do without is checked before its first step, so a wiring error leaves
    // the panel and the invoice counters untouched.
    InvoicePanelPort &panel = need(invoicePanel, "invoice panel controller");
    need(invoiceManager, "invoice numbering");
    const std::shared_ptr<SellManager> sellManager = sales();

    panel.refreshScreens();
    panel.endSellReturn();
    // A suspended sale is held for the next till that picks it up (this one included, from
    // the back-end's list): it goes now rather than at the push job's next turn.
    if (pushJob_ && sellRepository_) {
        // Sending early is an extra. A missing push job, a failed look-up or an empty result only
        // skips it, and the upload is detached so that it does not hold up the after-sale step.
        // isFailure is tested before value is read.
        const Outcome<SellsRequestPtr> stored = sellRepository_->getSellById(invoiceNo);
        if (!stored.isFailure() && stored.value() && stored.value()->isSuspended())
            startDetached(pushJob_->flushPendingUploads());
    }

    // The sale is stored under this invoice number. The counters must move on even when the
    // after-sale step fails (a printing offer, a banner): otherwise the next sale would take
    // the same number and replace this one in the store. The failure is passed on afterwards.
    std::exception_ptr afterSaleFailure;
    try {
        co_await sellManager->onSellCreated(invoiceNo);
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the failure is stored here and the
        // numbering is awaited after the block.
        afterSaleFailure = std::current_exception();
    }
    // If this step raises too, its own error reaches the caller and the stored one is dropped.
    co_await invoiceManager->onInvoiceSaved(invoiceNo);
    if (afterSaleFailure)
        std::rethrow_exception(afterSaleFailure);
}

// The cart is filled by the sale manager; this flow only checks the panels beforehand and brings
// the figures into line afterwards.
QCoro::Task<> EventBusManager::onEditSell(QString invoiceNo)
{
    const std::shared_ptr<InvoicePanelPort> invoicePanel = invoicePanel_;
    const std::shared_ptr<CheckoutPanelPort> checkoutPanel = checkoutPanel_;
    // The results are ignored: these two calls only make sure, before the cart is touched, that
    // the plain dereferences after the wait have an object behind them.
    need(invoicePanel, "invoice panel controller");
    need(checkoutPanel, "checkout panel controller");

    const std::shared_ptr<SellManager> sellManager = sales();

    // Whether or not the sale was loaded, the totals are recomputed from the cart as it is.
    co_await sellManager->onEditSell(invoiceNo);

    // The recount comes first because the payable is then read from the panel's new totals.
    invoicePanel->recountFromCart();
    setPayableToTotal(*invoicePanel, *checkoutPanel);
}

QCoro::Task<> EventBusManager::onPrintSell(QString invoiceNo)
{
    const std::shared_ptr<PrintReceiptUseCase> printer = printReceipt_;
    const std::shared_ptr<SaleReceiptBuilder> receiptBuilder = services_.receiptBuilder;

    // The look-up is finished before the first wait, so the repository member needs no local copy
    // as the printer and the receipt builder do.
    const Outcome<SellsRequestPtr> sale = need(sellRepository_, "sale store").getSellById(invoiceNo);
    if (sale.isFailure() || !sale.value()) {
        // The repository's own message is not shown.
        showAlert(QStringLiteral("invoice_not_found"), TypeAlert::error);
        co_return;
    }

    // A missing builder, a missing printer and an error while printing all end in the same notice.
    // Nothing is passed on to the caller, which has started this flow detached.
    bool failed = false;
    try {
        // The receipt is held in this frame until printing has ended.
        const std::shared_ptr<const ReceiptModel> receipt =
            need(receiptBuilder, "receipt builder").receiptForSale(*sale.value());
        // How it ended (printed, previewed) is the use case's business.
        co_await need(printer, "receipt printing").printReceipt(receipt);
    } catch (...) {
        failed = true;
    }
    if (failed)
        showAlert(QStringLiteral("print_failed"), TypeAlert::error);
}

// Not a coroutine: it returns the sale manager's task as it is. A missing sale manager therefore
// raises at the call itself and not when the task is awaited.
QCoro::Task<std::optional<QString>> EventBusManager::submitReturn(QString invoiceNo,
                                                                  std::optional<ReturnQuantities> quantities,
                                                                  std::optional<ReturnQuantities> serverReturned)
{
    return sales()->onPartialReturn(std::move(invoiceNo), std::move(quantities), std::move(serverReturned));
}

// --- Session end ----------------------------------------------------------------------------

std::optional<QString> EventBusManager::logoutBlockedMessage() const
{
    // Makes no allowance for records the server refused: when only those are waiting, this still
    // gives a message, while onLogOut can offer to leave them on the device.
    return blockedMessage(need(services_.accountBoxes, "account boxes"));
}

// Touches the cart alone; the boxes, the token and the route stay as they are.
void EventBusManager::resetCartForSessionEnd()
{
    resetCart(need(invoicePanel_, "invoice panel controller"), need(checkoutPanel_, "checkout panel controller"));
}

// All refusals come first: an open invoice, a demo, waiting work, a push job that will not give
// way. Until beginSessionChange succeeds no account data has been cleared, so each early return
// leaves the session as it was. After it there is no return before endSessionChange.
QCoro::Task<> EventBusManager::onLogOut()
{
    // Copies: once the session change has begun, the sequence must run to its end and release
    // it, whatever happens to this manager meanwhile.
    const std::shared_ptr<SessionHeaderPort> header = header_;
    const std::shared_ptr<PosPushToOnlineSyncer> pushJob = pushJob_;
    const std::shared_ptr<InvoicePanelPort> invoicePanel = invoicePanel_;
    const std::shared_ptr<CheckoutPanelPort> checkoutPanel = checkoutPanel_;
    const Operations services = services_;
    QPointer<EventBusManager> self(this);

    if (need(header, "header controller").hasActiveInvoice()) {
        showAlert(QStringLiteral("finish_invoice_before_session_end"), TypeAlert::warning);
        co_return;
    }

    // The operation is called from the local copy of the services, and the entry it gives is held
    // through the wait.
    if (const std::shared_ptr<DemoEntry> demo = services.demo ? services.demo() : nullptr) {
        // True: the demo was ended instead, or is still running; either way no sign-out.
        if (co_await demo->endDemoInsteadOfSignOut())
            co_return;
        // Nothing has begun yet, so when the manager went away during the wait the sign-out can
        // just stop.
        if (!self)
            co_return;
    }

    // Records the server refused cannot be cleared by syncing: they stay on the device, and
    // the cashier signs out once told which they are.
    const AccountBoxes &boxes = need(services.accountBoxes, "account boxes");
    // True only if keeping is supported, something waits and all of it was refused. With 2 refused
    // sales alone it is true and the cashier is asked. With 2 refused and 1 unsent sale it is
    // false and the block message shows. With nothing waiting it is also false, but blockedMessage
    // gives nullopt and the sign-out goes on.
    const bool leavesKept = services.keepForSameAccount && boxes.hasPendingSync() && !boxes.hasPendingSyncBesidesKept();
    if (!leavesKept) {
        if (const std::optional<QString> blocked = blockedMessage(boxes)) {
            AlertController::show(*blocked, TypeAlert::error);
            co_return;
        }
    } else {
        // Named first: this compiler destroys a temporary of a co_await expression twice.
        const QString message =
            translateParams(QStringLiteral("logout_kept_message"), {{QStringLiteral("names"), boxes.keptRecordNames()}});
        const QString confirmKey = QStringLiteral("confirm_logout");
        const QString titleKey = QStringLiteral("log_out");
        // Stays false when there is no warning manager, so records are not left behind without the
        // cashier having agreed.
        bool confirmed = false;
        if (WarningManager *warnings = warningManager_.get()) {
            QCoro::Task<bool> asking = warnings->show(confirmKey, Glyph::logout, message, titleKey, /*destructive=*/true);
            confirmed = co_await std::move(asking);
        }
        // The manager is tested as well, because the question can stay open for long and the
        // manager may be gone by the time it is answered.
        if (!confirmed || !self)
            co_return;
    }

    // False means that the push job does not let a session change start now, and the sign-out is
    // refused. From true onwards the change has to be ended again on every path.
    if (!need(pushJob, "push job").beginSessionChange()) {
        showAlert(QStringLiteral("logout_sync_pending"), TypeAlert::error);
        co_return;
    }

    std::exception_ptr failure;
    try {
        // Without a navigator nothing could show the sign-in screen: stop before anything is
        // cleared.
        if (!services.navigator || !services.navigator())
            throw std::logic_error("EventBusManager: no navigator for log-out");
        // Both panels are resolved before the first clearing step, so a missing one stops the
        // sign-out while the data is still whole. The local shared pointers keep the references
        // valid through the waits below.
        InvoicePanelPort &panel = need(invoicePanel, "invoice panel controller");
        CheckoutPanelPort &checkout = need(checkoutPanel, "checkout panel controller");

        if (leavesKept) {
            // Nothing is cleared: what waits stays for this account's next sign-in, and work that
            // appeared meanwhile stops the sign-out here.
            bool kept = false;
            if (!services.accountBoxes->hasPendingSyncBesidesKept()) {
                QCoro::Task<bool> keeping = services.keepForSameAccount();
                kept = co_await std::move(keeping);
            }
            if (!kept)
                throw std::runtime_error("What waits on this device could not be kept for this account: nothing was signed out.");
        } else {
            // The account boxes were already checked through need() on this same local copy, so
            // the pointer is used directly.
            co_await services.accountBoxes->clearBoxes();
        }
        KeyValueStore &preferences = CacheStorageManager::cacheStorage();
        // The token goes only after the boxes were cleared or kept. If that step fails, the token
        // is still there and the account stays signed in.
        co_await preferences.remove(PreferenceKeys::token);
        co_await preferences.remove(PreferenceKeys::clockedIn);
        resetCart(panel, checkout);
        // Fetched a second time because the waits since the first test gave the navigator time to
        // go away.
        RouteNavigator *navigator = services.navigator();
        if (!navigator)
            throw std::logic_error("EventBusManager: no navigator for log-out");
        navigator->replaceAll(kLoginRoute);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure, since the block above catches everything and has no early
    // return. Without this call the push job would stay in its session change after a failed
    // sign-out.
    pushJob->endSessionChange();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quillomar
