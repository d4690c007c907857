/*
 * Prices a sale line and its tax, and works out what a return gives back. Rounding divides by a
 * step, the smallest unit at the asked places, and multiplies by it again, so results stay in
 * ten-thousandths. priceLine settles the net unit prices at four places first, and only then
 * multiplies by the quantity and rounds at the asked places. Returns are differences between
 * running totals, so the roundings of the parts cancel out.
 */
#include "pricing/line_rule.h"

#include <algorithm>

namespace quillomar::pricing {

namespace {

int clampPlaces(int places)
{
    return std::clamp(places, 0, kUnitPlaces);
}

// One smallest unit at `places`, in ten-thousandths.
Units stepAt(int places)
{
    // 100 at two places, 1 at four.
    return pow10(kUnitPlaces - clampPlaces(places));
}

} // namespace

Units rounded(Units amount, int places)
{
    const Units step = stepAt(places);
    return roundDiv(amount, step) * step;
}

Units times(Units a, Units b, int places)
{
    // a x b is in 10^-8; brought to the asked places in one rounding.
    const Units step = stepAt(places);
    // 1.5 x 2.25 at two places: 15000 x 22500 / 1000000 is 337.5, rounded to 338, and times 100
    // gives 33800, which is 3.38.
    return mulDivOrThrow(a, b, kUnit * step) * step;
}

Units percentOf(Units amount, Units percent, int places)
{
    const Units step = stepAt(places);
    return mulDivOrThrow(amount, percent, 100 * kUnit * step) * step;
}

std::optional<Units> share(Units amount, Units part, Units whole, int places)
{
    const Units step = stepAt(places);
    const auto product = checkedMul(amount, part);
    // A whole of 0 or less leaves the divisor empty, so roundDiv never gets a zero.
    const auto divisor = whole > 0 ? checkedMul(whole, step) : std::nullopt;
    if (!product || !divisor)
        return std::nullopt;
    return roundDiv(*product, *divisor) * step;
}

Units discountPerUnitExTax(LineDiscount discount, Units unitPrice)
{
    return discount.percentage ? percentOf(unitPrice, discount.value, kUnitPlaces) : discount.value;
}

Units netUnitPriceIncTax(LineDiscount discount, Units unitPrice, Units unitPriceIncTax)
{
    if (discount.value == 0)
        return unitPriceIncTax;
    if (discount.percentage)
        return percentOf(unitPriceIncTax, 100 * kUnit - discount.value, kUnitPlaces);
    if (unitPrice == 0)
        return unitPriceIncTax - discount.value;
    // The discount's share of the price with tax is rounded, then taken off: a half of the last
    // place comes off whole.
    const Units sign = unitPrice < 0 ? -1 : 1;
    // share refuses a negative whole, so the sign moves to the discount and the ratio stays the
    // same. A discount of 1.00 on a price of 10.00, or 11.50 with tax, takes off 1.15.
    const auto off = share(unitPriceIncTax, discount.value * sign, unitPrice * sign, kUnitPlaces);
    return unitPriceIncTax - off.value_or(unitPriceIncTax);
}

Units netUnitPriceExTax(LineDiscount discount, Units unitPrice)
{
    return unitPrice - discountPerUnitExTax(discount, unitPrice);
}

Units lineTotal(Units quantity, Units netIncTax, int places)
{
    return times(netIncTax, quantity, places);
}

Units lineTax(Units quantity, Units netIncTax, Units netExTax, int places)
{
    return times(netIncTax - netExTax, quantity, places);
}

LineAmounts priceLine(Units quantity, LineDiscount discount, Units unitPrice, Units unitPriceIncTax, int places)
{
    LineAmounts a;
    a.netIncTax = netUnitPriceIncTax(discount, unitPrice, unitPriceIncTax);
    a.netExTax = netUnitPriceExTax(discount, unitPrice);
    a.gross = lineTotal(quantity, unitPriceIncTax, places);
    a.total = lineTotal(quantity, a.netIncTax, places);
    a.tax = lineTax(quantity, a.netIncTax, a.netExTax, places);
    return a;
}

std::optional<Units> carryLine(Units carried, Units quantity, Units unitPrice, Units unitPriceIncTax)
{
    const auto magnitude = [](Units v) { return v < 0 ? -v : v; };
    const Units largest = kLargestSaleAmount * kUnit; // in 10^-8, as quantity x price is
    const Units price = std::max(magnitude(unitPrice), magnitude(unitPriceIncTax));
    const auto value = checkedMul(magnitude(quantity), price);
    // Checking the exact product first keeps the rounding below well inside its range.
    if (!value || *value > largest)
        return std::nullopt;
    const Units sum = carried + times(magnitude(quantity), price, kUnitPlaces);
    if (sum > kLargestSaleAmount)
        return std::nullopt;
    return sum;
}

Units returnedShare(Units amount, Units sold, Units before, Units now, int places)
{
    if (sold <= 0)
        return 0;
    // Never more than was sold: a quantity past it gives back the whole amount, no more.
    const auto upTo = [&](Units count) -> Units {
        if (count >= sold)
            return amount;
        if (count <= 0)
            return 0;
        return share(amount, count, sold, places).value_or(amount);
    };
    // A line of 10.00 for 3 units, returned one at a time at two places, gives back 3.33, 3.34 and
    // 3.33.
    return upTo(before + now) - upTo(before);
}

Units paidFor(Units value, Units lines, Units adjustment, int places)
{
    // The last part takes the adjustment whole instead of a rounded share, so the returns end
    // exactly at what was paid.
    if (value >= lines)
        return lines - adjustment;
    // Lines worth 50.00 out of 200.00, with an adjustment of 10.00, carry 2.50 of it and were paid
    // 47.50.
    return value - share(adjustment, value, lines, places).value_or(adjustment);
}

} // namespace quillomar::pricing
