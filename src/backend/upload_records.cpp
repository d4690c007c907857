/*
 * Turns rows of the "uploads" table into Stored records and back, within one business and, for a
 * Table, one kind. Adding a record derives its search keys from its JSON, inserts it unmarked,
 * then settles which record under its id carries is_current. The reads of current records trust
 * that mark and the key columns without looking into the JSON, so a row written any other way must
 * have both set. Reads share one column list and one converter, and the rowid they return as seq
 * is what a later rewrite finds the row by.
 */
#include "backend/upload_records.h"

#include "backend/date_times.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <algorithm>
#include <tuple>

namespace quillomar::backend {

using namespace upload_rows;

namespace {

using Query = BackendStore::Query;

// The columns every read of records takes, in this order.
#define RECORD_COLUMNS "id, local_id, json, deliveries, rowid"

// Reads columns by position, so a change to RECORD_COLUMNS has to be matched here.
UploadRecords::Stored storedAt(const Query &query)
{
    UploadRecords::Stored record;
    record.id = query.integer(0);
    record.localId = QString::fromStdString(query.text(1));
    // Parsing is told not to throw. Text that is not JSON becomes an empty object, so one bad row
    // does not stop a whole read and its id and local id still come through.
    record.row = Json::parse(query.view(2), nullptr, false);
    if (record.row.is_discarded())
        record.row = Json::object();
    record.deliveries = int(query.integer(3));
    record.seq = query.integer(4);
    return record;
}

// Steps the query to its end and keeps the order its statement gave; no rows give an empty list.
std::vector<UploadRecords::Stored> allOf(Query &query)
{
    std::vector<UploadRecords::Stored> records;
    while (query.step())
        records.push_back(storedAt(query));
    return records;
}

std::optional<UploadRecords::Stored> firstOf(Query &query)
{
    if (!query.step())
        return std::nullopt;
    return storedAt(query);
}

} // namespace

// A twin is not found by the device's local id, because add stores it under a longer key.
std::optional<UploadRecords::Stored> UploadRecords::Table::find(const QString &localId) const
{
    Query query(records_->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND local_id = ?");
    // The kind is stored as its enum value (sale 0, saleReturn 1), so reordering Kind would
    // relabel the rows already in the file.
    query.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, localId.toStdString());
    return firstOf(query);
}

// The steps depend on their order: the former current record is read before the insert, and the
// mark is settled after it. The record comes back with its seq and the local id it was really
// stored under.
UploadRecords::Added UploadRecords::Table::add(Stored record, bool byLocal) const
{
    std::string key = record.localId.toStdString();
    if (!byLocal) {
        // A twin keeps a local id of its own: the first one stays the one found by it.
        Query count(records_->file(), "SELECT COUNT(*) FROM uploads WHERE business = ? AND kind = ? AND id = ?");
        // Counted before the insert: with one record already under the id, the suffix ends in
        // "twin 1", with two in "twin 2".
        count.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, record.id);
        count.step();
        key += "\x1ftwin " + std::to_string(count.integer(0));
    }
    // Read now, because settling below may move the mark to the new row.
    const std::optional<Stored> was = kind_ == Kind::saleReturn ? std::nullopt : currentWithId(record.id);
    const Keys keys = keysOf(record.row);
    // is_current starts at 0, so the row counts as current only once settleCurrentIn has compared
    // it with the others under its id.
    Query(records_->file(), "INSERT INTO uploads (business, kind, local_id, id, deliveries, json, invoice_no, parent, day, "
                            "suspended, is_current, keyed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)")
        .bind(1, records_->business())
        .bind(2, std::int64_t(kind_))
        .bind(3, key)
        .bind(4, record.id)
        .bind(5, std::int64_t(record.deliveries))
        .bind(6, record.row.dump())
        .bind(7, keys.invoice)
        .bind(8, keys.parent ? std::optional<std::string>(std::to_string(*keys.parent)) : std::nullopt)
        .bind(9, keys.dayText())
        .bind(10, std::int64_t(keys.suspended))
        .run();
    // Taken straight after the insert, as another insert into the file would replace it.
    record.seq = records_->file().lastInsertId();
    record.localId = QString::fromStdString(key);
    settleCurrentIn(records_->file(), records_->business(), kind_, record.id);
    // A return is its own transaction; a sale may not be (a suspended one after its completion).
    const bool isNow = kind_ == Kind::saleReturn || [&] {
        // A suspended sale stored after its completion finds the completed one still marked, so
        // the seqs differ and isNow is false.
        const auto now = currentWithId(record.id);
        return now && now->seq == record.seq;
    }();
    return {std::move(record), was, isNow};
}

