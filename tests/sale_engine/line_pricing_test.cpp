/*
 * Checks the price arithmetic of a discount on a single order line and the rules for its type and
 * value. A percentage is taken directly off the price with tax; a fixed amount is given without
 * tax and is first scaled by the line's own ratio of the two prices. An absent type counts as
 * fixed, both in the arithmetic and in the validation, while an unknown one is refused.
 */
#include "features/order/domain/line_pricing.h"

#include "sale_engine_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::test {
namespace {

// Holds no value, which is not the same as an empty string: KnownTypes accepts the first and
// rejects the second.
const std::optional<QString> kNoType;
const std::optional<QString> kFixed = QStringLiteral("fixed");
const std::optional<QString> kPercentage = QStringLiteral("percentage");
const std::optional<QString> kUnknownType = QStringLiteral("amount");

// All amounts are per unit, and net keeps four places, as in 9.775, instead of being rounded to
// cents.
struct NetPriceCase {
    const char *name;
    std::optional<QString> type;
    Money discount;
    Money unitPrice;
    Money unitPriceIncTax;
    Money net;
};

TEST(LinePricingTest, NetUnitPriceWithTaxFollowsTheDiscountType)
{
    // A fixed 2 becomes 2 x 11.5 / 10 = 2.30 and leaves 9.20, while 15 percent of 11.5 is 1.725
    // and leaves 9.775. With a price of 0 without tax there is no ratio to divide by, so the 2 is
    // taken off unscaled and 5 becomes 3.
    const NetPriceCase cases[] = {
        {"no discount, percentage type", kPercentage, 0_money, 10_money, 11.5_money, 11.5_money},
        {"no discount, fixed type", kFixed, 0_money, 10_money, 11.5_money, 11.5_money},
        // A fixed amount is given without tax and scaled by the line's own ratio 11.5 / 10.
        {"fixed", kFixed, 2_money, 10_money, 11.5_money, 9.2_money},
        {"no type is fixed", kNoType, 2_money, 10_money, 11.5_money, 9.2_money},
        {"percentage", kPercentage, 15_money, 10_money, 11.5_money, 9.775_money},
        {"percentage of 100", kPercentage, 100_money, 10_money, 11.5_money, 0_money},
        {"fixed on a price of 0 without tax", kFixed, 2_money, 0_money, 5_money, 3_money},
        // The scaled discount 1 x 3.5 / 3 is kept at four places (1.1667).
        {"fixed scaled at four places", kFixed, 1_money, 3_money, 3.5_money, 2.3333_money},
    };
    for (const NetPriceCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LinePricing::netUnitPriceIncTax(c.type, c.discount, c.unitPrice, c.unitPriceIncTax), c.net);
    }
}

TEST(LinePricingTest, DiscountPerUnitWithoutTax)
{
    // Here the percentage is taken of the price without tax, 15 percent of 10 being 1.50, and a
    // fixed amount comes back as it was given.
    EXPECT_EQ(LinePricing::discountPerUnitExcludingTax(kPercentage, 15_money, 10_money), 1.5_money);
    EXPECT_EQ(LinePricing::discountPerUnitExcludingTax(kFixed, 2_money, 10_money), 2_money);
    EXPECT_EQ(LinePricing::discountPerUnitExcludingTax(kNoType, 2_money, 10_money), 2_money);
    EXPECT_EQ(LinePricing::discountPerUnitExcludingTax(kPercentage, 0_money, 10_money), 0_money);
}

// An empty key means that the discount is accepted.
struct DiscountCheckCase {
    const char *name;
    std::optional<QString> type;
    Money discount;
    Money unitPrice;
    std::optional<QString> key;
};

TEST(LinePricingTest, ValidateDiscountGivesTheFirstFailingKey)
{
    const std::optional<QString> invalid = QStringLiteral("cart_line_discount_invalid");
    const std::optional<QString> percentTooHigh = QStringLiteral("cart_line_discount_percent_too_high");
    const std::optional<QString> exceedsPrice = QStringLiteral("cart_line_discount_exceeds_price");
    // Both limits are inclusive: 100 percent passes and so does a fixed 10 on a price of 10, while
    // 0.0001 more is refused. A discount of 0 passes even on a price of 0. Type names are compared
    // with their case, so Fixed is as unknown as amount.
    const DiscountCheckCase cases[] = {
        {"percentage of exactly 100", kPercentage, 100_money, 10_money, std::nullopt},
        {"percentage just above 100", kPercentage, 100.0001_money, 10_money, percentTooHigh},
        // A percent is never compared with the price.
        {"percentage above the price", kPercentage, 50_money, 10_money, std::nullopt},
        {"fixed of the whole price", kFixed, 10_money, 10_money, std::nullopt},
        {"fixed just above the price", kFixed, 10.0001_money, 10_money, exceedsPrice},
        {"no type is fixed", kNoType, 10.0001_money, 10_money, exceedsPrice},
        {"no type with a valid amount", kNoType, 3_money, 10_money, std::nullopt},
        {"unknown type with a valid value", kUnknownType, 1_money, 10_money, invalid},
        {"type names are exact", QStringLiteral("Fixed"), 1_money, 10_money, invalid},
        {"negative", kFixed, -0.01_money, 10_money, invalid},
        // The value is checked before the type, and both before the limits.
        {"negative with an unknown type", kUnknownType, -1_money, 10_money, invalid},
        {"zero", kFixed, 0_money, 0_money, std::nullopt},
    };
    const QJsonObject english = englishTable();
    for (const DiscountCheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = LinePricing::validateDiscount(c.type, c.discount, c.unitPrice);
        EXPECT_EQ(key, c.key);
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
    }
}

TEST(LinePricingTest, KnownTypes)
{
    EXPECT_TRUE(LinePricing::isKnownType(kNoType));
    EXPECT_TRUE(LinePricing::isKnownType(kFixed));
    EXPECT_TRUE(LinePricing::isKnownType(kPercentage));
    EXPECT_FALSE(LinePricing::isKnownType(kUnknownType));
    // An empty string is a value, so it is not read as an absent type and does not fall back to
    // fixed.
    EXPECT_FALSE(LinePricing::isKnownType(QString()));
}

} // namespace
} // namespace quillomar::test
