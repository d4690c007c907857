#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/unchanged_index_values.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace quillomar {

using namespace box_sql;

// ---- background writes ---------------------------------------------------------------------

bool BoxWriteBatch::accepts(const Box &box, const BoxKey &key, const PreparedRecord &record)
{
    // A text key is stored as UTF-8, which a lone surrogate would not survive.
    if (!box.isTyped() || record.isEmpty() || (key.isText() && !key.text().isValidUtf16()))
        return false;
    return record.preparedBy_ && record.preparedBy_ == box.recordPreparer();
}

void BoxWriteBatch::put(Box &box, const BoxKey &key, PreparedRecord record)
{
    if (!accepts(box, key, record))
        throw BoxError("A background write of " + box.name().toStdString()
                       + " takes only records prepared by that box");
    Write write{&box, key};
    write.bytes = std::move(record.bytes_);
    write.indexed = std::move(record.indexed_);
    writes_.push_back(std::move(write));
}

void BoxWriteBatch::dropWrites(const Box &box, const std::function<bool(const BoxKey &)> &drop)
{
    std::erase_if(writes_, [&](const Write &write) { return write.box == &box && drop(write.key); });
}

void BoxWriteBatch::remove(Box &box, const BoxKey &key)
{
    Write write{&box, key};
    write.remove = true;
    writes_.push_back(std::move(write));
}

struct BoxDatabase::BackgroundWrite {
    BoxWriteBatch batch;
    QFuture<void> done;
    // Empty when the write committed.
    QString failure;
    // A box that takes many entries gets its whole next content made on the writer thread, once
    // the write is committed: the interface thread then only swaps it in.
    struct NextContent {
        Box *box = nullptr;
        Box::EntryMap entries;
        // The replaced or deleted entries' keys and decoded instances (still in use when the
        // content was made): each instance is told it is no longer stored there.
        std::vector<std::pair<BoxKey, std::weak_ptr<const StoredObject>>> replaced;
        // The keys whose index values changed (added, removed or given other values), for
        // the box's log.
        std::vector<BoxKey> indexChanged;
    };
    std::vector<NextContent> next;
};

QCoro::Task<> BoxDatabase::writeInBackground(BoxWriteBatch batch)
{
    settle();
    if (inTransaction())
        throw BoxError("A background write starts outside transactions");
    if (batch.isEmpty())
        co_return;
    for (auto &write : batch.writes_) {
        if (&write.box->database_ != this)
            throw BoxError("The box " + write.box->name().toStdString() + " is not of this database");
        write.boxId = write.box->boxId_;
    }
    if (!writer_) {
        // A thread of its own: the write never waits behind the thread pool's work, nor holds
        // a thread of it for seconds.
        writer_ = std::make_unique<QThreadPool>();
        writer_->setMaxThreadCount(1);
    }
    auto write = std::make_shared<BackgroundWrite>();
    write->batch = std::move(batch);
    write->done = QtConcurrent::run(writer_.get(), [db = db_, write] { runBackgroundWrite(db, *write); });
    background_ = write;
    const std::weak_ptr<const bool> alive = alive_;
    co_await write->done;
    // The database may have closed meanwhile (it took the write in first), or a read may have
    // settled it already.
    if (!alive.expired() && background_ == write)
        settle();
    if (!write->failure.isEmpty())
        throw BoxError(write->failure.toStdString());
}

void BoxDatabase::settle()
{
    if (!background_)
        return;
    const std::shared_ptr<BackgroundWrite> write = std::exchange(background_, nullptr);
    write->done.waitForFinished();
    if (write->failure.isEmpty())
        applyBackgroundWrite(*write);
}

