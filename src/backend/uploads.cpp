#include "uploads.h"

#include "report_builder.h"
#include "report_figures.h"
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

Uploads::Uploads(BackendContext &context, MakeStore makeStore)
    : context_(context), makeStore_(std::move(makeStore))
{
    // Ids given out before, nested ones (lines, payments) included, are never given again. The
    // store's own first id is 1000. A count past the largest id (an earlier version took ids
    // from devices) is found again from the ids the file holds.
    nextId_ = storedNumber(context_.store, "next_id", 1000);
    if (nextId_ > UploadStore::kLargestId)
        nextId_ = 1000;
    keepReportFigures();
}

ReportFigures::Basis Uploads::figureBasis(std::int64_t business) const
{
    return {currencyPlaces(context_.store, business), productCount(context_.store, business)};
}

void Uploads::keepReportFigures()
{
    using Query = BackendStore::Query;
    std::vector<std::pair<std::int64_t, ReportFigures::Basis>> unkept;
    for (const std::int64_t business : context_.store.businesses()) {
        {
            Query any(context_.store, "SELECT 1 FROM uploads WHERE business = ? AND kind IN (?, ?) LIMIT 1");
            any.bind(1, business)
                .bind(2, std::int64_t(UploadStore::Kind::sale))
                .bind(3, std::int64_t(UploadStore::Kind::saleReturn));
            if (!any.step())
                continue;
        }
        const UploadStore counting(context_.store, business);
        const ReportFigures::Basis basis = figureBasis(business);
        if (!ReportFigures(counting, basis).kept())
            unkept.emplace_back(business, basis);
    }
    if (unkept.empty())
        return;
    // Worked out on a connection and a thread of their own, ended once the figures are written,
    // as the file is brought up (see BackendStore): the pages every record was read and the
    // figures written through go with the connection, instead of staying in the cache of the
    // one that serves, and the memory the work took with the thread (a file in memory has only
    // the connection that serves).
    const auto workOut = [&](BackendStore &file) {
        for (const auto &[business, basis] : unkept) {
            const UploadStore counting(file, business);
            ReportFigures(counting, basis).rebuild();
        }
    };
    const QString path = context_.store.path();
    if (path.isEmpty())
        workOut(context_.store);
    else
        runApart([&] {
            BackendStore own(path, SampleBusiness::businessId);
            workOut(own);
        });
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
    held.store->knowIds([&store, business](UploadStore::Kind kind, std::int64_t id) {
        if (kind == UploadStore::Kind::customer)
            return id >= 1 && id <= store.rowCount(business, kContacts);
        if (kind == UploadStore::Kind::product)
            return id >= 1 && id <= productCount(store, business);
        return false;
    });
    held.store->onCommitted = [self, business](UploadStore::Endpoint endpoint) {
        // What a request stored and what it booked on the registers are one transaction: a
        // back-end stopped in between keeps neither, and the device sends the request again.
        if ((endpoint == UploadStore::Endpoint::batch || endpoint == UploadStore::Endpoint::sellReturn)
            && self->committed)
            self->committed(business);
    };
    // The reports' figures of each day are kept as the records they come from are stored, in the
    // same transaction.
    held.store->onStored = [self, &held](UploadStore::Kind kind, const std::optional<UploadStore::Stored> &was,
                                         const UploadStore::Stored &now) {
        ReportFigures(*held.store, self->figureBasis(held.business)).follow(kind, was, now);
    };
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
        const auto taken = held.store->stockTaken().of(variationId);
        const auto took = taken.find({variationId, location});
        const Exact stock = Exact::ofUnits4(*opening) - (took == taken.end() ? Exact() : took->second);
        // Quantities are bounded when they arrive; the figure still stops at the ends of the range.
        const pricing::Units scaled = std::clamp<pricing::Units>(stock.units4(), std::numeric_limits<std::int64_t>::min(),
                                                                 std::numeric_limits<std::int64_t>::max());
        held.store->setStock(id, std::int64_t(scaled));
    }
}

} // namespace quillomar::backend
