#pragma once

#include <QString>

#include <optional>

namespace quillomar {

namespace StringX {
// The empty text for an absent text and for the exact text "null" (the back-end's null kept
// as text); any other text unchanged ("Null" and " null" stay as they are).
QString emptyIfNull(const std::optional<QString> &text);
} // namespace StringX

} // namespace quillomar
