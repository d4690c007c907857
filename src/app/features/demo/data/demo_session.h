#pragma once

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillomar {

class KeyValueStore;

// The fingerprint of a session token: SHA-256 over a fixed label followed by the token text, as
// 64 lower-case hexadecimal digits. The label keeps these apart from any other hash of the token.
QString demoTokenFingerprint(const QString &sessionToken);

// The stored record of a running demonstration: its business, its expiry and the fingerprint of
// the session token it signed in with.
class DemoSession {
public:
    std::int64_t businessId = 0;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> tokenHash;

    // A session from its map form (the stored record, or the "demo" object of the start reply);
    // none for a value that is no object or whose "business_id" is not a whole number above 0.
    static std::optional<DemoSession> fromMap(const nlohmann::json &value);
    nlohmann::json toMap() const;

    DemoSession withTokenHash(std::optional<QString> hash) const;
    // True for an absent or blank token, a session without a fingerprint, or the very token
    // that was fingerprinted.
    bool ownsToken(const std::optional<QString> &token) const;
    // The expiry instant itself is expired; a session without expiry never is.
    bool isExpiredAt(const QDateTime &time) const;

    // For logs: the business and the expiry, never the fingerprint.
    QString toString() const;

    bool operator==(const DemoSession &other) const;
};

// The running demonstration's record ("demo_session"), the device's demo id ("demo_device_id")
// and the session token, over the preference file.
class DemoSessionStore {
public:
    using Accessor = std::function<KeyValueStore &()>;
    using Generator = std::function<QString()>;

    // Defaults: the application's preference file, and random version-4 UUIDs.
    explicit DemoSessionStore(Accessor storage = {}, Generator newId = {});

    static const QString &sessionKey;
    static const QString &deviceIdKey;

    // None when absent, malformed or unreadable.
    std::optional<DemoSession> read() const;
    QCoro::Task<> write(DemoSession session);
    QCoro::Task<> clear();
    // The stored session token when it is text that is not blank (untrimmed); else none.
    std::optional<QString> currentToken() const;
    // The stored device id, made and stored first when there is none (or a blank one).
    QCoro::Task<QString> deviceId();

private:
    Accessor storage_;
    Generator newId_;
};

// For which demo business the welcome tour was last shown ("demo_tour_seen_business").
class DemoTourStore {
public:
    explicit DemoTourStore(DemoSessionStore::Accessor storage = {});

    static const QString &seenKey;

    // An unreadable store counts as seen.
    bool seen(std::int64_t businessId) const;
    // Errors are swallowed.
    QCoro::Task<> markSeen(std::int64_t businessId);

private:
    DemoSessionStore::Accessor storage_;
};

} // namespace quillomar
