/*
 * Ties the data cached on the device to the sign-in it was downloaded for, so that a later start
 * can tell whether it may be used offline and whether unsent records may be kept. A snapshot
 * reduces the stored session, configuration, user, business and branches to comparable values, and
 * two stored JSON records, the cache marker and the queue owner, are checked against it. A save
 * begins with beforePersist, which removes the marker, and ends with recordComplete, which writes
 * a new one. Suspending flags the marker: offline use stops, but the identity stays available for
 * recovery. The guard keeps nothing but its operations, so its answers follow the stores' present
 * content.
 */
#include "features/splash/startup_cache_guard.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/box_names.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/error_text.h"

#include <QtGlobal>

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace quillomar {

namespace {

// The list is a copy, so sorting leaves the snapshot's order alone. The same branches give the
// same array in whatever order they were read; ids compare as text, so "9" and "12" are stored as
// "12", "9".
nlohmann::json sortedLocations(QStringList locations)
{
    std::sort(locations.begin(), locations.end());
    nlohmann::json list = nlohmann::json::array();
    for (const auto &id : locations)
        list.push_back(id.toStdString());
    return list;
}

// A missing key is unequal to everything, even to an expected null.
bool fieldEquals(const nlohmann::json &map, const char *key, const nlohmann::json &expected)
{
    const auto it = map.find(key);
    return it != map.end() && *it == expected;
}

} // namespace

// matchesIdentity and ownsQueue call this before they dereference user and business, so the check
// for both must stay here.
bool StartupCacheSnapshot::usable() const
{
    if (session.isEmpty() || !configured || !user || !business)
        return false;
    // The user's business id is text and the business's own id a number: 7 is compared as "7". An
    // absent userBusiness is unequal to any text and fails here too.
    if (userBusiness != QString::number(*business))
        return false;
    if (locations.isEmpty())
        return false;
    return catalogueReady;
}

bool StartupCacheSnapshot::matchesIdentity(const nlohmann::json &marker) const
{
    if (!usable() || !marker.is_object())
        return false;
    if (!fieldEquals(marker, "version", 1) || !fieldEquals(marker, "session", session.toStdString())
        || !fieldEquals(marker, "user", *user) || !fieldEquals(marker, "business", *business))
        return false;
    const auto stored = marker.find("locations");
    // An empty list has to be refused here, because all_of below would answer true for it.
    if (stored == marker.end() || !stored->is_array() || stored->empty())
        return false;
    // The marker's branches need only be a subset of the present ones: a marker for "1" and "2"
    // matches a device holding "1", "2" and "3", but not one holding only "1".
    return std::all_of(stored->begin(), stored->end(), [this](const nlohmann::json &id) {
        return id.is_string() && locations.contains(QString::fromStdString(id.get<std::string>()));
    });
}

// A marker without the "suspended" key counts as not suspended, which is how toMarker writes it.
bool StartupCacheSnapshot::matches(const nlohmann::json &marker) const
{
    return matchesIdentity(marker) && !fieldEquals(marker, "suspended", true);
}

// Compares the scope instead of the session, so a queue keeps its owner when the same user gets a
// new token under the same configuration. A session must still be present, since usable() asks for
// one.
bool StartupCacheSnapshot::ownsQueue(const nlohmann::json &owner) const
{
    if (!usable() || !scope || scope->isEmpty() || !owner.is_object())
        return false;
    return fieldEquals(owner, "version", 1) && fieldEquals(owner, "scope", scope->toStdString())
           && fieldEquals(owner, "user", *user) && fieldEquals(owner, "business", *business);
}

// Absent ids become null, which never equals the number matchesIdentity compares with.
nlohmann::json StartupCacheSnapshot::toMarker() const
{
    nlohmann::json marker = nlohmann::json::object();
    marker["version"] = 1;
    marker["session"] = session.toStdString();
    marker["user"] = user ? nlohmann::json(*user) : nlohmann::json();
    marker["business"] = business ? nlohmann::json(*business) : nlohmann::json();
    marker["locations"] = sortedLocations(locations);
    return marker;
}

nlohmann::json StartupCacheSnapshot::queueOwner() const
{
    nlohmann::json owner = nlohmann::json::object();
    owner["version"] = 1;
    owner["scope"] = scope ? nlohmann::json(scope->toStdString()) : nlohmann::json();
    owner["user"] = user ? nlohmann::json(*user) : nlohmann::json();
    owner["business"] = business ? nlohmann::json(*business) : nlohmann::json();
    return owner;
}

// Hashing a JSON array keeps the borders between the texts: "ab", "c" and "a", "bc" give different
// digests, where plain joining would give the same one.
QString StartupCacheSnapshot::digest(const QString &a, const QString &b, const QString &c, const QString &d)
{
    const nlohmann::json parts = {a.toStdString(), b.toStdString(), c.toStdString(), d.toStdString()};
    const QByteArray text = QByteArray::fromStdString(parts.dump());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

StartupCacheSnapshot StartupCacheSnapshot::current(const QString &baseUrl)
{
    StartupCacheSnapshot snapshot;
    const auto config = PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
    snapshot.configured = config && !config->invoiceScheme.isEmpty();
    const QString token = CacheStorageManager::cacheStorage().readString(PreferenceKeys::token);
    if (snapshot.configured) {
        // Without a token the session stays empty and the snapshot is unusable. The scope below
        // leaves the token out, so it survives a new sign-in.
        if (!token.isEmpty())
            snapshot.session = digest(token, config->clientId, config->invoiceScheme, baseUrl);
        snapshot.scope = digest(baseUrl, config->clientId, config->clientSecret, config->invoiceScheme);
    }

    if (const auto user = box_reads::soleRecord<UserModel>(PosBoxManager::userBox())) {
        snapshot.user = user->id;
        snapshot.userBusiness = user->businessId;
    }
    Box &businessBox = PosBoxManager::businessDetailsBox();
    if (const auto business = box_reads::soleRecord<BusinessDetailsModel>(businessBox))
        snapshot.business = business->id;
    if (snapshot.business) {
        const QString businessId = QString::number(*snapshot.business);
        // Without a known business this loop is never reached; the list stays empty and usable()
        // answers false.
        PosBoxManager::businessLocationBox().forEachOf<BusinessLocation>([&](const BoxKey &, const BusinessLocation &location) {
            if (location.businessId != businessId || !location.id)
                return;
            const QString &id = *location.id;
            if (!id.isEmpty() && id != QLatin1String("null"))
                snapshot.locations.append(id);
        });
    }
    // Asked while the start may still be reading the catalogue's boxes: their emptiness is known
    // without waiting for them.
    const BoxDatabase &database = PosBoxManager::database();
    snapshot.catalogueReady = !database.isBoxEmpty(QString::fromLatin1(box_names::products.name))
                              && !database.isBoxEmpty(QString::fromLatin1(box_names::variations.name));
    return snapshot;
}

StartupCacheGuard::StartupCacheGuard(Operations operations) : ops_(std::move(operations)) {}

StartupCacheGuard StartupCacheGuard::standard(const QString &baseUrl)
{
    Operations ops;
    // baseUrl is captured by copy, because the guard outlives this call's argument.
    ops.snapshot = [baseUrl] { return StartupCacheSnapshot::current(baseUrl); };
    ops.readCacheMarker = [] { return CacheStorageManager::cacheStorage().read(PreferenceKeys::verifiedInitialCacheV1); };
    ops.writeCacheMarker = [](nlohmann::json marker) -> QCoro::Task<> {
        co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::verifiedInitialCacheV1, std::move(marker));
    };
    ops.removeCacheMarker = []() -> QCoro::Task<> {
        co_await CacheStorageManager::cacheStorage().remove(PreferenceKeys::verifiedInitialCacheV1);
    };
    ops.readQueueOwner = [] { return CacheStorageManager::cacheStorage().read(PreferenceKeys::verifiedEmptyQueueOwnerV1); };
    ops.writeQueueOwner = [](nlohmann::json owner) -> QCoro::Task<> {
        co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::verifiedEmptyQueueOwnerV1, std::move(owner));
    };
    ops.removeQueueOwner = []() -> QCoro::Task<> {
        co_await CacheStorageManager::cacheStorage().remove(PreferenceKeys::verifiedEmptyQueueOwnerV1);
    };
    ops.hasPendingWork = [] { return LocalAccountBoxes().hasPendingSync(); };
    return StartupCacheGuard(std::move(ops));
}

