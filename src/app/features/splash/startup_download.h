#pragma once

#include "features/splash/pos_cache_syncer_controller.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quillomar {

class StartupCacheGuard;

// Looks up the sale repository (BaseSellRepository); raises a RegistryError when none is
// registered, and does nothing else.
QCoro::Task<> captureStockCatalogForStartup();

// The download controller's operations over a start-up cache guard, with the session digest
// captured when the download started. onPersisted runs captureStockCatalog, then the guard's
// recordComplete.
PosCacheSyncerController::Operations downloadOperations(std::shared_ptr<const StartupCacheGuard> guard,
                                                        QString session,
                                                        std::function<QCoro::Task<>()> captureStockCatalog =
                                                            &captureStockCatalogForStartup);

} // namespace quillomar
