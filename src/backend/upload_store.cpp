#include "backend/upload_store.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <map>
#include <cmath>
#include <limits>
#include <string_view>

namespace quillomar::backend {

using namespace upload_rows;

// ---- Table ---------------------------------------------------------------------------------

const UploadStore::Stored *UploadStore::Table::find(const QString &localId) const
{
    const auto found = byLocalId.find(localId);
    return found == byLocalId.end() ? nullptr : &records[found->second];
}

UploadStore::Stored *UploadStore::Table::find(const QString &localId)
{
    const auto found = byLocalId.find(localId);
    return found == byLocalId.end() ? nullptr : &records[found->second];
}

UploadStore::Stored &UploadStore::Table::add(Stored record, bool byLocal)
{
    if (byLocal)
        byLocalId[record.localId] = records.size();
    records.push_back(std::move(record));
    index(records.size() - 1);
    changed.push_back(records.size() - 1);
    return records.back();
}

void UploadStore::Table::replace(std::size_t position, Stored record)
{
    unindex(position);
    records[position] = std::move(record);
    index(position);
}

namespace {

const std::vector<std::size_t> &positionsIn(const auto &index, const auto &key)
{
    static const std::vector<std::size_t> none;
    const auto found = index.find(key);
    return found == index.end() ? none : found->second;
}

// Positions are added in increasing order; one taken out keeps the others' order.
void insertPosition(std::vector<std::size_t> &positions, std::size_t position)
{
    positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

void erasePosition(auto &index, const auto &key, std::size_t position)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    auto &positions = found->second;
    positions.erase(std::remove(positions.begin(), positions.end(), position), positions.end());
    if (positions.empty())
        index.erase(found);
}

} // namespace

void UploadStore::Table::settleCurrent(std::int64_t id)
{
    // The sale that completed a suspended one is the transaction now, whichever of the two was
    // stored (or read back from a file) last.
    const auto suspended = [this](std::size_t i) { return wholeOf(member(records[i].row, "is_suspend")) == 1; };
    const auto &positions = withId(id);
    std::optional<std::size_t> latest;
    for (const std::size_t position : positions)
        if (!latest || !(suspended(position) && !suspended(*latest)))
            latest = position;
    // The one that was: the id's record among `now` (an id's records are few).
    std::optional<std::size_t> was;
    for (const std::size_t position : positions)
        if (std::binary_search(now.begin(), now.end(), position))
            was = position;
    if (was == latest)
        return;
    if (was)
        now.erase(std::lower_bound(now.begin(), now.end(), *was));
    if (latest)
        insertPosition(now, *latest);
}

void UploadStore::Table::index(std::size_t position)
{
    const Stored &record = records[position];
    insertPosition(byId[record.id], position);
    const Json &invoice = member(record.row, "invoice_no");
    if (!invoice.is_null())
        insertPosition(byInvoice[textOf(invoice)], position);
    if (const auto parent = wholeOf(member(record.row, "return_parent_id")))
        insertPosition(byParent[*parent], position);
    settleCurrent(record.id);
}

void UploadStore::Table::unindex(std::size_t position)
{
    const Stored &record = records[position];
    erasePosition(byId, record.id, position);
    const Json &invoice = member(record.row, "invoice_no");
    if (!invoice.is_null())
        erasePosition(byInvoice, textOf(invoice), position);
    if (const auto parent = wholeOf(member(record.row, "return_parent_id")))
        erasePosition(byParent, *parent, position);
    if (const auto at = std::lower_bound(now.begin(), now.end(), position); at != now.end() && *at == position)
        now.erase(at);
    settleCurrent(record.id);
}

const std::vector<std::size_t> &UploadStore::Table::withId(std::int64_t id) const
{
    return positionsIn(byId, id);
}

const std::vector<std::size_t> &UploadStore::Table::withInvoice(const QString &invoice) const
{
    return positionsIn(byInvoice, invoice);
}

const std::vector<std::size_t> &UploadStore::Table::returning(std::int64_t sale) const
{
    return positionsIn(byParent, sale);
}

std::vector<std::pair<UploadStore::Kind, std::size_t>> UploadStore::takeChanged()
{
    std::vector<std::pair<Kind, std::size_t>> all;
    for (const Kind kind : {Kind::sale, Kind::saleReturn, Kind::expense, Kind::customer, Kind::product}) {
        auto &positions = table(kind).changed;
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const std::size_t position : positions)
            all.emplace_back(kind, position);
        positions.clear();
    }
    return all;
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

namespace {

// The highest server id a stored row holds (its own, its lines', payments' and variation rows'),
// leaving out any past the largest id given (a row an earlier version took from a device).
std::int64_t highestId(const Json &row)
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

} // namespace

void UploadStore::restore(Kind kind, Stored record)
{
    nextId_ = std::max(nextId_, highestId(record.row) + 1);
    Table &into = table(kind);
    const auto found = into.byLocalId.find(record.localId);
    if (found != into.byLocalId.end()) {
        into.replace(found->second, std::move(record));
        return;
    }
    into.add(std::move(record));
    // What was kept before is not a change to write again.
    into.changed.pop_back();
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
    const Answer result = handle(endpoint, request);
    committed(endpoint);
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
    if (Stored *known = into.find(localId)) {
        ++known->deliveries;
        into.changedAt(std::size_t(known - into.records.data()));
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

std::vector<const UploadStore::Stored *> UploadStore::current(Kind kind) const
{
    const Table &from = table(kind);
    std::vector<const Stored *> all;
    all.reserve(from.now.size());
    for (const std::size_t position : from.now)
        all.push_back(&from.records[position]);
    return all;
}

std::vector<const UploadStore::Stored *> UploadStore::openSuspendedSales() const
{
    std::vector<const Stored *> open;
    for (const Stored &sale : sales_.records) {
        if (wholeOf(member(sale.row, "is_suspend")) != 1)
            continue;
        const auto &sameId = sales_.withId(sale.id);
        const bool completed = std::any_of(sameId.begin(), sameId.end(), [&](std::size_t position) {
            return sales_.records[position].localId != sale.localId;
        });
        if (!completed)
            open.push_back(&sale);
    }
    return open;
}

} // namespace quillomar::backend
