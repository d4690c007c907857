#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"

namespace quillomar {

using namespace box_sql;

// ---- transactions --------------------------------------------------------------------------

void BoxDatabase::transaction(const std::function<void()> &work)
{
    settle();
    if (transactionDepth_ > 0) {
        if (transactionFailed_)
            throw BoxError("An earlier write of this transaction failed");
        ++transactionDepth_;
        try {
            work();
        } catch (...) {
            // The inner work stopped halfway: the outer transaction must not commit it.
            --transactionDepth_;
            transactionFailed_ = true;
            throw;
        }
        --transactionDepth_;
        return;
    }

    exec("BEGIN IMMEDIATE");
    transactionDepth_ = 1;
    transactionFailed_ = false;
    undo_.clear();
    try {
        work();
        if (transactionFailed_)
            throw BoxError("A write of this transaction failed");
        exec("COMMIT");
    } catch (...) {
        // ROLLBACK may find the transaction already ended by SQLite itself; either way the
        // file holds none of it, and neither will the boxes.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        undoMemoryChanges();
        transactionDepth_ = 0;
        transactionFailed_ = false;
        throw;
    }
    transactionDepth_ = 0;
    releaseCommittedBytes();
    forgetUndo();
}

void BoxDatabase::forgetUndo()
{
    // The room of a large transaction's undo records (a download's save changes every record
    // of a box at once) goes with them; a few puts keep theirs for the next.
    constexpr std::size_t kKeptUndoRoom = 256;
    if (undo_.capacity() > kKeptUndoRoom)
        std::vector<Undo>().swap(undo_);
    else
        undo_.clear();
}

void BoxDatabase::noteChange(Box &box, const BoxKey &key, std::optional<Box::Entry> previous)
{
    // Outside a transaction (a committed background write taken in) there is nothing to undo.
    if (transactionDepth_ == 0)
        return;
    Undo undo{&box};
    undo.key = key;
    undo.previous = std::move(previous);
    undo_.push_back(std::move(undo));
}

void BoxDatabase::noteClear(Box &box, Box::EntryMap cleared,
                            std::vector<Box::IndexPairs> clearedPairs,
                            std::vector<bool> clearedBuilt)
{
    Undo undo{&box};
    undo.wasClear = true;
    undo.clearedEntries = std::move(cleared);
    undo.clearedIndexPairs = std::move(clearedPairs);
    undo.clearedIndexBuilt = std::move(clearedBuilt);
    undo_.push_back(std::move(undo));
}

void BoxDatabase::undoMemoryChanges()
{
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        Box &box = *it->box;
        // Marks taken inside the transaction are of contents that never were.
        box.restartIndexLog();
        if (it->wasClear) {
            for (const auto &[key, entry] : box.entries_)
                box.detach(key, entry);
            box.entries_ = std::move(it->clearedEntries);
            for (const auto &[key, entry] : box.entries_)
                box.attach(key, entry);
            // Every later change of the box was undone first: the indexes were empty.
            for (std::size_t i = 0; i < box.indexes_.size(); ++i) {
                box.indexes_[i].pairs = std::move(it->clearedIndexPairs[i]);
                box.indexes_[i].built = it->clearedIndexBuilt[i];
            }
            continue;
        }
        const BoxKey &key = *it->key;
        if (const auto current = box.entries_.find(key); current != box.entries_.end()) {
            box.detach(key, current->second);
            box.removeFromIndexes(key, current->second);
            box.entries_.erase(current);
        }
        if (it->previous) {
            const auto restored = box.entries_.emplace(key, std::move(*it->previous)).first;
            box.attach(key, restored->second);
            box.addToIndexes(key, restored->second);
        }
    }
    forgetUndo();
}

void BoxDatabase::releaseCommittedBytes()
{
    for (const auto &undo : undo_) {
        if (undo.wasClear || !undo.key || !undo.box->typeId_)
            continue;
        const auto it = undo.box->entries_.find(*undo.key);
        if (it != undo.box->entries_.end() && !it->second.pinned)
            it->second.bytes = QByteArray();
    }
}

} // namespace quillomar
