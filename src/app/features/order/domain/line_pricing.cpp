/*
 * Adapts the money and discount types used by the app to the shared pricing rule, which works on
 * plain units. Each calculation unwraps its amounts, calls the rule and wraps the result in Money
 * again; only the check of an entered discount is decided here.
 */
#include "features/order/domain/line_pricing.h"

#include "features/sell/sell.h"
#include "utils/money.h"

#include "pricing/line_rule.h"

namespace quillomar {

namespace {

pricing::LineDiscount discountOf(const std::optional<QString> &discountType, Money d)
{
    // The amount travels in Money units in both cases, and the flag tells the rule whether to read
    // it as a percent figure or as money.
    return {namesPercentage(discountType), d.units()};
}

} // namespace

// The arithmetic is the pricing rule's, which the local back-end prices its rows by too.

Money LinePricing::netUnitPriceIncTax(const std::optional<QString> &discountType, Money d,
                                      Money unitPrice, Money unitPriceIncTax)
{
    return Money(pricing::netUnitPriceIncTax(discountOf(discountType, d), unitPrice.units(), unitPriceIncTax.units()));
}

Money LinePricing::lineTotal(double quantity, Money netUnitPriceIncTax, int places)
{
    // The quantity is turned into the same units as the price before the rule sees it.
    return Money(pricing::lineTotal(Money::orZero(quantity).units(), netUnitPriceIncTax.units(), places));
}

Money LinePricing::lineTax(double quantity, Money netUnitPriceIncTax, Money netUnitPriceExTax, int places)
{
    return Money(pricing::lineTax(Money::orZero(quantity).units(), netUnitPriceIncTax.units(),
                                  netUnitPriceExTax.units(), places));
}

Money LinePricing::discountPerUnitExcludingTax(const std::optional<QString> &discountType, Money d,
                                               Money unitPrice)
{
    return Money(pricing::discountPerUnitExTax(discountOf(discountType, d), unitPrice.units()));
}

std::optional<QString> LinePricing::validateDiscount(const std::optional<QString> &discountType,
                                                     Money d, Money unitPrice)
{
    // Sign and type are checked first, since the limits below depend on the type.
    if (d < Money() || !isKnownType(discountType))
        return QStringLiteral("cart_line_discount_invalid");
    if (namesPercentage(discountType)) {
        // The limits themselves are allowed: 100 percent passes and 100.01 does not; on a price of
        // 8.00 a fixed 8.00 passes and 8.01 does not.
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
