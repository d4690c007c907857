/*
 * Turns discount types into their stored names and back. The readers share one exact match and
 * differ in what they make of missing or unknown text.
 */
#include "features/sell/domain/discount_type.h"

namespace quillomar {

QString DiscountX::discountTypeString(DiscountType type)
{
    switch (type) {
    case DiscountType::percentage:
        return QStringLiteral("percentage");
    case DiscountType::fixed:
        break;
    }
    return QStringLiteral("fixed");
}

std::optional<DiscountType> discountTypeNamed(QStringView text)
{
    for (const DiscountType type : {DiscountType::fixed, DiscountType::percentage}) {
        // Compares with the names written above, so reading and writing stay in step; "Percentage"
        // with a capital does not match.
        if (text == DiscountX::discountTypeString(type))
            return type;
    }
    return std::nullopt;
}

DiscountType parseDiscountType(const std::optional<QString> &text)
{
    return text ? discountTypeNamed(*text).value_or(DiscountType::fixed) : DiscountType::fixed;
}

bool namesPercentage(const std::optional<QString> &text)
{
    return parseDiscountType(text) == DiscountType::percentage;
}

// Missing text means fixed, but unknown text gives nothing, whereas parseDiscountType turns both
// into fixed.
std::optional<DiscountType> discountTypeOrFixed(const std::optional<QString> &text)
{
    return text ? discountTypeNamed(*text) : std::optional<DiscountType>(DiscountType::fixed);
}

} // namespace quillomar