QString StartupCacheGuard::session() const
{
    return ops_.snapshot().session;
}

bool StartupCacheGuard::canUseOffline() const
{
    try {
        const auto snapshot = ops_.snapshot();
        const auto marker = ops_.readCacheMarker();
        return marker && snapshot.matches(*marker);
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<StartupCacheSnapshot> StartupCacheGuard::pendingRecoveryIdentity() const
{
    try {
        // This copy may be given the marker's session below; the stored session is not touched.
        auto snapshot = ops_.snapshot();
        const auto marker = ops_.readCacheMarker();
        if (!ops_.hasPendingWork() || !marker || !marker->is_object() || !fieldEquals(*marker, "suspended", true))
            return std::nullopt;
        // Signed out with the work left here: no session is stored, and the data stand for the
        // session they were proven for.
        const auto session = marker->find("session");
        // With the marker's own session filled in, the session comparison below passes by itself,
        // so the proof then rests on user, business, branches and the queue owner's scope.
        if (snapshot.session.isEmpty() && fieldEquals(*marker, "signed_out", true) && session != marker->end()
            && session->is_string())
            snapshot.session = QString::fromStdString(session->get<std::string>());
        const auto owner = ops_.readQueueOwner();
        if (!snapshot.matchesIdentity(*marker) || !owner || !snapshot.ownsQueue(*owner))
            return std::nullopt;
        return snapshot;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<> StartupCacheGuard::clearAccountProof() const
{
    // The marker goes first: if removing the owner then fails, offline use is already ruled out.
    co_await ops_.removeCacheMarker();
    co_await ops_.removeQueueOwner();
}

QCoro::Task<> StartupCacheGuard::removeCacheMarker() const
{
    co_await ops_.removeCacheMarker();
}

QCoro::Task<> StartupCacheGuard::suspendForReauthentication() const
{
    // Stays false when the identity does not match, no work is pending or the write fails; each of
    // these leads to the removal below, so an unsuspended marker is not knowingly kept.
    bool suspended = false;
    try {
        const auto snapshot = ops_.snapshot();
        const auto marker = ops_.readCacheMarker();
        if (marker && ops_.hasPendingWork() && snapshot.matchesIdentity(*marker)) {
            const auto owner = ops_.readQueueOwner();
            if (owner && snapshot.ownsQueue(*owner)) {
                nlohmann::json copy = *marker;
                copy["suspended"] = true;
                co_await ops_.writeCacheMarker(std::move(copy));
                suspended = true;
            }
        }
    } catch (const std::exception &) {
        suspended = false;
    }
    if (suspended)
        co_return;
    try {
        co_await ops_.removeCacheMarker();
    } catch (const std::exception &) {
        // Never fails: a marker that cannot be removed now cannot be trusted either, and the
        // next complete download replaces it.
        warnCurrentError(u"Start-up: the download's marker could not be removed");
    }
}

QCoro::Task<bool> StartupCacheGuard::suspendForSignOut() const
{
    nlohmann::json copy;
    try {
        const auto snapshot = ops_.snapshot();
        const auto marker = ops_.readCacheMarker();
        const auto owner = ops_.readQueueOwner();
        if (!marker || !owner || !ops_.hasPendingWork() || !snapshot.matchesIdentity(*marker) || !snapshot.ownsQueue(*owner))
            co_return false;
        copy = *marker;
    } catch (const std::exception &error) {
        qWarning("The local data could not be tied to the signed-in account: %s", error.what());
        co_return false;
    }
    // The write stands outside the try block, so its failure reaches the caller instead of
    // becoming false.
    copy["suspended"] = true;
    copy["signed_out"] = true;
    co_await ops_.writeCacheMarker(std::move(copy));
    co_return true;
}

// Removing the marker before new data is saved means that an interrupted download leaves no proof
// for half-replaced boxes.
QCoro::Task<> StartupCacheGuard::beforePersist(QString capturedSession) const
{
    if (capturedSession.isEmpty() || ops_.snapshot().session != capturedSession)
        throw SessionChangedError();
    co_await ops_.removeCacheMarker();
}

QCoro::Task<> StartupCacheGuard::recordComplete(QString capturedSession) const
{
    const auto snapshot = ops_.snapshot();
    if (capturedSession.isEmpty() || snapshot.session != capturedSession)
        throw SessionChangedError();
    if (!snapshot.usable())
        co_return;
    // With work pending the stored owner is left as it is, since those records may belong to
    // another account than the one just downloaded. The owner is written before the marker, so a
    // failure here leaves the new marker unwritten.
    if (snapshot.scope && !ops_.hasPendingWork())
        co_await ops_.writeQueueOwner(snapshot.queueOwner());
    co_await ops_.writeCacheMarker(snapshot.toMarker());
}

QCoro::Task<> StartupCacheGuard::renewSession(std::function<QCoro::Task<>()> store) const
{
    // Must be read before store runs: the token is part of the session digest, so afterwards the
    // old marker would no longer match.
    const auto before = ops_.snapshot();
    const auto marker = ops_.readCacheMarker();
    const bool proven = marker && before.matchesIdentity(*marker);
    co_await store();
    if (!proven)
        co_return;
    nlohmann::json renewed = ops_.snapshot().toMarker();
    // toMarker leaves the flag out, so without this step a renewed token would lift a suspension
    // and allow offline use.
    if (fieldEquals(*marker, "suspended", true))
        renewed["suspended"] = true;
    co_await ops_.writeCacheMarker(std::move(renewed));
}

QCoro::Task<bool> prepareStartupReauthentication(StartupReauthenticationOperations steps)
{
    if (steps.hasPendingWork())
        co_return false;
    // An unset beginSessionChange counts as permission to go on.
    if (steps.beginSessionChange && !steps.beginSessionChange())
        co_return false;
    const auto end = [&steps] {
        if (steps.endSessionChange)
            steps.endSessionChange();
    };
    // Work may have been queued between the first check and the lock, and clearing the boxes would
    // lose it.
    if (steps.hasPendingWork()) {
        end();
        co_return false;
    }
    std::exception_ptr failure;
    try {
        // The proof goes before the boxes, so a failure halfway leaves no marker vouching for
        // emptied boxes. The session is ended last, through finish.
        co_await steps.clearAccountProof();
        co_await steps.clearBoxes();
        co_await steps.finish();
    } catch (...) {
        // The error is kept so that the lock is released first and the caller sees the failure
        // afterwards.
        failure = std::current_exception();
    }
    end();
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

} // namespace quillomar
