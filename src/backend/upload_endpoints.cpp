// The upload paths: each request handed to what its endpoint does, each element of a batch
// stored once per local id.

#include "backend/upload_endpoints.h"

#include "backend/json_values.h"
#include "upload_rows.h"

#include <utility>

namespace quillomar::backend {

using namespace upload_rows;

const std::vector<UploadEndpoints::Route> &UploadEndpoints::routes()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<Route> table = {
        {"POST", QStringLiteral("connector/api/sync-manger"), Endpoint::batch},
        {"POST", QStringLiteral("connector/api/sell-return"), Endpoint::sellReturn},
        {"GET", kLookupPrefix + QLatin1Char('*'), Endpoint::sellLookup},
        {"POST", QStringLiteral("connector/api/inventory-snapshot"), Endpoint::inventorySnapshot},
    };
    return table;
}

UploadEndpoints::Answer UploadEndpoints::handle(Endpoint endpoint, const Request &request)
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

// While the owner has set no knownId, every positive id passes. Once it is set, an id passes when
// that check knows it or an uploaded record of the kind has it.
bool UploadEndpoints::known(Kind kind, std::int64_t id) const
{
    if (id <= 0)
        return false;
    if (!knownId)
        return true;
    return knownId(kind, id) || !records_.table(kind).withId(id).empty();
}

Json UploadEndpoints::storeIn(Kind kind, const Json &element, Json (UploadEndpoints::*makeRow)(const Json &))
{
    const UploadRecords::Table into = records_.table(kind);
    const QString localId = textOf(member(element, "local_id"));
    if (localId.isEmpty())
        return refusedRow(422, QStringLiteral("The local_id field is required."));
    // Duplicates are answered before any check, so a record already stored is not refused when it
    // is delivered again; a completing sale would otherwise meet its own record in
    // refusedCompletion and get a 409.
    if (auto known = into.find(localId))
        return duplicateOf(kind, std::move(*known), localId);
    if (checkRecord)
        if (const auto refused = checkRecord(kind, element))
            return refusedRow(422, *refused, localId);
    if (kind == Kind::sale) {
        if (auto refused = refusedCompletion(element, localId))
            return std::move(*refused);
    }
    // Cleared first, so that a null from this maker is never answered with the reason of an
    // earlier element.
    refusal_.reset();
    Json row = (this->*makeRow)(element);
    if (row.is_null()) {
        if (refusal_)
            return std::exchange(refusal_, std::nullopt).value();
        return refusedRow(422, QStringLiteral("The given data was invalid."), localId);
    }
    // Each row maker must have set a whole-number id, as get throws on text. The 1 below counts
    // this first delivery.
    const std::int64_t id = row["id"].get<std::int64_t>();
    keep_(kind, Stored{id, localId, row, 1});
    return accepted(row);
}

Json UploadEndpoints::duplicateOf(Kind kind, Stored known, const QString &localId)
{
    // The record came in as a copy, so the raised count has to be put back into the table; this
    // happens under either policy.
    ++known.deliveries;
    records_.table(kind).put(known);
    if (duplicatePolicy == DuplicatePolicy::acknowledgeExisting)
        return accepted(known.row);
    return Json{{"status_code", kind == Kind::customer ? 200 : 409}, {"status", "error"}, {"sync_status", 1},
                {"message", "Already stored."}, {"local_id", localId.toStdString()}};
}

} // namespace quillomar::backend