// Finds the row by seq, so the record must come from a read or from add. The key columns are not
// written again: a changed invoice number, parent, date or suspend flag in the row would not reach
// the searches.
void UploadRecords::Table::put(const Stored &record) const
{
    Query(records_->file(), "UPDATE uploads SET json = ?, deliveries = ? WHERE rowid = ?")
        .bind(1, record.row.dump())
        .bind(2, std::int64_t(record.deliveries))
        .bind(3, record.seq)
        .run();
}

// Includes superseded records. The last one is the latest stored, which need not be the current
// one.
std::vector<UploadRecords::Stored> UploadRecords::Table::withId(std::int64_t id) const
{
    Query query(records_->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND id = ? "
                                  "ORDER BY rowid");
    query.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, id);
    return allOf(query);
}

// Includes superseded records. Ordered by id before rowid, so the last element belongs to the
// highest id; the inventory snapshot takes that one.
std::vector<UploadRecords::Stored> UploadRecords::Table::withInvoice(const QString &invoice) const
{
    Query query(records_->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? "
                                  "AND invoice_no = ? ORDER BY id, rowid");
    query.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, invoice.toStdString());
    return allOf(query);
}

std::vector<UploadRecords::Stored> UploadRecords::Table::returning(std::int64_t sale) const
{
    Query query(records_->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? "
                                  "AND parent = ? ORDER BY id, rowid");
    query.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, sale);
    return allOf(query);
}

// Finds at most one record, since settleCurrentIn leaves a single mark per id.
std::optional<UploadRecords::Stored> UploadRecords::Table::currentWithId(std::int64_t id) const
{
    Query query(records_->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND id = ? "
                                  "AND is_current = 1");
    query.bind(1, records_->business()).bind(2, std::int64_t(kind_)).bind(3, id);
    return firstOf(query);
}

void UploadRecords::settleCurrentIn(BackendStore &file, std::int64_t business, Kind kind, std::int64_t id)
{
    // Sorting by suspended puts completed records (0) first, then the highest rowid wins. With
    // rowid 5 suspended, 8 completed and 9 suspended, 8 is marked; with only 5 and 9, both
    // suspended, 9 is. The update covers all rows of the id, so the old mark is cleared in the
    // same statement.
    Query(file, "UPDATE uploads SET is_current = (rowid = (SELECT rowid FROM uploads WHERE business = ?1 AND kind = ?2 "
                "AND id = ?3 ORDER BY suspended, rowid DESC LIMIT 1)) WHERE business = ?1 AND kind = ?2 AND id = ?3")
        .bind(1, business)
        .bind(2, std::int64_t(kind))
        .bind(3, id)
        .run();
}

std::optional<std::string> UploadRecords::Keys::dayText() const
{
    // The qualifier is needed: inside this method the plain name means the method itself.
    return day ? std::optional<std::string>(backend::dayText(*day)) : std::nullopt;
}

UploadRecords::Keys UploadRecords::keysOf(const Json &row)
{
    Keys keys;
    const Json &invoice = member(row, "invoice_no");
    // A null invoice number leaves the key unset rather than storing it as text.
    if (!invoice.is_null())
        keys.invoice = textOf(invoice).toStdString();
    // Takes a whole number or its text, so 12 and "12" name the same sale; anything else leaves
    // the key unset.
    keys.parent = wholeOf(member(row, "return_parent_id"));
    keys.day = recordDayOf(textOf(member(row, "transaction_date")));
    // An unset optional never equals 1, so a missing flag means not suspended.
    keys.suspended = wholeOf(member(row, "is_suspend")) == 1;
    return keys;
}

