#include "backend/file_schema.h"

#include "backend/backend_store.h"
#include "backend/earlier_rows.h"
#include "backend/json_values.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"

#include <QString>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;
using Query = BackendStore::Query;

// ---- Version 1: the tables of every business, an earlier file's rows taken in --------------

// A file made before businesses were told apart had one business: its rows, uploads, sessions,
// set-aside rows, registers and attendances are the sample's.
void takeOverOneBusinessFile(BackendStore &file, std::int64_t sampleBusiness)
{
    const std::string sample = std::to_string(sampleBusiness);
    if (file.hasColumn("list_rows", "list") && !file.hasColumn("list_rows", "business")) {
        file.run("ALTER TABLE list_rows RENAME TO list_rows_before_businesses");
        file.run("CREATE TABLE list_rows (business INTEGER NOT NULL, list TEXT NOT NULL, position INTEGER NOT NULL, "
                 "json TEXT NOT NULL, PRIMARY KEY (business, list, position)) WITHOUT ROWID");
        file.run(("INSERT INTO list_rows (business, list, position, json) SELECT " + sample
                      + ", list, position, json FROM list_rows_before_businesses")
                      .c_str());
        file.run("DROP TABLE list_rows_before_businesses");
    }
    if (file.hasColumn("uploads", "kind") && !file.hasColumn("uploads", "business")) {
        file.run("ALTER TABLE uploads RENAME TO uploads_before_businesses");
        file.run("CREATE TABLE uploads (business INTEGER NOT NULL, kind INTEGER NOT NULL, local_id TEXT NOT NULL, "
                 "id INTEGER NOT NULL, deliveries INTEGER NOT NULL, json TEXT NOT NULL, "
                 "PRIMARY KEY (business, kind, local_id))");
        file.run(("INSERT INTO uploads (business, kind, local_id, id, deliveries, json) SELECT " + sample
                      + ", kind, local_id, id, deliveries, json FROM uploads_before_businesses")
                      .c_str());
        file.run("DROP TABLE uploads_before_businesses");
    }
    if (file.hasColumn("sessions", "token_digest") && !file.hasColumn("sessions", "business")) {
        file.run(("ALTER TABLE sessions ADD COLUMN business INTEGER NOT NULL DEFAULT " + sample).c_str());
        // A demo of the previous version ran on the sample business itself; a demo has its own
        // business now, so such a session ends (its device leaves the demo as when it expires).
        file.run("DELETE FROM sessions WHERE token_digest IN (SELECT substr(key, 14) FROM settings "
                 "WHERE key LIKE 'demo\\_session:%' ESCAPE '\\')");
        file.run("DELETE FROM settings WHERE key LIKE 'demo\\_session:%' ESCAPE '\\'");
    }
    // Rows an earlier version set aside were the sample's.
    if (file.hasColumn("set_aside", "source") && !file.hasColumn("set_aside", "business"))
        file.run(("ALTER TABLE set_aside ADD COLUMN business INTEGER NOT NULL DEFAULT " + sample).c_str());
    // The registers and attendance records were the file's own; they are the sample's.
    for (const char *key : {"registers", "attendances"}) {
        if (const auto value = file.setting(key)) {
            file.setBusinessSetting(sampleBusiness, key, *value);
            Query(file, "DELETE FROM settings WHERE key = ?").bind(1, std::string(key)).step();
        }
    }
    if (file.setting("seeded"))
        file.keepBusiness(sampleBusiness);
}

