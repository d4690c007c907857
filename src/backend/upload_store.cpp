#include "backend/upload_store.h"

#include "backend/date_times.h"
#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <map>
#include <cmath>
#include <limits>
#include <string_view>

namespace quillomar::backend {

using namespace upload_rows;

// ---- Table ---------------------------------------------------------------------------------

namespace {

using Query = BackendStore::Query;

// The columns every read of records takes, in this order.
#define RECORD_COLUMNS "id, local_id, json, deliveries, rowid"

UploadStore::Stored storedAt(const Query &query)
{
    UploadStore::Stored record;
    record.id = query.integer(0);
    record.localId = QString::fromStdString(query.text(1));
    record.row = Json::parse(query.view(2), nullptr, false);
    if (record.row.is_discarded())
        record.row = Json::object();
    record.deliveries = int(query.integer(3));
    record.seq = query.integer(4);
    return record;
}

std::vector<UploadStore::Stored> allOf(Query &query)
{
    std::vector<UploadStore::Stored> records;
    while (query.step())
        records.push_back(storedAt(query));
    return records;
}

std::optional<UploadStore::Stored> firstOf(Query &query)
{
    if (!query.step())
        return std::nullopt;
    return storedAt(query);
}

} // namespace

std::optional<UploadStore::Stored> UploadStore::Table::find(const QString &localId) const
{
    Query query(owner->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND local_id = ?");
    query.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, localId.toStdString());
    return firstOf(query);
}

UploadStore::Stored UploadStore::Table::add(Stored record, bool byLocal)
{
    std::string key = record.localId.toStdString();
    if (!byLocal) {
        // A twin keeps a local id of its own: the first one stays the one found by it.
        Query count(owner->file(), "SELECT COUNT(*) FROM uploads WHERE business = ? AND kind = ? AND id = ?");
        count.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, record.id);
        count.step();
        key += "\x1ftwin " + std::to_string(count.integer(0));
    }
    const std::optional<Stored> was = kind == Kind::saleReturn ? std::nullopt : currentWithId(record.id);
    const Keys keys = keysOf(record.row);
    Query(owner->file(), "INSERT INTO uploads (business, kind, local_id, id, deliveries, json, invoice_no, parent, day, "
                         "suspended, is_current, keyed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)")
        .bind(1, owner->business_)
        .bind(2, std::int64_t(kind))
        .bind(3, key)
        .bind(4, record.id)
        .bind(5, std::int64_t(record.deliveries))
        .bind(6, record.row.dump())
        .bind(7, keys.invoice)
        .bind(8, keys.parent ? std::optional<std::string>(std::to_string(*keys.parent)) : std::nullopt)
        .bind(9, keys.dayText())
        .bind(10, std::int64_t(keys.suspended))
        .run();
    record.seq = owner->file().lastInsertId();
    record.localId = QString::fromStdString(key);
    settleCurrentIn(owner->file(), owner->business_, kind, record.id);
    UploadStore &store = const_cast<UploadStore &>(*owner);
    // A return is its own transaction; a sale may not be (a suspended one after its completion).
    const bool isNow = kind == Kind::saleReturn || [&] {
        const auto now = currentWithId(record.id);
        return now && now->seq == record.seq;
    }();
    if (isNow)
        store.followPages(kind, record, was.has_value());
    store.added_.emplace_back(kind, record);
    if (isNow && (kind == Kind::sale || kind == Kind::saleReturn))
        store.followStock(kind, was, record);
    if (store.onStored && isNow)
        store.onStored(kind, was, record);
    return record;
}

void UploadStore::Table::put(const Stored &record)
{
    Query(owner->file(), "UPDATE uploads SET json = ?, deliveries = ? WHERE rowid = ?")
        .bind(1, record.row.dump())
        .bind(2, std::int64_t(record.deliveries))
        .bind(3, record.seq)
        .run();
}

std::vector<UploadStore::Stored> UploadStore::Table::withId(std::int64_t id) const
{
    Query query(owner->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND id = ? "
                               "ORDER BY rowid");
    query.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, id);
    return allOf(query);
}

