#include "backend/register_store.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quillomar::backend {

namespace {

// The record of a list (registers or attendances) with that id, or none.
template <typename Record>
Record *withId(std::vector<Record> &records, const QString &id)
{
    const auto found = std::find_if(records.begin(), records.end(), [&id](const Record &r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// The record open at the branch, or none.
template <typename Record>
const Record *openAt(const std::vector<Record> &records, const QString &location)
{
    const auto found = std::find_if(records.begin(), records.end(), [&location](const Record &r) {
        return r.status == QLatin1String("open") && r.locationId == location;
    });
    return found == records.end() ? nullptr : &*found;
}

QString field(const nlohmann::ordered_json &body, const char *key)
{
    return body.is_object() && body.contains(key) ? textOf(body.at(key)) : QString();
}

Response failure(int status, const char *message)
{
    return Response::json({{"success", false}, {"message", message}}, status);
}

} // namespace

const std::vector<RegisterStore::Route> &RegisterStore::routes()
{
    static const std::vector<Route> table = {
        {"POST", QStringLiteral("connector/api/cash-register"), Endpoint::openRegister},
        {"PUT", QStringLiteral("connector/api/cash-register/*"), Endpoint::closeRegister},
        {"GET", QStringLiteral("connector/api/cash-register/current"), Endpoint::currentRegister},
        {"GET", QStringLiteral("connector/api/cash-register/*"), Endpoint::registerDetails},
        {"POST", QStringLiteral("connector/api/attendance/clock-in"), Endpoint::clockIn},
        {"POST", QStringLiteral("connector/api/attendance/clock-out"), Endpoint::clockOut},
        {"GET", QStringLiteral("connector/api/attendance/current"), Endpoint::currentAttendance},
    };
    return table;
}

bool RegisterStore::changes(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::openRegister:
    case Endpoint::closeRegister:
    case Endpoint::clockIn:
    case Endpoint::clockOut:
        return true;
    case Endpoint::currentRegister:
    case Endpoint::registerDetails:
    case Endpoint::currentAttendance:
        return false;
    }
    return true;
}

RegisterStore::RegisterStore(QString businessId, QString userId)
    : businessId_(std::move(businessId)), userId_(std::move(userId))
{
}

QString RegisterStore::newId()
{
    // Ids are never given twice: past the last one, nothing new is made.
    if (nextId_ == std::numeric_limits<int>::max())
        throw std::overflow_error("No register or attendance ids are left.");
    return QString::number(nextId_++);
}

nlohmann::ordered_json RegisterStore::envelope(const nlohmann::ordered_json &data)
{
    return {{"success", true}, {"data", data}};
}

nlohmann::ordered_json RegisterStore::objectOf(const Register &reg) const
{
    nlohmann::ordered_json object = {{"id", reg.id.toInt()},
                                     {"local_id", reg.localId.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(reg.localId.toStdString())},
                                     {"business_id", reg.businessId.toInt()},
                                     {"user_id", reg.userId.toInt()},
                                     {"location_id", reg.locationId.toInt()},
                                     {"status", reg.status.toStdString()},
                                     {"created_at", reg.createdAt.toStdString()},
                                     {"expected_cash", reg.expectedCash.toDouble()}};
    if (!reg.closedAt.isEmpty()) {
        object["closed_at"] = reg.closedAt.toStdString();
        object["closing_amount"] = reg.closingAmount.toStdString();
    }
    return object;
}

nlohmann::ordered_json RegisterStore::objectOf(const Attendance &record) const
{
    nlohmann::ordered_json object = {{"id", record.id.toInt()},
                                     {"local_id", record.localId.toStdString()},
                                     {"business_id", record.businessId.toInt()},
                                     {"user_id", record.userId.toInt()},
                                     {"location_id", record.locationId.toInt()},
                                     {"status", record.status.toStdString()},
                                     {"clock_in_time", record.clockInTime.toStdString()}};
    object["clock_out_time"] = record.clockOutTime.isEmpty() ? nlohmann::ordered_json()
                                                             : nlohmann::ordered_json(record.clockOutTime.toStdString());
    return object;
}

nlohmann::ordered_json RegisterStore::noneObject(const QString &locationId) const
{
    return {{"status", "none"},
            {"business_id", businessId_.toInt()},
            {"user_id", userId_.toInt()},
            {"location_id", locationId.toInt()}};
}

Response RegisterStore::model(Endpoint endpoint, const Request &request)
{
    const auto body = request.json();
    const QString location = request.queryValue(QStringLiteral("location_id")).value_or(field(body, "location_id"));
    // The register or attendance open at the branch, or "none".
    const auto current = [&](const auto &records) {
        if (const auto *open = openAt(records, location))
            return Response::json(envelope(objectOf(*open)));
        return Response::json(envelope(noneObject(location)));
    };
    switch (endpoint) {
    case Endpoint::openRegister: {
        for (const auto &reg : registers) {
            if (reg.localId == field(body, "local_id"))
                return Response::json(envelope(objectOf(reg)));
        }
        for (const auto &reg : registers) {
            if (reg.status == QLatin1String("open") && reg.locationId == location)
                return failure(409, "A register is already open.");
        }
        Register reg{newId(), field(body, "local_id"), userId_, businessId_, location, QStringLiteral("open"),
                     field(body, "created_at"), QString(), QString(), Exact(), nlohmann::json::array()};
        const auto transactions = body.is_object() ? body.find("cash_register_transactions") : body.end();
        for (const auto &transaction : transactions != body.end() && transactions->is_array()
                                           ? *transactions
                                           : nlohmann::ordered_json::array()) {
            if (!transaction.is_object())
                continue;
            // Added as exact decimals, so the opening cash is the sum of what was counted.
            if (const auto amount = Exact::of(member(transaction, "amount")))
                reg.expectedCash += *amount;
            reg.transactions.push_back(nlohmann::json::parse(transaction.dump()));
        }
        registers.push_back(reg);
        return Response::json(envelope(objectOf(reg)));
    }
    case Endpoint::closeRegister: {
        Register *reg = withId(registers, request.path.section(QLatin1Char('/'), -1));
        if (!reg)
            return failure(404, "No such register.");
        if (reg->status == QLatin1String("open")) {
            reg->status = QStringLiteral("closed");
            reg->closedAt = field(body, "closed_at");
            reg->closingAmount = field(body, "closing_amount");
        }
        return Response::json(envelope(objectOf(*reg)));
    }
    case Endpoint::currentRegister:
        return current(registers);
    case Endpoint::registerDetails: {
        const Register *reg = withId(registers, request.path.section(QLatin1Char('/'), -1));
        if (!reg)
            return failure(404, "No such register.");
        auto object = objectOf(*reg);
        object["cash_register_transactions"] = nlohmann::ordered_json::parse(reg->transactions.dump());
        return Response::json({{"data", nlohmann::ordered_json::array({object})}});
    }
    case Endpoint::clockIn: {
        for (const auto &record : attendances) {
            if (record.localId == field(body, "attendance_local_id"))
                return Response::json(envelope(objectOf(record)));
        }
        if (openAt(attendances, location))
            return failure(409, "Already clocked in.");
        attendances.push_back({newId(), field(body, "attendance_local_id"), userId_, businessId_, location,
                               QStringLiteral("open"), field(body, "occurred_at"), QString()});
        return Response::json(envelope(objectOf(attendances.back())));
    }
    case Endpoint::clockOut: {
        Attendance *record = withId(attendances, field(body, "attendance_id"));
        if (!record)
            return failure(404, "No such attendance.");
        if (record->status == QLatin1String("open")) {
            record->status = QStringLiteral("closed");
            record->clockOutTime = field(body, "occurred_at");
        }
        return Response::json(envelope(objectOf(*record)));
    }
    case Endpoint::currentAttendance:
        return current(attendances);
    }
    return failure(500, "unreachable");
}

} // namespace quillomar::backend