std::vector<UploadRecords::Stored> UploadRecords::all(Kind kind) const
{
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? ORDER BY id, rowid");
    query.bind(1, business_).bind(2, std::int64_t(kind));
    return allOf(query);
}

namespace {

// In upload order (a query over a key of their own is ordered here: an ordering in the query
// could lead the file to walk every record of the kind in that order instead).
std::vector<UploadRecords::Stored> inUploadOrder(std::vector<UploadRecords::Stored> records)
{
    // Rowids are unique, so no two records tie and the order is fully determined.
    std::sort(records.begin(), records.end(), [](const UploadRecords::Stored &a, const UploadRecords::Stored &b) {
        return std::tie(a.id, a.seq) < std::tie(b.id, b.seq);
    });
    return records;
}

} // namespace

void UploadRecords::visitCurrentOfDays(Kind kind, const QDate &first, const QDate &last,
                                       const std::function<void(const Stored &record)> &visit) const
{
    // Both end days are included, and a record without a day never matches.
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day BETWEEN ? AND ? "
                        "AND is_current = 1");
    query.bind(1, business_).bind(2, std::int64_t(kind)).bind(3, dayText(first)).bind(4, dayText(last));
    // The query is still open during each visit, so the visitor should not change the uploads
    // table.
    while (query.step())
        visit(storedAt(query));
}

std::vector<UploadRecords::Stored> UploadRecords::currentOfDays(Kind kind, const QDate &first, const QDate &last) const
{
    std::vector<Stored> records;
    visitCurrentOfDays(kind, first, last, [&records](const Stored &record) { records.push_back(record); });
    return inUploadOrder(std::move(records));
}

std::vector<UploadRecords::Stored> UploadRecords::returnsOfDays(const QDate &first, const QDate &last) const
{
    // There is no is_current condition: a return stands for itself, even beside another under the
    // same id.
    Query dated(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day BETWEEN ? AND ?");
    dated.bind(1, business_).bind(2, std::int64_t(Kind::saleReturn)).bind(3, dayText(first)).bind(4, dayText(last));
    std::vector<Stored> records = allOf(dated);
    // A null day fails BETWEEN, so the two queries cannot give the same return twice.
    Query undated(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day IS NULL");
    undated.bind(1, business_).bind(2, std::int64_t(Kind::saleReturn));
    for (Stored &record : allOf(undated))
        records.push_back(std::move(record));
    return inUploadOrder(std::move(records));
}

std::vector<UploadRecords::Stored> UploadRecords::returnsOfSalesOfDays(const QDate &first, const QDate &last) const
{
    // The sale's day decides, not the return's: a sale of 31 May returned on 2 June is found when
    // May is asked for.
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ?1 AND kind = ?2 AND parent IN "
                        "(SELECT id FROM uploads WHERE business = ?1 AND kind = ?3 AND day BETWEEN ?4 AND ?5 "
                        "AND is_current = 1)");
    query.bind(1, business_)
        .bind(2, std::int64_t(Kind::saleReturn))
        .bind(3, std::int64_t(Kind::sale))
        .bind(4, dayText(first))
        .bind(5, dayText(last));
    return inUploadOrder(allOf(query));
}

// INDEXED BY makes SQLite refuse the statement if it cannot use uploads_held, so a change to these
// conditions must still suit that index. A sale drops out as soon as its id has a second record.
std::vector<UploadRecords::Stored> UploadRecords::openSuspendedSales() const
{
    // A suspended sale no other record under its id completed.
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads AS u INDEXED BY uploads_held WHERE business = ?1 "
                        "AND kind = ?2 AND is_current = 1 "
                        "AND suspended = 1 AND NOT EXISTS (SELECT 1 FROM uploads WHERE business = ?1 AND kind = ?2 "
                        "AND id = u.id AND rowid <> u.rowid) ORDER BY id, rowid");
    query.bind(1, business_).bind(2, std::int64_t(Kind::sale));
    return allOf(query);
}

} // namespace quillomar::backend