std::vector<UploadStore::Stored> UploadStore::Table::withInvoice(const QString &invoice) const
{
    Query query(owner->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? "
                               "AND invoice_no = ? ORDER BY id, rowid");
    query.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, invoice.toStdString());
    return allOf(query);
}

std::vector<UploadStore::Stored> UploadStore::Table::returning(std::int64_t sale) const
{
    Query query(owner->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? "
                               "AND parent = ? ORDER BY id, rowid");
    query.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, sale);
    return allOf(query);
}

std::optional<UploadStore::Stored> UploadStore::Table::currentWithId(std::int64_t id) const
{
    Query query(owner->file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND id = ? "
                               "AND is_current = 1");
    query.bind(1, owner->business_).bind(2, std::int64_t(kind)).bind(3, id);
    return firstOf(query);
}

void UploadStore::settleCurrentIn(BackendStore &file, std::int64_t business, Kind kind, std::int64_t id)
{
    // The sale that completed a suspended one is the transaction now, whichever of the two was
    // stored last; otherwise the latest record under the id.
    Query(file, "UPDATE uploads SET is_current = (rowid = (SELECT rowid FROM uploads WHERE business = ?1 AND kind = ?2 "
                "AND id = ?3 ORDER BY suspended, rowid DESC LIMIT 1)) WHERE business = ?1 AND kind = ?2 AND id = ?3")
        .bind(1, business)
        .bind(2, std::int64_t(kind))
        .bind(3, id)
        .run();
}

std::optional<std::string> UploadStore::Keys::dayText() const
{
    return day ? std::optional<std::string>(backend::dayText(*day)) : std::nullopt;
}

UploadStore::Keys UploadStore::keysOf(const Json &row)
{
    Keys keys;
    const Json &invoice = member(row, "invoice_no");
    if (!invoice.is_null())
        keys.invoice = textOf(invoice).toStdString();
    keys.parent = wholeOf(member(row, "return_parent_id"));
    keys.day = recordDayOf(textOf(member(row, "transaction_date")));
    keys.suspended = wholeOf(member(row, "is_suspend")) == 1;
    return keys;
}

// ---- UploadStore -----------------------------------------------------------------------

const std::vector<UploadStore::Route> &UploadStore::routes()
{
    static const std::vector<Route> table = {
        {"POST", QStringLiteral("connector/api/sync-manger"), Endpoint::batch},
        {"POST", QStringLiteral("connector/api/sell-return"), Endpoint::sellReturn},
        {"GET", kLookupPrefix + QLatin1Char('*'), Endpoint::sellLookup},
        {"POST", QStringLiteral("connector/api/inventory-snapshot"), Endpoint::inventorySnapshot},
    };
    return table;
}

const UploadStore::Table &UploadStore::table(Kind kind) const
{
    switch (kind) {
    case Kind::sale: return sales_;
    case Kind::saleReturn: return returns_;
    case Kind::expense: return expenses_;
    case Kind::customer: return customers_;
    case Kind::product: return products_;
    }
    return sales_;
}

UploadStore::UploadStore()
    : ownFile_(std::make_unique<BackendStore>(QString(), 1)), file_(ownFile_.get())
{
}

UploadStore::UploadStore(BackendStore &file, std::int64_t business)
    : file_(&file), business_(business)
{
}

UploadStore::~UploadStore() = default;

void UploadStore::attach(BackendStore &file, std::int64_t business)
{
    ownFile_.reset();
    file_ = &file;
    business_ = business;
    pages_.clear();
}

// The highest server id a stored row holds (its own, its lines', payments' and variation rows'),
// leaving out any past the largest id given (a row an earlier version took from a device).
std::int64_t UploadStore::highestIdOf(const Json &row)
{
    std::int64_t highest = 0;
    const auto take = [&highest](const Json &object) {
        if (!object.is_object())
            return;
        const auto id = object.find("id");
        if (id == object.end())
            return;
        const auto value = wholeOf(*id);
        if (value && *value <= UploadStore::kLargestId)
            highest = std::max(highest, *value);
    };
    take(row);
    if (!row.is_object())
        return highest;
    for (const char *key : {"sell_lines", "payment_lines", "product_variations"}) {
        const auto list = row.find(key);
        if (list == row.end() || !list->is_array())
            continue;
        for (const auto &element : *list) {
            take(element);
            const auto rows = element.is_object() ? element.find("variations") : element.end();
            if (element.is_object() && rows != element.end() && rows->is_array())
                for (const auto &nested : *rows)
                    take(nested);
        }
    }
    return highest;
}

