#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quillomar {

// Raised by the guard's save steps when the session changed while a download ran.
class SessionChangedError : public std::runtime_error {
public:
    static constexpr const char *kMessage = "The sign-in session changed.";
    SessionChangedError() : std::runtime_error(kMessage) {}
};

// The identity of the local data at one moment: which session, device configuration, user,
// business and branches it was downloaded for, and whether it is complete enough to work with.
class StartupCacheSnapshot {
public:
    QString session;                     // session digest, empty without token or configuration
    bool configured = false;             // "client" holds a configuration with an invoice scheme
    std::optional<std::int64_t> user;    // the one record of "user"
    std::optional<std::int64_t> business; // the one record of "business_details"
    std::optional<QString> userBusiness; // the business id of that user record
    QStringList locations;               // branch ids of that business
    bool catalogueReady = false;         // "products" and "variations" both hold records
    std::optional<QString> scope;        // scope digest, absent when not configured

    bool usable() const;
    bool matchesIdentity(const nlohmann::json &marker) const;
    bool matches(const nlohmann::json &marker) const;
    bool ownsQueue(const nlohmann::json &owner) const;
    // The cache marker map (without "suspended") and the queue-owner map.
    nlohmann::json toMarker() const;
    nlohmann::json queueOwner() const;

    // SHA-256 (64 lower-case hex characters) of the compact JSON array of the four texts.
    static QString digest(const QString &a, const QString &b, const QString &c, const QString &d);

    // The snapshot of the open boxes and the preference store, for a client whose base address
    // is baseUrl (its text enters both digests).
    static StartupCacheSnapshot current(const QString &baseUrl);
};

// Decides from two preference markers whether the till may start offline on its cached data,
// and whether a new sign-in may keep the records that are still unsent.
class StartupCacheGuard {
public:
    // The guard's operations; every guard is built with the same ones (see standard()).
    struct Operations {
        std::function<StartupCacheSnapshot()> snapshot;
        std::function<std::optional<nlohmann::json>()> readCacheMarker;
        std::function<QCoro::Task<>(nlohmann::json)> writeCacheMarker;
        std::function<QCoro::Task<>()> removeCacheMarker;
        std::function<std::optional<nlohmann::json>()> readQueueOwner;
        std::function<QCoro::Task<>(nlohmann::json)> writeQueueOwner;
        std::function<QCoro::Task<>()> removeQueueOwner;
        std::function<bool()> hasPendingWork;
    };

    explicit StartupCacheGuard(Operations operations);
    // The guard over the preference store, the box database and a client at baseUrl.
    static StartupCacheGuard standard(const QString &baseUrl);

    QString session() const;
    bool canUseOffline() const;
    std::optional<StartupCacheSnapshot> pendingRecoveryIdentity() const;
    QCoro::Task<> clearAccountProof() const;
    QCoro::Task<> removeCacheMarker() const;
    QCoro::Task<> suspendForReauthentication() const;
    // Before a sign-out that leaves unsent work on the device (records the server refused): marks
    // the cache as suspended for a sign-out, so that the same account's next sign-in keeps that
    // work (pendingRecoveryIdentity holds without a stored session). False, changing nothing,
    // when the work cannot be tied to the signed-in account.
    QCoro::Task<bool> suspendForSignOut() const;
    // Raises SessionChangedError when the session is not the captured one.
    QCoro::Task<> beforePersist(QString capturedSession) const;
    QCoro::Task<> recordComplete(QString capturedSession) const;
    // Stores a new session of the very account the data belong to (store writes the token):
    // a cache marker that proved the data for the session before proves them for the new one
    // too, suspended or not; a marker of anything else is left for the next download to judge.
    QCoro::Task<> renewSession(std::function<QCoro::Task<>()> store) const;

private:
    Operations ops_;
};

// What prepareStartupReauthentication runs.
struct StartupReauthenticationOperations {
    std::function<bool()> beginSessionChange;
    std::function<void()> endSessionChange;
    std::function<bool()> hasPendingWork;
    std::function<QCoro::Task<>()> clearAccountProof;
    std::function<QCoro::Task<>()> clearBoxes;
    std::function<QCoro::Task<>()> finish;
};

// Clears the account for a new sign-in inside the session-change lock: false, clearing
// nothing, while work is pending or the lock is refused; otherwise, after checking for pending
// work again, clears the account proof, the boxes, runs finish and answers true. The lock is
// released on every path; an error goes on after it was released. The splash and both sign-in
// screens switch sessions through it.
QCoro::Task<bool> prepareStartupReauthentication(StartupReauthenticationOperations steps);

} // namespace quillomar
