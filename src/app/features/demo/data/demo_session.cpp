/*
 * Keeps the demo's small persistent state in the preference file: the session record, the device
 * id, the current token as read back, and the tour mark. One field table serves both directions of
 * the record's map form, so fromMap() and toMap() share their keys. A record is tied to a sign-in
 * by a token fingerprint, which ownsToken() later compares with the stored token. Reads turn
 * errors into an answer, while the session store's writes let them reach the awaiting caller.
 */
#include "features/demo/data/demo_session.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/json_fields.h"
#include "utils/stored_map_fields.h"
#include "utils/uuid.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// Thirteen ASCII characters put before the token, so that this fingerprint matches no other
// hash of the same token.
constexpr char kFingerprintLabel[] = "quillo-demo:1";
// The array's size includes the terminating NUL, hence the minus one. Changing the label changes
// every fingerprint, and records already stored would stop matching their token.
static_assert(sizeof(kFingerprintLabel) - 1 == 13);

// Passed as an accessor, so the store is looked up at each use and not when a store object is
// built.
KeyValueStore &applicationStore()
{
    return CacheStorageManager::cacheStorage();
}

// The business id: a whole number above 0, as an integer or its text (a real such as 5.0 is
// none, even when its value is one); 0 for anything else.
std::int64_t businessIdOf(const nlohmann::json &id)
{
    // Text and integer take the same path: 12 and "12" both give 12, while "0" and "-3" give 0.
    const auto text = fields::textOrIntegerOf(id);
    const auto whole = text ? parseWholeNumber(*text) : std::nullopt;
    return whole && *whole > 0 ? *whole : 0;
}

// Writing half of the pair given to the field table: the id goes out as an integer even if it was
// read from text.
std::int64_t businessIdJson(std::int64_t id)
{
    return id;
}

QString utcText(const QDateTime &time)
{
    // Written in UTC so the stored instant does not depend on the device's time zone: 14:30 at
    // +02:00 becomes 12:30:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The stored session (the preference file keeps it with its keys sorted); the start reply's
// "demo" object is read the same way. The fingerprint's key is left out when there is none.
constexpr auto kSessionFields = [](auto &m, auto &v) {
    v.custom("business_id", m.businessId, &businessIdJson, &businessIdOf);
    v.dateTime("expires_at", m.expiresAt, &utcText);
    v.textIfAny("token_hash", m.tokenHash);
};

} // namespace

QString demoTokenFingerprint(const QString &sessionToken)
{
    QByteArray bytes(kFingerprintLabel);
    // The token is hashed exactly as given, without trimming, so both sides of a comparison must
    // use the same untrimmed text.
    bytes += sessionToken.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<DemoSession> DemoSession::fromMap(const nlohmann::json &value)
{
    if (!value.is_object())
        return std::nullopt;
    DemoSession session;
    fields::readStoredMap(value, session, kSessionFields);
    // Catches a missing key as well as a bad value: the member starts at 0, and businessIdOf()
    // answers 0 for anything unusable.
    if (session.businessId < 1)
        return std::nullopt;
    return session;
}

nlohmann::json DemoSession::toMap() const
{
    return nlohmann::json(fields::writeStoredMap(*this, kSessionFields));
}

DemoSession DemoSession::withTokenHash(std::optional<QString> hash) const
{
    DemoSession copy = *this;
    copy.tokenHash = std::move(hash);
    return copy;
}

bool DemoSession::ownsToken(const std::optional<QString> &token) const
{
    // Ownership is denied only on evidence: without a token or a fingerprint there is nothing to
    // compare, so the record counts as the device's own.
    if (!token || token->trimmed().isEmpty() || !tokenHash)
        return true;
    return demoTokenFingerprint(*token) == *tokenHash;
}

bool DemoSession::isExpiredAt(const QDateTime &time) const
{
    return expiresAt && !(time < *expiresAt);
}

QString DemoSession::toString() const
{
    return QStringLiteral("DemoSession(business %1, expires %2)")
        .arg(businessId)
        .arg(expiresAt ? expiresAt->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("never"));
}

bool DemoSession::operator==(const DemoSession &other) const
{
    // Two expiries are equal when they name the same instant, whatever zone each is held in; two
    // absent ones are equal too.
    const bool sameExpiry = expiresAt.has_value() == other.expiresAt.has_value()
                            && (!expiresAt || *expiresAt == *other.expiresAt);
    return businessId == other.businessId && sameExpiry && tokenHash == other.tokenHash;
}

const QString &DemoSessionStore::sessionKey = PreferenceKeys::demoSession;
const QString &DemoSessionStore::deviceIdKey = PreferenceKeys::demoDeviceId;

DemoSessionStore::DemoSessionStore(Accessor storage, Generator newId)
    : storage_(storage ? std::move(storage) : Accessor(applicationStore)),
      newId_(newId ? std::move(newId) : Generator([] { return uuidV4(); }))
{
}

std::optional<DemoSession> DemoSessionStore::read() const
{
    // The accessor call is inside the try as well, so a store that cannot be opened also reads as
    // no session.
    try {
        const auto value = storage_().read(sessionKey);
        return value ? DemoSession::fromMap(*value) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The session is taken by value: the coroutine keeps its own copy while it is suspended.
QCoro::Task<> DemoSessionStore::write(DemoSession session)
{
    co_await storage_().write(sessionKey, session.toMap());
}

QCoro::Task<> DemoSessionStore::clear()
{
    co_await storage_().remove(sessionKey);
}

std::optional<QString> DemoSessionStore::currentToken() const
{
    try {
        const auto value = storage_().read(PreferenceKeys::token);
        if (!value || !value->is_string())
            return std::nullopt;
        // Returned untrimmed because the fingerprint covers the exact text; trimming here could
        // make ownsToken() fail for the right token.
        const QString token = QString::fromStdString(value->get<std::string>());
        if (token.trimmed().isEmpty())
            return std::nullopt;
        return token;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QString> DemoSessionStore::deviceId()
{
    KeyValueStore &store = storage_();
    if (const auto value = store.read(deviceIdKey); value && value->is_string()) {
        const QString id = QString::fromStdString(value->get<std::string>());
        if (!id.trimmed().isEmpty())
            co_return id;
    }
    // The new id is returned only after it is stored, so the back-end is not sent an id the device
    // failed to keep. A failed write raises to the caller.
    const QString id = newId_();
    co_await store.write(deviceIdKey, id.toStdString());
    co_return id;
}

const QString &DemoTourStore::seenKey = PreferenceKeys::demoTourSeenBusiness;

DemoTourStore::DemoTourStore(DemoSessionStore::Accessor storage)
    : storage_(storage ? std::move(storage) : DemoSessionStore::Accessor(applicationStore))
{
}

// Just one business is remembered: after markSeen(12) and then markSeen(15), seen(12) is false
// again.
bool DemoTourStore::seen(std::int64_t businessId) const
{
    try {
        const auto value = storage_().read(seenKey);
        if (!value)
            return false;
        const auto text = backendText(*value);
        return text && *text == QString::number(businessId);
    } catch (...) {
        // Counted as seen: an unreadable mark never opens the tour over the till again.
        warnCurrentError(u"Demo: whether the tour was seen could not be read");
        return true;
    }
}

QCoro::Task<> DemoTourStore::markSeen(std::int64_t businessId)
{
    try {
        co_await storage_().write(seenKey, businessId);
    } catch (...) {
        // The tour is offered again at the next start, nothing worse.
        warnCurrentError(u"Demo: the tour could not be marked seen");
    }
}

} // namespace quillomar
