#pragma once

#include <QString>

#include <optional>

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

// The type a stored or received text names exactly ("fixed" or "percentage"); nothing for any
// other text.
std::optional<DiscountType> discountTypeNamed(QStringView text);
// The type of a discount as the sale rules read it: "percentage" gives percentage; any other
// text, absent included, fixed.
DiscountType parseDiscountType(const std::optional<QString> &text);
// The text names the percentage type (parseDiscountType gives percentage).
bool namesPercentage(const std::optional<QString> &text);
// The type an optional text names, absent counting as fixed; nothing for an unknown text.
std::optional<DiscountType> discountTypeOrFixed(const std::optional<QString> &text);

} // namespace quillomar
