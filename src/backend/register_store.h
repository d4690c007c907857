#pragma once

// The back-end's cash-register and attendance endpoints on a LoopbackServer: a small model of the
// server's register sessions and attendance records for one business, and scripted answers
// (conflicts, rejections, lost replies) that replace or follow the model's own.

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

    // Answers for the business and user given; every endpoint is scripted on the backend.
    RegisterStore(LoopbackServer &backend, QString businessId, QString userId);

    // The next request to the endpoint gets this reply instead of the model's (the model does
    // not change). Queued scripts are used in order.
    void answerNext(Endpoint endpoint, Response reply);
    // The next request to the endpoint changes the model as usual, but its reply is lost (no
    // answer comes; the client gives up after its receive time-out).
    void loseNextReply(Endpoint endpoint);
    // Every request gets no answer at all (as without a network) until set back.
    void setOffline(bool offline) { offline_ = offline; }
    // Forgets every register, attendance and script.
    void reset();
    // The next id to give; a program that keeps registers and attendances across restarts
    // keeps it with them, so that ids never repeat.
    int nextId() const { return nextId_; }
    void setNextId(int id) { nextId_ = id; }

    std::vector<Register> registers;
    std::vector<Attendance> attendances;

    // A register open on the server already (opened on the web or on another device).
    Register &openElsewhere(const QString &locationId, const QString &localId, const QString &createdAt);
    Attendance &clockedInElsewhere(const QString &locationId, const QString &localId);

    static nlohmann::ordered_json envelope(const nlohmann::ordered_json &data);
    nlohmann::ordered_json objectOf(const Register &reg) const;
    nlohmann::ordered_json objectOf(const Attendance &record) const;

private:
    struct Script {
        std::optional<Response> reply;
        bool loseReply = false;
    };
    Response handle(Endpoint endpoint, const Request &request);
    Response model(Endpoint endpoint, const Request &request);
    nlohmann::ordered_json noneObject(const QString &locationId) const;
    QString newId();

    QString businessId_;
    QString userId_;
    bool offline_ = false;
    int nextId_ = 500;
    std::map<Endpoint, std::deque<Script>> scripts_;
};

} // namespace quillomar::backend
