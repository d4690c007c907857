/*
 * Starts a demo account on the back-end and deletes it again, with one HTTP request for each.
 * Starting yields a session only when the reply holds the token type, the access token and a
 * readable demo record; everything else becomes a failure with a message key. Deleting reports
 * just true or false, so callers of either method get errors as values and not as exceptions.
 */
#include "features/demo/data/demo_repo.h"

#include "networking/api_constants.h"
#include "networking/base_http_service.h"
#include "networking/failure_mapping.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// Set for sending and for receiving separately, so a whole deletion may take longer than these 8
// seconds.
constexpr std::chrono::milliseconds kDeleteTimeout{8000};

// Missing and blank text both come back as an empty string, so callers need a single isEmpty
// check: " Bearer " gives "Bearer", and blanks alone give "".
QString trimmedText(const nlohmann::json &object, std::string_view key)
{
    const auto text = backendText(object, key);
    return text ? text->trimmed() : QString();
}

} // namespace

DemoRepoImpl::DemoRepoImpl(std::shared_ptr<BaseHttpService> http) : http_(std::move(http)) {}

// startDemo passes this to apiFailureFrom to choose the message key. The status is judged before
// the body: 503 is unavailable whatever the body says, while a 500 is so only if its "error" names
// demo_unavailable, and otherwise gives demo_start_failed.
QString DemoRepoImpl::failureKeyFor(int status, const nlohmann::json &body)
{
    if (status == 0)
        return QStringLiteral("demo_connection_failed");
    if (status == 429)
        return QStringLiteral("demo_rate_limited");
    if (status == 503)
        return QStringLiteral("demo_unavailable");
    if (body.is_object() && backendText(body, "error") == QLatin1String("demo_unavailable"))
        return QStringLiteral("demo_unavailable");
    return QStringLiteral("demo_start_failed");
}

QCoro::Task<Outcome<DemoStartResult>> DemoRepoImpl::startDemo(QString deviceId, QString language)
{
    using Result = Outcome<DemoStartResult>;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["device_id"] = deviceId.toStdString();
        body["language"] = language.toStdString();
        // Built first: GCC 12 destroys the temporaries of an awaited call expression twice
        // when the await initialises a variable inside a try block.
        auto sending = http_->post(ApiConstants::demo, std::move(body));
        const HttpResponse reply = co_await std::move(sending);
        const nlohmann::json &data = reply.data;
        if (!data.is_object())
            co_return Result::failure(apiFailure(QStringLiteral("demo_start_failed")));
        const QString tokenType = trimmedText(data, "token_type");
        const QString accessToken = trimmedText(data, "access_token");
        // The key is tested first because operator[] on a const JSON object must not be used with
        // a missing key.
        const auto demo = data.contains("demo") ? DemoSession::fromMap(data["demo"]) : std::nullopt;
        if (tokenType.isEmpty() || accessToken.isEmpty() || !demo)
            co_return Result::failure(apiFailure(QStringLiteral("demo_start_failed")));
        DemoStartResult result;
        result.loginResponse = LoginResponse::fromMap(data);
        result.session = *demo;
        co_return result;
    } catch (const HttpClientError &error) {
        co_return Result::failure(apiFailureFrom(error, &DemoRepoImpl::failureKeyFor));
    } catch (...) {
        // Catches what is not an HTTP error, such as a reply whose fields cannot be converted.
        co_return Result::failure(apiFailure(QStringLiteral("demo_start_failed")));
    }
}

QCoro::Task<bool> DemoRepoImpl::deleteDemoAccount()
{
    try {
        RequestOptions options;
        options.sendTimeout = kDeleteTimeout;
        options.receiveTimeout = kDeleteTimeout;
        auto sending = http_->del(ApiConstants::account, nlohmann::ordered_json{{"confirm", true}}, options);
        const HttpResponse reply = co_await std::move(sending);
        // Only a JSON true counts; a missing field, the number 1 or the text "true" gives false.
        co_return reply.data.is_object() && reply.data.contains("deleted") && reply.data["deleted"] == true;
    } catch (...) {
        // False does not prove that the demo still exists: a timeout can also strike after the
        // back-end has deleted it.
        co_return false;
    }
}

} // namespace quillomar