void BoxDatabase::makeNextContents(BackgroundWrite &write, const std::vector<std::size_t> &order)
{
    // Nothing changes a box while its background write is in progress (a write, and a read that
    // decodes, first wait for it), so its entries are read here as they stand; what this thread
    // makes is handed to the interface thread whole.
    std::map<Box *, std::size_t> counts;
    for (const auto &row : write.batch.writes_)
        ++counts[row.box];
    for (const auto &[box, count] : counts) {
        if (count < kRebuildIndexesFrom || !box->isTyped())
            continue;
        BackgroundWrite::NextContent next;
        next.box = box;
        // The texts of the new keys and index values, in blocks of their own (a box's own
        // arena serves its own thread only).
        TextArena texts;
        auto kept = box->entries_.cbegin();
        const auto keptEnd = box->entries_.cend();
        const auto keep = [&](Box::EntryMap::const_iterator entry) {
            next.entries.emplace_hint(next.entries.end(), entry->first, entry->second);
        };
        for (std::size_t i = 0; i < order.size(); ++i) {
            auto &row = write.batch.writes_[order[i]];
            if (row.box != box)
                continue;
            // A key's last write wins: the writes are in key order, a key's own in theirs.
            if (i + 1 < order.size()) {
                const auto &following = write.batch.writes_[order[i + 1]];
                if (following.box == box && following.key == row.key)
                    continue;
            }
            for (; kept != keptEnd && kept->first < row.key; ++kept)
                keep(kept);
            // The index values the key held, kept when written again unchanged.
            PackedIndexValues held;
            bool existed = false;
            if (kept != keptEnd && kept->first == row.key) {
                if (!kept->second.record.expired())
                    next.replaced.emplace_back(kept->first, kept->second.record);
                held = kept->second.indexed;
                existed = true;
                ++kept;
            }
            if (row.remove) {
                if (existed)
                    next.indexChanged.push_back(row.key);
                continue;
            }
            // In the file now: the entry keeps its row and index values, not its bytes.
            Box::Entry entry;
            entry.rowId = row.rowId;
            entry.indexed = packUnlessHeld(texts, row.indexed, held);
            row.indexed = {};
            const bool changed = !existed || !entry.indexed.isSameRun(held);
            const auto placed = next.entries.emplace_hint(next.entries.end(), texts.keep(row.key), std::move(entry));
            if (changed)
                next.indexChanged.push_back(placed->first);
        }
        for (; kept != keptEnd; ++kept)
            keep(kept);
        write.next.push_back(std::move(next));
    }
    // The writes now in a next content are done with: freed here too.
    if (!write.next.empty()) {
        std::erase_if(write.batch.writes_, [&write](const BoxWriteBatch::Write &row) {
            return std::any_of(write.next.begin(), write.next.end(),
                               [&row](const BackgroundWrite::NextContent &next) { return next.box == row.box; });
        });
    }
}

void BoxDatabase::runBackgroundWrite(sqlite3 *db, BackgroundWrite &write)
{
    // Statements of its own, made and finished on this thread.
    std::map<std::pair<qint64, bool>, sqlite3_stmt *> statements;
    const auto statementFor = [&](qint64 boxId, bool remove) {
        sqlite3_stmt *&stmt = statements[{boxId, remove}];
        if (!stmt) {
            const QByteArray sql = QByteArray(remove ? "DELETE FROM $table WHERE key = ?1"
                                                     : "INSERT INTO $table(key, value) VALUES (?1, ?2)"
                                                       " ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                                                       " RETURNING rowid")
                                       .replace("$table", boxTable(boxId));
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
                throw BoxError(std::string("Cannot prepare a statement: ") + sqlite3_errmsg(db));
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    };
    const auto exec = [db](const char *sql) {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db);
            sqlite3_free(error);
            throw BoxError(std::string("SQLite refused \"") + sql + "\": " + message);
        }
    };
    // The records' bytes are in the file now, or never will be: freed here, on this thread, not
    // on the interface thread.
    const auto releaseBytes = [](BoxWriteBatch &batch) {
        for (auto &row : batch.writes_)
            row.bytes = QByteArray();
    };
    bool begun = false;
    try {
        // In key order (a key's own writes keep theirs, so its last one still wins): the key
        // index then grows at its end and its pages are met once, where the download's order
        // ("1", "2", ... "10") would have SQLite go back and forth through it. A third less to
        // write at the commit.
        std::vector<std::size_t> order(write.batch.writes_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&rows = write.batch.writes_](std::size_t a, std::size_t b) {
            if (rows[a].boxId != rows[b].boxId)
                return rows[a].boxId < rows[b].boxId;
            return rows[a].key < rows[b].key;
        });
        exec("BEGIN IMMEDIATE");
        begun = true;
        for (const std::size_t at : order) {
            auto &row = write.batch.writes_[at];
            sqlite3_stmt *stmt = statementFor(row.boxId, row.remove);
            bindKey(stmt, 1, row.key);
            int rc;
            if (row.remove) {
                rc = sqlite3_step(stmt);
            } else {
                sqlite3_bind_blob(stmt, 2, row.bytes.constData(), int(row.bytes.size()), SQLITE_STATIC);
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    row.rowId = sqlite3_column_int64(stmt, 0);
                    rc = sqlite3_step(stmt);
                }
            }
            const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE)
                throw BoxError("Cannot " + std::string(row.remove ? "delete " : "write ")
                               + row.key.toDisplayString().toStdString() + " of the box "
                               + row.box->name().toStdString() + ": " + message);
        }
        for (auto &[which, stmt] : statements)
            sqlite3_finalize(std::exchange(stmt, nullptr));
        exec("COMMIT");
        releaseBytes(write.batch);
        try {
            makeNextContents(write, order);
        } catch (const std::exception &) {
            // Committed all the same: the boxes then take the entries one by one.
            write.next.clear();
        }
    } catch (const std::exception &error) {
        for (auto &[which, stmt] : statements)
            sqlite3_finalize(std::exchange(stmt, nullptr));
        // ROLLBACK may find the transaction already ended by SQLite itself; either way the file
        // holds none of it.
        if (begun)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        write.failure = QString::fromUtf8(error.what());
        releaseBytes(write.batch);
    }
}

