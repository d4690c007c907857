/*
 * Answers the cash register and attendance requests of one business from the tables registers,
 * register_transactions and attendances. A request goes through answer() into model(), which looks
 * up a record, changes its copy in memory and writes that back with keep() or update(), all in one
 * transaction. A register's row also holds sums of its transactions: workOutSums() makes them from
 * all stored transactions, while book() adds a single one to them, and both leave the sorting of
 * amounts to Sums::add. Ids travel as text inside and become numbers in objectOf().
 */
#include "backend/register_store.h"

#include "backend/date_times.h"
#include "backend/exact_amount.h"
#include "backend/json_values.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quillomar::backend {

namespace {

// A body that is no object, or lacks the key, gives an empty text, so callers can ask for fields
// without checking the body first.
QString field(const nlohmann::ordered_json &body, const char *key)
{
    return body.is_object() && body.contains(key) ? textOf(body.at(key)) : QString();
}

Response failure(int status, const char *message)
{
    return Response::json({{"success", false}, {"message", message}}, status);
}

} // namespace

// "current" stands before the "*" pattern that would fit it too, so that a search from the top
// does not take the word for a register id.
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

// The switch has no default, so a compiler that checks enum switches can point out a new endpoint
// missing here. A value outside the list counts as changing, the more careful answer.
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

// The business is held twice: as a number for binding to queries and as text for the records,
// which carry their ids as text.
RegisterStore::RegisterStore(BackendStore &file, std::int64_t business, QString userId)
    : file_(file), business_(business), businessId_(QString::number(business)), userId_(std::move(userId))
{
}

// The look-ups and the writes of a request share one transaction, so the test for an open register
// and the insert that relies on it belong together. A 404 or 409 is an ordinary reply, not an
// exception, and leaves the transaction function normally.
Response RegisterStore::answer(Endpoint endpoint, const Request &request)
{
    Response reply;
    file_.transaction([&] { reply = model(endpoint, request); });
    return reply;
}

