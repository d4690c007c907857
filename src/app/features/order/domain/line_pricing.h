#pragma once

#include "utils/money.h"

#include <QString>

#include <optional>

namespace quillomar {

// The pricing of one cart line's discount. A discount is a type ("fixed", "percentage" or
// none) and a value d: for "percentage" a percent (the exact decimal typed, 12.5 for 12.5 %),
// otherwise a money amount per unit without tax. A unit price keeps four places; a line's value
// is rounded once at the currency's places.
class LinePricing {
public:
    // The unit price with tax after the discount. A fixed discount is given without tax, so it
    // is scaled up by the line's own tax ratio (with tax / without tax; 1 when the price
    // without tax is 0).
    static Money netUnitPriceIncTax(const std::optional<QString> &discountType, Money d,
                                    Money unitPrice, Money unitPriceIncTax);
    // quantity x the net unit price with tax (kept at four places), rounded once at `places`
    // (half away from zero): the line's value, as the cart shows it, the sale charges it, the
    // receipt prints it and a return prices it again. The sale's subtotal is the sum of these.
    static Money lineTotal(double quantity, Money netUnitPriceIncTax, int places);
    // The tax in that line: quantity x (net unit price with tax - net unit price without tax),
    // each unit price at four places, rounded once at `places`.
    static Money lineTax(double quantity, Money netUnitPriceIncTax, Money netUnitPriceExTax, int places);
    // The discount in money per unit without tax, at four places.
    static Money discountPerUnitExcludingTax(const std::optional<QString> &discountType, Money d,
                                             Money unitPrice);
    // A message key, or nothing when the discount is acceptable on a line whose unit price
    // without tax is unitPrice: "cart_line_discount_invalid" for a negative value or an
    // unknown type, "cart_line_discount_percent_too_high" for a percent above 100,
    // "cart_line_discount_exceeds_price" for an amount above the price.
    static std::optional<QString> validateDiscount(const std::optional<QString> &discountType,
                                                   Money d, Money unitPrice);
    // None, "fixed" and "percentage".
    static bool isKnownType(const std::optional<QString> &discountType);
};

} // namespace quillomar