void BoxDatabase::applyBackgroundWrite(BackgroundWrite &write)
{
    std::set<Box *> changed;
    // A box whose next content the writer made takes it in one swap. Its indexes are rebuilt
    // when they are next asked, from all its entries at once: no work at all for an index
    // nobody asks.
    std::vector<std::shared_ptr<Box::EntryMap>> retired;
    for (auto &next : write.next) {
        Box &box = *next.box;
        for (auto &index : box.indexes_) {
            index.pairs.clear();
            index.built = false;
        }
        for (const auto &[key, instance] : next.replaced) {
            Box::Entry gone;
            gone.record = instance;
            box.detach(key, gone);
        }
        auto previous = std::make_shared<Box::EntryMap>();
        previous->swap(box.entries_);
        box.entries_.swap(next.entries);
        for (const BoxKey &key : next.indexChanged)
            box.logIndexChange(key);
        retired.push_back(std::move(previous));
        changed.insert(&box);
    }
    // The others take their entries one by one. One that takes many rebuilds its indexes when
    // they are next asked, as above.
    std::map<Box *, std::size_t> counts;
    for (const auto &row : write.batch.writes_) {
        if (!changed.contains(row.box))
            ++counts[row.box];
    }
    for (const auto &[box, count] : counts) {
        if (count < kRebuildIndexesFrom)
            continue;
        for (auto &index : box->indexes_) {
            index.pairs.clear();
            index.built = false;
        }
    }
    for (auto &row : write.batch.writes_) {
        Box &box = *row.box;
        if (counts.find(&box) == counts.end())
            continue;
        if (row.remove) {
            if (box.containsKey(row.key)) {
                box.eraseEntry(row.key);
                changed.insert(&box);
            }
            continue;
        }
        Box::Entry entry;
        entry.rowId = row.rowId;
        entry.indexed = packUnlessHeld(box.texts_, row.indexed, box.entries_, row.key);
        row.indexed = {};
        box.setEntry(row.key, std::move(entry));
        changed.insert(&box);
    }
    write.batch.writes_.clear();
    write.next.clear();
    // The replaced contents (a large box's every entry) are freed on the writer thread, not here.
    if (!retired.empty()) {
        if (writer_)
            (void)QtConcurrent::run(writer_.get(), [retired = std::move(retired)]() mutable { retired.clear(); });
        else
            retired.clear();
    }
    for (Box *box : changed)
        box->notifyWatchers();
}

} // namespace quillomar
