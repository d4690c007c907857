#include "uploads.h"

#include "report_builder.h"
#include "request_shapes.h"
#include "sample_business.h"

#include "backend/date_times.h"
#include "backend/json_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace quillomar::backend {

namespace {

// A sale line's list of its chosen modifiers (their ids, prices, quantities or sets): texts.
bool isModifierList(const std::string &name, const Json &value)
{
    if (name != "modifier" && name != "modifier_price" && name != "modifier_quantity" && name != "modifier_set_id")
        return false;
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const Json &entry) { return !entry.is_structured(); });
}

// Why a stored upload row cannot be served (devices read every row of their download, so one
// they cannot read stops them), or nothing when it reads. Rows stored by earlier versions were
// kept as sent.
std::optional<std::string> unreadableUpload(const BackendStore::Upload &upload, Json &row)
{
    if (upload.kind < 0 || upload.kind > int(UploadStore::Kind::product))
        return "an unknown kind of record";
    if (nestingDepth(QByteArray::fromStdString(upload.json)) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    row = Json::parse(upload.json, nullptr, false);
    if (row.is_discarded() || !row.is_object())
        return "not a JSON object";
    if (!row.contains("id") || !row["id"].is_number_integer())
        return "no whole-number id";
    // Ids an earlier version took from devices may lie past any the back-end gives: readers
    // hold ids as doubles, exact only up to the largest id given.
    const auto idOutOfRange = [](const Json &object) -> std::optional<std::string> {
        for (const auto &[key, value] : object.items()) {
            // A device's own "local_id" is a text of its own, whatever it looks like.
            if (key == "local_id" || (key != "id" && !(key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0)))
                continue;
            std::optional<std::int64_t> whole;
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(UploadStore::kLargestId))
                return key + " is past the largest id";
            if (value.is_number_integer())
                whole = value.get<std::int64_t>();
            else if (value.is_string()) {
                bool ok = false;
                const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
                if (ok)
                    whole = number;
            } else if (value.is_number_float() && std::fabs(value.get<double>()) > double(UploadStore::kLargestId))
                return key + " is past the largest id";
            if (whole && (*whole > UploadStore::kLargestId || *whole < -UploadStore::kLargestId))
                return key + " is past the largest id";
        }
        return std::nullopt;
    };
    if (auto reason = idOutOfRange(row))
        return reason;
    for (const char *key : {"sell_lines", "payment_lines", "return_lines"}) {
        const auto lines = row.find(key);
        if (lines != row.end() && lines->is_array())
            for (const auto &line : *lines)
                if (line.is_object())
                    if (auto reason = idOutOfRange(line))
                        return std::string(key) + "." + *reason;
    }
    for (const auto &[key, value] : row.items()) {
        if (!value.is_structured())
            continue;
        // The lists of lines and payments hold flat rows; a product's variation groups are
        // served as they came.
        const bool lines = key == "sell_lines" || key == "payment_lines" || key == "return_lines" || key == "payment";
        if (!lines && key != "product_variations")
            return key + " is not a text, a number or a flag";
        if (!value.is_array())
            return key + " is not a list";
        for (const auto &element : value) {
            if (!element.is_object())
                return key + " holds a row that is not an object";
            if (lines)
                for (const auto &[name, member] : element.items())
                    if (member.is_structured() && !(key == "sell_lines" && isModifierList(name, member)))
                        return key + "." + name + " is not a text, a number or a flag";
        }
    }
    return std::nullopt;
}

} // namespace

Uploads::Uploads(BackendContext &context, MakeStore makeStore)
    : context_(context), makeStore_(std::move(makeStore))
{
    // Ids given out before, nested ones (lines, payments) included, are never given again. The
    // store's own first id is 1000. A count past the largest id (an earlier version took ids
    // from devices) is found again from the ids the file holds.
    nextId_ = storedNumber(context_.store, "next_id", 1000);
    if (nextId_ > UploadStore::kLargestId)
        nextId_ = 1000;
    keyStoredRows();
}