std::int64_t UploadStore::takeId()
{
    if (nextId_ > kLargestId)
        throw IdsExhausted();
    return nextId_++;
}

bool UploadStore::known(Kind kind, std::int64_t id) const
{
    if (id <= 0)
        return false;
    if (!knownId)
        return true;
    return knownId(kind, id) || !table(kind).withId(id).empty();
}

Response UploadStore::answer(Endpoint endpoint, const Request &request)
{
    Answer result;
    file().transaction([&] {
        result = handle(endpoint, request);
        committed(endpoint);
    });
    return Response::json(result.body, result.status);
}

UploadStore::Answer UploadStore::handle(Endpoint endpoint, const Request &request)
{
    switch (endpoint) {
    case Endpoint::batch:
        return handleBatch(request);
    case Endpoint::sellReturn:
        return handleReturn(request);
    case Endpoint::sellLookup:
        return handleLookup(request);
    case Endpoint::inventorySnapshot:
        return handleSnapshot(request);
    }
    return {404, Json{{"message", "Not found."}}};
}

Json UploadStore::storeIn(Kind kind, const Json &element, Json (UploadStore::*makeRow)(const Json &))
{
    Table &into = table(kind);
    const QString localId = textOf(member(element, "local_id"));
    if (localId.isEmpty())
        return refusedRow(422, QStringLiteral("The local_id field is required."));
    if (auto known = into.find(localId)) {
        ++known->deliveries;
        into.put(*known);
        if (duplicatePolicy_ == DuplicatePolicy::acknowledgeExisting)
            return accepted(known->row);
        Json row{{"status_code", kind == Kind::customer ? 200 : 409}, {"status", "error"}, {"sync_status", 1},
                 {"message", "Already stored."}, {"local_id", localId.toStdString()}};
        return row;
    }
    if (checkRecord_)
        if (const auto refused = checkRecord_(kind, element))
            return refusedRow(422, *refused, localId);
    if (kind == Kind::sale) {
        if (auto refused = refusedCompletion(element, localId))
            return std::move(*refused);
    }
    refusal_.reset();
    Json row = (this->*makeRow)(element);
    if (row.is_null()) {
        if (refusal_)
            return std::exchange(refusal_, std::nullopt).value();
        return refusedRow(422, QStringLiteral("The given data was invalid."), localId);
    }
    const std::int64_t id = row["id"].get<std::int64_t>();
    into.add(Stored{id, localId, row, 1});
    return accepted(row);
}

bool UploadStore::takesStock(const Json &row)
{
    return textOf(member(row, "status")) == QLatin1String("final");
}

std::vector<UploadStore::Stored> UploadStore::records(Kind kind) const
{
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? ORDER BY id, rowid");
    query.bind(1, business_).bind(2, std::int64_t(kind));
    return allOf(query);
}

std::optional<UploadStore::Stored> UploadStore::currentWithId(Kind kind, std::int64_t id) const
{
    return table(kind).currentWithId(id);
}

const UploadStore::Pages &UploadStore::pages(Kind kind, std::int64_t leftOut) const
{
    const auto known = pages_.find({kind, leftOut});
    if (known != pages_.end())
        return known->second;
    Pages found;
    Query query(file(), "SELECT id, rowid FROM uploads WHERE business = ? AND kind = ? AND is_current = 1 "
                        "AND NOT (id BETWEEN 1 AND ?) ORDER BY id, rowid");
    query.bind(1, business_).bind(2, std::int64_t(kind)).bind(3, leftOut);
    while (query.step())
        if (found.count++ % kPageStep == 0)
            found.marks.emplace_back(query.integer(0), query.integer(1));
    return pages_[{kind, leftOut}] = std::move(found);
}

