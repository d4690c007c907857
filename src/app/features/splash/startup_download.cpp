/*
 * Ties the start-up cache guard to the download controller by packing its calls into a set of
 * callbacks. The callbacks share the guard through copies of one shared_ptr, so it lives as long
 * as any of them does.
 */
#include "features/splash/startup_download.h"

#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "features/sell/sell.h"
#include "features/splash/startup_cache_guard.h"
#include "runtime/service_registry.h"

namespace quillomar {

QCoro::Task<> captureStockCatalogForStartup()
{
    (void)ServiceRegistry::instance().find<BaseSellRepository>();
    // Makes the function a coroutine, so an exception from the look-up above is kept in the task
    // and raised where the task is awaited.
    co_return;
}

PosCacheSyncerController::Operations downloadOperations(std::shared_ptr<const StartupCacheGuard> guard,
                                                        QString session,
                                                        std::function<QCoro::Task<>()> captureStockCatalog)
{
    PosCacheSyncerController::Operations ops;
    ops.canUseOffline = [guard] { return guard->canUseOffline(); };
    ops.hasPendingSync = [] { return LocalAccountBoxes().hasPendingSync(); };
    ops.beforePersist = [guard, session]() -> QCoro::Task<> { co_await guard->beforePersist(session); };
    // Recording completion comes last: if the catalog step raises, recordComplete is not reached.
    // An empty captureStockCatalog is skipped.
    ops.onPersisted = [guard, session, captureStockCatalog]() -> QCoro::Task<> {
        if (captureStockCatalog)
            co_await captureStockCatalog();
        co_await guard->recordComplete(session);
    };
    ops.removeCacheMarker = [guard]() -> QCoro::Task<> { co_await guard->removeCacheMarker(); };
    ops.suspendForReauthentication = [guard]() -> QCoro::Task<> { co_await guard->suspendForReauthentication(); };
    ops.hasRecoveryIdentity = [guard] { return guard->pendingRecoveryIdentity().has_value(); };
    return ops;
}

} // namespace quillomar
