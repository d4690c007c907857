#pragma once

// The back-end's store of register sessions and attendance records for one business, answering
// the cash-register and attendance endpoints on a LoopbackServer. (The tests' ShiftBackendFake,
// in tests/support, scripts answers that replace or follow its own.)

#include "backend/loopback_server.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace quillomar::backend {

class RegisterStore {
public:
    enum class Endpoint { openRegister, closeRegister, currentRegister, registerDetails, clockIn, clockOut,
                          currentAttendance };

    struct Register {
        QString id;
        QString localId;
        QString userId;
        QString businessId;
        QString locationId;
        QString status; // "open" or "closed"
        QString createdAt;
        QString closedAt;
        QString closingAmount;
        double expectedCash = 0;
        nlohmann::json transactions = nlohmann::json::array();
    };
    struct Attendance {
        QString id;
        QString localId;
        QString userId;
        QString businessId;
        QString locationId;
        QString status; // "open" or "closed"
        QString clockInTime;
        QString clockOutTime;
    };

    // Answers for the business and user given, on the server given.
    RegisterStore(LoopbackServer &backend, QString businessId, QString userId);
    virtual ~RegisterStore() = default;

    // The next id to give; a program that keeps registers and attendances across restarts
    // keeps it with them, so that ids never repeat.
    int nextId() const { return nextId_; }
    void setNextId(int id) { nextId_ = id; }

    std::vector<Register> registers;
    std::vector<Attendance> attendances;

    static nlohmann::ordered_json envelope(const nlohmann::ordered_json &data);
    nlohmann::ordered_json objectOf(const Register &reg) const;
    nlohmann::ordered_json objectOf(const Attendance &record) const;

protected:
    // Answers one request to an endpoint (the store's own answer).
    virtual Response handle(Endpoint endpoint, const Request &request) { return model(endpoint, request); }
    // A new id (throws past the last one).
    QString newId();
    const QString &businessId() const { return businessId_; }
    const QString &userId() const { return userId_; }

private:
    Response model(Endpoint endpoint, const Request &request);
    nlohmann::ordered_json noneObject(const QString &locationId) const;

    QString businessId_;
    QString userId_;
    int nextId_ = 500;
};

} // namespace quillomar::backend
