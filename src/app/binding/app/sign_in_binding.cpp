/*
 * Joins the sign-in flows to the start-up download. DownloadStartupSession pairs one cache guard
 * with one download step and passes that same guard to the step, so the offline test, the recovery
 * identity and the download work on one state. applicationSignInServices fills in the session
 * factory, the navigation and the telemetry offer, then leaves the remaining operations to
 * withStandardOperations.
 */
#include "binding/app/sign_in_binding.h"

#include "app.h"
#include "features/splash/presentation/syncing_dialog.h"
#include "features/splash/startup_cache_guard.h"
#include "networking/base_http_service.h"
#include "runtime/service_registry.h"
#include "navigation/navigator.h"
#include "runtime/detached_task.h"
#include "service/telemetry/telemetry_ui.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"

namespace quillomar {

namespace {

// The start-up cache guard of the signed-in back-end and one download step behind its dialog
// over the root window.
class DownloadStartupSession final : public StartupSession {
public:
    explicit DownloadStartupSession(const QString &baseUrl)
        : guard_(std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(baseUrl)))
    {
    }
    bool canUseOffline() override { return guard_->canUseOffline(); }
    std::optional<PendingIdentity> pendingRecoveryIdentity() override
    {
        // The guard's snapshot is carried over field by field into the type the sign-in side
        // knows; nullopt means there is nothing to recover.
        const auto snapshot = guard_->pendingRecoveryIdentity();
        if (!snapshot)
            return std::nullopt;
        return PendingIdentity{snapshot->session, snapshot->scope, snapshot->user, snapshot->business};
    }
    QCoro::Task<> clearAccountProof() override { return guard_->clearAccountProof(); }
    QCoro::Task<SyncDialogResult> startSyncing(bool online) override
    {
        return step_.startSyncing(guard_, online, rootView());
    }
    QCoro::Task<> renewSession(std::function<QCoro::Task<>()> store) override
    {
        return guard_->renewSession(std::move(store));
    }

private:
    std::shared_ptr<StartupCacheGuard> guard_;
    PosSyncMixin step_;
};

// The shared pointer is a parameter, so the coroutine frame keeps the object alive while the offer
// runs detached from its caller.
QCoro::Task<> offerUsageReports(std::shared_ptr<const TelemetryUi> telemetry, bool isDemo)
{
    co_await telemetry->offerOnce(isDemo);
}

} // namespace

StartupSessionFactory downloadStartupSession()
{
    // The address is read when the factory runs, not when it is made, so a session created after a
    // change of back-end guards the new one.
    return [] {
        const QString baseUrl = ServiceRegistry::instance().find<BaseHttpService>()->baseUrl().toString();
        return std::make_shared<DownloadStartupSession>(baseUrl);
    };
}

SignInOperations applicationSignInServices(StartupSessionFactory startupSession)
{
    SignInOperations services;
    services.startupSession = std::move(startupSession);
    services.replaceAll = [](const QString &route) {
        // Without a root window the route change is dropped silently.
        if (App *app = rootView())
            app->navigator().replaceAll(route);
    };
    services.offerTelemetry = [](bool isDemo) {
        TelemetryUi::Operations routines;
        routines.context = []() -> QWidget * { return rootView(); };
        startDetached(offerUsageReports(std::make_shared<const TelemetryUi>(routines), isDemo));
    };
    return services.withStandardOperations();
}

} // namespace quillomar