void Uploads::keyStoredRows()
{
    using Query = BackendStore::Query;
    struct Unkeyed {
        std::int64_t rowid = 0;
        std::int64_t business = 0;
        BackendStore::Upload upload;
    };
    // Read in slices, so that an older file's whole history is never held at once.
    constexpr int kSlice = 2000;
    std::vector<std::pair<Unkeyed, std::string>> unreadable;
    std::set<std::tuple<std::int64_t, int, std::int64_t>> ids;
    std::set<std::int64_t> businesses;
    std::int64_t highest = 0;
    const auto keyed = [&](Unkeyed &unkeyed) {
        Json row;
        if (auto reason = unreadableUpload(unkeyed.upload, row)) {
            unreadable.emplace_back(std::move(unkeyed), std::move(*reason));
            return;
        }
        const UploadStore::Keys keys = UploadStore::keysOf(row);
        Query(context_.store, "UPDATE uploads SET invoice_no = ?, parent = ?, day = ?, suspended = ?, keyed = 1 "
                              "WHERE rowid = ?")
            .bind(1, keys.invoice)
            .bind(2, keys.parent ? std::optional<std::string>(std::to_string(*keys.parent)) : std::nullopt)
            .bind(3, keys.dayText())
            .bind(4, std::int64_t(keys.suspended))
            .bind(5, unkeyed.rowid)
            .run();
        highest = std::max(highest, UploadStore::highestIdOf(row));
        ids.insert({unkeyed.business, unkeyed.upload.kind, unkeyed.upload.id});
        businesses.insert(unkeyed.business);
    };
    // One transaction: a start stopped half way keys everything again at the next one.
    context_.store.transaction([&] {
        for (std::int64_t after = 0;;) {
            std::vector<Unkeyed> slice;
            Query query(context_.store, "SELECT rowid, business, kind, local_id, id, deliveries, json FROM uploads "
                                        "WHERE keyed = 0 AND rowid > ? ORDER BY rowid LIMIT ?");
            query.bind(1, after).bind(2, std::int64_t(kSlice));
            while (query.step())
                slice.push_back({query.integer(0), query.integer(1),
                                 {int(query.integer(2)), query.text(3), query.integer(4), int(query.integer(5)),
                                  query.text(6)}});
            if (slice.empty())
                break;
            after = slice.back().rowid;
            for (Unkeyed &unkeyed : slice)
                keyed(unkeyed);
        }
        for (const auto &[unkeyed, reason] : unreadable) {
            const auto &upload = unkeyed.upload;
            context_.store.setAside(unkeyed.business, "uploads:" + std::to_string(upload.kind) + ":" + upload.localId,
                                    upload.json, reason);
            context_.store.removeUpload(unkeyed.business, upload.kind, upload.localId);
        }
        for (const auto &[business, kind, id] : ids)
            UploadStore::settleCurrentIn(context_.store, business, UploadStore::Kind(kind), id);
        // What the sales took is counted again, over the rows as they now are.
        for (const std::int64_t business : businesses) {
            UploadStore counting(context_.store, business);
            counting.recountStock();
            UploadStore::MovedDays(counting, 0).forgetAll();
        }
        if (!businesses.empty()) {
            nextId_ = std::max(nextId_, std::min(highest + 1, UploadStore::kLargestId + 1));
            context_.store.setSetting("next_id", std::to_string(nextId_));
        }
    });
    for (const auto &[unkeyed, reason] : unreadable)
        logSetAside("upload", reason);
}

Uploads::Held &Uploads::of(std::int64_t business) const
{
    auto &slot = held_[business];
    if (slot)
        return *slot;
    // The store calls back to have what it accepted written; what it holds is the back-end's
    // own, made on the first look at it.
    auto *self = const_cast<Uploads *>(this);
    auto made = std::make_unique<Held>();
    Held &held = *made;
    held.business = business;
    held.store = makeStore_ ? makeStore_() : std::make_unique<UploadStore>(context_.store, business);
    held.store->attach(context_.store, business);
    held.stockTaken.emplace(*held.store);
    const BackendStore &store = context_.store;
    held.store->checkRefunds([&store, business] { return currencyPlaces(store, business); });
    held.store->setBusinessId(QString::number(business));
    // A record of a batch that cannot be taken is refused in its row; the others are stored.
    held.store->checkRecords([&held](UploadStore::Kind kind, const Json &element) -> std::optional<QString> {
        if (const auto refused = refusedBatchRecord(kind, element, held.places))
            return QString::fromStdString(*refused);
        return std::nullopt;
    });
    // A device's id is taken only for a customer or a product of the business's own lists (the
    // sample rows are numbered from 1 in order).
    held.store->knownId = [&store, business](UploadStore::Kind kind, std::int64_t id) {
        if (kind == UploadStore::Kind::customer)
            return id >= 1 && id <= store.rowCount(business, kContacts);
        if (kind == UploadStore::Kind::product)
            return id >= 1 && id <= productCount(store, business);
        return false;
    };
    held.store->onCommitted = [self, business](UploadStore::Endpoint endpoint) {
        // What a request stored and what it booked on the registers are one transaction: a
        // back-end stopped in between keeps neither, and the device sends the request again.
        if ((endpoint == UploadStore::Endpoint::batch || endpoint == UploadStore::Endpoint::sellReturn)
            && self->committed)
            self->committed(business);
    };
    held.store->onStored = [self, &held](UploadStore::Kind kind, const std::optional<UploadStore::Stored> &was,
                                         const UploadStore::Stored &now) { self->keepStockMoved(held, kind, was, now); };
    held.store->setNextId(nextId_);
    slot = std::move(made);
    return *slot;
}

