#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace quillomar {

// How many arrays and objects may sit inside one another in JSON this program takes in (a
// reply, the preference file). Nothing it stores or receives comes near it; far deeper values
// only come from damage or hostility, and walking them (writing them out, comparing,
// copying) recurses once per level until the stack runs out.
inline constexpr int kMaxJsonNesting = 64;

// Whether JSON text opens more than `limit` arrays or objects inside one another. Reads the
// bytes only (texts and their escapes are skipped), so it is safe on any input, whether it
// parses or not; an outermost array or object is level 1.
bool jsonTextNestingExceeds(std::string_view text, int limit = kMaxJsonNesting);

// The same for a value already in memory; looks no deeper than one level past the limit.
bool jsonNestingExceeds(const nlohmann::json &value, int limit = kMaxJsonNesting);

} // namespace quillomar