void makeUploadTables(BackendStore &file)
{
    file.run("CREATE TABLE IF NOT EXISTS uploads (business INTEGER NOT NULL, kind INTEGER NOT NULL, "
             "local_id TEXT NOT NULL, id INTEGER NOT NULL, deliveries INTEGER NOT NULL, json TEXT NOT NULL, "
             "PRIMARY KEY (business, kind, local_id))");
    // The keys a record is found by, written with its row (an earlier file's rows get them in a
    // step of their own), so that no request reads more rows than it names.
    for (const char *column : {"invoice_no TEXT", "parent INTEGER", "day TEXT",
                               "suspended INTEGER NOT NULL DEFAULT 0", "is_current INTEGER NOT NULL DEFAULT 0",
                               "keyed INTEGER NOT NULL DEFAULT 0"}) {
        const std::string definition(column);
        if (!file.hasColumn("uploads", definition.substr(0, definition.find(' ')).c_str()))
            file.run(("ALTER TABLE uploads ADD COLUMN " + definition).c_str());
    }
    file.run("CREATE INDEX IF NOT EXISTS uploads_id ON uploads (business, kind, id)");
    // Each ends in the id, so that the records it finds come in upload order.
    file.run("CREATE INDEX IF NOT EXISTS uploads_invoice ON uploads (business, kind, invoice_no, id) "
             "WHERE invoice_no IS NOT NULL");
    file.run("CREATE INDEX IF NOT EXISTS uploads_parent ON uploads (business, kind, parent, id) "
             "WHERE parent IS NOT NULL");
    file.run("CREATE INDEX IF NOT EXISTS uploads_current ON uploads (business, kind, is_current, id)");
    file.run("CREATE INDEX IF NOT EXISTS uploads_day ON uploads (business, kind, day)");
    file.run("CREATE INDEX IF NOT EXISTS uploads_held ON uploads (business, kind, id) "
             "WHERE suspended = 1 AND is_current = 1");
    file.run("CREATE INDEX IF NOT EXISTS uploads_unkeyed ON uploads (keyed) WHERE keyed = 0");
    // What the stored sales took of each variation at each branch, returns put back, and how
    // many movements name the figure (it is there while any does).
    file.run("CREATE TABLE IF NOT EXISTS stock_taken (business INTEGER NOT NULL, variation INTEGER NOT NULL, "
             "location TEXT NOT NULL, quantity TEXT NOT NULL, movements INTEGER NOT NULL, "
             "PRIMARY KEY (business, variation, location)) WITHOUT ROWID");
    // What left the sample's stock at cost on each day at each branch, in the currency's places,
    // and the days whose figures are all there: kept as records are stored; a day without them is
    // worked out when profit and loss next asks for it.
    file.run("CREATE TABLE IF NOT EXISTS stock_moved_days (business INTEGER NOT NULL, places INTEGER NOT NULL, "
             "day TEXT NOT NULL, location TEXT NOT NULL, value TEXT NOT NULL, "
             "PRIMARY KEY (business, places, day, location)) WITHOUT ROWID");
    file.run("CREATE TABLE IF NOT EXISTS stock_moved_days_worked_out (business INTEGER NOT NULL, "
             "places INTEGER NOT NULL, day TEXT NOT NULL, PRIMARY KEY (business, places, day)) WITHOUT ROWID");
}

