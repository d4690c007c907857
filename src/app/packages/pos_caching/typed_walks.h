#pragma once

// Walks and indexes over the records of one kind in a box that may hold several (the sales box
// keeps sales and returns side by side): the kind is checked here, once, and the caller is
// handed the typed record. Box::get<T> and Box::forEachOf<T> are the look-up and the walk by
// reference; these are the walk that keeps records and the index.

#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_index.h"

#include <QString>

#include <memory>
#include <utility>

namespace quillomar {

// Box::forEachOf<T> handing out the shared records, as f(key, std::shared_ptr<const T>), for a
// walk that keeps some of them; the records of other kinds are passed over.
template <typename T, typename F>
void forEachSharedOf(const Box &box, F &&f)
{
    box.forEachRecord([&f](const BoxKey &key, const RecordPtr &record) {
        if (auto typed = std::dynamic_pointer_cast<const T>(record))
            f(key, std::move(typed));
    });
}

// An index about the records that are a T, as f(key, const T &record); any other record gives
// no values.
template <typename T, typename F>
BoxIndex typedIndex(QString name, F f)
{
    return {std::move(name), [f = std::move(f)](const BoxKey &key, const StoredObject &record) -> BoxIndex::Values {
                if (const auto *typed = dynamic_cast<const T *>(&record))
                    return f(key, *typed);
                return {};
            }};
}

} // namespace quillomar
