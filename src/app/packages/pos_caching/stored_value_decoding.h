#pragma once

#include "packages/pos_caching/stored_object.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class DecodeCache;

// The stored value of a typed box: a record of exactly that type. Raises a DecodeError (or an
// adapter's own error) when the bytes cannot be read as one. cache may be nullptr.
RecordPtr decodeStoredRecord(const char *bytes, qsizetype size, const AdapterRegistry *registry,
                             DecodeCache *cache, int typeId);
// The stored value of an untyped box. Raises a DecodeError when the bytes hold no JSON value.
nlohmann::json decodeStoredJson(const char *bytes, qsizetype size);

// Decode caches for the threads decoding one batch of values: each task takes one for its run,
// so no two threads share a cache and a thread's next task usually finds its values still
// there. Thread-safe.
class DecodeCachePool {
public:
    std::unique_ptr<DecodeCache> take();
    void give(std::unique_ptr<DecodeCache> cache);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<DecodeCache>> free_;
};

// Decodes the records stored as bytes[i] into records[i], or, when one cannot be read, leaves
// records[i] empty and puts the reason into errors[i]. Many records are decoded on the thread
// pool in batches, each with a decode cache from caches (so that repeated nested values are
// shared); few on the calling thread, through serialCache when given. Returns when all are done.
void decodeStoredRecords(const std::vector<const QByteArray *> &bytes,
                         const AdapterRegistry *registry, int typeId, DecodeCachePool &caches,
                         DecodeCache *serialCache, std::vector<RecordPtr> &records,
                         std::vector<QString> &errors);

} // namespace quillomar
