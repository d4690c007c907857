#include "networking/our_interceptor.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"

#include <QNetworkRequest>

namespace quillomar {

namespace {

// A header value may not break the request apart: CR, LF and NUL are refused.
bool isSafeHeaderValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

void OurInterceptor::onRequest(QNetworkRequest &request, const HttpRequest &call)
{
    request.setRawHeader("Accept", "application/json");

    // Without an open preference store there is no session, hence no token to send.
    if (!CacheStorageManager::isInitialized())
        return;
    const QString token = CacheStorageManager::cacheStorage().readString(PreferenceKeys::token);
    if (token.isEmpty())
        return;
    const QByteArray value = token.toUtf8();
    if (!isSafeHeaderValue(value)) {
        throw HttpClientError(HttpErrorKind::Unknown,
                              QStringLiteral("The stored session token is not a valid header "
                                             "value; sign in again."),
                              std::nullopt, call.method, call.path);
    }
    request.setRawHeader("Authorization", value);
}

} // namespace quillomar
