/*
 * Sends the register and attendance calls over HTTP and turns replies, refusals and lost
 * connections into a ShiftDrawerApiResult. The public calls differ in method, path, body and
 * expected shape; request sends them and readReply judges the status and the body. The caller then
 * asks the result whether a refusal is final and whether the server gave a reason. The functions
 * in shift_payloads build the bodies, with amounts as text and whole-number ids as JSON numbers.
 */
#include "features/shift_drawer/data/shift_drawer_api.h"

#include "features/core/core.h"
#include "networking/api_constants.h"
#include "networking/base_http_service.h"
#include "networking/failure_mapping.h"
#include "utils/backend_value.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// These keys stand in when the server gave no usable text. serverReason recognises them by
// comparison, so a failure made here without a server text has to use one of them.
const QString kInvalidResponse = QStringLiteral("shift_drawer_invalid_response");
const QString kNetworkError = QStringLiteral("shift_drawer_network_error");

// Static, so that object() can return a reference even when there is no data.
const nlohmann::json &emptyObject()
{
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}


} // namespace

// The data sits behind a shared pointer to const, so copies of a result share one document.
ShiftDrawerApiResult ShiftDrawerApiResult::success(nlohmann::json data)
{
    ShiftDrawerApiResult result;
    result.ok = true;
    result.data = std::make_shared<const nlohmann::json>(std::move(data));
    return result;
}

ShiftDrawerApiResult ShiftDrawerApiResult::failure(std::optional<QString> message, bool conflict,
                                                   std::optional<int> statusCode)
{
    ShiftDrawerApiResult result;
    result.message = std::move(message);
    result.conflict = conflict;
    // A given status wins. A conflict reported without one gets 409, and any other failure without
    // one stays without.
    result.statusCode = statusCode ? statusCode : (conflict ? std::optional<int>(409) : std::nullopt);
    return result;
}

// True means that sending the same change again is pointless. 422 gives true; 401, 408, 429 and
// 500 give false, and so does a conflict or a failure with no status.
bool ShiftDrawerApiResult::isRejection() const
{
    if (ok || conflict)
        return false;
    // Tested before the status, because a refusal inside a 2xx reply is stored without a status
    // code and would otherwise count as unanswered.
    if (refused)
        return true;
    if (!statusCode)
        return false;
    const int status = *statusCode;
    // A server error (500, 503 and the like) says nothing about the request: the change is
    // sent again later, as a return or a sale would be. Only the client errors are final, but
    // for 401: an ended session refuses every request, this change no more than any other.
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 409 && status != 429;
}

std::optional<QString> ShiftDrawerApiResult::serverReason() const
{
    if (!message || message->isEmpty() || *message == kInvalidResponse || *message == kNetworkError)
        return std::nullopt;
    return message;
}

// Missing data, or data that is not an object, reads as an empty object, so callers can look up
// keys without a test. The reference is good only as long as some result still holds the data.
const nlohmann::json &ShiftDrawerApiResult::object() const
{
    return data && data->is_object() ? *data : emptyObject();
}

NetworkShiftDrawerApi::NetworkShiftDrawerApi(std::shared_ptr<BaseHttpService> http)
    : http_(std::move(http))
{
}

