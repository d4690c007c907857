#include "features/order/domain/line_pricing.h"

#include "features/sell/sell.h"
#include "utils/money.h"

namespace quillomar {

Money LinePricing::netUnitPriceIncTax(const std::optional<QString> &discountType, Money d,
                                      Money unitPrice, Money unitPriceIncTax)
{
    if (d == Money())
        return unitPriceIncTax;
    if (namesPercentage(discountType))
        return unitPriceIncTax.percent(Money::fromWhole(100) - d, Money::kPlaces);
    // A fixed discount is without tax: scaled up by the line's ratio with tax / without tax.
    if (unitPrice == Money())
        return unitPriceIncTax - d;
    return unitPriceIncTax - unitPriceIncTax.share(d, unitPrice, Money::kPlaces);
}

Money LinePricing::lineTotal(double quantity, Money netUnitPriceIncTax, int places)
{
    return netUnitPriceIncTax.times(Money::orZero(quantity), places);
}

Money LinePricing::lineTax(double quantity, Money netUnitPriceIncTax, Money netUnitPriceExTax, int places)
{
    return (netUnitPriceIncTax - netUnitPriceExTax).times(Money::orZero(quantity), places);
}

Money LinePricing::discountPerUnitExcludingTax(const std::optional<QString> &discountType, Money d,
                                               Money unitPrice)
{
    if (namesPercentage(discountType))
        return unitPrice.percent(d, Money::kPlaces);
    return d;
}

std::optional<QString> LinePricing::validateDiscount(const std::optional<QString> &discountType,
                                                     Money d, Money unitPrice)
{
    if (d < Money() || !isKnownType(discountType))
        return QStringLiteral("cart_line_discount_invalid");
    if (namesPercentage(discountType)) {
        if (d > Money::fromWhole(100))
            return QStringLiteral("cart_line_discount_percent_too_high");
    } else if (d > unitPrice) {
        return QStringLiteral("cart_line_discount_exceeds_price");
    }
    return std::nullopt;
}

bool LinePricing::isKnownType(const std::optional<QString> &discountType)
{
    return discountTypeOrFixed(discountType).has_value();
}

} // namespace quillomar
