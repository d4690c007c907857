/*
 * Carries an accepted log-in through to a stored session while guarding unsent work. submitSignIn
 * runs the request and hands the reply to its callback. From there three routes lead to a stored
 * token: FirstSignInCompleter clears the previous account and writes a fresh device configuration,
 * while renewSessionInPlace and recoverPendingAuthentication keep the data and first ask whether
 * the new session belongs to the same user and business. All three write only between
 * beginSessionChange and endSessionChange. The single steps are replaceable functions, whose gaps
 * withStandardOperations fills.
 */
#include "features/auth/domain/sign_in_session.h"

#include "features/auth/data/auth_repo.h"
#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "features/sync_to_online/sync_to_online.h"
#include "localization/localization_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "networking/base_http_service.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"
#include "utils/connectivity/connectivity.h"
#include "utils/error_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <exception>

namespace quillomar {

namespace {

// The length must stay 32, the bound generateInvoiceScheme draws with: a shorter text would be
// read past its symbols, and the end of a longer one would never be drawn.
constexpr char kSchemeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::shared_ptr<PosPushToOnlineSyncer> pushJob()
{
    return ServiceRegistry::instance().tryFind<PosPushToOnlineSyncer>();
}

bool platformOnline()
{
    try {
        // A monitor made on the spot takes over when no controller is registered or the controller
        // has no monitor.
        if (auto controller = ServiceRegistry::instance().tryFind<ConnectivityController>()) {
            if (ConnectivityMonitor *monitor = controller->monitor())
                return isConnectedResult(monitor->checkConnectivity());
        }
        NetworkInformationMonitor monitor;
        return isConnectedResult(monitor.checkConnectivity());
    } catch (...) {
        return false;
    }
}

} // namespace

bool SignInOperations::pendingWorkOrUnknown() const
{
    // An empty hasPendingWork throws std::bad_function_call when called, so services that were not
    // filled also answer true.
    try {
        return hasPendingWork();
    } catch (...) {
        warnCurrentError(u"Signing in: unsent work could not be counted; it counts as pending");
        return true;
    }
}

SignInOperations SignInOperations::withStandardOperations() const
{
    // Works on a copy, so the receiver keeps its gaps. replaceAll and startupSession have no
    // standard operation here and stay as given.
    SignInOperations s = *this;
    if (!s.isOnline)
        s.isOnline = &platformOnline;
    if (!s.appVersion)
        s.appVersion = [] { return QCoreApplication::applicationVersion(); };
    if (!s.hasPendingWork)
        s.hasPendingWork = [] { return LocalAccountBoxes().hasPendingSync(); };
    if (!s.beginSessionChange)
        s.beginSessionChange = [] {
            // Without a registered push job there is nobody to hold off, so the change may start.
            // The job is looked up at each call, so one registered later is found too.
            const auto job = pushJob();
            return job ? job->beginSessionChange() : true;
        };
    if (!s.endSessionChange)
        s.endSessionChange = [] {
            if (const auto job = pushJob())
                job->endSessionChange();
        };
    if (!s.clearBoxes)
        s.clearBoxes = []() -> QCoro::Task<> {
            LocalAccountBoxes boxes;
            co_await boxes.clearBoxes();
        };
    if (!s.readConfig)
        s.readConfig = []() -> std::shared_ptr<const ConfigModel> {
            return PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
        };
    if (!s.writeConfig)
        s.writeConfig = [](std::shared_ptr<const ConfigModel> config) -> QCoro::Task<> {
            PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey), std::move(config));
            co_return;
        };
    if (!s.removeConfig)
        s.removeConfig = []() -> QCoro::Task<> {
            PosBoxManager::configBox().deleteKey(BoxKey(ConfigModel::kBoxKey));
            co_return;
        };
    if (!s.hasSession)
        s.hasSession = [] { return CacheStorageManager::cacheStorage().contains(PreferenceKeys::token); };
    if (!s.writeSession)
        s.writeSession = [](QString token) -> QCoro::Task<> {
            nlohmann::json value = token.toStdString();
            auto writing = CacheStorageManager::cacheStorage().write(PreferenceKeys::token, std::move(value));
            co_await std::move(writing);
        };
    if (!s.removeSession)
        s.removeSession = []() -> QCoro::Task<> {
            co_await CacheStorageManager::cacheStorage().remove(PreferenceKeys::token);
        };
    if (!s.removeSessionKeys)
        s.removeSessionKeys = []() -> QCoro::Task<> {
            // The signed-in business and branch are read from the boxes and from
            // "user_business_location", so clearing both empties them too.
            for (const QString &key : PreferenceKeys::sessionKeys)
                co_await CacheStorageManager::cacheStorage().remove(key);
        };
    if (!s.alert)
        s.alert = [](const QString &key) {
            EventBusDispatcher::fire(PosEventState{pos_event::OnError{PosError{pos_error::Message{key, {}}}}});
        };
    if (!s.recordSignIn)
        s.recordSignIn = [](const QString &via) { AppTelemetry::signIn(via); };
    if (!s.offerTelemetry)
        s.offerTelemetry = [](bool) {};
    if (!s.now)
        s.now = [] { return Clock::current().now(); };
    if (!s.signedInIdentity)
        s.signedInIdentity = []() -> std::optional<AuthenticatedIdentity> {
            // Both records are needed: a user without a business, or the reverse, is no identity,
            // and renewSessionInPlace then answers unverified.
            const auto user = box_reads::storedSoleRecord<UserModel>(&PosBoxManager::userBox);
            const auto business = box_reads::storedSoleRecord<BusinessDetailsModel>(&PosBoxManager::businessDetailsBox);
            if (!user || !business)
                return std::nullopt;
            return AuthenticatedIdentity{user->id, business->id};
        };
    if (!s.sessionRenewed)
        s.sessionRenewed = [] {
            if (const auto job = pushJob())
                startDetached(job->syncNow());
        };
    return s;
}

