#pragma once

// The back-end's store of register sessions and attendance records for one business, kept in
// the business's file (each register, each transaction booked on it and each attendance a row
// of its own, so that what it holds in memory does not grow with the history), answering the
// cash-register and attendance paths (routes(): the back-end's routing table takes them from
// there). (The tests' ShiftBackendFake, in tests/support, scripts answers that replace or follow
// its own.)

#include "backend/backend_store.h"
#include "backend/exact_amount.h"
#include "backend/loopback_server.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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

    // Answers for the business of the file given and the user given.
    RegisterStore(BackendStore &file, std::int64_t business, QString userId);
    virtual ~RegisterStore() = default;

    // Answers one request to an endpoint (the store's own answer), its writes one transaction.
    virtual Response answer(Endpoint endpoint, const Request &request);

    // The next id to give; a program that keeps registers and attendances across restarts
    // keeps it with them, so that ids never repeat.
    int nextId() const { return nextId_; }
    void setNextId(int id) { nextId_ = id; }

    // What the file holds of the business, in the order made.
    std::vector<Register> registers() const;
    std::vector<Attendance> attendances() const;
    // The transactions of a register (its opening cash, then what was booked on it), in order.
    nlohmann::json transactionsOf(const QString &registerId) const;
    // What a register's transactions come to: its opening cash and its sales by how they were
    // paid, each amount as booked, and the most decimal places any of those amounts has (a
    // report in a currency of as many places or more takes the sums as they are).
    struct Sums {
        Exact opening, cash, card, other;
        int places = 0;
        // Adds a transaction (one of any other type adds nothing), its amount first rounded at
        // `roundAt` places when given.
        void add(const nlohmann::json &transaction, std::optional<int> roundAt = std::nullopt);
    };
    // The sums kept for a register; none when they were never worked out.
    std::optional<Sums> sumsOf(const QString &registerId) const;
    // Works a register's sums out anew from its transactions and keeps them.
    void workOutSums(const QString &registerId);
    // The registers opened on the days from `first` to `last` ("yyyy-mm-dd"), in the order made.
    std::vector<Register> registersOpened(const std::string &first, const std::string &last) const;
    // The registers in the order made, from the `offset`-th, at most `limit`, and how many there are.
    void forEachRegister(std::int64_t offset, std::int64_t limit, const std::function<void(const Register &)> &visit) const;
    std::int64_t registerCount() const;

    // Books a transaction on the register open at the branch: its row as the register's details
    // list it, and the cash the drawer should hold after it, from what it held before. False
    // when none is open there.
    bool book(const QString &locationId, const nlohmann::json &transaction,
              const std::function<Exact(Exact)> &expectedCash);
    // Keeps a register as it was made, with its transactions, or an attendance record.
    void keep(const Register &reg, const nlohmann::json &transactions = nlohmann::json::array());
    void keep(const Attendance &record);

    static nlohmann::ordered_json envelope(const nlohmann::ordered_json &data);
    nlohmann::ordered_json objectOf(const Register &reg) const;
    nlohmann::ordered_json objectOf(const Attendance &record) const;

protected:
    // A new id (throws past the last one).
    QString newId();
    const QString &businessId() const { return businessId_; }
    const QString &userId() const { return userId_; }
    BackendStore &file() const { return file_; }

private:
    Response model(Endpoint endpoint, const Request &request);
    nlohmann::ordered_json noneObject(const QString &locationId) const;
    std::optional<Register> registerWhere(const char *sql, std::string_view key) const;
    std::optional<Attendance> attendanceWhere(const char *sql, std::string_view key) const;
    void update(const Register &reg);
    void update(const Attendance &record);
    void keepSums(const QString &registerId, const Sums &sums);

    BackendStore &file_;
    std::int64_t business_;
    QString businessId_;
    QString userId_;
    int nextId_ = 500;
};

} // namespace quillomar::backend
