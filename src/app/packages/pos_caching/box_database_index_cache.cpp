#include "packages/pos_caching/box_database.h"

#include "packages/pos_caching/box_database_sql.h"

#include <algorithm>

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

bool BoxDatabase::readCachedBox(Box &box, const BoxIndexCache::Section &section) const
{
    return cachedBoxes_.readRows(section, [&box](BoxKey &&key, qint64 rowId, BoxIndexCache::RowValues &values) {
        Box::Entry entry;
        entry.rowId = rowId;
        entry.checked = false;
        entry.indexed = box.texts_.pack(values);
        box.entries_.emplace_hint(box.entries_.end(), box.texts_.keep(key), std::move(entry));
    });
}

} // namespace quillomar