void baseTables(BackendStore &file, std::int64_t sampleBusiness)
{
    file.run("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    // AUTOINCREMENT: the id of a removed business (an ended demo) is never given again.
    file.run("CREATE TABLE IF NOT EXISTS businesses (id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "demo_expires_at TEXT)");
    file.run("CREATE TABLE IF NOT EXISTS business_settings (business INTEGER NOT NULL, key TEXT NOT NULL, "
             "value TEXT NOT NULL, PRIMARY KEY (business, key)) WITHOUT ROWID");
    takeOverOneBusinessFile(file, sampleBusiness);
    file.run("CREATE TABLE IF NOT EXISTS list_rows (business INTEGER NOT NULL, list TEXT NOT NULL, "
             "position INTEGER NOT NULL, json TEXT NOT NULL, PRIMARY KEY (business, list, position)) "
             "WITHOUT ROWID");
    makeUploadTables(file);
    file.run("CREATE TABLE IF NOT EXISTS sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL, "
             "business INTEGER NOT NULL, expires_at TEXT)");
    // Files from before sessions expired have no expiry column (whether or not they told
    // businesses apart: the business column is added above).
    if (!file.hasColumn("sessions", "expires_at"))
        file.run("ALTER TABLE sessions ADD COLUMN expires_at TEXT");
    // Each business's register sessions, what was booked on each, and its attendance
    // records, a row each (ids are the registers' own, as text).
    file.run("CREATE TABLE IF NOT EXISTS registers (seq INTEGER PRIMARY KEY, business INTEGER NOT NULL, "
             "id TEXT NOT NULL, local_id TEXT NOT NULL, user_id TEXT NOT NULL, location TEXT NOT NULL, "
             "status TEXT NOT NULL, created_at TEXT NOT NULL, closed_at TEXT NOT NULL, "
             "closing_amount TEXT NOT NULL, expected_cash TEXT NOT NULL, day TEXT)");
    file.run("CREATE INDEX IF NOT EXISTS registers_id ON registers (business, id)");
    file.run("CREATE INDEX IF NOT EXISTS registers_local_id ON registers (business, local_id)");
    file.run("CREATE INDEX IF NOT EXISTS registers_open ON registers (business, location) WHERE status = 'open'");
    file.run("CREATE INDEX IF NOT EXISTS registers_day ON registers (business, day)");
    file.run("CREATE TABLE IF NOT EXISTS register_transactions (seq INTEGER PRIMARY KEY, "
             "business INTEGER NOT NULL, register TEXT NOT NULL, json TEXT NOT NULL)");
    file.run("CREATE INDEX IF NOT EXISTS register_transactions_register ON register_transactions "
             "(business, register, seq)");
    file.run("CREATE TABLE IF NOT EXISTS attendances (seq INTEGER PRIMARY KEY, business INTEGER NOT NULL, "
             "id TEXT NOT NULL, local_id TEXT NOT NULL, user_id TEXT NOT NULL, location TEXT NOT NULL, "
             "status TEXT NOT NULL, clock_in TEXT NOT NULL, clock_out TEXT NOT NULL)");
    file.run("CREATE INDEX IF NOT EXISTS attendances_id ON attendances (business, id)");
    file.run("CREATE INDEX IF NOT EXISTS attendances_local_id ON attendances (business, local_id)");
    file.run("CREATE INDEX IF NOT EXISTS attendances_open ON attendances (business, location) "
             "WHERE status = 'open'");
    file.run("CREATE TABLE IF NOT EXISTS set_aside (business INTEGER NOT NULL, source TEXT NOT NULL, "
             "json TEXT NOT NULL, reason TEXT NOT NULL, "
             "at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')))");
}

// ---- Version 2: an earlier file's uploads keyed -------------------------------------------

// Gives the uploads an earlier version stored (without the keys they are found by) their keys,
// sets aside those that cannot be read, settles which record is each id's transaction now and
// counts again what the sales took. Read in slices, and a slice let go before the next: what the
// step holds does not grow with the history. Each row's keys are worked out as the slice is
// read, and the slice keeps the keys, not the rows' text (the text of 2,000 rows was 3 MB; their
// keys are some 600 kB); they are written once the slice is read.
void keyUploads(BackendStore &file, std::int64_t)
{
    constexpr std::int64_t kSlice = 2000;
    struct Unkeyed {
        std::int64_t rowid = 0;
        std::int64_t business = 0;
        int kind = 0;
        std::int64_t id = 0;
        // Its keys as the file keeps them.
        std::optional<std::string> invoice;
        std::optional<std::string> parent;
        std::optional<std::string> day;
        bool suspended = false;
        // A row that cannot be read: the row as it was, and why.
        std::optional<std::pair<BackendStore::Upload, std::string>> unreadable;
    };
    std::set<std::int64_t> businesses;
    std::int64_t highest = 0;
    for (std::int64_t after = 0;;) {
        std::vector<Unkeyed> slice;
        {
            Query query(file, "SELECT rowid, business, kind, local_id, id, deliveries, json FROM uploads "
                              "WHERE keyed = 0 AND rowid > ? ORDER BY rowid LIMIT ?");
            query.bind(1, after).bind(2, kSlice);
            while (query.step()) {
                Unkeyed unkeyed{query.integer(0), query.integer(1), int(query.integer(2)), query.integer(4)};
                BackendStore::Upload upload{unkeyed.kind, query.text(3), unkeyed.id, int(query.integer(5)),
                                            query.text(6)};
                Json row;
                if (auto reason = unreadableUpload(upload, row)) {
                    unkeyed.unreadable.emplace(std::move(upload), std::move(*reason));
                } else {
                    const UploadRecords::Keys keys = UploadRecords::keysOf(row);
                    unkeyed.invoice = keys.invoice;
                    if (keys.parent)
                        unkeyed.parent = std::to_string(*keys.parent);
                    unkeyed.day = keys.dayText();
                    unkeyed.suspended = keys.suspended;
                    highest = std::max(highest, UploadStore::highestIdOf(row));
                }
                slice.push_back(std::move(unkeyed));
            }
        }
        if (slice.empty())
            break;
        after = slice.back().rowid;
        std::set<std::tuple<std::int64_t, int, std::int64_t>> ids;
        for (const Unkeyed &unkeyed : slice) {
            if (unkeyed.unreadable) {
                const auto &[upload, reason] = *unkeyed.unreadable;
                file.setAside(unkeyed.business, "uploads:" + std::to_string(upload.kind) + ":" + upload.localId,
                              upload.json, reason);
                file.removeUpload(unkeyed.business, upload.kind, upload.localId);
                logSetAside("upload", reason);
                continue;
            }
            Query(file, "UPDATE uploads SET invoice_no = ?, parent = ?, day = ?, suspended = ?, keyed = 1 "
                        "WHERE rowid = ?")
                .bind(1, unkeyed.invoice)
                .bind(2, unkeyed.parent)
                .bind(3, unkeyed.day)
                .bind(4, std::int64_t(unkeyed.suspended))
                .bind(5, unkeyed.rowid)
                .run();
            ids.insert({unkeyed.business, unkeyed.kind, unkeyed.id});
            businesses.insert(unkeyed.business);
        }
        // Settled over every record under the id: one keyed in a later slice settles it again.
        for (const auto &[business, kind, id] : ids)
            UploadRecords::settleCurrentIn(file, business, UploadRecords::Kind(kind), id);
    }
    // What the sales took is counted again, over the rows as they now are.
    for (const std::int64_t business : businesses) {
        const UploadRecords records(file, business);
        StockTaken(records).recount();
    }
    if (businesses.empty())
        return;
    // Ids given out before, nested ones (lines, payments) included, are never given again; a
    // count past the largest id (an earlier version took ids from devices) starts from the ids
    // the file holds.
    bool ok = false;
    std::int64_t next = QString::fromStdString(file.setting("next_id").value_or("")).toLongLong(&ok);
    if (!ok || next < 1000 || next > UploadStore::kLargestId)
        next = 1000;
    next = std::max(next, std::min(highest + 1, UploadStore::kLargestId + 1));
    file.setSetting("next_id", std::to_string(next));
}

// ---- Version 3: an earlier file's registers and attendances in tables of their own ---------

QString textAt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Takes the lists an earlier version kept whole in a business's settings into the tables; rows
// that cannot be read are set aside.
void takeOverRegisters(BackendStore &file, std::int64_t business)
{
    const auto registersText = file.businessSetting(business, "registers");
    const auto attendancesText = file.businessSetting(business, "attendances");
    std::vector<std::tuple<std::string, std::string, std::string>> setAside;
    const auto load = [&](const char *key, const std::optional<std::string> &text) {
        if (!text)
            return Json::array();
        const Json rows = Json::parse(*text, nullptr, false);
        // A list that does not read, or holds something too deep to write back, is kept whole
        // as it was; what reads of it is used.
        if (!rows.is_array() || depthOf(rows, kMaxNesting) > kMaxNesting)
            setAside.emplace_back(key, *text, rows.is_array() ? "nested too deep" : "not a JSON list");
        return rows.is_array() ? rows : Json::array();
    };
    RegisterStore kept(file, business, QString());
    const Json registers = load("registers", registersText);
    const bool registersKeptWhole = !setAside.empty();
    for (const auto &row : registers) {
        if (const auto reason = unreadableRegister(row)) {
            const bool writable = row.is_object() ? depthOf(row, kMaxNesting) <= kMaxNesting : !row.is_structured();
            if (!registersKeptWhole || writable)
                setAside.emplace_back("registers", writable ? row.dump() : std::string("(kept with the whole list)"),
                                      *reason);
            continue;
        }
        RegisterStore::Register r;
        r.id = textAt(row, "id");
        r.localId = textAt(row, "local_id");
        r.userId = textAt(row, "user_id");
        r.businessId = QString::number(business);
        r.locationId = textAt(row, "location_id");
        r.status = textAt(row, "status");
        r.createdAt = textAt(row, "created_at");
        r.closedAt = textAt(row, "closed_at");
        r.closingAmount = textAt(row, "closing_amount");
        r.expectedCash = Exact::of(member(row, "expected_cash")).value_or(Exact());
        kept.keep(r, row.value("transactions", nlohmann::json::array()));
    }
    for (const auto &row : load("attendances", attendancesText)) {
        if (!row.is_object() || depthOf(row, kMaxNesting) > kMaxNesting) {
            // One too deep to write is kept with the whole list.
            if (depthOf(row, kMaxNesting) <= kMaxNesting)
                setAside.emplace_back("attendances", row.dump(), "not an object");
            continue;
        }
        kept.keep(RegisterStore::Attendance{textAt(row, "id"), textAt(row, "local_id"), textAt(row, "user_id"),
                                            QString::number(business), textAt(row, "location_id"),
                                            textAt(row, "status"), textAt(row, "clock_in_time"),
                                            textAt(row, "clock_out_time")});
    }
    for (const auto &[source, json, reason] : setAside) {
        file.setAside(business, source, json, reason);
        logSetAside(source.c_str(), reason);
    }
    file.removeBusinessSetting(business, "registers");
    file.removeBusinessSetting(business, "attendances");
}

void registersInTables(BackendStore &file, std::int64_t)
{
    std::vector<std::int64_t> holders;
    Query query(file, "SELECT DISTINCT business FROM business_settings WHERE key IN ('registers', 'attendances') "
                      "ORDER BY business");
    while (query.step())
        holders.push_back(query.integer(0));
    for (const std::int64_t business : holders)
        takeOverRegisters(file, business);
}

// ---- Version 4: the reports' figures of each day -------------------------------------------

// The reports' figures of each day, branch and hour, and of each day, branch and what a report
// groups by, in the currency's places of the business (see ReportFigures): kept as records are
// stored, and worked out from the records at the back-end's start for a business that has none
// kept on its basis (until then a report counts them from the records of its days). They take
// the place of the stock moved of each day, which a report worked out when it asked for it.
void reportFigureTables(BackendStore &file, std::int64_t)
{
    file.run("DROP TABLE IF EXISTS stock_moved_days");
    file.run("DROP TABLE IF EXISTS stock_moved_days_worked_out");
    // No figure of an earlier file was kept on any basis.
    file.run("DELETE FROM business_settings WHERE key = 'report_figures'");
    file.run("CREATE TABLE IF NOT EXISTS sales_days (business INTEGER NOT NULL, places INTEGER NOT NULL, "
             "day TEXT NOT NULL, location TEXT NOT NULL, hour INTEGER NOT NULL, invoices INTEGER NOT NULL, "
             "items INTEGER NOT NULL, gross INTEGER NOT NULL, discounts INTEGER NOT NULL, "
             "shipping INTEGER NOT NULL, sales_net INTEGER NOT NULL, returns INTEGER NOT NULL, tax INTEGER NOT NULL, "
             "net_ex_tax INTEGER NOT NULL, sample_cost INTEGER NOT NULL, "
             "PRIMARY KEY (business, places, day, location, hour)) WITHOUT ROWID");
    file.run("CREATE TABLE IF NOT EXISTS sales_day_groups (business INTEGER NOT NULL, places INTEGER NOT NULL, "
             "kind INTEGER NOT NULL, day TEXT NOT NULL, location TEXT NOT NULL, key TEXT NOT NULL, "
             "entries INTEGER NOT NULL, tally INTEGER NOT NULL, amount INTEGER NOT NULL, extra INTEGER NOT NULL, "
             "first INTEGER NOT NULL, PRIMARY KEY (business, places, kind, day, location, key)) WITHOUT ROWID");
}

// ---- Version 5: each register's sums ------------------------------------------------------

// What each register's transactions come to (RegisterStore::Sums), kept with the register as
// transactions are booked, so that a report of registers reads one row per register however
// many sales were booked on it; worked out here for the registers of an earlier file.
void registerSums(BackendStore &file, std::int64_t)
{
    for (const auto &[column, type] : {std::pair{"opening_cash", "TEXT"}, std::pair{"cash_sales", "TEXT"},
                                       std::pair{"card_sales", "TEXT"}, std::pair{"other_sales", "TEXT"},
                                       std::pair{"sums_places", "INTEGER"}})
        if (!file.hasColumn("registers", column))
            file.run((std::string("ALTER TABLE registers ADD COLUMN ") + column + ' ' + type).c_str());
    std::vector<std::pair<std::int64_t, QString>> registers;
    {
        Query query(file, "SELECT business, id FROM registers ORDER BY seq");
        while (query.step())
            registers.emplace_back(query.integer(0), QString::fromStdString(query.text(1)));
    }
    for (const auto &[business, id] : registers)
        RegisterStore(file, business, QString()).workOutSums(id);
}

// The ladder: the step at index n takes a file at version n to version n + 1. A new step is one
// more line at the end (its function above); the steps before it stay as they are.
constexpr SchemaStep kSteps[] = {
    {"the tables of every business", baseTables},
    {"the keys of an earlier file's uploads", keyUploads},
    {"an earlier file's registers and attendances in tables", registersInTables},
    {"the reports' figures of each day", reportFigureTables},
    {"each register's sums", registerSums},
};

} // namespace

