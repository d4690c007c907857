/*
 * Stands in for the device, the startup step and the authentication repository, so that sign-in
 * code runs without storage, dialogs or network. FakeDevice::services() hands out callbacks that
 * change the device's own fields and append step names to one log, which the guard shares through
 * a pointer. Tests set the fields, run a controller or completer with the callbacks, then compare
 * the token, alerts, routes and the order of the log. The callbacks and the guard point back into
 * the device, so it must outlive whatever calls them.
 */
#pragma once

#include "features/auth/data/auth_repo.h"
#include "features/auth/domain/sign_in_session.h"
#include "features/core/data/model/config_model.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace quillomar::test {

// The cache guard and download step, scripted.
class FakeStartupSession final : public StartupSession {
public:
    bool offlineCache = false;
    std::optional<PendingIdentity> identity;
    // Answers of pendingRecoveryIdentity in turn (the last repeats); empty: `identity`.
    std::deque<std::optional<PendingIdentity>> identities;
    // Must hold at least one answer: startSyncing reads the front without a check and pops only
    // while more than one is left, so the last answer repeats.
    std::deque<SyncDialogResult> results{SyncDialogResult::ofCompleted()};
    std::vector<bool> syncedOnline;
    int proofClears = 0;
    // Set by FakeDevice::services(); while it is null the steps run unlogged.
    QStringList *log = nullptr;
    std::function<void()> duringSync;

    bool canUseOffline() override { return offlineCache; }
    std::optional<PendingIdentity> pendingRecoveryIdentity() override
    {
        if (identities.empty())
            return identity;
        auto next = identities.front();
        if (identities.size() > 1)
            identities.pop_front();
        return next;
    }
    QCoro::Task<> clearAccountProof() override
    {
        ++proofClears;
        if (log)
            log->append(QStringLiteral("clearAccountProof"));
        co_return;
    }
    QCoro::Task<SyncDialogResult> startSyncing(bool online) override
    {
        // The call is recorded and the hook runs before the answer is given, so a hook can close a
        // page or change state while the caller is still waiting.
        syncedOnline.push_back(online);
        if (duringSync)
            duringSync();
        if (log)
            log->append(online ? QStringLiteral("sync:online") : QStringLiteral("sync:offline"));
        const SyncDialogResult result = results.front();
        if (results.size() > 1)
            results.pop_front();
        co_return result;
    }
    QCoro::Task<> renewSession(std::function<QCoro::Task<>()> store) override
    {
        if (log)
            log->append(QStringLiteral("renewSession"));
        // Runs after the entry above is logged, so "writeSession" lands behind "renewSession". The
        // store is taken by value and so lives in the coroutine's frame until this await ends.
        co_await store();
    }
};

// A device in memory: configuration, session, pending work and the push job's lock, with a
// log of every step in order.
struct FakeDevice {
    std::shared_ptr<const ConfigModel> config;
    std::optional<QString> token;
    bool pendingWork = false;
    // pendingWork answers from here in turn when not empty (the last repeats).
    std::deque<bool> pendingAnswers;
    bool lockRefused = false;
    bool lockHeld = false;
    QStringList log;
    QStringList routes;
    QStringList alerts;
    std::shared_ptr<FakeStartupSession> guard = std::make_shared<FakeStartupSession>();
    bool online = true;
    // The account the device's data belong to.
    std::optional<AuthenticatedIdentity> signedIn;

    static std::shared_ptr<const ConfigModel> configWith(const QString &scheme)
    {
        // The 7 and 9 differ from the 1 that a new configuration starts with, so a test can tell
        // an untouched configuration from a rewritten one.
        return std::make_shared<ConfigModel>(QStringLiteral("secret"), QStringLiteral("client"), scheme, 7, 9,
                                             QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    }

    SignInOperations services()
    {
        guard->log = &log;
        SignInOperations s;
        s.replaceAll = [this](const QString &route) { routes.append(route); log.append(QStringLiteral("route:") + route); };
        s.startupSession = [this] { return std::static_pointer_cast<StartupSession>(guard); };
        s.isOnline = [this] { return online; };
        s.appVersion = [] { return QStringLiteral("1.2.3"); };
        // With {false, true} the first question gets false and later ones get true, whatever
        // `pendingWork` says.
        s.hasPendingWork = [this] {
            if (pendingAnswers.empty())
                return pendingWork;
            const bool next = pendingAnswers.front();
            if (pendingAnswers.size() > 1)
                pendingAnswers.pop_front();
            return next;
        };
        s.beginSessionChange = [this] {
            // A second begin while the lock is held is refused as well. A refusal adds no entry,
            // so an empty log afterwards means that no step ran.
            if (lockRefused || lockHeld)
                return false;
            lockHeld = true;
            log.append(QStringLiteral("begin"));
            return true;
        };
        s.endSessionChange = [this] {
            lockHeld = false;
            log.append(QStringLiteral("end"));
        };
        s.clearBoxes = [this]() -> QCoro::Task<> {
            log.append(QStringLiteral("clearBoxes"));
            co_return;
        };
        s.readConfig = [this] { return config; };
        s.writeConfig = [this](std::shared_ptr<const ConfigModel> next) -> QCoro::Task<> {
            config = std::move(next);
            log.append(QStringLiteral("writeConfig"));
            co_return;
        };
        s.removeConfig = [this]() -> QCoro::Task<> {
            config.reset();
            log.append(QStringLiteral("removeConfig"));
            co_return;
        };
        s.hasSession = [this] { return token.has_value(); };
        s.writeSession = [this](QString value) -> QCoro::Task<> {
            token = value;
            log.append(QStringLiteral("writeSession"));
            co_return;
        };
        s.removeSession = [this]() -> QCoro::Task<> {
            token.reset();
            log.append(QStringLiteral("removeSession"));
            co_return;
        };
        s.removeSessionKeys = [this]() -> QCoro::Task<> {
            log.append(QStringLiteral("removeSessionKeys"));
            co_return;
        };
        // Alerts have their own list and stay out of the log, so a refusal can raise an alert
        // while the log is still empty.
        s.alert = [this](const QString &key) { alerts.append(key); };
        s.recordSignIn = [](const QString &) {};
        s.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); };
        s.signedInIdentity = [this] { return signedIn; };
        s.sessionRenewed = [this] { log.append(QStringLiteral("renewed")); };
        return s;
    }
};

// An authentication repository with scripted answers that counts its calls.
class FakeAuthRepo final : public BaseAuthRepo {
public:
    std::optional<Outcome<LoginResponse>> loginAnswer;
    std::optional<AuthenticatedIdentity> identity;
    int logins = 0;
    int identityQueries = 0;
    std::function<void()> duringIdentity;

    QCoro::Task<Outcome<LoginResponse>> login(LoginRequest) override
    {
        ++logins;
        // Without a scripted answer the login succeeds and yields "Bearer tok". The request is
        // ignored, so the credentials a test enters do not affect the answer.
        co_return loginAnswer ? *loginAnswer : Outcome<LoginResponse>(LoginResponse{QStringLiteral("Bearer"), QStringLiteral("tok")});
    }
    QCoro::Task<std::optional<AuthenticatedIdentity>> authenticatedIdentity(LoginResponse) override
    {
        ++identityQueries;
        if (duringIdentity)
            duringIdentity();
        co_return identity;
    }
};

} // namespace quillomar::test
