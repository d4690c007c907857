#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

namespace quillomar {

using namespace box_sql;

// ---- index cache ---------------------------------------------------------------------------

void BoxDatabase::saveIndexCache()
{
    // The file as the cache that was read describes it, and every large box came from there:
    // that cache still holds.
    if (cachedState_ && !decodedLargeBox_ && BoxIndexCache::stateOf(filePath_) == cachedState_)
        return;
    BoxIndexCache::Writer cache;
    for (const auto &[name, box] : boxes_) {
        if (!box->typeId_ || box->entries_.size() < kIndexCacheFrom)
            continue;
        // A record held as it was put is quarantined by the next opening, which must decode.
        const bool pinned = std::any_of(box->entries_.begin(), box->entries_.end(),
                                        [](const auto &entry) { return entry.second.pinned != nullptr; });
        if (pinned)
            continue;
        std::vector<QString> indexNames;
        for (const auto &index : box->indexes_)
            indexNames.push_back(index.definition.name);
        cache.beginSection(name, *box->typeId_, indexNames, box->entries_.size());
        for (const auto &[key, entry] : box->entries_) {
            cache.row(key, entry.rowId, entry.indexed.size());
            for (const auto &[index, value] : entry.indexed)
                cache.value(std::uint32_t(index), value);
        }
        cache.endSection();
    }
    if (cache.isEmpty())
        BoxIndexCache::remove(filePath_);
    else
        cache.save(filePath_, cacheStamp_);
}

std::optional<BoxIndexCache::Section> BoxDatabase::takeCachedSection(const Box &box)
{
    auto section = cachedBoxes_.take(box.name());
    if (!section)
        return std::nullopt;
    std::vector<QString> indexNames;
    for (const auto &index : box.indexes_)
        indexNames.push_back(index.definition.name);
    if (box.typeId_ != section->typeId || indexNames != section->indexNames) {
        releaseReadCache();
        return std::nullopt;
    }
    return section;
}

bool BoxDatabase::readCachedRows(const BoxIndexCache::Section &section, Box::EntryMap &entries,
                                 TextArena &texts) const
{
    return cachedBoxes_.readRows(section, [&entries, &texts](BoxKey &&key, qint64 rowId, BoxIndexCache::RowValues &values) {
        Box::Entry entry;
        entry.rowId = rowId;
        entry.checked = false;
        entry.indexed = texts.pack(values);
        entries.emplace_hint(entries.end(), texts.keep(key), std::move(entry));
    });
}

bool BoxDatabase::readCachedBox(Box &box, const BoxIndexCache::Section &section) const
{
    return readCachedRows(section, box.entries_, box.texts_);
}

bool BoxDatabase::readCachedBoxInHalves(Box &box, const BoxIndexCache::Section &section) const
{
    // Most of a large box's opening is writing its keys and values into fresh memory, which
    // two threads do side by side: the first screen's box is waited for, and at that moment
    // the pool has a core to spare.
    const std::vector<BoxIndexCache::Section> halves = cachedBoxes_.split(section, 2);
    if (halves.size() < 2)
        return readCachedBox(box, section);
    struct Half {
        Box::EntryMap entries;
        TextArena texts; // goes once read: the texts it handed out keep their blocks
        bool read = false;
    };
    auto second = std::make_shared<Half>();
    QFuture<void> reading = QtConcurrent::run([this, second, part = halves[1]] {
        second->read = readCachedRows(part, second->entries, second->texts);
    });
    // The pool's half reads the mapped cache: it ends before this returns, whatever happens here.
    bool read = false;
    std::exception_ptr failure;
    try {
        read = readCachedRows(halves[0], box.entries_, box.texts_);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        reading.waitForFinished();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!read || !second->read)
        return false;
    // Every key of the second half comes after every key of the first: its entries are moved
    // over to the end, as they are.
    while (!second->entries.empty())
        box.entries_.insert(box.entries_.end(), second->entries.extract(second->entries.begin()));
    return true;
}

} // namespace quillomar
