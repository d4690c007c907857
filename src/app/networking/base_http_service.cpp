/*
 * Decides which back-end address is accepted, turns the four HTTP verbs into requests for send,
 * and tracks whether the stored session has been refused. An address from defaultBaseUrl still has
 * to pass checkedBaseUrl, which throws instead of correcting a bad scheme or host. For sessions,
 * noteRefusedSession records the refused token and followStoredSession compares it with the stored
 * one, both then and whenever the stored token changes; the result is published through
 * sessionEnded.
 */
#include "networking/base_http_service.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "runtime/service_registry.h"

#include <QCryptographicHash>
#include <QHostAddress>

namespace quillomar {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

QUrl checkedBaseUrl(const QUrl &url)
{
    // The host test also catches an address without a scheme: "till.example/api" parses as a valid
    // URL that is all path and has no host.
    if (!url.isValid() || url.host().isEmpty()) {
        throw InsecureBaseUrlError("The back-end address \"" + url.toString().toStdString()
                                   + "\" is not a valid address with a host.");
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host())) {
            throw InsecureBaseUrlError(
                "Refusing the back-end address \"" + url.toString().toStdString()
                + "\": plain http is accepted only for this machine's loopback addresses; "
                  "use https so that the session token never crosses a network in the clear.");
        }
    } else if (scheme != QLatin1String("https")) {
        throw InsecureBaseUrlError("The back-end address \"" + url.toString().toStdString()
                                   + "\" must use https.");
    }
    QUrl result = url;
    result.setQuery(QString());
    result.setFragment(QString());
    QString path = result.path();
    if (!path.endsWith(QLatin1Char('/')))
        result.setPath(path + QLatin1Char('/'));
    return result;
}

QUrl defaultBaseUrl()
{
    // A run may name another back-end (a local one, say) without a new build; the client checks
    // either origin the same way when it takes it, so plain http still reaches loopback only.
    QString origin = qEnvironmentVariable("QUILLOMAR_API_ORIGIN").trimmed();
    // An unset variable and one holding only spaces both fall back to the origin set at build
    // time.
    if (origin.isEmpty())
        origin = QStringLiteral(QUILLOMAR_API_ORIGIN);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return QUrl(origin + QStringLiteral("/public/"));
}

QCoro::Task<HttpResponse> BaseHttpService::get(const QString &path, RequestOptions options)
{
    return send(HttpRequest{"GET", path, std::nullopt, std::move(options)});
}

QCoro::Task<HttpResponse> BaseHttpService::post(const QString &path,
                                                std::optional<nlohmann::ordered_json> body,
                                                RequestOptions options)
{
    return send(HttpRequest{"POST", path, std::move(body), std::move(options)});
}

QCoro::Task<HttpResponse> BaseHttpService::put(const QString &path,
                                               std::optional<nlohmann::ordered_json> body,
                                               RequestOptions options)
{
    return send(HttpRequest{"PUT", path, std::move(body), std::move(options)});
}

QCoro::Task<HttpResponse> BaseHttpService::del(const QString &path,
                                               std::optional<nlohmann::ordered_json> body,
                                               RequestOptions options)
{
    return send(HttpRequest{"DELETE", path, std::move(body), std::move(options)});
}

namespace {

// refusedSession_ holds this digest instead of the token itself; that is enough to tell later
// whether the stored token is the same one.
QByteArray sessionDigest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

} // namespace

void BaseHttpService::noteRefusedSession(const QByteArray &sentToken)
{
    // A request sent without a token says nothing about a session.
    if (sentToken.isEmpty())
        return;
    // Set before the comparison below, which reads it. The bytes must be the token's UTF-8 form,
    // as followStoredSession hashes the stored token in that form.
    refusedSession_ = sessionDigest(sentToken);
    if (CacheStorageManager::isInitialized()) {
        // The store in use now: a store put in its place later is watched from its first
        // refusal.
        tokenWatch_ = CacheStorageManager::cacheStorage().changes.subscribe([this](const QString &key) {
            if (key == PreferenceKeys::token)
                followStoredSession();
        });
    }
    followStoredSession();
}

void BaseHttpService::followStoredSession()
{
    // A refusal counts only while the token it refused is still the stored one: a request of
    // an earlier session answered late says nothing of the present one.
    QByteArray stored;
    if (CacheStorageManager::isInitialized())
        stored = CacheStorageManager::cacheStorage().readString(PreferenceKeys::token).toUtf8();
    // With token A stored and refused this becomes true. Once a sign-in stores B the digests
    // differ and it turns false, and a late refusal of A leaves it false. Clearing the stored
    // token also gives false.
    sessionEnded.set(!refusedSession_.isEmpty() && !stored.isEmpty() && sessionDigest(stored) == refusedSession_);
}

std::shared_ptr<BaseHttpService> BaseHttpService::registered()
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<BaseHttpService>())
        return nullptr;
    auto http = registry.find<BaseHttpService>();
    // A service that is registered but not yet initialized is reported as null too, so callers
    // have one case to test.
    return http && http->isInitialized() ? http : nullptr;
}

} // namespace quillomar
