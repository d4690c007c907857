#include "backend_context.h"

#include "date_times.h"
#include "sample_business.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace quillomar::backend {

namespace {

std::string digest(const std::string &token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string newToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), int(words.size() * sizeof(quint32)))
        .toHex()
        .toStdString();
}

} // namespace

std::optional<Session> sessionOf(const BackendStore &store, const Request &request)
{
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    static const QByteArray scheme("Bearer ");
    if (!header.startsWith(scheme))
        return std::nullopt;
    const std::string sessionDigest = digest(header.mid(scheme.size()).toStdString());
    const auto session = store.session(sessionDigest);
    if (!session || !store.hasBusiness(session->business))
        return std::nullopt;
    // A session ends at its expiry (a demo's at the demo's end): it is refused from then on.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto ended = [&now](const std::optional<std::string> &expiry) {
        return expiry && momentOf(*expiry) <= now;
    };
    if (ended(session->expiresAt) || ended(store.demoExpiry(session->business)))
        return std::nullopt;
    return Session{session->business, session->user, sessionDigest};
}

std::string startSession(BackendStore &store, std::int64_t business, std::int64_t user, const QDateTime &expiresAt)
{
    const std::string token = newToken();
    store.addSession(digest(token), business, user, momentText(expiresAt));
    return token;
}

std::optional<Response> refusedFromPage(const Request &request, quint16 port)
{
    // A form on any web page can post plain text here, but only a script the page's own site
    // allows sends JSON, and a browser names the page's site in "Origin". The tills send JSON
    // and no Origin.
    const QByteArray type = request.header("Content-Type").value_or(QByteArray()).split(';').front().trimmed().toLower();
    if (type != "application/json")
        return message("The body must be sent as application/json.", 415);
    return refusedHost(request, port);
}

std::optional<Response> refusedHost(const Request &head, quint16 listening)
{
    // A page whose site name was pointed at 127.0.0.1 (DNS rebinding) reaches this port with
    // its own name as Host: only the names this server listens as are answered. A browser
    // names the page's site in "Origin"; the tills send none.
    const QByteArray port = QByteArray::number(listening);
    const QList<QByteArray> hosts = head.headerValues("Host");
    const QByteArray host = hosts.size() == 1 ? hosts.front().trimmed().toLower() : QByteArray();
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return message("This back-end answers only as 127.0.0.1 or localhost with its port.", 403);
    for (const QByteArray &sentBy : head.headerValues("Origin")) {
        const QByteArray given = sentBy.trimmed().toLower();
        if (given != "http://127.0.0.1:" + port && given != "http://localhost:" + port)
            return message("Requests from web pages are not accepted.", 403);
    }
    return std::nullopt;
}

std::string customerGroupList(std::int64_t business)
{
    return std::string(kCustomerGroupPrefix) + std::to_string(business);
}

Json registeredAccounts(const BackendStore &store)
{
    Json accounts = Json::parse(store.setting("registered_accounts").value_or("[]"), nullptr, false);
    return accounts.is_array() ? accounts : Json::array();
}

std::int64_t ownerOf(const BackendStore &store, std::int64_t business)
{
    const auto rows = store.rows(business, kBusinessDetails, 0, 1);
    const Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
    const auto owner = details.is_object() ? details.find("owner_id") : Json::const_iterator();
    return details.is_object() && owner != details.end() && owner->is_number_integer() ? owner->get<std::int64_t>()
                                                                                         : SampleBusiness::ownerUserId;
}

int currencyPlaces(const BackendStore &store, std::int64_t business)
{
    // Two places unless the business's details give its currency's own.
    const auto details = store.rows(business, kBusinessDetails, 0, 1);
    const Json row = details.empty() ? Json::object() : Json::parse(details.front(), nullptr, false);
    const auto precision = row.is_object() ? row.find("currency_precision") : Json::const_iterator();
    if (row.is_object() && precision != row.end() && precision->is_number_integer())
        return std::clamp(precision->get<int>(), 0, 4);
    return 2;
}

std::int64_t productCount(const BackendStore &store, std::int64_t business)
{
    return store.rowCount(business, kProducts);
}

std::optional<QDateTime> erasureOf(const BackendStore &store, std::int64_t business)
{
    const auto erasure = store.businessSetting(business, kEraseAt);
    return erasure ? std::optional<QDateTime>(momentOf(*erasure)) : std::nullopt;
}

std::int64_t storedNumber(const BackendStore &store, const char *key, std::int64_t fallback)
{
    bool ok = false;
    const qlonglong value = QString::fromStdString(store.setting(key).value_or("")).toLongLong(&ok);
    return ok ? std::max<std::int64_t>(value, fallback) : fallback;
}

Response message(const char *text, int status)
{
    return Response::json(Json{{"message", text}}, status);
}

} // namespace quillomar::backend
