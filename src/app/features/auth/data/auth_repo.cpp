#include "features/auth/data/auth_repo.h"

#include "networking/api_constants.h"
#include "networking/base_http_service.h"
#include "networking/failure_mapping.h"
#include "utils/backend_value.h"
#include "utils/json_nesting.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

constexpr int kIdentityTimeoutMs = 30000;
// Who a session belongs to fits in a few hundred bytes; a larger reply is cut here.
constexpr qint64 kMaxIdentityBytes = 1024 * 1024;

// A whole number above 0 from the text form of a reply value ("12" and 12 alike).
std::optional<std::int64_t> positiveId(const nlohmann::json &object, std::string_view key)
{
    const auto text = backendText(object, key);
    if (!text)
        return std::nullopt;
    const auto number = parseWholeNumber(*text);
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

} // namespace

AuthRepoImpl::AuthRepoImpl(std::shared_ptr<BaseHttpService> http, QObject *parent)
    : BaseAuthRepo(parent), http_(std::move(http))
{
}

QString AuthRepoImpl::failureKeyFor(int status, const nlohmann::json &body)
{
    switch (status) {
    case 400:
    case 401:
    case 422:
        return QStringLiteral("auth_rejected");
    case 403: {
        const auto error = body.is_object() ? backendText(body, "error") : std::nullopt;
        if (error == QLatin1String("user_inactive"))
            return QStringLiteral("auth_user_inactive");
        if (error == QLatin1String("login_not_allowed"))
            return QStringLiteral("auth_login_not_allowed");
        if (error == QLatin1String("business_inactive"))
            return QStringLiteral("auth_business_inactive");
        return QStringLiteral("auth_cannot_sign_in");
    }
    case 429:
        return QStringLiteral("auth_rate_limited");
    default:
        return QStringLiteral("auth_connection_failed");
    }
}

FailurePtr AuthRepoImpl::failureFor(int status, const nlohmann::json &body)
{
    const QString key = failureKeyFor(status, body);
    if (key == QLatin1String("auth_business_inactive")) {
        if (auto deleted = deletedBusinessParams(body))
            return apiFailure(QStringLiteral("auth_business_deleted"), std::move(*deleted));
    }
    return apiFailure(key);
}

QCoro::Task<Outcome<LoginResponse>> BaseAuthRepo::registerAccount(RegisterRequest)
{
    co_return Outcome<LoginResponse>::failure(apiFailure(QStringLiteral("signup_failed")));
}

FailurePtr AuthRepoImpl::registrationFailureFor(int status, const nlohmann::json &body)
{
    if (status == 0)
        return apiFailure(QStringLiteral("signup_connection_failed"));
    if (status == 422)
        return signUpFailureFromValidation(body);
    const QString code = body.is_object() ? backendText(body, "error").value_or(QString()) : QString();
    if (status == 403 && code == QLatin1String("registration_closed"))
        return apiFailure(QStringLiteral("signup_registration_closed"));
    if (status == 429)
        return apiFailure(QStringLiteral("signup_rate_limited"));
    return apiFailure(QStringLiteral("signup_failed"));
}

QCoro::Task<Outcome<LoginResponse>> AuthRepoImpl::registerAccount(RegisterRequest request)
{
    using Result = Outcome<LoginResponse>;
    try {
        auto sending = http_->post(ApiConstants::registerAccount, request.toMap());
        const HttpResponse reply = co_await std::move(sending);
        const LoginResponse response = LoginResponse::fromMap(reply.data);
        if (!response.isComplete())
            co_return Result::failure(apiFailure(QStringLiteral("signup_incomplete")));
        // The token becomes a header value of every later request, as at log-in.
        if (!response.hasValidToken())
            co_return Result::failure(apiFailure(QStringLiteral("signup_failed")));
        co_return response;
    } catch (const HttpClientError &error) {
        co_return Result::failure(mapClientError(error, &registrationFailureFor));
    } catch (...) {
        co_return Result::failure(apiFailure(QStringLiteral("signup_failed")));
    }
}

QCoro::Task<Outcome<LoginResponse>> AuthRepoImpl::login(LoginRequest request)
{
    using Result = Outcome<LoginResponse>;
    try {
        // The task is built first: GCC 12 destroys the temporaries of an awaited call expression
        // (the body, the default request options) twice when the await initialises a variable
        // inside a try block.
        auto sending = http_->post(ApiConstants::login, request.toMap());
        const HttpResponse reply = co_await std::move(sending);
        const LoginResponse response = LoginResponse::fromMap(reply.data);
        if (!response.isComplete())
            co_return Result::failure(apiFailure(QStringLiteral("auth_server_incomplete")));
        // The token becomes a header value on every later request: anything but one word of
        // printable ASCII per part is refused here, before it is stored.
        if (!response.hasValidToken())
            co_return Result::failure(apiFailure(QStringLiteral("auth_failed")));
        co_return response;
    } catch (const HttpClientError &error) {
        co_return Result::failure(mapClientError(error, &AuthRepoImpl::failureFor));
    } catch (...) {
        co_return Result::failure(apiFailure(QStringLiteral("auth_server_incomplete")));
    }
}

QCoro::Task<std::optional<AuthenticatedIdentity>> AuthRepoImpl::authenticatedIdentity(LoginResponse response)
{
    const QString token = response.accessToken.trimmed();
    if (response.tokenType.toLower() != QLatin1String("bearer") || token.isEmpty()
        || !LoginResponse::isTokenWord(token))
        co_return std::nullopt;

    // A client of its own: the shared one would send the stored session instead of the new
    // one, and must not follow the reply anywhere.
    QNetworkAccessManager client;
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    client.setCookieJar(nullptr);
    try {
        QUrl url = checkedBaseUrl(http_->baseUrl()).resolved(QUrl(ApiConstants::loggedInUser));
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        request.setRawHeader("Accept", "application/json");
        request.setTransferTimeout(kIdentityTimeoutMs);
        std::unique_ptr<QNetworkReply> reply(client.get(request));
        co_await qCoro(reply.get()).waitForFinished();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            co_return std::nullopt;
        const std::string text = reply->read(kMaxIdentityBytes).toStdString();
        // A reply nested beyond what any identity needs is not parsed at all.
        if (jsonTextNestingExceeds(text))
            co_return std::nullopt;
        const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
        if (!body.is_object() || !body.contains("data") || !body["data"].is_object())
            co_return std::nullopt;
        const auto id = positiveId(body["data"], "id");
        const auto business = positiveId(body["data"], "business_id");
        if (!id || !business)
            co_return std::nullopt;
        co_return AuthenticatedIdentity{*id, *business};
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace quillomar
