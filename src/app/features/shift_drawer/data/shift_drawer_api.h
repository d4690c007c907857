#pragma once

#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

class BaseHttpService;

// What one shift-drawer call gave: the server's object, or a failure with its message.
struct ShiftDrawerApiResult {
    bool ok = false;
    bool conflict = false;
    std::optional<QString> message;
    // The server's object on success (a JSON object).
    std::shared_ptr<const nlohmann::json> data;
    std::optional<int> statusCode;
    // The server answered and said no ("success": false) whatever its status: as final as a
    // refusal by status.
    bool refused = false;

    static ShiftDrawerApiResult success(nlohmann::json data);
    // Without a status code, a conflict counts as 409.
    static ShiftDrawerApiResult failure(std::optional<QString> message, bool conflict = false,
                                        std::optional<int> statusCode = std::nullopt);

    // A failed answer that is not a conflict, with a status from 400 to 499 other than 401, 408,
    // 409 and 429, or a reply that says "success": false: the server will not take this request.
    // A server error (500 and above) leaves the request waiting.
    bool isRejection() const;
    // 401: the session ended (it expired, or the cashier signed out on another device). Nothing
    // was said about the change itself: it waits, and goes after the next sign-in.
    bool needsSignIn() const { return !ok && !conflict && statusCode == 401; }
    // The back-end's own words on a refusal, or nothing when the reply carried none (the
    // message is then one of the failure keys).
    std::optional<QString> serverReason() const;
    // Neither ok, nor a conflict, nor a rejection: the request is still to be sent.
    bool isWaiting() const { return !ok && !conflict && !isRejection(); }
    // The object (an empty object when there is none).
    const nlohmann::json &object() const;
};

// The back-end's cash-register and attendance calls. None raises: every failure becomes a
// failed result.
class ShiftDrawerApi {
public:
    virtual ~ShiftDrawerApi() = default;
    virtual QCoro::Task<ShiftDrawerApiResult> openRegister(ShiftPayload payload) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> closeRegister(QString serverId, ShiftPayload payload) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> currentRegister(QString locationId) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> registerDetails(QString serverId) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> clockIn(ShiftPayload payload) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> clockOut(ShiftPayload payload) = 0;
    virtual QCoro::Task<ShiftDrawerApiResult> currentAttendance(QString locationId) = 0;
};

// The calls over the shared back-end client (base address, JSON headers, session token).
class NetworkShiftDrawerApi final : public ShiftDrawerApi {
public:
    explicit NetworkShiftDrawerApi(std::shared_ptr<BaseHttpService> http);

    QCoro::Task<ShiftDrawerApiResult> openRegister(ShiftPayload payload) override;
    QCoro::Task<ShiftDrawerApiResult> closeRegister(QString serverId, ShiftPayload payload) override;
    QCoro::Task<ShiftDrawerApiResult> currentRegister(QString locationId) override;
    QCoro::Task<ShiftDrawerApiResult> registerDetails(QString serverId) override;
    QCoro::Task<ShiftDrawerApiResult> clockIn(ShiftPayload payload) override;
    QCoro::Task<ShiftDrawerApiResult> clockOut(ShiftPayload payload) override;
    QCoro::Task<ShiftDrawerApiResult> currentAttendance(QString locationId) override;

    // How a reply is read (status and decoded body; no status: no reply at all).
    static ShiftDrawerApiResult readReply(std::optional<int> status, const nlohmann::json &body,
                                          bool collection);
    // "message", else "msg", else "error": a non-blank text, trimmed.
    static std::optional<QString> messageOf(const nlohmann::json &body);

private:
    QCoro::Task<ShiftDrawerApiResult> request(QByteArray method, QString path,
                                              std::optional<ShiftPayload> body,
                                              std::optional<QString> locationQuery,
                                              bool collection = false);

    std::shared_ptr<BaseHttpService> http_;
};

// The request bodies, keys in the order the back-end documents them. An amount goes as its text
// at the business currency's places.
namespace shift_payloads {
// A location id as an integer when its text is one, else the text.
ShiftPayload locationValue(const QString &locationId);
ShiftPayload open(const QString &localId, const QString &locationId, const QDateTime &at, Money amount);
ShiftPayload close(const std::optional<QString> &localId, const QString &locationId, const QDateTime &at,
                   Money amount, int cardSlips, int cheques, const QString &note);
ShiftPayload clockIn(const QString &eventId, const QString &attendanceLocalId, const QString &locationId,
                     const QDateTime &at);
ShiftPayload clockOut(const QString &eventId, const QString &attendanceServerId,
                      const std::optional<QString> &attendanceLocalId, const QString &locationId,
                      const QDateTime &at);
} // namespace shift_payloads

} // namespace quillomar
