#pragma once

namespace quillomar {

// How an invoice or line discount is given. The value names are sent to the back-end as they
// are ("fixed", "percentage"; see DiscountX::discountTypeString).
enum class DiscountType {
    fixed,
    percentage,
};

} // namespace quillomar
