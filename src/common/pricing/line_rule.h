#pragma once

// The one pricing rule of a sale line, its tax and a return's share, on amounts, prices,
// percents and quantities counted in ten-thousandths (12.5 is 125000). The till prices its cart,
// receipts and returns by it and the local back-end its stored rows, reports and refund checks,
// so the two never differ by a smallest unit.
//
// Every result is rounded once, half away from zero, at `places` (0 to 4) and given in
// ten-thousandths (a line of 38.19 at two places is 381900).

#include "pricing/exact_arithmetic.h"

#include <optional>

namespace quillomar::pricing {

inline constexpr int kUnitPlaces = 4;
inline constexpr Units kUnit = 10000; // one, in ten-thousandths

// `amount` rounded at `places`.
Units rounded(Units amount, int places);
// a x b, rounded at `places`.
Units times(Units a, Units b, int places);
// `amount` x `percent` per cent, rounded at `places`.
Units percentOf(Units amount, Units percent, int places);
// `amount` x part / whole, rounded once at `places`: the share of a figure that goes with part
// of a whole. Nothing when the whole is not above 0 or the product leaves the exact range.
std::optional<Units> share(Units amount, Units part, Units whole, int places);

// A line discount: a money amount per unit without tax, or a percent of the price.
struct LineDiscount {
    bool percentage = false;
    Units value = 0;
};

// The discount per unit without tax: the amount itself, or the percent of the price without
// tax at four places.
Units discountPerUnitExTax(LineDiscount discount, Units unitPrice);
// The unit price with tax after the discount, at four places. A fixed discount is without
// tax: the tax on it comes off too, as its share of the price with tax in the price's own ratio
// (the discount itself when the price without tax is 0).
Units netUnitPriceIncTax(LineDiscount discount, Units unitPrice, Units unitPriceIncTax);
// The unit price without tax after the discount.
Units netUnitPriceExTax(LineDiscount discount, Units unitPrice);
// quantity x the net unit price with tax, rounded once: the line's value as the cart shows it,
// the sale charges it, the receipt prints it and the back-end reports it.
Units lineTotal(Units quantity, Units netIncTax, int places);
// The tax within that line: quantity x (net price with tax - net price without), rounded once.
Units lineTax(Units quantity, Units netIncTax, Units netExTax, int places);

// One line priced whole.
struct LineAmounts {
    Units netIncTax = 0; // per unit, after the discount
    Units netExTax = 0;
    Units gross = 0;     // the line before its discount, tax included
    Units total = 0;     // the line after it: what the customer pays for it
    Units tax = 0;       // the tax within `total`
};
LineAmounts priceLine(Units quantity, LineDiscount discount, Units unitPrice, Units unitPriceIncTax, int places);

// The most a sale may carry, either sign (10^12): each line's quantity times its price, its
// lines' values together, its payments together. Figures within it multiply exactly at the
// till's and the back-end's scales, so no product of their arithmetic can overflow; the till
// refuses to make a sale past it and the back-end to store one.
inline constexpr Units kLargestSaleAmount = pow10(12) * kUnit;
// Adds a line of a sale to `carried`, what the sale's lines before it come to (quantity times
// the larger of the prices with and without tax, as magnitudes, at four places): the new sum,
// or nothing when the line or the sale goes past kLargestSaleAmount.
std::optional<Units> carryLine(Units carried, Units quantity, Units unitPrice, Units unitPriceIncTax);

// A line returned in parts: of a line whose value is `amount` for `sold` units, when `before`
// units came back earlier, what `now` more units give back. All of a line's returns together
// give back exactly its amount, and never more.
Units returnedShare(Units amount, Units sold, Units before, Units now, int places);
// What lines worth `value` (line values, or their returned shares) of a sale whose lines come
// to `lines` were paid for, when `adjustment` (the lines less what the sale was paid: its
// invoice discount, reward points) came off the whole sale: the adjustment shared in proportion
// to value, rounded once; all of the lines were paid lines - adjustment. A return gives back
// paidFor(after) - paidFor(before) of the values returned after and before it, so all of a
// sale's returns together give back what was paid.
Units paidFor(Units value, Units lines, Units adjustment, int places);

} // namespace quillomar::pricing
