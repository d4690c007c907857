#include "features/order/domain/line_pricing.h"

#include "sale_engine_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::test {
namespace {

const std::optional<QString> kNoType;
const std::optional<QString> kFixed = QStringLiteral("fixed");
const std::optional<QString> kPercentage = QStringLiteral("percentage");
const std::optional<QString> kUnknownType = QStringLiteral("amount");

struct NetPriceCase {
    const char *name;
    std::optional<QString> type;
    double discount;
    double unitPrice;
    double unitPriceIncTax;
    const char *net; // shortest decimal text of the result
};

TEST(LinePricingTest, NetUnitPriceWithTaxFollowsTheDiscountType)
{
    const NetPriceCase cases[] = {
        {"no discount, percentage type", kPercentage, 0, 10, 11.5, "11.5"},
        {"no discount, fixed type", kFixed, 0, 10, 11.5, "11.5"},
        // A fixed amount is given without tax and scaled by the line's own ratio 11.5 / 10.
        {"fixed", kFixed, 2, 10, 11.5, "9.2"},
        {"no type is fixed", kNoType, 2, 10, 11.5, "9.2"},
        {"percentage", kPercentage, 15, 10, 11.5, "9.775"},
        {"percentage of 100", kPercentage, 100, 10, 11.5, "0.0"},
        {"fixed on a price of 0 without tax", kFixed, 2, 0, 5, "3.0"},
    };
    for (const NetPriceCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numberText(LinePricing::netUnitPriceIncTax(c.type, c.discount, c.unitPrice,
                                                              c.unitPriceIncTax)),
                  QLatin1String(c.net));
    }
}

TEST(LinePricingTest, DiscountPerUnitWithoutTax)
{
    EXPECT_EQ(numberText(LinePricing::discountPerUnitExcludingTax(kPercentage, 15, 10)), "1.5");
    EXPECT_EQ(numberText(LinePricing::discountPerUnitExcludingTax(kFixed, 2, 10)), "2.0");
    EXPECT_EQ(numberText(LinePricing::discountPerUnitExcludingTax(kNoType, 2, 10)), "2.0");
    EXPECT_EQ(numberText(LinePricing::discountPerUnitExcludingTax(kPercentage, 0, 10)), "0.0");
}

struct DiscountCheckCase {
    const char *name;
    std::optional<QString> type;
    double discount;
    double unitPrice;
    std::optional<QString> key;
};

TEST(LinePricingTest, ValidateDiscountGivesTheFirstFailingKey)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<QString> invalid = QStringLiteral("cart_line_discount_invalid");
    const std::optional<QString> percentTooHigh = QStringLiteral("cart_line_discount_percent_too_high");
    const std::optional<QString> exceedsPrice = QStringLiteral("cart_line_discount_exceeds_price");
    const DiscountCheckCase cases[] = {
        {"percentage of exactly 100", kPercentage, 100, 10, std::nullopt},
        {"percentage just above 100", kPercentage, 100.0001, 10, percentTooHigh},
        // A percent is never compared with the price.
        {"percentage above the price", kPercentage, 50, 10, std::nullopt},
        {"fixed within the tolerance", kFixed, 10.0000005, 10, std::nullopt},
        {"fixed beyond the tolerance", kFixed, 10.00001, 10, exceedsPrice},
        {"no type is fixed", kNoType, 10.00001, 10, exceedsPrice},
        {"no type with a valid amount", kNoType, 3, 10, std::nullopt},
        {"unknown type with a valid value", kUnknownType, 1, 10, invalid},
        {"type names are exact", QStringLiteral("Fixed"), 1, 10, invalid},
        {"negative", kFixed, -0.01, 10, invalid},
        {"not a number", kPercentage, nan, 10, invalid},
        {"infinite", kPercentage, inf, 10, invalid},
        // The value is checked before the type, and both before the limits.
        {"negative with an unknown type", kUnknownType, -1, 10, invalid},
        {"zero", kFixed, 0, 0, std::nullopt},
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
    EXPECT_FALSE(LinePricing::isKnownType(QString()));
}

} // namespace
} // namespace quillomar::test
