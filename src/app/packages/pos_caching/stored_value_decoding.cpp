/*
 * Turns stored bytes back into records or JSON, one value at a time or as a batch over the global
 * thread pool. A batch's constructor starts the tasks, and each task writes only its own index
 * range of two result vectors sized beforehand, so these need no lock. The tasks share the cache
 * pool, which a mutex guards. Results of a batch may be read only once finish has returned.
 */
#include "packages/pos_caching/stored_value_decoding.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/decode_cache.h"
#include "utils/error_text.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>

namespace quillomar {

RecordPtr decodeStoredRecord(const char *bytes, qsizetype size, const AdapterRegistry *registry,
                             DecodeCache *cache, int typeId)
{
    BinaryReader reader(bytes, size, registry);
    reader.setCache(cache);
    BoxValue value = reader.read();
    reader.expectEnd();
    // The kind is checked first because the type check below follows the record pointer.
    if (value.kind() != BoxValue::Kind::Record)
        throw DecodeError(std::string("holds a ") + boxValueKindName(value.kind())
                          + ", not a record");
    if (value.record()->recordTypeId() != typeId)
        throw DecodeError("holds a record of type "
                          + std::to_string(value.record()->recordTypeId()) + " in a box of type "
                          + std::to_string(typeId));
    return value.record();
}

nlohmann::json decodeStoredJson(const char *bytes, qsizetype size)
{
    BinaryReader reader(bytes, size);
    nlohmann::json json = reader.readJson();
    reader.expectEnd();
    return json;
}

DecodeCachePool::DecodeCachePool() = default;
DecodeCachePool::~DecodeCachePool() = default;

std::unique_ptr<DecodeCache> DecodeCachePool::take()
{
    const std::lock_guard lock(mutex_);
    // An empty pool makes a new cache instead of waiting, so there are never more caches than
    // tasks that ran at once.
    if (free_.empty())
        return std::make_unique<DecodeCache>();
    auto cache = std::move(free_.back());
    free_.pop_back();
    return cache;
}

void DecodeCachePool::give(std::unique_ptr<DecodeCache> cache)
{
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(cache));
}

// The result vectors take their size from bytes_, not from the parameter, which is already moved
// from; this relies on bytes_ being declared before them.
StoredRecordDecoding::StoredRecordDecoding(std::vector<const QByteArray *> bytes,
                                           const AdapterRegistry *registry, int typeId,
                                           DecodeCachePool &caches, DecodeCache *serialCache)
    : bytes_(std::move(bytes)), registry_(registry), typeId_(typeId),
      records_(bytes_.size()), errors_(bytes_.size())
{
    // Below this, handing work to other threads costs more than it saves.
    constexpr std::size_t kParallelFrom = 256;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (bytes_.size() < kParallelFrom || pool->maxThreadCount() < 2) {
        decodeRange(0, bytes_.size(), serialCache);
        return;
    }
    // Two batches a thread, of 32 to 256 records.
    const std::size_t kBatch = std::clamp<std::size_t>(
        bytes_.size() / (2 * std::size_t(pool->maxThreadCount())), 32, 256);
    // With 1000 records and 8 threads a batch is 1000 / 16 = 62 records, which gives 17 batches,
    // the last of 8. The room is reserved up front so that storing the future of a task already
    // started cannot fail on an allocation.
    batches_.reserve(bytes_.size() / kBatch + 1);
    try {
        for (std::size_t from = 0; from < bytes_.size(); from += kBatch) {
            const std::size_t to = std::min(bytes_.size(), from + kBatch);
            batches_.push_back(QtConcurrent::run(pool, [this, &caches, from, to] {
                auto cache = caches.take();
                decodeRange(from, to, cache.get());
                caches.give(std::move(cache));
            }));
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the tasks already started are
        // waited for here.
        finish(); // no batch may outlive what it writes into
        throw;
    }
}

StoredRecordDecoding::~StoredRecordDecoding()
{
    finish();
}

void StoredRecordDecoding::finish()
{
    for (auto &future : batches_) {
        try {
            future.waitForFinished();
        } catch (...) {
            // A batch catches its own errors; whatever else escaped one, the others are still
            // waited for, so that none outlives the rows it writes.
            warnCurrentError(u"box database: a decoding batch failed");
        }
    }
    // With the list emptied, a second call, such as the destructor's after an explicit finish, has
    // nothing to wait for.
    batches_.clear();
}

void StoredRecordDecoding::decodeRange(std::size_t from, std::size_t to, DecodeCache *cache)
{
    for (std::size_t i = from; i < to; ++i) {
        // Caught per record, so one unreadable value does not stop the rest of its range.
        try {
            records_[i] = decodeStoredRecord(bytes_[i]->constData(), bytes_[i]->size(),
                                             registry_, cache, typeId_);
        } catch (const std::exception &error) {
            errors_[i] = QString::fromUtf8(error.what());
        }
    }
}

} // namespace quillomar
