#include "binding/app/interim_collaborators.h"

#include "features/sell/domain/sell_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/service_registry.h"

#include <stdexcept>

namespace quillomar {

namespace {

void warn(PosWarning warning)
{
    EventBusDispatcher::fire(PosEventState{pos_event::OnWarning{std::move(warning)}});
}

// Registers the stand-in under T unless something is registered there already.
template <typename T, typename Interim>
std::shared_ptr<Interim> registerUnlessPresent(ServiceRegistry &registry, std::shared_ptr<Interim> standIn)
{
    if (registry.isRegistered<T>())
        return nullptr;
    registry.putPermanent<T>(standIn);
    return standIn;
}

} // namespace

// --- Push job -------------------------------------------------------------------------------

bool InterimPushJob::beginSessionChange()
{
    // Nothing uploads here, so only another session change can be in the way.
    if (sessionChanging_)
        return false;
    // Stays set until endSessionChange, so each successful begin needs its end: a second begin
    // before that returns false.
    sessionChanging_ = true;
    return true;
}

// --- Checkout panel -------------------------------------------------------------------------

InterimInvoiceSideViewController::InterimInvoiceSideViewController(std::shared_ptr<SellController> sellController)
    : sellController_(std::move(sellController))
{
}

void InterimInvoiceSideViewController::onInit()
{
    LifecycleController::onInit();
    bool clockedIn = false;
    if (CacheStorageManager::isInitialized()) {
        const auto value = CacheStorageManager::cacheStorage().read(PreferenceKeys::clockedIn);
        // The type is checked before the value is converted, so a stored string "true" or number 1
        // counts as not clocked in, as does a missing entry.
        clockedIn = value && value->is_boolean() && value->get<bool>();
    }
    isClockedIn.set(clockedIn);
}

void InterimInvoiceSideViewController::onConnectionChanged(bool isConnected)
{
    if (sellController_)
        sellController_->setIsConnected(isConnected);
}

QCoro::Task<> InterimInvoiceSideViewController::createSell(SellsRequestPtr sale)
{
    // The clock check comes first, so a user who is not clocked in and sends an empty sale gets
    // only the clock-in warning. A null sale is treated like one without products.
    if (!isClockedIn()) {
        warn(pos_warning::UserNotClockedIn{});
        co_return;
    }
    if (!sale || sale->products.empty()) {
        warn(pos_warning::NoProductSelected{});
        co_return;
    }
    // The exception is kept in the task and reaches the caller when the task is awaited, not at
    // the call itself.
    if (!sellController_)
        throw std::logic_error("the checkout has no sale controller");
    co_await sellController_->createSell(std::move(sale));
}

QCoro::Task<> InterimInvoiceSideViewController::deleteSell(QString invoiceNo)
{
    if (!isClockedIn()) {
        warn(pos_warning::UserNotClockedIn{});
        co_return;
    }
    if (!sellController_)
        throw std::logic_error("the checkout has no sale controller");
    co_await sellController_->deleteDraftSell(std::move(invoiceNo));
}

// --- Receipt printing -----------------------------------------------------------------------

QCoro::Task<PrintReceiptOutcome> InterimPrintReceiptUseCase::printReceipt(ReceiptModelPtr)
{
    throw std::runtime_error("receipt printing is not available in this build yet");
    // This co_return is not reached, but it makes the function a coroutine: without it the
    // exception would leave the call directly instead of travelling in the task.
    co_return PrintReceiptOutcome::printed;
}

std::shared_ptr<const ReceiptModel> InterimSaleReceiptBuilder::receiptForSale(const SellsRequest &)
{
    // Not a coroutine, so this one is thrown straight at the caller.
    throw std::runtime_error("receipts are not available in this build yet");
}

// --- Registration ---------------------------------------------------------------------------

InterimCollaborators registerInterimCollaborators(ServiceRegistry &registry)
{
    InterimCollaborators interim;
    interim.pushJob = registerUnlessPresent<PosPushToOnlineSyncer>(registry, std::make_shared<InterimPushJob>());
    interim.catalogue =
        registerUnlessPresent<HomeRightController>(registry, std::make_shared<InterimHomeRightController>());
    // The arguments are evaluated before the presence check, so the SellController is looked up
    // even when a real checkout is registered already. It has to be registered before this
    // function runs.
    interim.checkout = registerUnlessPresent<InvoiceSideViewController>(
        registry, std::make_shared<InterimInvoiceSideViewController>(registry.find<SellController>()));
    if (!registry.isRegistered<PrintReceiptUseCase>())
        registry.lazyPut<PrintReceiptUseCase>([] { return std::make_shared<InterimPrintReceiptUseCase>(); });
    // Handed out only through the returned struct, not registered, and set on each call.
    interim.receiptBuilder = std::make_shared<InterimSaleReceiptBuilder>();
    return interim;
}

} // namespace quillomar
