#pragma once

#include "packages/pos_caching/stored_object.h"

#include <QByteArray>
#include <QFuture>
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
    DecodeCachePool();
    ~DecodeCachePool();
    DecodeCachePool(const DecodeCachePool &) = delete;
    DecodeCachePool &operator=(const DecodeCachePool &) = delete;

    std::unique_ptr<DecodeCache> take();
    void give(std::unique_ptr<DecodeCache> cache);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<DecodeCache>> free_;
};

// Decodes the records stored as bytes[i] into records()[i], or, when one cannot be read, leaves
// records()[i] empty and puts the reason into errors()[i]. Many records are decoded on the
// thread pool in batches, each with a decode cache from caches (so that repeated nested values
// are shared), and the work goes on while the caller does something else until finish; few are
// decoded on the calling thread at once, through serialCache when given. The bytes and caches
// must outlive the decoding; it is always finished (at the latest by the destructor) before
// they go.
class StoredRecordDecoding {
public:
    StoredRecordDecoding(std::vector<const QByteArray *> bytes, const AdapterRegistry *registry,
                         int typeId, DecodeCachePool &caches, DecodeCache *serialCache);
    ~StoredRecordDecoding();
    StoredRecordDecoding(const StoredRecordDecoding &) = delete;
    StoredRecordDecoding &operator=(const StoredRecordDecoding &) = delete;

    // Waits until every record is decoded.
    void finish();
    std::vector<RecordPtr> &records() { return records_; }
    const std::vector<QString> &errors() const { return errors_; }

private:
    void decodeRange(std::size_t from, std::size_t to, DecodeCache *cache);

    std::vector<const QByteArray *> bytes_;
    const AdapterRegistry *registry_;
    int typeId_;
    std::vector<RecordPtr> records_;
    std::vector<QString> errors_;
    std::vector<QFuture<void>> batches_;
};

} // namespace quillomar
