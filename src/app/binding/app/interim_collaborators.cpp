#include "binding/app/interim_collaborators.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"

#include <stdexcept>

namespace quillomar {

namespace {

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

// --- Header bar -----------------------------------------------------------------------------

QStringList InterimAppbarController::branchIds()
{
    if (!PosBoxManager::isInitialized())
        return {};
    const auto locations = BusinessLocationRepoImpl().getBusinessLocations();
    if (!locations)
        return {};
    QStringList ids;
    for (const auto &location : locations.value())
        if (location && location->id)
            ids << *location->id;
    return ids;
}

bool InterimAppbarController::hasActiveInvoice() const
{
    auto *panel = dynamic_cast<HomeLeftControllerImpl *>(ServiceRegistry::instance().existing<HomeLeftController>());
    if (!panel)
        return false;
    return !panel->invoiceOrdersController().orders().empty() || panel->isInEditMode();
}

QCoro::Task<> InterimAppbarController::clockIn()
{
    // No register or attendance service yet: the confirmed clock-in opens a local session, so
    // that the checkout lets the cashier sell.
    if (CacheStorageManager::isInitialized())
        co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::clockedIn, true);
    EventBusDispatcher::fire(PosEventState{pos_event::OnUserClockStatusChanged{true}});
}

QCoro::Task<bool> InterimAppbarController::recheckRegisterBeforePrompt(std::chrono::milliseconds)
{
    co_return false;
}

QCoro::Task<> InterimAppbarController::refreshSession()
{
    co_return;
}

// --- Registration ---------------------------------------------------------------------------

InterimCollaborators registerInterimCollaborators(ServiceRegistry &registry, std::function<QString()> chosenBranch)
{
    InterimCollaborators interim;
    interim.header = registerUnlessPresent<ControlAppbarController>(
        registry, std::make_shared<InterimAppbarController>(std::move(chosenBranch)));
    return interim;
}

} // namespace quillomar
