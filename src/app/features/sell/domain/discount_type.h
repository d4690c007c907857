#pragma once

#include <QString>

namespace quillomar {

// How an invoice or line discount is given. The value names are sent to the back-end as they
// are ("fixed", "percentage"; see DiscountX::discountTypeString).
enum class DiscountType {
    fixed,
    percentage,
};

namespace DiscountX {
// The name of the value as the back-end expects it: "fixed" or "percentage".
QString discountTypeString(DiscountType type);
} // namespace DiscountX

} // namespace quillomar