namespace {

// The columns a register is read from, in the order readRegister takes them.
#define REGISTER_COLUMNS "id, local_id, user_id, location, status, created_at, closed_at, closing_amount, expected_cash"
// In the order readAttendance takes them. These lists are macros so that they join the SQL
// literals around them at compile time.
#define ATTENDANCE_COLUMNS "id, local_id, user_id, location, status, clock_in, clock_out"

// Makes a copy of the text, so a record stays valid after its query has moved on or is gone.
QString columnText(const BackendStore::Query &query, int column)
{
    const std::string_view text = query.view(column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The fields are filled by position. The business id is no column and is slipped in after the
// user, so from there on fields and columns are one apart: column 3, the location, is the fifth
// field. An expected cash that cannot be read becomes zero.
RegisterStore::Register readRegister(const BackendStore::Query &query, const QString &businessId)
{
    return {columnText(query, 0), columnText(query, 1), columnText(query, 2), businessId, columnText(query, 3),
            columnText(query, 4), columnText(query, 5), columnText(query, 6), columnText(query, 7),
            Exact::parseKept(query.view(8)).value_or(Exact())};
}

RegisterStore::Attendance readAttendance(const BackendStore::Query &query, const QString &businessId)
{
    return {columnText(query, 0), columnText(query, 1), columnText(query, 2), businessId, columnText(query, 3),
            columnText(query, 4), columnText(query, 5), columnText(query, 6)};
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

std::vector<RegisterStore::Register> RegisterStore::registers() const
{
    std::vector<Register> all;
    forEachRegister(0, registerCount(), [&all](const Register &reg) { all.push_back(reg); });
    return all;
}

// Visits the registers in the order of seq, so that pages follow on from one another. The SQL
// takes the limit before the offset, the reverse of the parameters here: offset 200 and limit 100
// bind 100 to the second placeholder and 200 to the third.
void RegisterStore::forEachRegister(std::int64_t offset, std::int64_t limit,
                                    const std::function<void(const Register &)> &visit) const
{
    BackendStore::Query query(file_, "SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? ORDER BY seq "
                                     "LIMIT ? OFFSET ?");
    query.bind(1, business_).bind(2, limit).bind(3, offset);
    while (query.step())
        visit(readRegister(query, businessId_));
}

std::int64_t RegisterStore::registerCount() const
{
    BackendStore::Query query(file_, "SELECT COUNT(*) FROM registers WHERE business = ?");
    // COUNT(*) gives one row even for an empty table, so the result of step() needs no check.
    query.bind(1, business_).step();
    return query.integer(0);
}

// Both days are included. A register whose day is NULL is in no range, because a comparison with
// NULL is not true in SQL.
std::vector<RegisterStore::Register> RegisterStore::registersOpened(const std::string &first,
                                                                   const std::string &last) const
{
    BackendStore::Query query(file_, "SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? AND day >= ? "
                                     "AND day <= ? ORDER BY seq");
    query.bind(1, business_).bind(2, first).bind(3, last);
    std::vector<Register> found;
    while (query.step())
        found.push_back(readRegister(query, businessId_));
    return found;
}

std::vector<RegisterStore::Attendance> RegisterStore::attendances() const
{
    BackendStore::Query query(file_, "SELECT " ATTENDANCE_COLUMNS " FROM attendances WHERE business = ? ORDER BY seq");
    query.bind(1, business_);
    std::vector<Attendance> all;
    while (query.step())
        all.push_back(readAttendance(query, businessId_));
    return all;
}

// A stored text that is not valid JSON is parsed without an exception and becomes a discarded
// value; Sums::add passes over it, as it is no object.
nlohmann::json RegisterStore::transactionsOf(const QString &registerId) const
{
    BackendStore::Query query(file_, "SELECT json FROM register_transactions WHERE business = ? AND register = ? "
                                     "ORDER BY seq");
    query.bind(1, business_).bind(2, utf8(registerId));
    nlohmann::json all = nlohmann::json::array();
    while (query.step())
        all.push_back(nlohmann::json::parse(query.view(0), nullptr, false));
    return all;
}

// Adds one transaction to the sums: "initial" goes to the opening cash, "sell" to the total of its
// pay method, and other types change nothing. With roundAt, the amount is rounded before it is
// added, so the result is a sum of rounded amounts and not a rounded sum.
void RegisterStore::Sums::add(const nlohmann::json &transaction, std::optional<int> roundAt)
{
    if (!transaction.is_object())
        return;
    const QString type = textOf(transaction.value("transaction_type", nlohmann::json()));
    const bool sale = type == QLatin1String("sell");
    if (!sale && type != QLatin1String("initial"))
        return;
    // An amount that cannot be read counts as zero, which leaves both the totals and places as
    // they were.
    Exact amount = Exact::of(transaction.value("amount", nlohmann::json())).value_or(Exact());
    if (roundAt)
        amount = amount.rounded(*roundAt);
    // places grows to the fewest decimals that show each amount so far exactly, with kScale as its
    // limit. With a kScale of at least 2, 12.25 takes it from 0 to 2, since rounding to 0 or 1
    // places changes the amount; 7.5 after that leaves it at 2.
    while (places < Exact::kScale && amount.rounded(places) != amount)
        ++places;
    if (!sale) {
        opening += amount;
        return;
    }
    // The conditional below picks the total itself, not a copy of it, so += changes the member. A
    // method other than "cash" and "card" counts as other.
    const QString method = textOf(transaction.value("pay_method", nlohmann::json()));
    (method == QLatin1String("cash") ? cash : method == QLatin1String("card") ? card : other) += amount;
}

// A filled sums_places is the mark that the sums have been worked out. Nothing is returned both
// for a register without them and for an unknown id, so the caller must know that the register
// exists.
std::optional<RegisterStore::Sums> RegisterStore::sumsOf(const QString &registerId) const
{
    BackendStore::Query query(file_, "SELECT opening_cash, cash_sales, card_sales, other_sales, sums_places "
                                     "FROM registers WHERE business = ? AND id = ? AND sums_places IS NOT NULL "
                                     "ORDER BY seq LIMIT 1");
    query.bind(1, business_).bind(2, utf8(registerId));
    if (!query.step())
        return std::nullopt;
    const auto sum = [&query](int column) { return Exact::parseKept(query.view(column)).value_or(Exact()); };
    return Sums{sum(0), sum(1), sum(2), sum(3), int(query.integer(4))};
}

// Starts from empty sums and replaces what the row held, so it can be repeated without counting
// anything twice. The transactions must be stored before the call.
void RegisterStore::workOutSums(const QString &registerId)
{
    Sums sums;
    for (const auto &transaction : transactionsOf(registerId))
        sums.add(transaction);
    keepSums(registerId, sums);
}

// The sums are written as decimal text with kScale places, because a binary floating-point column
// would round amounts such as 0.1. Writing sums_places as well is what lets sumsOf() find them
// from now on.
void RegisterStore::keepSums(const QString &registerId, const Sums &sums)
{
    BackendStore::Query(file_, "UPDATE registers SET opening_cash = ?, cash_sales = ?, card_sales = ?, "
                               "other_sales = ?, sums_places = ? WHERE business = ? AND id = ?")
        .bind(1, sums.opening.text(Exact::kScale))
        .bind(2, sums.cash.text(Exact::kScale))
        .bind(3, sums.card.text(Exact::kScale))
        .bind(4, sums.other.text(Exact::kScale))
        .bind(5, std::int64_t(sums.places))
        .bind(6, business_)
        .bind(7, utf8(registerId))
        .run();
}

// The SQL must select REGISTER_COLUMNS and have two placeholders, the business first and the key
// second. Only the first row is read, so the ORDER BY of the statement decides which register is
// meant if several fit.
std::optional<RegisterStore::Register> RegisterStore::registerWhere(const char *sql, std::string_view key) const
{
    BackendStore::Query query(file_, sql);
    query.bind(1, business_).bind(2, key);
    if (!query.step())
        return std::nullopt;
    return readRegister(query, businessId_);
}

// The counterpart of registerWhere: the same two placeholders, but the statement must select
// ATTENDANCE_COLUMNS.
std::optional<RegisterStore::Attendance> RegisterStore::attendanceWhere(const char *sql, std::string_view key) const
{
    BackendStore::Query query(file_, sql);
    query.bind(1, business_).bind(2, key);
    if (!query.step())
        return std::nullopt;
    return readAttendance(query, businessId_);
}

// Stores a new register with its transactions but leaves the columns of the sums alone, so
// workOutSums() has to follow.
void RegisterStore::keep(const Register &reg, const nlohmann::json &transactions)
{
    // The day is worked out once, when the row is made, for the search in registersOpened(). A
    // created_at without a usable day still lets the register be stored, just without a day.
    const auto day = recordDayOf(reg.createdAt);
    BackendStore::Query(file_, "INSERT INTO registers (business, id, local_id, user_id, location, status, created_at, "
                               "closed_at, closing_amount, expected_cash, day) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, business_)
        .bind(2, utf8(reg.id))
        .bind(3, utf8(reg.localId))
        .bind(4, utf8(reg.userId))
        .bind(5, utf8(reg.locationId))
        .bind(6, utf8(reg.status))
        .bind(7, utf8(reg.createdAt))
        .bind(8, utf8(reg.closedAt))
        .bind(9, utf8(reg.closingAmount))
        .bind(10, reg.expectedCash.text(Exact::kScale))
        .bind(11, day ? std::optional<std::string>(dayText(*day)) : std::nullopt)
        .run();
    for (const auto &transaction : transactions)
        BackendStore::Query(file_, "INSERT INTO register_transactions (business, register, json) VALUES (?, ?, ?)")
            .bind(1, business_)
            .bind(2, utf8(reg.id))
            .bind(3, transaction.dump())
            .run();
}

void RegisterStore::keep(const Attendance &record)
{
    BackendStore::Query(file_, "INSERT INTO attendances (business, id, local_id, user_id, location, status, clock_in, "
                               "clock_out) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, business_)
        .bind(2, utf8(record.id))
        .bind(3, utf8(record.localId))
        .bind(4, utf8(record.userId))
        .bind(5, utf8(record.locationId))
        .bind(6, utf8(record.status))
        .bind(7, utf8(record.clockInTime))
        .bind(8, utf8(record.clockOutTime))
        .run();
}

// Writes only what can change after the opening. A change to another field of the record, such as
// its location, would be lost here without notice.
void RegisterStore::update(const Register &reg)
{
    BackendStore::Query(file_, "UPDATE registers SET status = ?, closed_at = ?, closing_amount = ?, expected_cash = ? "
                               "WHERE business = ? AND id = ?")
        .bind(1, utf8(reg.status))
        .bind(2, utf8(reg.closedAt))
        .bind(3, utf8(reg.closingAmount))
        .bind(4, reg.expectedCash.text(Exact::kScale))
        .bind(5, business_)
        .bind(6, utf8(reg.id))
        .run();
}

// Only the status and the clock-out time are written; the other fields are fixed once keep() has
// stored them.
void RegisterStore::update(const Attendance &record)
{
    BackendStore::Query(file_, "UPDATE attendances SET status = ?, clock_out = ? WHERE business = ? AND id = ?")
        .bind(1, utf8(record.status))
        .bind(2, utf8(record.clockOutTime))
        .bind(3, business_)
        .bind(4, utf8(record.id))
        .run();
}

// Books a transaction on the open register of a location, the one with the lowest seq if there
// were several. Without an open register it returns false and has written nothing. It makes up to
// three writes that belong together and starts no transaction itself, so the caller's has to cover
// them.
bool RegisterStore::book(const QString &locationId, const nlohmann::json &transaction,
                         const std::function<Exact(Exact)> &expectedCash)
{
    auto reg = registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? AND status = 'open' "
                             "AND location = ? ORDER BY seq LIMIT 1",
                             utf8(locationId));
    if (!reg)
        return false;
    BackendStore::Query(file_, "INSERT INTO register_transactions (business, register, json) VALUES (?, ?, ?)")
        .bind(1, business_)
        .bind(2, utf8(reg->id))
        .bind(3, transaction.dump())
        .run();
    // The register's sums take the transaction with it (worked out whole if they never were).
    if (auto sums = sumsOf(reg->id)) {
        // Adding to the kept sums saves reading all the transactions of the register again for
        // each booking.
        sums->add(transaction);
        keepSums(reg->id, *sums);
    } else {
        // The new transaction is already in the table and is counted by this pass, so adding it
        // here as well would count it twice.
        workOutSums(reg->id);
    }
    // The function gets the old expected cash and returns the new total, not the difference: for a
    // cash sale of 25 on 100 it has to return 125. If it returns 100 unchanged, the update is
    // skipped.
    const Exact cash = expectedCash(reg->expectedCash);
    if (cash != reg->expectedCash) {
        reg->expectedCash = cash;
        update(*reg);
    }
    return true;
}

// Registers and attendances share one counter: if a register gets 7, a clock-in right after it
// gets 8. Keeping ids within int also lets objectOf() read them back with toInt(). The largest int
// itself is not given out, as the increment after it would overflow.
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

// toInt() gives 0 for a text that is no number, so an empty location goes out as 0. The expected
// cash becomes a double only here, for the reply; the stored value stays exact.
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
    // closed_at and closing_amount appear together or not at all, and it is the closing time that
    // decides.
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
    // Unlike closed_at of a register, this key is present in either case, with null standing for
    // "not clocked out yet".
    object["clock_out_time"] = record.clockOutTime.isEmpty() ? nlohmann::ordered_json()
                                                             : nlohmann::ordered_json(record.clockOutTime.toStdString());
    return object;
}

// Stands in for a record when nothing is open at a location. It goes out as a success, so a client
// has to look at the status "none" and not at the HTTP code.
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
    // The query string goes before the body. With neither, the location is an empty text and is
    // looked up and stored as such.
    const QString location = request.queryValue(QStringLiteral("location_id")).value_or(field(body, "location_id"));
    // The last part of the path, so "connector/api/cash-register/17" gives "17". Only the routes
    // ending in "*" use it.
    const std::string pathId = utf8(request.path.section(QLatin1Char('/'), -1));
    switch (endpoint) {
    case Endpoint::openRegister: {
        // A repeated request with a known local_id gets the register it made the first time. This
        // has to come before the test for an open register, or the repeat would be refused because
        // of its own first success.
        if (const auto known = registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? "
                                             "AND local_id = ? ORDER BY seq LIMIT 1",
                                             utf8(field(body, "local_id"))))
            return Response::json(envelope(objectOf(*known)));
        // One open register is allowed per location, whichever user opened it.
        if (registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? AND status = 'open' "
                          "AND location = ? ORDER BY seq LIMIT 1",
                          utf8(location)))
            return failure(409, "A register is already open.");
        Register reg{newId(), field(body, "local_id"), userId_, businessId_, location, QStringLiteral("open"),
                     field(body, "created_at"), QString(), QString(), Exact()};
        nlohmann::json kept = nlohmann::json::array();
        const auto transactions = body.is_object() ? body.find("cash_register_transactions") : body.end();
        // A missing list, or one that is no array, counts as empty. The conditional gives a
        // temporary, which the range-based for keeps alive until the loop ends.
        for (const auto &transaction : transactions != body.end() && transactions->is_array()
                                           ? *transactions
                                           : nlohmann::ordered_json::array()) {
            if (!transaction.is_object())
                continue;
            // Added as exact decimals, so the opening cash is the sum of what was counted.
            if (const auto amount = Exact::of(member(transaction, "amount")))
                reg.expectedCash += *amount;
            // The text in between turns the ordered JSON type of the body into the plain one that
            // keep() takes. An entry without a readable amount is kept too, though it added
            // nothing to the expected cash.
            kept.push_back(nlohmann::json::parse(transaction.dump()));
        }
        // The order matters: workOutSums() reads the stored transactions and updates the
        // register's row, so both must be there first.
        keep(reg, kept);
        workOutSums(reg.id);
        return Response::json(envelope(objectOf(reg)));
    }
    case Endpoint::closeRegister: {
        auto reg = registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? AND id = ? "
                                 "ORDER BY seq LIMIT 1",
                                 pathId);
        if (!reg)
            return failure(404, "No such register.");
        // Closing again changes nothing and returns the register as it was first closed, so a
        // repeated request cannot overwrite the closing time or the counted amount.
        if (reg->status == QLatin1String("open")) {
            reg->status = QStringLiteral("closed");
            reg->closedAt = field(body, "closed_at");
            reg->closingAmount = field(body, "closing_amount");
            update(*reg);
        }
        return Response::json(envelope(objectOf(*reg)));
    }
    case Endpoint::currentRegister:
        if (const auto open = registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? "
                                            "AND status = 'open' AND location = ? ORDER BY seq LIMIT 1",
                                            utf8(location)))
            return Response::json(envelope(objectOf(*open)));
        // Having no open register is a normal state and not a 404.
        return Response::json(envelope(noneObject(location)));
    case Endpoint::registerDetails: {
        const auto reg = registerWhere("SELECT " REGISTER_COLUMNS " FROM registers WHERE business = ? AND id = ? "
                                       "ORDER BY seq LIMIT 1",
                                       pathId);
        if (!reg)
            return failure(404, "No such register.");
        auto object = objectOf(*reg);
        // The transactions go through text here as well, this time from the plain JSON type to the
        // ordered one of the reply.
        object["cash_register_transactions"] = nlohmann::ordered_json::parse(transactionsOf(reg->id).dump());
        // This reply has a shape of its own: data is an array holding the one register, and there
        // is no "success" key as in envelope().
        return Response::json({{"data", nlohmann::ordered_json::array({object})}});
    }
    case Endpoint::clockIn: {
        // As with registers, a known local id returns the earlier record, and it is looked up
        // before the test for an open attendance so that a repeat is not answered with 409.
        if (const auto known = attendanceWhere("SELECT " ATTENDANCE_COLUMNS " FROM attendances WHERE business = ? "
                                               "AND local_id = ? ORDER BY seq LIMIT 1",
                                               utf8(field(body, "attendance_local_id"))))
            return Response::json(envelope(objectOf(*known)));
        // The limit is one open attendance per location, not per user: the query does not look at
        // user_id.
        if (attendanceWhere("SELECT " ATTENDANCE_COLUMNS " FROM attendances WHERE business = ? AND status = 'open' "
                            "AND location = ? ORDER BY seq LIMIT 1",
                            utf8(location)))
            return failure(409, "Already clocked in.");
        const Attendance record{newId(), field(body, "attendance_local_id"), userId_, businessId_, location,
                                QStringLiteral("open"), field(body, "occurred_at"), QString()};
        keep(record);
        return Response::json(envelope(objectOf(record)));
    }
    case Endpoint::clockOut: {
        // This route has no id in its path, so the attendance is named by attendance_id in the
        // body.
        auto record = attendanceWhere("SELECT " ATTENDANCE_COLUMNS " FROM attendances WHERE business = ? AND id = ? "
                                      "ORDER BY seq LIMIT 1",
                                      utf8(field(body, "attendance_id")));
        if (!record)
            return failure(404, "No such attendance.");
        // Only an open attendance is changed; a second clock-out leaves the first time in place
        // and gets the same record back.
        if (record->status == QLatin1String("open")) {
            record->status = QStringLiteral("closed");
            record->clockOutTime = field(body, "occurred_at");
            update(*record);
        }
        return Response::json(envelope(objectOf(*record)));
    }
    case Endpoint::currentAttendance:
        if (const auto open = attendanceWhere("SELECT " ATTENDANCE_COLUMNS " FROM attendances WHERE business = ? "
                                              "AND status = 'open' AND location = ? ORDER BY seq LIMIT 1",
                                              utf8(location)))
            return Response::json(envelope(objectOf(*open)));
        return Response::json(envelope(noneObject(location)));
    }
    // Each endpoint above returns from its own case, so only a value outside the enum gets here.
    return failure(500, "unreachable");
}

} // namespace quillomar::backend