bool isDeviceConfigured(const ConfigModel *config)
{
    return config && !config->invoiceScheme.trimmed().isEmpty();
}

QCoro::Task<> submitSignIn(LifecycleController *controller, Observable<bool> &busy, std::function<bool()> ready,
                           std::shared_ptr<BaseAuthRepo> repository, LoginRequest request,
                           std::function<void(const QString &key)> alert, QString errorKey,
                           std::function<QCoro::Task<>(LoginResponse)> onSuccess)
{
    // busy is asked first, so a second press during a running request does not make ready() show
    // its messages again.
    if (busy() || !ready())
        co_return;
    // The controller can be destroyed while the request runs. The pointer turns null then, which
    // is checked before the outcome is used and again before busy is reset.
    QPointer<LifecycleController> self(controller);
    busy.set(true);
    try {
        auto sending = repository->login(std::move(request));
        auto outcome = co_await std::move(sending);
        if (!self || self->isClosed())
            co_return;
        if (outcome.isFailure()) {
            // A key with values (a deleted business's erasure date) is posted as its text.
            const FailureParams params = outcome.error() ? outcome.error()->params() : FailureParams{};
            alert(params.empty() ? outcome.errorMessage() : translateParams(outcome.errorMessage(), params));
        } else {
            // busy stays true until onSuccess has finished as well, so no second request can start
            // during the set-up that follows.
            auto completing = onSuccess(outcome.takeValue());
            co_await std::move(completing);
        }
    } catch (...) {
        // Told to the cashier as the flow's own error key; the text stays in the log.
        warnCurrentError(u"Signing in failed");
        try {
            alert(errorKey);
        } catch (...) {
            // Nobody is left to tell (the screen is going): the form is released below.
            warnCurrentError(u"Signing in: the failure could not be shown");
        }
    }
    if (self)
        busy.set(false);
}

QString generateInvoiceScheme(const std::function<quint32(quint32 bound)> &randomIndex)
{
    const auto draw = randomIndex ? randomIndex
                                  : std::function<quint32(quint32)>([](quint32 bound) {
                                        return QRandomGenerator::system()->bounded(bound);
                                    });
    QString scheme;
    // The alphabet leaves out I, O, 0 and 1. Draws of 0, 8, 31 and 24 give "AJ92-". The remainder
    // keeps a supplied function that answers too much within the alphabet: 35 counts as 3, a "D".
    for (int i = 0; i < 4; ++i)
        scheme += QLatin1Char(kSchemeAlphabet[draw(32) % 32]);
    return scheme + QLatin1Char('-');
}

