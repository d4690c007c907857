#pragma once

#include "packages/pos_caching/box_text_arena.h"
#include "packages/pos_caching/prepared_record.h"

#include <vector>

namespace quillomar {

// The record's index values packed into the arena, or `held` itself (nothing packed) when it
// holds the very same values in the same order. A record written again unchanged so keeps
// the texts it had, and a reader that kept them (the catalogue keeps its rows' texts) still
// finds them unchanged by their address alone, as for a record nobody wrote: a download that
// writes every record again leaves the unchanged ones as they were. A changed value gets a new
// run as ever.
inline PackedIndexValues packUnlessHeld(TextArena &arena, const std::vector<IndexedValue> &values,
                                        const PackedIndexValues &held)
{
    bool same = !values.empty() && held.size() == values.size();
    if (same) {
        auto it = held.begin();
        for (const IndexedValue &value : values) {
            if (it.index() != value.index || (*it).value != value.value) {
                same = false;
                break;
            }
            ++it;
        }
    }
    return same ? held : arena.pack(values);
}

// The same for the entry that the key finds among a box's entries, if any.
template <typename Entries, typename Key>
PackedIndexValues packUnlessHeld(TextArena &arena, const std::vector<IndexedValue> &values, const Entries &entries,
                                 const Key &key)
{
    const auto it = entries.find(key);
    return it == entries.end() ? arena.pack(values) : packUnlessHeld(arena, values, it->second.indexed);
}

} // namespace quillomar
