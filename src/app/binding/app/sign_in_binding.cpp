#include "binding/app/sign_in_binding.h"

#include "app.h"
#include "navigation/navigator.h"
#include "runtime/detached_task.h"
#include "service/telemetry/telemetry_ui.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"

#include <QApplication>

namespace quillomar {

namespace {

class InterimStartupSession final : public StartupSession {
public:
    bool canUseOffline() override { return false; }
    std::optional<PendingIdentity> pendingRecoveryIdentity() override { return std::nullopt; }
    QCoro::Task<> clearAccountProof() override
    {
        co_await CacheStorageManager::cacheStorage().remove(PreferenceKeys::verifiedInitialCacheV1);
        co_await CacheStorageManager::cacheStorage().remove(PreferenceKeys::verifiedEmptyQueueOwnerV1);
    }
    QCoro::Task<SyncDialogResult> startSyncing(bool) override { co_return SyncDialogResult::completed; }
};

App *rootView()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<App *>(top))
            return app;
        if (auto *app = top->findChild<App *>())
            return app;
    }
    return nullptr;
}

QCoro::Task<> offerUsageReports(std::shared_ptr<const TelemetryUi> telemetry, bool isDemo)
{
    co_await telemetry->offerOnce(isDemo);
}

} // namespace

StartupSessionFactory interimStartupSession()
{
    return [] { return std::make_shared<InterimStartupSession>(); };
}

SignInServices applicationSignInServices(StartupSessionFactory startupSession)
{
    SignInServices services;
    services.startupSession = std::move(startupSession);
    services.replaceAll = [](const QString &route) {
        if (App *app = rootView())
            app->navigator().replaceAll(route);
    };
    services.offerTelemetry = [](bool isDemo) {
        TelemetryUi::Routines routines;
        routines.context = []() -> QWidget * { return rootView(); };
        startDetached(offerUsageReports(std::make_shared<const TelemetryUi>(routines), isDemo));
    };
    return services.withStandardOperations();
}

} // namespace quillomar