Response Uploads::answer(std::int64_t business, UploadStore::Endpoint endpoint, const Request &request)
{
    Held &held = of(business);
    // Server ids run on across businesses; an uploaded product never takes the id of one of
    // the business's catalogue products or variations (it would read as an edit of it).
    held.store->setNextId(std::max({held.store->nextId(), nextId_, (productCount(context_.store, business) + 1) * 3}));
    held.places = currencyPlaces(context_.store, business);
    if (endpoint == UploadStore::Endpoint::inventorySnapshot)
        primeStock(held, request);
    Response reply = held.store->answer(endpoint, request);
    nextId_ = std::max(nextId_, held.store->nextId());
    return reply;
}

void Uploads::keepStockMoved(Held &held, UploadStore::Kind kind, const std::optional<UploadStore::Stored> &was,
                             const UploadStore::Stored &now) const
{
    using Kind = UploadStore::Kind;
    if (kind != Kind::sale && kind != Kind::saleReturn)
        return;
    const UploadStore &store = *held.store;
    const std::int64_t products = productCount(context_.store, held.business);
    // What the record moved, less what the one it took the place of had moved.
    ReportBuilder::MovedByDay moved;
    const auto add = [&moved](const ReportBuilder::MovedByDay &values, int sign) {
        for (const auto &[key, value] : values)
            moved[key] += sign > 0 ? value : -value;
    };
    if (kind == Kind::sale) {
        add(ReportBuilder::stockMoved(now, nullptr, held.places, products), +1);
        if (was)
            add(ReportBuilder::stockMoved(*was, nullptr, held.places, products), -1);
    } else if (const auto parent = UploadStore::keysOf(now.row).parent) {
        if (const auto sale = store.currentWithId(Kind::sale, *parent))
            add(ReportBuilder::stockMoved(*sale, &now, held.places, products), +1);
    }
    std::set<QDate> days;
    for (const auto &[key, value] : moved)
        days.insert(key.first);
    if (const auto own = UploadStore::keysOf(now.row).day)
        days.insert(*own);
    UploadStore::MovedDays kept(store, held.places);
    for (const QDate &day : days) {
        kept.forget(day);
        // A day of this one record only has its figures now; one with others waits for a report
        // to work it out.
        if (!kept.workedOut(day)) {
            if (!kept.oneRecordOn(day))
                continue;
            kept.markWorkedOut(day);
        }
        for (auto at = moved.lower_bound({day, QString()}); at != moved.end() && at->first.first == day; ++at)
            kept.add(day, at->first.second, at->second);
    }
}

void Uploads::write(Held &held)
{
    // The records were written by the store as it took them, in the request's transaction.
    nextId_ = std::max(nextId_, held.store->nextId());
    context_.store.setSetting("next_id", std::to_string(nextId_));
}

void Uploads::primeStock(Held &held, const Request &request)
{
    const Json body = request.json();
    const Json &variations = member(body, "variations");
    if (!variations.is_array())
        return;
    // The branch's stock as the variation list shows it: the sample's opening stock less what
    // the sales took there, returns put back (the one count, StockTaken).
    const QString location = textOf(member(body, "location_id"));
    const std::int64_t products = productCount(context_.store, held.business);
    for (const auto &requested : variations) {
        const QString id = textOf(member(requested, "variation_id"));
        bool ok = false;
        const qlonglong variationId = id.toLongLong(&ok);
        const auto opening = ok ? SampleBusiness::openingStock(variationId, products) : std::nullopt;
        if (!opening)
            continue;
        const auto taken = held.stockTaken->of(variationId);
        const auto took = taken.find({variationId, location});
        const Exact stock = Exact::ofUnits4(*opening) - (took == taken.end() ? Exact() : took->second);
        // Quantities are bounded when they arrive; the figure still stops at the ends of the range.
        const pricing::Units scaled = std::clamp<pricing::Units>(stock.units4(), std::numeric_limits<std::int64_t>::min(),
                                                                 std::numeric_limits<std::int64_t>::max());
        held.store->setStock(id, std::int64_t(scaled));
    }
}

} // namespace quillomar::backend