// The first of the three keys that is present and not null decides, even when its value is not
// text. A null "message" with "error": "Closed" gives "Closed", but "message": 5 with the same
// "error" gives nothing.
std::optional<QString> NetworkShiftDrawerApi::messageOf(const nlohmann::json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const nlohmann::json *picked = nullptr;
    for (const char *key : {"message", "msg", "error"}) {
        const auto it = body.find(key);
        if (it != body.end() && !it->is_null()) {
            picked = &*it;
            break;
        }
    }
    if (!picked || !picked->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(picked->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// collection chooses the expected shape. Without it, data must be an object and "success" must be
// true; with it, data must be an array of exactly one object and no flag is needed, so an empty
// array or two rows is a failure.
ShiftDrawerApiResult NetworkShiftDrawerApi::readReply(std::optional<int> status, const nlohmann::json &body,
                                                      bool collection)
{
    if (!status)
        return ShiftDrawerApiResult::failure(kNetworkError);
    if (*status >= 200 && *status <= 299) {
        const nlohmann::json *object = nullptr;
        if (body.is_object()) {
            const auto data = body.find("data");
            if (data != body.end()) {
                if (!collection && data->is_object())
                    object = &*data;
                else if (collection && data->is_array() && data->size() == 1 && data->front().is_object())
                    object = &data->front();
            }
        }
        bool succeeded = object != nullptr;
        if (succeeded && !collection) {
            // Only the boolean true counts: "success": false, or the text "true", is not a
            // confirmation, whatever the status says.
            const auto flag = body.find("success");
            succeeded = flag != body.end() && flag->is_boolean() && flag->get<bool>();
        }
        if (succeeded)
            return ShiftDrawerApiResult::success(*object);
        // The 2xx status is not passed on, so isRejection depends on refused alone. A reply with
        // "success": true but no data is a failure that may still be tried again.
        auto failed = ShiftDrawerApiResult::failure(messageOf(body).value_or(kInvalidResponse));
        // An explicit "success": false is the server's answer, not a reply it failed to give:
        // waiting for it would replay a refused change for ever.
        if (!collection && body.is_object()) {
            // A missing flag, or one that is not a boolean, is not a refusal; only the boolean
            // false is.
            const auto flag = body.find("success");
            failed.refused = flag != body.end() && flag->is_boolean() && !flag->get<bool>();
        }
        return failed;
    }
    // Here the status is kept, since isRejection needs it to tell a final client error from one
    // worth repeating. 409 is marked as a conflict as well.
    return ShiftDrawerApiResult::failure(messageOf(body).value_or(kNetworkError), *status == 409, *status);
}

// The arguments are taken by value, so they live in the coroutine and stay valid across the wait.
QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::request(QByteArray method, QString path,
                                                                 std::optional<ShiftPayload> body,
                                                                 std::optional<QString> locationQuery,
                                                                 bool collection)
{
    std::optional<int> status;
    nlohmann::json replyBody;
    try {
        HttpRequest request;
        request.method = method;
        request.path = path;
        request.body = std::move(body);
        // Only the two reads of the current register and attendance pass a location here; the
        // writes carry it in their body.
        if (locationQuery)
            request.options.query = {{QStringLiteral("location_id"), *locationQuery}};
        auto pending = http_->send(std::move(request));
        const HttpResponse response = co_await std::move(pending);
        status = response.statusCode;
        replyBody = response.data;
    } catch (const HttpClientError &error) {
        // A refusal is read as a reply; no reply leaves the status empty.
        mapClientError(error, [&](int code, nlohmann::json body) {
            if (code == 0)
                return;
            status = code;
            replyBody = std::move(body);
        });
    } catch (...) {
        // The status may already be set when copying the reply fails. Clearing it makes the result
        // a network error instead of a judgement on half a reply.
        status.reset();
    }
    co_return readReply(status, replyBody, collection);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::openRegister(ShiftPayload payload)
{
    co_return co_await request("POST", ApiConstants::cashRegister, std::move(payload), std::nullopt);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::closeRegister(QString serverId, ShiftPayload payload)
{
    co_return co_await request("PUT", ApiConstants::cashRegister + QLatin1Char('/') + serverId, std::move(payload),
                               std::nullopt);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::currentRegister(QString locationId)
{
    co_return co_await request("GET", ApiConstants::cashRegisterCurrent, std::nullopt, locationId);
}

// The one call that expects an array: the reply must hold exactly one register, and that row
// becomes the data.
QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::registerDetails(QString serverId)
{
    co_return co_await request("GET", ApiConstants::cashRegister + QLatin1Char('/') + serverId, std::nullopt,
                               std::nullopt, true);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::clockIn(ShiftPayload payload)
{
    co_return co_await request("POST", ApiConstants::clockIn, std::move(payload), std::nullopt);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::clockOut(ShiftPayload payload)
{
    co_return co_await request("POST", ApiConstants::clockOut, std::move(payload), std::nullopt);
}

QCoro::Task<ShiftDrawerApiResult> NetworkShiftDrawerApi::currentAttendance(QString locationId)
{
    co_return co_await request("GET", ApiConstants::attendanceCurrent, std::nullopt, locationId);
}

namespace shift_payloads {

// A whole number is sent as a JSON number and anything else as text: "12" becomes 12, while "A12"
// stays "A12".
ShiftPayload locationValue(const QString &locationId)
{
    if (const auto number = parseWholeNumber(locationId))
        return *number;
    return locationId.toStdString();
}

// The opening cash travels as the first transaction of the register. Its id is derived from the
// register's, "r1" giving "r1:initial", so sending the same opening again repeats both ids.
ShiftPayload open(const QString &localId, const QString &locationId, const QDateTime &at, Money amount)
{
    ShiftPayload transaction = ShiftPayload::object();
    transaction["local_id"] = (localId + QStringLiteral(":initial")).toStdString();
    transaction["transaction_type"] = "initial";
    transaction["transaction_payment_id"] = nullptr;
    // Sent as text with the currency's number of decimals, which avoids the rounding of a
    // floating-point number.
    transaction["amount"] = amount.text(currencyPlaces()).toStdString();
    transaction["pay_method"] = "cash";
    transaction["type"] = "credit";
    ShiftPayload body = ShiftPayload::object();
    body["local_id"] = localId.toStdString();
    body["location_id"] = locationValue(locationId);
    body["status"] = "open";
    body["created_at"] = shift_time::wireText(at).toStdString();
    // array() is spelled out because braces around a single JSON value may be read as a copy of
    // that value instead of a list with one element.
    body["cash_register_transactions"] = ShiftPayload::array({transaction});
    return body;
}

// An absent local id and a blank note are left out of the body, while the slip and cheque counts
// are sent even when they are 0. The note is trimmed, so " ok " is sent as "ok".
ShiftPayload close(const std::optional<QString> &localId, const QString &locationId, const QDateTime &at,
                   Money amount, int cardSlips, int cheques, const QString &note)
{
    ShiftPayload body = ShiftPayload::object();
    if (localId)
        body["local_id"] = localId->toStdString();
    body["location_id"] = locationValue(locationId);
    body["status"] = "closed";
    body["closed_at"] = shift_time::wireText(at).toStdString();
    body["closing_amount"] = amount.text(currencyPlaces()).toStdString();
    body["total_card_slips"] = cardSlips;
    body["total_cheques"] = cheques;
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty())
        body["closing_note"] = trimmed.toStdString();
    return body;
}

// Carries two ids, one for this event and one for the attendance. clockOut sends the attendance's
// local id again under the same key.
ShiftPayload clockIn(const QString &eventId, const QString &attendanceLocalId, const QString &locationId,
                     const QDateTime &at)
{
    ShiftPayload body = ShiftPayload::object();
    body["event_local_id"] = eventId.toStdString();
    body["attendance_local_id"] = attendanceLocalId.toStdString();
    body["location_id"] = locationValue(locationId);
    body["occurred_at"] = shift_time::wireText(at).toStdString();
    return body;
}

ShiftPayload clockOut(const QString &eventId, const QString &attendanceServerId,
                      const std::optional<QString> &attendanceLocalId, const QString &locationId,
                      const QDateTime &at)
{
    ShiftPayload body = ShiftPayload::object();
    body["event_local_id"] = eventId.toStdString();
    // The same rule as in locationValue: a number when the id is a whole number, otherwise the
    // text unchanged.
    if (const auto number = parseWholeNumber(attendanceServerId))
        body["attendance_id"] = *number;
    else
        body["attendance_id"] = attendanceServerId.toStdString();
    // A missing local id is sent as null here, unlike in close, which leaves its key out. Both
    // sides are made a ShiftPayload because the two branches of the conditional need a common
    // type.
    body["attendance_local_id"] = attendanceLocalId ? ShiftPayload(attendanceLocalId->toStdString()) : ShiftPayload();
    body["location_id"] = locationValue(locationId);
    body["occurred_at"] = shift_time::wireText(at).toStdString();
    return body;
}

} // namespace shift_payloads

} // namespace quillomar