void UploadStore::followPages(Kind kind, const Stored &record, bool replaced)
{
    for (auto at = pages_.begin(); at != pages_.end();) {
        auto &[key, found] = *at;
        const bool leftOut = record.id >= 1 && record.id <= key.second;
        if (key.first != kind || leftOut || replaced) {
            // Another kind, or one not listed; or a record in another's place, which stays there.
            ++at;
            continue;
        }
        if (!found.marks.empty() && record.id <= found.marks.back().first) {
            // Among the records before the last mark: the pages are found again when next read.
            at = pages_.erase(at);
            continue;
        }
        if (found.count++ % kPageStep == 0)
            found.marks.emplace_back(record.id, record.seq);
        ++at;
    }
}

std::size_t UploadStore::currentCount(Kind kind, std::int64_t leftOut) const
{
    return pages(kind, leftOut).count;
}

void UploadStore::visitCurrent(Kind kind, std::size_t from, std::size_t n, std::int64_t leftOut,
                               const std::function<void(std::string_view row)> &visit) const
{
    // From the nearest mark at or before the page's first record: the records between are
    // skipped in the index, without reading them.
    const Pages &found = pages(kind, leftOut);
    const std::size_t mark = from / kPageStep;
    if (mark >= found.marks.size())
        return;
    const auto [id, seq] = found.marks[mark];
    Query query(file(), "SELECT json FROM uploads WHERE business = ? AND kind = ? AND is_current = 1 "
                        "AND NOT (id BETWEEN 1 AND ?) AND (id, rowid) >= (?, ?) ORDER BY id, rowid LIMIT ? OFFSET ?");
    query.bind(1, business_)
        .bind(2, std::int64_t(kind))
        .bind(3, leftOut)
        .bind(4, id)
        .bind(5, seq)
        .bind(6, std::int64_t(n))
        .bind(7, std::int64_t(from - mark * kPageStep));
    while (query.step())
        visit(query.view(0));
}

namespace {

// In upload order (a query over a key of their own is ordered here: an ordering in the query
// could lead the file to walk every record of the kind in that order instead).
std::vector<UploadStore::Stored> inUploadOrder(std::vector<UploadStore::Stored> records)
{
    std::sort(records.begin(), records.end(), [](const UploadStore::Stored &a, const UploadStore::Stored &b) {
        return std::tie(a.id, a.seq) < std::tie(b.id, b.seq);
    });
    return records;
}

} // namespace

void UploadStore::visitCurrentOfDays(Kind kind, const QDate &first, const QDate &last,
                                     const std::function<void(const Stored &record)> &visit) const
{
    Query query(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day BETWEEN ? AND ? "
                        "AND is_current = 1");
    query.bind(1, business_).bind(2, std::int64_t(kind)).bind(3, dayText(first)).bind(4, dayText(last));
    while (query.step())
        visit(storedAt(query));
}

std::vector<UploadStore::Stored> UploadStore::currentOfDays(Kind kind, const QDate &first, const QDate &last) const
{
    std::vector<Stored> records;
    visitCurrentOfDays(kind, first, last, [&records](const Stored &record) { records.push_back(record); });
    return inUploadOrder(std::move(records));
}

std::vector<UploadStore::Stored> UploadStore::returnsOfDays(const QDate &first, const QDate &last) const
{
    Query dated(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day BETWEEN ? AND ?");
    dated.bind(1, business_).bind(2, std::int64_t(Kind::saleReturn)).bind(3, dayText(first)).bind(4, dayText(last));
    std::vector<Stored> records = allOf(dated);
    Query undated(file(), "SELECT " RECORD_COLUMNS " FROM uploads WHERE business = ? AND kind = ? AND day IS NULL");
    undated.bind(1, business_).bind(2, std::int64_t(Kind::saleReturn));
    for (Stored &record : allOf(undated))
        records.push_back(std::move(record));
    return inUploadOrder(std::move(records));
}

std::vector<UploadStore::Stored> UploadStore::returnsOfSalesOfDays(const QDate &first, const QDate &last) const
{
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

std::vector<UploadStore::Stored> UploadStore::openSuspendedSales() const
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
