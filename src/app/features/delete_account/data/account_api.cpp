/*
 * Sends the account deletion and folds replies and errors into one DeleteAccountOutcome, so the
 * caller has a single value to act on. A reply that arrives normally is judged by its "deleted"
 * flag alone; an HttpClientError is handed to mapClientError together with outcomeFor, and any
 * other exception counts as failed.
 */
#include "features/delete_account/data/account_api.h"

#include "networking/api_constants.h"
#include "networking/base_http_service.h"
#include "networking/failure_mapping.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

namespace quillomar {

NetworkAccountApi::NetworkAccountApi(std::shared_ptr<BaseHttpService> http) : http_(std::move(http)) {}

nlohmann::ordered_json NetworkAccountApi::requestBody(const std::optional<QString> &password)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["confirm"] = true;
    // Without a password the key is left out altogether, not sent as null.
    if (password)
        body["password"] = password->toStdString();
    return body;
}

DeleteAccountOutcome NetworkAccountApi::outcomeFor(int status, const nlohmann::json &body)
{
    // A body that is not an object gives no code, so the status alone decides.
    const std::optional<QString> code = body.is_object() ? backendText(body, "error") : std::nullopt;
    switch (status) {
    case 401:
        // A 401 has two meanings here: with the error "invalid_password" the user can try again,
        // with any other or no error the session is taken as ended.
        return code == QLatin1String("invalid_password") ? DeleteAccountOutcome::wrongPassword
                                                         : DeleteAccountOutcome::signedOut;
    case 403:
        return code == QLatin1String("deletion_not_allowed") ? DeleteAccountOutcome::notAllowed
                                                             : DeleteAccountOutcome::failed;
    case 429:
        return DeleteAccountOutcome::tooManyAttempts;
    default:
        return DeleteAccountOutcome::failed;
    }
}

QCoro::Task<DeleteAccountOutcome> NetworkAccountApi::deleteAccount(std::optional<QString> password)
{
    try {
        auto sending = http_->del(ApiConstants::account, requestBody(password));
        const HttpResponse reply = co_await std::move(sending);
        const auto &data = reply.data;
        // Only the boolean true counts: a reply that merely says so in words deleted nothing
        // we can be sure of.
        const bool deleted = data.is_object() && data.contains("deleted") && data["deleted"].is_boolean()
                             && data["deleted"].get<bool>();
        co_return deleted ? DeleteAccountOutcome::deleted : DeleteAccountOutcome::failed;
    } catch (const HttpClientError &error) {
        co_return mapClientError(error, &outcomeFor);
    } catch (...) {
        co_return DeleteAccountOutcome::failed;
    }
}

} // namespace quillomar
