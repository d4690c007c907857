#include "backend/upload_store.h"

namespace quillomar::backend {

UploadStore::UploadStore()
    : ownFile_(std::make_unique<BackendStore>(QString(), 1)), records_(*ownFile_, 1)
{
}

UploadStore::UploadStore(BackendStore &file, std::int64_t business)
    : records_(file, business)
{
}

UploadStore::~UploadStore() = default;

void UploadStore::attach(BackendStore &file, std::int64_t business)
{
    records_ = UploadRecords(file, business);
    ownFile_.reset();
    pages_.forget();
}

Response UploadStore::answer(Endpoint endpoint, const Request &request)
{
    UploadEndpoints::Answer result;
    file().transaction([&] {
        result = handle(endpoint, request);
        committed(endpoint);
    });
    return Response::json(result.body, result.status);
}

UploadStore::Stored UploadStore::keep(Kind kind, Stored record, bool byLocal)
{
    // Every figure kept from the records is written here, in the transaction that stores the
    // record, and only for the record that is its id's record now.
    UploadRecords::Added added = records_.table(kind).add(std::move(record), byLocal);
    if (added.isNow)
        pages_.follow(kind, added.record, added.was.has_value());
    added_.emplace_back(kind, added.record);
    if (added.isNow && (kind == Kind::sale || kind == Kind::saleReturn))
        stock_.follow(kind, added.was, added.record);
    if (onStored && added.isNow)
        onStored(kind, added.was, added.record);
    return added.record;
}

} // namespace quillomar::backend
