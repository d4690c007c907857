#pragma once

#include "utils/nesting_limit.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace quillomar {

// JSON this program takes in (a reply, the preference file) nests its arrays and objects at
// most kMaxValueNesting deep, the limit of everything it reads and stores. Nothing it stores or
// receives comes near it; far deeper values only come from damage or hostility, and walking
// them (writing them out, comparing, copying) recurses once per level until the stack runs
// out.

// Whether JSON text opens more than `limit` arrays or objects inside one another. Reads the
// bytes only (texts and their escapes are skipped), so it is safe on any input, whether it
// parses or not; an outermost array or object is level 1.
bool jsonTextNestingExceeds(std::string_view text, int limit = kMaxValueNesting);

// The same for a value already in memory; looks no deeper than one level past the limit.
bool jsonNestingExceeds(const nlohmann::json &value, int limit = kMaxValueNesting);

// Parses JSON text nested deeper than `limit` without losing the rest of it: every array or
// object that would open a level beyond the limit stands as a discarded value in its place (a
// kind that no JSON text produces), so one deep value costs only itself. Gives a discarded value
// for text that is not JSON. `cut` (when given) receives the number of values replaced.
nlohmann::json parseJsonCuttingDeepValues(std::string_view text, int limit = kMaxValueNesting,
                                          std::size_t *cut = nullptr);

// Whether a value holds a discarded value anywhere (such as one cut above); looks no deeper
// than `limit` levels.
bool holdsDiscardedValue(const nlohmann::json &value, int limit = kMaxValueNesting);

} // namespace quillomar
