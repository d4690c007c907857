#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/decode_cache.h"
#include "packages/pos_caching/stored_value_decoding.h"
#include "utils/error_text.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <deque>

namespace quillomar {

using namespace box_sql;

// ---- reads ---------------------------------------------------------------------------------

DecodeCache &BoxDatabase::readCache() const
{
    if (!readCache_)
        readCache_ = std::make_unique<DecodeCache>();
    return *readCache_;
}

// One stored row as a box decoded at its opening reads it: its key, its JSON (an untyped
// box) or index values (a typed one), and what did not read.
struct BoxDatabase::RowSlot {
    qint64 rowId = 0;
    std::optional<BoxKey> key;
    nlohmann::json json;
    std::vector<Box::IndexedValue> indexed;
    QString error;
    QString indexError;
};

void BoxDatabase::loadBox(Box &box)
{
    if (loadFromIndexCache(box))
        return;
    // Decoding reads the file and may set records aside: never inside a background write's
    // transaction (a box whose cached rows did not read on the pool gets here at its first use).
    settle();
    std::vector<Unreadable> unreadable;
    std::vector<RowSlot> rows = decodeStoredRows(box, storedKeyOrder(box), unreadable);
    placeDecodedRows(box, rows, unreadable);
    if (box.typeId_ && box.entries_.size() >= kIndexCacheFrom)
        decodedLargeBox_ = true;
    if (!unreadable.empty())
        moveToQuarantine(box, unreadable);
}

bool BoxDatabase::loadFromIndexCache(Box &box)
{
    if (const auto section = takeCachedSection(box)) {
        const bool read = readCachedBoxInHalves(box, *section);
        releaseReadCache();
        if (read)
            return true;
        box.entries_.clear(); // read and decoded instead
    }
    return false;
}

// The order of the keys, from the key index alone (a cheap ordered scan). Rows are then read
// in storage order (a sequential scan) and placed by that order, so the box is built front
// to back instead of by one sorted insert per row. Texts that sort differently by UTF-16 code
// unit than by SQLite's byte order still end up in the right place, only a little slower.
// The (row id, rank) pairs are sorted by row id: the sequential scan meets the rows in row id
// order, so each row's rank is normally the next pair (a search finds it otherwise).
std::vector<std::pair<qint64, std::size_t>> BoxDatabase::storedKeyOrder(const Box &box)
{
    std::vector<std::pair<qint64, std::size_t>> rankOf;
    sqlite3_stmt *order =
        boxStatement(box.boxId_, SelectKeyOrder, "SELECT rowid FROM $table ORDER BY key")
            .fresh();
    int rc;
    while ((rc = sqlite3_step(order)) == SQLITE_ROW)
        rankOf.emplace_back(sqlite3_column_int64(order, 0), rankOf.size());
    sqlite3_reset(order);
    if (rc != SQLITE_DONE)
        fail("Cannot read the box " + box.name());
    std::sort(rankOf.begin(), rankOf.end());
    return rankOf;
}

std::vector<BoxDatabase::RowSlot> BoxDatabase::decodeStoredRows(
    Box &box, const std::vector<std::pair<qint64, std::size_t>> &rankOf, std::vector<Unreadable> &unreadable)
{
    std::size_t nextRank = 0;
    const auto rankOfRow = [&](qint64 rowId) -> std::optional<std::size_t> {
        if (nextRank < rankOf.size() && rankOf[nextRank].first == rowId)
            return rankOf[nextRank++].second;
        const auto found = std::lower_bound(rankOf.begin(), rankOf.end(),
                                            std::pair<qint64, std::size_t>(rowId, 0));
        if (found == rankOf.end() || found->first != rowId)
            return std::nullopt;
        nextRank = std::size_t(found - rankOf.begin()) + 1;
        return found->second;
    };

    // Every value is decoded once here, so that what cannot be read is quarantined now and not
    // met later by a read. A typed box then keeps only the record's key, row and index values
    // (the decoded record is dropped at once and read and decoded again when it is read); an
    // untyped box keeps the JSON. On a large box this thread only steps through the rows and
    // copies their bytes into a batch; the thread pool decodes each value, batch by batch,
    // while this thread reads on. Each row has its own slot.
    // The box's indexes take their values from the decoded record before it is dropped.
    std::vector<RowSlot> slots(rankOf.size());
    const auto decodeSlot = [typeId = box.typeId_, registry = registry_.get(), &box](
                                RowSlot &slot, const char *bytes, qsizetype size,
                                DecodeCache *cache) {
        RecordPtr record;
        try {
            if (typeId) {
                record = decodeStoredRecord(bytes, size, registry, cache, *typeId);
            } else {
                slot.json = decodeStoredJson(bytes, size);
            }
        } catch (const std::exception &error) {
            slot.error = QString::fromUtf8(error.what());
        }
        if (!record || box.indexes_.empty())
            return;
        // An index that fails is a fault of the index, not of the record: the record is kept.
        try {
            slot.indexed = box.indexValues(*slot.key, *record);
        } catch (const std::exception &error) {
            slot.indexError = QString::fromUtf8(error.what());
        }
    };
    struct Batch {
        std::shared_ptr<std::vector<char>> bytes;
        std::vector<std::pair<std::size_t, std::pair<qsizetype, qsizetype>>> rows; // slot, span
    };
    DecodeCachePool caches;
    const auto decodeBatch = [&slots, &caches, decodeSlot](Batch &batch) {
        auto cache = caches.take();
        for (const auto &[index, span] : batch.rows)
            decodeSlot(slots[index], batch.bytes->data() + span.first, span.second, cache.get());
        caches.give(std::move(cache));
        batch.bytes.reset(); // read and decoded: its bytes are not kept
    };
    constexpr std::size_t kBatchBytes = 256 * 1024;
    constexpr std::size_t kParallelFrom = 2000; // rows; smaller boxes decode on this thread
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool parallel = slots.size() >= kParallelFrom && pool->maxThreadCount() > 1;
    const std::size_t maxInFlight = std::size_t(2 * pool->maxThreadCount());
    std::deque<QFuture<void>> inFlight;
    // Batches write into slots and take caches from this frame: however this
    // function is left, none may still be running.
    struct WaitForBatches {
        std::deque<QFuture<void>> &futures;
        ~WaitForBatches()
        {
            for (auto &future : futures) {
                try {
                    future.waitForFinished();
                } catch (...) {
                    // Already leaving with an error; a batch's own error is only logged, and
                    // the other batches are still waited for.
                    warnCurrentError(u"box database: a reading batch failed");
                }
            }
        }
    } waitForBatches{inFlight};
    // A small box is not worth the cache's set-up.
    constexpr std::size_t kCacheFrom = 64;
    std::unique_ptr<DecodeCache> serialCache;
    if (!parallel && slots.size() >= kCacheFrom)
        serialCache = caches.take();
    Batch batch;
    const auto nextBatch = [&] {
        batch = Batch();
        batch.bytes = std::make_shared<std::vector<char>>();
        // Room for the batch and a usual last row; pages never written are never resident.
        batch.bytes->reserve(kBatchBytes + 64 * 1024);
    };
    const auto submit = [&] {
        if (batch.rows.empty())
            return;
        while (inFlight.size() >= maxInFlight) {
            inFlight.front().waitForFinished();
            inFlight.pop_front();
        }
        inFlight.push_back(QtConcurrent::run(
            pool, [decodeBatch, b = std::move(batch)]() mutable { decodeBatch(b); }));
        nextBatch();
    };
    if (parallel)
        nextBatch();

    sqlite3_stmt *select =
        boxStatement(box.boxId_, SelectBoxEntries, "SELECT rowid, key, value FROM $table")
            .fresh();
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const qint64 rowId = sqlite3_column_int64(select, 0);
        try {
            const std::optional<std::size_t> rank = rankOfRow(rowId);
            if (!rank)
                throw DecodeError("a row that appeared while the box was read");
            BoxKey key = keyFromColumn(select, 1);
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(select, 2));
            const qsizetype size = sqlite3_column_bytes(select, 2);
            RowSlot &slot = slots[*rank];
            slot.rowId = rowId;
            slot.key = std::move(key);
            if (parallel) {
                batch.rows.push_back({*rank, {qsizetype(batch.bytes->size()), size}});
                batch.bytes->insert(batch.bytes->end(), bytes, bytes + size);
            } else {
                decodeSlot(slot, bytes, size, serialCache.get());
            }
        } catch (const std::exception &error) {
            unreadable.push_back({rowId, columnText(select, 1), QString::fromUtf8(error.what())});
        }
        if (parallel && batch.bytes->size() >= kBatchBytes)
            submit();
    }
    sqlite3_reset(select);
    submit();
    for (auto &future : inFlight)
        future.waitForFinished();
    if (rc != SQLITE_DONE)
        fail("Cannot read the box " + box.name());
    return slots;
}

