#include "features/splash/splash_controller.h"

#include "features/demo/demo.h"
#include "features/core/core.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"

#include <QPointer>

namespace quillomar {

namespace {

// The session keys, then the session token (a coroutine over its arguments, which live in its
// frame, never over a closure that may be gone when it resumes).
QCoro::Task<> clearSession(std::function<QCoro::Task<>()> removeKeys, std::function<QCoro::Task<>()> removeSession)
{
    co_await removeKeys();
    co_await removeSession();
}

} // namespace

SplashController::SplashController(SignInOperations services, QObject *parent)
    : LifecycleController(parent), services_(services.withStandardOperations())
{
    cacheGuard_ = services_.startupSession();
}

void SplashController::onReady()
{
    startDetached(redirect());
}

bool SplashController::deviceConfigured() const
{
    try {
        return isDeviceConfigured(services_.readConfig().get());
    } catch (...) {
        return false;
    }
}

bool SplashController::isAuthenticated() const
{
    return services_.hasSession();
}

QCoro::Task<> SplashController::redirect()
{
    // An expired demonstration is ended first; its exit opens "/entry" itself.
    if (const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>()) {
        QPointer<SplashController> self(this);
        const bool ended = co_await demo->endIfExpired();
        if (ended || !self || isClosed())
            co_return;
    }
    const bool configured = deviceConfigured();
    const bool authenticated = isAuthenticated();
    if (configured && authenticated) {
        co_await syncFromServer();
        co_return;
    }
    if (authenticated) {
        // A session without a device configuration belongs to no device set-up the back-end
        // knows of: it would be sent with every request, so it goes before "/entry".
        QPointer<SplashController> self(this);
        try {
            co_await services_.removeSession();
        } catch (...) {
            // The sign-in screens replace the session in any case; the next start tries again.
            warnCurrentError(u"Start-up: a session without a device set-up could not be removed");
        }
        if (!self || isClosed())
            co_return;
    }
    services_.replaceAll(configured ? QStringLiteral("/login") : QStringLiteral("/entry"));
}

QCoro::Task<> SplashController::syncFromServer()
{
    QPointer<SplashController> self(this);
    while (self && !isClosed()) {
        const bool online = services_.isOnline();
        if (!online && cacheGuard_->canUseOffline()) {
            routeHome();
            co_return;
        }
        const SyncDialogResult result = co_await cacheGuard_->startSyncing(online);
        if (!self || isClosed())
            co_return;
        if (result.reauthenticate) {
            // A rejected demo session ends the demo (its exit navigates).
            if (const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>()) {
                const bool ended = co_await demo->onTokenRejected();
                if (ended || !self || isClosed())
                    co_return;
            }
            const bool ready = co_await prepareReauthentication();
            if (!self || isClosed())
                co_return;
            if (ready) {
                services_.replaceAll(QStringLiteral("/login"));
                co_return;
            }
        } else if (result.completed) {
            if (!result.syncAnnounced)
                EventBusDispatcher::fire(PosEventState{pos_event::OnSyncComplete{}});
            routeHome();
            co_return;
        } else if (result.continueOffline && cacheGuard_->canUseOffline()) {
            routeHome();
            co_return;
        }
        // Anything else (try again, or offline without a usable cache) runs a new step.
    }
}

QCoro::Task<bool> SplashController::prepareReauthentication()
{
    try {
        if (services_.hasPendingWork())
            co_return cacheGuard_->pendingRecoveryIdentity().has_value();
        auto guard = cacheGuard_;
        auto switching = prepareStartupReauthentication(StartupReauthenticationOperations{
            services_.beginSessionChange, services_.endSessionChange, services_.hasPendingWork,
            [guard]() { return guard->clearAccountProof(); }, services_.clearBoxes,
            [removeKeys = services_.removeSessionKeys, removeSession = services_.removeSession]() {
                return clearSession(removeKeys, removeSession);
            }});
        const bool switched = co_await std::move(switching);
        co_return switched;
    } catch (...) {
        services_.alert(QStringLiteral("prepare_sign_in_failed"));
        co_return false;
    }
}

void SplashController::routeHome()
{
    // The signed-in business is read from the business-details box wherever it is needed.
    const auto offer = services_.offerTelemetry;
    services_.replaceAll(QStringLiteral("/home"));
    const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>();
    offer(demo && demo->isActive());
}

} // namespace quillomar
