#pragma once

#include "features/sell/domain/discount_type.h"

#include <QString>

#include <optional>

namespace quillomar {

namespace StringX {
// The empty text for an absent text and for the exact text "null" (the back-end's null kept
// as text); any other text unchanged ("Null" and " null" stay as they are).
QString emptyIfNull(const std::optional<QString> &text);
} // namespace StringX

namespace DiscountX {
// The name of the value as the back-end expects it: "fixed" or "percentage".
QString discountTypeString(DiscountType type);
} // namespace DiscountX

} // namespace quillomar
