#pragma once

#include "features/auth/data/auth_repo.h"
#include "features/auth/data/login_request.h"
#include "features/splash/splash.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

class BaseAuthRepo;
class ConfigModel;


// The identity of the cached data that unsent work belongs to (the cache guard's snapshot):
// compared before and after an identity check so that a change in between refuses recovery.
struct PendingIdentity {
    QString session;
    std::optional<QString> scope;
    std::optional<std::int64_t> user;
    std::optional<std::int64_t> business;
    bool operator==(const PendingIdentity &) const = default;
};

// The start-up cache guard and the start-up download, as the sign-in screens and the splash
// use them. One object stands for a guard built with its standard operations; the composition
// root supplies it (SignInOperations::startupSession).
class StartupSession {
public:
    virtual ~StartupSession() = default;

    // The cached data were verified for the present identity and are not suspended.
    virtual bool canUseOffline() = 0;
    // The present identity, while unsent work, a suspended matching cache marker and a
    // matching queue owner allow a sign-in of the same account to keep that work.
    virtual std::optional<PendingIdentity> pendingRecoveryIdentity() = 0;
    // Removes the cache marker, then the queue-owner marker.
    virtual QCoro::Task<> clearAccountProof() = 0;
    // Runs the start-up download behind its modal dialog (its connection-unavailable state
    // when offline) and answers how the dialog was left.
    virtual QCoro::Task<SyncDialogResult> startSyncing(bool online) = 0;
    // Stores (through store) a new session of the account the cached data belong to, keeping
    // the proof of that data for the new session.
    virtual QCoro::Task<> renewSession(std::function<QCoro::Task<>()> store) = 0;
};

// What the sign-in flows do to the world around them. Every member left empty takes the
// standard operation (see withStandardOperations); tests replace single steps.
struct SignInOperations {
    // Replace the whole navigation stack with a route. Required (the composition root's).
    std::function<void(const QString &route)> replaceAll;
    // A fresh guard with its standard operations and the download step. Required.
    std::function<std::shared_ptr<StartupSession>()> startupSession;
    // One connectivity check: none and Bluetooth only are offline; an error is offline.
    std::function<bool()> isOnline;
    // The application's version text.
    std::function<QString()> appVersion;

    // Unsent local work exists (a throw counts as true where callers catch it).
    std::function<bool()> hasPendingWork;
    // The push job's session-change lock; true and nothing without a push job.
    std::function<bool()> beginSessionChange;
    std::function<void()> endSessionChange;
    // Empty the account boxes (refused while work is pending).
    std::function<QCoro::Task<>()> clearBoxes;
    // The device configuration at key 0 of "client".
    std::function<std::shared_ptr<const ConfigModel>()> readConfig;
    std::function<QCoro::Task<>(std::shared_ptr<const ConfigModel>)> writeConfig;
    std::function<QCoro::Task<>()> removeConfig;
    // The session token under "token" in the protected store.
    std::function<bool()> hasSession;
    std::function<QCoro::Task<>(QString)> writeSession;
    std::function<QCoro::Task<>()> removeSession;
    // Remove "clocked_in", "time_stamp", "user_business_location", "user_selling_group" and
    // "cash_register", in this order (the business and branch ids follow them).
    std::function<QCoro::Task<>()> removeSessionKeys;
    // Post an error event with a translation key.
    std::function<void(const QString &key)> alert;
    // The usage event "sign_in" with "via".
    std::function<void(const QString &via)> recordSignIn;
    // The current local time.
    std::function<QDateTime()> now;
    // Once the sales screen opened: the usage-report question, asked once outside demo mode
    // (not waited for). Standard: nothing.
    std::function<void(bool isDemo)> offerTelemetry;
    // The user and business the device's data belong to (the one stored user and business),
    // or nothing.
    std::function<std::optional<AuthenticatedIdentity>()> signedInIdentity;
    // A new session of the same account was stored in place: the screens that offered a
    // sign-in hear of it and what waited for it is sent (not waited for).
    std::function<void()> sessionRenewed;

    // These services with every empty member filled with the standard operation.
    SignInOperations withStandardOperations() const;

    // hasPendingWork, where a question that fails counts as pending work (and is logged):
    // nothing that could lose unsent sales is offered on a guess.
    bool pendingWorkOrUnknown() const;
};

// The device is set up: its configuration holds an invoice prefix that is not blank. A
// prefix of blanks numbers no invoice, so it counts as absent everywhere.
bool isDeviceConfigured(const ConfigModel *config);

// One sign-in request from a sign-in screen's controller, guarded: nothing while busy or when
// ready() refuses (it shows its own messages); otherwise busy while the request runs, a
// refusal posts its message key through alert (its translated text when the key takes
// values), an error thrown on the way posts errorKey, and
// nothing more happens once the controller was closed or destroyed. The accepted response goes
// to onSuccess.
QCoro::Task<> submitSignIn(LifecycleController *controller, Observable<bool> &busy, std::function<bool()> ready,
                           std::shared_ptr<BaseAuthRepo> repository, LoginRequest request,
                           std::function<void(const QString &key)> alert, QString errorKey,
                           std::function<QCoro::Task<>(LoginResponse)> onSuccess);

// A new invoice prefix: four symbols from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" and "-".
// randomIndex(32) answers a uniform index below 32; without one a secure source is used.
QString generateInvoiceScheme(const std::function<quint32(quint32 bound)> &randomIndex = {});

// Sets the device up for the account that just signed in (entry screen, sign-up, demo).
class FirstSignInCompleter {
public:
    explicit FirstSignInCompleter(SignInOperations services,
                                  std::function<QString()> generateScheme = [] { return generateInvoiceScheme(); });

    // True when the device was configured and the session stored; false after a refusal or
    // an error, both already reported.
    QCoro::Task<bool> complete(LoginResponse response);

private:
    QCoro::Task<> clearPreviousAccount();

    SignInOperations services_;
    std::function<QString()> generateScheme_;
};

// completeFirstSignIn with the standard services: the answer is dropped.
QCoro::Task<> completeFirstSignIn(SignInOperations services, LoginResponse response);

// How signing in again in place ended.
enum class SessionRenewal {
    // The new session of the same user and business is stored; everything on the device stays.
    renewed,
    // The back-end says the new session is another user's or another business's.
    otherAccount,
    // Who the new session belongs to could not be told, or the device holds no signed-in
    // account to compare with: nothing changed.
    unverified,
    // The session could not be switched now (a push or another session change held the lock
    // past the wait, or the store failed): nothing changed.
    paused,
};

// Signs the same cashier in again where they stand after the back-end ended the session: stores
// the new session, inside the push job's session-change lock, only when the back-end says it is
// the very user and business the device's data belong to, and keeps everything (cart, open
// register, unsent work). The lock is waited for while a push runs, at most lockWaitMs.
QCoro::Task<SessionRenewal> renewSessionInPlace(SignInOperations services,
                                                std::function<QCoro::Task<std::optional<AuthenticatedIdentity>>()> identityQuery,
                                                QString token, qint64 lockWaitMs = 20'000);

// Stores a new session while keeping unsent work, only when the back-end says the session
// belongs to the very user and business that own that work.
QCoro::Task<bool> recoverPendingAuthentication(
    std::function<QCoro::Task<std::optional<AuthenticatedIdentity>>()> identityQuery,
    std::function<bool()> beginSessionChange, std::function<void()> endSessionChange,
    std::shared_ptr<StartupSession> guard, std::function<QCoro::Task<>()> store);

} // namespace quillomar
