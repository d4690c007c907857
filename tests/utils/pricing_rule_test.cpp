// The pricing rule's arithmetic, which the till and the local back-end both build from: the one
// division that rounds halves away from zero, products exact past 128 bits, and the bound of
// what a sale may carry.
#include "pricing/line_rule.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillomar::test {
namespace {

using pricing::Units;

TEST(PricingArithmetic, DivisionRoundsHalvesAwayFromZeroAndProductsStayExact)
{
    // 2^100 leaves room in Units for a sum but not for a product with 2^30, which would be 2^130.
    const Units p100 = Units(1) << 100;
    struct Case {
        const char *name;
        Units a, b, c;
        std::optional<Units> expected;
    };
    // Each row expects a x b / c: 5 x 1 / 2 is 2.5 and gives 3, while 4 / 3 is below the half and
    // gives 1. No result is expected for a zero divisor or for 2^200, which does not fit in Units.
    const Case cases[] = {
        {"a half up", 5, 1, 2, 3},
        {"a half down, negative", -5, 1, 2, -3},
        {"a negative divisor", 5, 1, -2, -3},
        {"both negative", -5, 1, -2, 3},
        {"below the half", 4, 1, 3, 1},
        {"exact", 14, 1, 7, 2},
        // 10^20 x 10^20 needs 133 bits; divided by 10^8 it is 10^32.
        {"a product past 128 bits", pricing::pow10(20), pricing::pow10(20), pricing::pow10(8), pricing::pow10(32)},
        {"the same, negative", -pricing::pow10(20), pricing::pow10(20), pricing::pow10(8), -pricing::pow10(32)},
        // (2^100 + 1) x 2^30 / 2^31 is 2^99 + a half: away from zero.
        {"a half past 128 bits", p100 + 1, Units(1) << 30, Units(1) << 31, (Units(1) << 99) + 1},
        {"a half past 128 bits, negative", -(p100 + 1), Units(1) << 30, Units(1) << 31, -((Units(1) << 99) + 1)},
        {"a quotient past 127 bits", p100, p100, 1, std::nullopt},
        {"no divisor", 1, 1, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pricing::mulDiv(c.a, c.b, c.c), c.expected);
        // roundDiv takes no second factor, so only rows with b = 1 apply, and the row without a
        // divisor is left out because it expects nothing.
        if (c.expected && c.b == 1)
            EXPECT_EQ(pricing::roundDiv(c.a, c.c), *c.expected);
    }
    EXPECT_THROW(pricing::mulOrThrow(p100, Units(1) << 30), pricing::ArithmeticOverflow);
    // Clearing only the top bit gives 2^127 - 1, the largest Units value, so adding 1 must
    // overflow.
    EXPECT_THROW(pricing::addOrThrow(~(Units(1) << 127), 1), pricing::ArithmeticOverflow);
}

TEST(PricingArithmetic, ASaleCarriesAtMostTenToTheTwelve)
{
    const Units one = pricing::kUnit;
    struct Case {
        const char *name;
        // carried is the sale's total before this line; expected is the total after it, or nothing
        // when it would pass the bound.
        Units carried, quantity, unitPrice, unitPriceIncTax;
        std::optional<Units> expected;
    };
    const Units million = pricing::pow10(6) * one;
    const Units largest = pricing::kLargestSaleAmount;
    // Quantity and price are both scaled by kUnit, so their product is divided by it once: one x
    // one adds one. Raising the price by a single unit at a million pieces adds 10^6 units, which
    // is past the bound.
    const Case cases[] = {
        {"a million at a million", 0, million, million, million, largest},
        {"a ten-thousandth more", 0, million, million, million + 1, std::nullopt},
        {"the larger price counts", 0, million, million + 1, million, std::nullopt},
        {"negative quantities count as their size", 0, -million, million, million, largest},
        {"the last unit of the sale", largest - one, one, one, one, largest},
        {"one unit past the sale", largest - one, one, one + 1, one + 1, std::nullopt},
        {"figures that overflowed before", 0, largest, largest, largest, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Figures far too large must come back as nothing here, not as an exception.
        EXPECT_EQ(pricing::carryLine(c.carried, c.quantity, c.unitPrice, c.unitPriceIncTax), c.expected);
    }
}

} // namespace
} // namespace quillomar::test