std::span<const SchemaStep> schemaSteps()
{
    return kSteps;
}

int currentSchemaVersion()
{
    return int(std::size(kSteps));
}

namespace {

void refuseLaterVersion(int found)
{
    if (found > currentSchemaVersion())
        throw StoreError("The file's schema is of version " + std::to_string(found) + ", later than this program's ("
                         + std::to_string(currentSchemaVersion()) + ").");
}

} // namespace

void upgradeSchema(BackendStore &file, std::int64_t sampleBusiness)
{
    const int found = file.schemaVersion();
    refuseLaterVersion(found);
    if (found == currentSchemaVersion())
        return;
    // Each step reads the version again inside its own transaction: another program that opened
    // the file at the same time may have taken the step meanwhile.
    int version = found;
    for (bool current = false; !current;) {
        try {
            file.transaction([&] {
                version = file.schemaVersion();
                refuseLaterVersion(version);
                current = version == currentSchemaVersion();
                if (current)
                    return;
                kSteps[version].run(file, sampleBusiness);
                file.setSchemaVersion(version + 1);
            });
        } catch (const StoreError &error) {
            if (version >= currentSchemaVersion())
                throw;
            throw StoreError("Cannot bring the file to version " + std::to_string(version + 1) + " ("
                             + kSteps[version].what + "): " + error.what());
        }
    }
}

} // namespace quillomar::backend
