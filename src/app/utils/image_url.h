#pragma once

#include <QString>

#include <optional>

namespace quillomar::ImageUrl {

// The address of a product or brand picture when it is worth loading: trimmed, not empty or
// "null" (any case), an absolute http or https address with a host, and not the back-end's
// placeholder picture (a path ending in "/img/default.png", any case). Otherwise nothing, so
// that the view shows its own placeholder instead of a request that cannot succeed.
std::optional<QString> usable(const std::optional<QString> &text);

} // namespace quillomar::ImageUrl