void BoxDatabase::placeDecodedRows(Box &box, std::vector<RowSlot> &slots, std::vector<Unreadable> &unreadable)
{
    for (const RowSlot &slot : slots) {
        if (!slot.indexError.isEmpty())
            throw BoxError(slot.indexError.toStdString());
    }
    for (RowSlot &slot : slots) {
        if (!slot.key)
            continue;
        if (!slot.error.isEmpty()) {
            unreadable.push_back({slot.rowId, slot.key->toDisplayString(), slot.error});
            continue;
        }
        Box::Entry entry;
        if (box.typeId_)
            entry.rowId = slot.rowId;
        entry.json = std::move(slot.json);
        entry.indexed = box.texts_.pack(slot.indexed);
        slot.indexed = {};
        const auto sizeBefore = box.entries_.size();
        const auto it =
            box.entries_.emplace_hint(box.entries_.end(), box.texts_.keep(*slot.key), std::move(entry));
        if (box.entries_.size() == sizeBefore) {
            unreadable.push_back({slot.rowId, it->first.toDisplayString(),
                                  QStringLiteral("a second stored value under the same key")});
            continue;
        }
    }
}

std::optional<QByteArray> BoxDatabase::readStoredBytes(const Box &box, const BoxKey &key,
                                                       const Box::Entry &entry)
{
    // Reads settle at their start (see Box::record); this is for one that did not.
    settle();
    const auto blob = [](sqlite3_stmt *stmt, int column) {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    };
    if (entry.rowId > 0) {
        sqlite3_stmt *byRow = boxStatement(box.boxId_, SelectValueByRowId,
                                           "SELECT key, value FROM $table WHERE rowid = ?1")
                                  .fresh();
        sqlite3_bind_int64(byRow, 1, entry.rowId);
        const int rc = sqlite3_step(byRow);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(byRow);
            fail("Cannot read " + key.toDisplayString() + " of the box " + box.name());
        }
        bool same = false;
        if (rc == SQLITE_ROW) {
            try {
                same = keyFromColumn(byRow, 0) == key;
            } catch (const DecodeError &) {
                // Counted as another key's row: the key finds the entry's.
                warnCurrentError(u"box database: a row's key could not be read");
            }
        }
        std::optional<QByteArray> bytes;
        if (same)
            bytes = blob(byRow, 1);
        sqlite3_reset(byRow);
        if (bytes)
            return bytes;
    }
    sqlite3_stmt *byKey = boxStatement(box.boxId_, SelectValueByKey,
                                       "SELECT rowid, value FROM $table WHERE key = ?1")
                              .fresh();
    bindKey(byKey, 1, key);
    const int rc = sqlite3_step(byKey);
    std::optional<QByteArray> bytes;
    if (rc == SQLITE_ROW) {
        entry.rowId = sqlite3_column_int64(byKey, 0);
        bytes = blob(byKey, 1);
    }
    sqlite3_reset(byKey);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("Cannot read " + key.toDisplayString() + " of the box " + box.name());
    return bytes;
}

} // namespace quillomar
