#pragma once

// The back-end's store of register sessions and attendance records for one business, answering
// the cash-register and attendance paths (routes(): the back-end's routing table takes them from
// there). (The tests' ShiftBackendFake, in tests/support, scripts answers that replace or follow
// its own.)

#include "backend/exact_amount.h"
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
        // The cash the drawer should hold: the opening cash and what was booked on it since,
        // counted exactly.
        Exact expectedCash;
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

    // A path the store answers, and its endpoint.
    struct Route {
        QByteArray method;
        QString path;
        Endpoint endpoint;
    };
    // Every path the store answers, each once (a path ending in "*" stands for every path that
    // begins with what precedes it and no other route names): a server that routes requests to
    // the store takes them from here.
    static const std::vector<Route> &routes();
    // Whether a request to the endpoint may change what the store holds.
    static bool changes(Endpoint endpoint);

    // Answers for the business and user given.
    RegisterStore(QString businessId, QString userId);
    virtual ~RegisterStore() = default;

    // Answers one request to an endpoint (the store's own answer).
    virtual Response answer(Endpoint endpoint, const Request &request) { return model(endpoint, request); }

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
