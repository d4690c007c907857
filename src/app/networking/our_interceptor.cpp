#include "networking/our_interceptor.h"

#include "networking/api_constants.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"

#include <QNetworkRequest>

namespace quillomar {

namespace {

// A header value may not break the request apart or smuggle a line into a log or a proxy that
// reads it: every control character (C0, DEL, C1 with NEL among them) and the line and
// paragraph separators are refused.
bool isSafeHeaderValue(const QString &value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// The paths that open a session: a stored session has no say there, and sending it would
// hand the previous account's token to whoever answers a log-in.
bool opensSession(const QString &path)
{
    const QString bare = path.section(QLatin1Char('?'), 0, 0);
    return bare == ApiConstants::login || bare == ApiConstants::registerAccount || bare == ApiConstants::demo;
}

} // namespace

void OurInterceptor::onRequest(QNetworkRequest &request, const HttpRequest &call)
{
    request.setRawHeader("Accept", "application/json");

    // Without an open preference store there is no session, hence no token to send.
    if (!CacheStorageManager::isInitialized() || opensSession(call.path))
        return;
    const QString token = CacheStorageManager::cacheStorage().readString(PreferenceKeys::token);
    if (token.isEmpty())
        return;
    if (!isSafeHeaderValue(token)) {
        throw HttpClientError(HttpErrorKind::Unknown,
                              QStringLiteral("The stored session token is not a valid header "
                                             "value; sign in again."),
                              std::nullopt, call.method, call.path);
    }
    request.setRawHeader("Authorization", token.toUtf8());
}

} // namespace quillomar