FirstSignInCompleter::FirstSignInCompleter(SignInOperations services, std::function<QString()> generateScheme)
    : services_(services.withStandardOperations()), generateScheme_(std::move(generateScheme))
{
}

QCoro::Task<> FirstSignInCompleter::clearPreviousAccount()
{
    // The proof goes first: if a later step throws, the data left behind are no longer vouched
    // for. An unset startupSession or a null guard skips only this step.
    if (services_.startupSession) {
        if (const auto guard = services_.startupSession())
            co_await guard->clearAccountProof();
    }
    co_await services_.clearBoxes();
    co_await services_.removeSessionKeys();
}

QCoro::Task<bool> FirstSignInCompleter::complete(LoginResponse response)
{
    // Pending work is asked about before the lock is tried, so this refusal has no lock to give
    // back. Every exit after it must call endSessionChange once.
    if (services_.pendingWorkOrUnknown() || !services_.beginSessionChange()) {
        services_.alert(QStringLiteral("pending_setup_unchanged"));
        co_return false;
    }
    try {
        // The shared pointer keeps the old configuration at hand after the clearing, for its
        // client values, its prefix and a possible restore. Without an old configuration nothing
        // is cleared.
        const std::shared_ptr<const ConfigModel> previous = services_.readConfig();
        if (previous) {
            bool cleared = true;
            try {
                co_await clearPreviousAccount();
            } catch (...) {
                cleared = false;
            }
            // A failed clearing ends the sign-in here, before a new configuration or token is
            // written beside what is left of the old account.
            if (!cleared) {
                services_.alert(QStringLiteral("prepare_sign_in_failed"));
                services_.endSessionChange();
                co_return false;
            }
        }
        // The prefix that numbers this device's invoices stays as long as it is a prefix: a
        // blank one is replaced, as the splash counts it as no configuration.
        auto config = std::make_shared<ConfigModel>();
        if (previous) {
            config->clientSecret = previous->clientSecret;
            config->clientId = previous->clientId;
        }
        if (isDeviceConfigured(previous.get()))
            config->invoiceScheme = previous->invoiceScheme;
        else
            config->invoiceScheme = generateScheme_();
        config->invoiceOrderNo = 1;
        config->invoiceIncrementalNo = 1;
        config->lastUpdate = services_.now();
        auto writing = services_.writeConfig(std::move(config));
        co_await std::move(writing);
        // Asked again because the waits above let other code run, which may have recorded work
        // meanwhile. No token is written yet; the old configuration is put back, or the new one
        // removed where there was none.
        if (services_.hasPendingWork()) {
            auto restoring = previous ? services_.writeConfig(previous) : services_.removeConfig();
            co_await std::move(restoring);
            services_.alert(QStringLiteral("pending_signin_unchanged"));
            services_.endSessionChange();
            co_return false;
        }
        // The token follows the configuration and the second check, so that no session is stored
        // for a device that was not set up. The splash opens last, when both are in place.
        auto storing = services_.writeSession(response.sessionToken());
        co_await std::move(storing);
        services_.replaceAll(QStringLiteral("/splash"));
    } catch (...) {
        // The alert can throw too. Its error is held until the lock is released and only then
        // passed on; otherwise the session change would never end.
        std::exception_ptr error;
        try {
            services_.alert(QStringLiteral("prepare_sign_in_failed"));
        } catch (...) {
            error = std::current_exception();
        }
        services_.endSessionChange();
        if (error)
            std::rethrow_exception(error);
        co_return false;
    }
    services_.endSessionChange();
    co_return true;
}

QCoro::Task<> completeFirstSignIn(SignInOperations services, LoginResponse response)
{
    // The completer is a local of this coroutine, so it outlives complete(), which goes on using
    // its members after each wait.
    FirstSignInCompleter completer(std::move(services));
    auto completing = completer.complete(std::move(response));
    co_await std::move(completing);
}

QCoro::Task<SessionRenewal> renewSessionInPlace(SignInOperations services,
                                                std::function<QCoro::Task<std::optional<AuthenticatedIdentity>>()> identityQuery,
                                                QString token, qint64 lockWaitMs)
{
    // The members are called directly and no gaps are filled here, so the caller must pass
    // services that are already complete, startupSession included.
    const std::optional<AuthenticatedIdentity> mine = services.signedInIdentity();
    if (!mine)
        co_return SessionRenewal::unverified;
    std::optional<AuthenticatedIdentity> theirs;
    try {
        auto asking = identityQuery();
        // A question that fails leaves theirs empty and ends as unverified rather than
        // otherAccount. The lock is not taken until the owner is known to match.
        theirs = co_await std::move(asking);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Signing in again: the new session's owner could not be asked:" << error.what();
    }
    if (!theirs)
        co_return SessionRenewal::unverified;
    if (*theirs != *mine)
        co_return SessionRenewal::otherAccount;

    // A push may be under way (it meets the ended session and stops soon): the new session
    // waits for it rather than send the cashier back to the form.
    Clock &clock = Clock::current();
    // With the default of 20,000 ms and pauses of 100 ms this allows about 200 attempts; with 0
    // the lock is tried just once.
    const qint64 until = clock.elapsedMs() + lockWaitMs;
    bool locked = services.beginSessionChange();
    while (!locked && clock.elapsedMs() < until) {
        co_await clock.delay(100);
        locked = services.beginSessionChange();
    }
    if (!locked)
        co_return SessionRenewal::paused;
    bool stored = false;
    try {
        // Checked again inside the lock: the account on the device may have changed meanwhile.
        if (services.signedInIdentity() == mine) {
            const auto guard = services.startupSession();
            const auto writeSession = services.writeSession;
            // Named before the wait: this compiler destroys a temporary of an awaited call twice.
            std::function<QCoro::Task<>()> store = [writeSession, token]() { return writeSession(token); };
            auto renewing = guard->renewSession(std::move(store));
            co_await std::move(renewing);
            stored = true;
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "Signing in again: the new session could not be stored:" << error.what();
    }
    // Released before sessionRenewed, whose standard operation starts the very push job that this
    // lock holds off.
    services.endSessionChange();
    if (!stored)
        co_return SessionRenewal::paused;
    services.sessionRenewed();
    co_return SessionRenewal::renewed;
}

QCoro::Task<bool> recoverPendingAuthentication(
    std::function<QCoro::Task<std::optional<AuthenticatedIdentity>>()> identityQuery,
    std::function<bool()> beginSessionChange, std::function<void()> endSessionChange,
    std::shared_ptr<StartupSession> guard, std::function<QCoro::Task<>()> store)
{
    if (!beginSessionChange())
        co_return false;
    std::exception_ptr error;
    bool stored = false;
    try {
        const auto before = guard->pendingRecoveryIdentity();
        // Without a snapshot there is no work to recover under this identity, so the back-end is
        // not asked and the answer is false.
        if (before) {
            std::optional<AuthenticatedIdentity> identity;
            bool queried = true;
            try {
                identity = co_await identityQuery();
            } catch (...) {
                queried = false;
            }
            const auto after = queried ? guard->pendingRecoveryIdentity() : std::nullopt;
            // Both snapshots must agree in all four parts, and the owner must match them. An unset
            // user or business equals no id and so refuses. With user 7 and business 3 in both
            // snapshots, an answer of 7 and 4 stores nothing.
            const bool same = identity && after && before->session == after->session && before->scope == after->scope
                              && before->user == after->user && before->business == after->business
                              && before->user == identity->userId && before->business == identity->businessId;
            if (same) {
                try {
                    co_await store();
                    stored = true;
                } catch (...) {
                    stored = false;
                }
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Reached after success, refusal and error alike. A failed question or store only makes the
    // answer false, while an error from the guard is rethrown once the lock is free.
    endSessionChange();
    if (error)
        std::rethrow_exception(error);
    co_return stored;
}

} // namespace quillomar
