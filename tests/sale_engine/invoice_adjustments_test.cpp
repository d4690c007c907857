/*
 * Pins the money arithmetic and the checks of invoice-wide adjustments and of reward points with
 * tables of cases. A row builds an adjustment or a policy, calls it with a subtotal or an order
 * total, and compares exact amounts or the one key that validate() returns. The two parts meet
 * where the value a policy gives to points becomes the reward amount of an invoice. Some rows of
 * the validate tables break two rules at once and so fix which key wins. Returned keys are also
 * looked up in the English texts, so a refusal without a message fails the test.
 */
#include "features/sell/domain/invoice_adjustments.h"

#include "features/sell/domain/reward_points_policy.h"
#include "sale_engine_support.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::test {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cases are in a currency of cents.
constexpr int kCents = 2;

// Starts from an object with the currency's decimal places and sets the fields directly, with no
// check here, so the tables can also hold the negative values that validate() has to refuse.
InvoiceAdjustments adjusted(DiscountType type, Money value, Money shipping, std::int64_t points, Money pointsValue)
{
    InvoiceAdjustments adjustments(kCents);
    adjustments.discountValue = value;
    adjustments.discountType = type;
    adjustments.shipping = shipping;
    adjustments.rewardPoints = points;
    adjustments.rewardAmount = pointsValue;
    return adjustments;
}

// Trailing arguments default to zero, so a row names just the amounts it is about: fixedOff(50) is
// a discount of 50 with no shipping and no points.
InvoiceAdjustments fixedOff(Money value, Money shipping = Money(), std::int64_t points = 0, Money pointsValue = Money())
{
    return adjusted(DiscountType::fixed, value, shipping, points, pointsValue);
}

// The value is a percent and not an amount: percentOff(15) on a subtotal of 100 takes off 15, on
// 200 it would take off 30.
InvoiceAdjustments percentOff(Money value, Money shipping = Money(), std::int64_t points = 0,
                              Money pointsValue = Money())
{
    return adjusted(DiscountType::percentage, value, shipping, points, pointsValue);
}

// The redeem base is the subtotal less the discount; the total adds the shipping to it and takes
// off the value of the points. In the first row 100 - 10 = 90, and 90 + 7.50 - 5 = 92.50.
struct TotalsCase {
    const char *name;
    InvoiceAdjustments adjustments;
    Money subtotal;
    Money discount;
    Money redeemBase;
    Money total;
    const char *discountPercent;
};

TEST(InvoiceAdjustmentsTest, TotalsOfAnInvoice)
{
    // 50 points at 0.10 each, valued as the policy values them.
    const Money fiftyPoints = RewardPointsPolicy(CheckoutSettings{.redeemAmountPerUnitRp = 0.1_money}).amountFor(50);
    // A fixed discount is not capped at the subtotal: 10 off an empty invoice gives a base and a
    // total of -10 and a percentage of Infinity. With no discount on the same empty invoice the
    // percentage is 0.0 and not NaN. Refusing such a discount is the task of validate(), not of
    // the totals.
    const TotalsCase cases[] = {
        {"fixed with points and shipping", fixedOff(10_money, 7.5_money, 50, fiftyPoints), 100_money, 10_money,
         90_money, 92.5_money, "10.0"},
        // 4.9995 is rounded to the cent.
        {"percentage rounded to cents", percentOff(15_money), 33.33_money, 5_money, 28.33_money, 28.33_money, "15.0"},
        {"percentage of 100 leaves the shipping", percentOff(100_money, 4.25_money), 80_money, 80_money, 0_money,
         4.25_money, "100.0"},
        {"nothing", InvoiceAdjustments(kCents), 12.5_money, 0_money, 12.5_money, 12.5_money, "0.0"},
        {"fixed on an empty invoice", fixedOff(10_money), 0_money, 10_money, -10_money, -10_money, "Infinity"},
        {"no discount on an empty invoice", fixedOff(0_money), 0_money, 0_money, 0_money, 0_money, "0.0"},
    };
    for (const TotalsCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.adjustments.discountAmountFor(c.subtotal), c.discount);
        EXPECT_EQ(c.adjustments.redeemBaseFor(c.subtotal), c.redeemBase);
        EXPECT_EQ(c.adjustments.totalFor(c.subtotal), c.total);
        // Compared as text, so that the infinite result and the one decimal of a whole number, as
        // in 10.0, are pinned as well.
        EXPECT_EQ(numberText(c.adjustments.discountPercentFor(c.subtotal)), QLatin1String(c.discountPercent));
    }
}

TEST(InvoiceAdjustmentsTest, PercentOfRoundsDecimalHalvesOutward)
{
    // Halves are judged on the decimal product and move away from zero: 1 percent of 100.50 is
    // 1.005 and becomes 1.01, and the negative amount becomes -1.01. A double holds 1.005 slightly
    // too low and could round it to 1.00. In the last row 0.004 is less than half a cent and
    // becomes 0.
    const struct {
        Money amount;
        Money percent;
        Money result;
    } cases[] = {
        {100.50_money, 1_money, 1.01_money},
        {-100.50_money, 1_money, -1.01_money},
        {33.33_money, 15_money, 5_money},
        {0.05_money, 10_money, 0.01_money},
        {10_money, 12.5_money, 1.25_money},
        {99.99_money, 0_money, 0_money},
        {0.004_money, 100_money, 0_money},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount.text(4).toStdString() << " x " << c.percent.text(4).toStdString() << "%");
        // The second argument is the number of decimal places the result is rounded to, here 2 for
        // cents.
        EXPECT_EQ(c.amount.percent(c.percent, 2), c.result);
    }
}

// An empty key means that the adjustments are accepted, and an empty maxDiscountPercent that no
// limit is given. A limit of 0 is a real limit and forbids every discount above 0.
struct AdjustmentCheckCase {
    const char *name;
    InvoiceAdjustments adjustments;
    Money subtotal;
    std::optional<double> maxDiscountPercent;
    std::optional<QString> key;
};

// Rows that break two rules fix their order. A subtotal of -1 with no discount reports the invalid
// value and not an exceeded subtotal, 101 percent with a limit of 10 reports the percentage, and
// 10 off an empty invoice with a limit of 0 reports the subtotal.
TEST(InvoiceAdjustmentsTest, ValidateGivesTheFirstFailingKey)
{
    const std::optional<QString> invalid = QStringLiteral("invoice_invalid_adjustment");
    const std::optional<QString> percentInvalid = QStringLiteral("invoice_discount_percent_invalid");
    const std::optional<QString> exceedsSubtotal = QStringLiteral("invoice_discount_exceeds_subtotal");
    const std::optional<QString> exceedsLimit = QStringLiteral("invoice_discount_exceeds_limit");
    const std::optional<QString> exceedsOrder = QStringLiteral("rp_exceeds_order_total");
    const std::nullopt_t none = std::nullopt;
    // The limit is inclusive and is checked before rounding to cents: 10 off 100 passes at 10
    // percent, while 10.0001 is refused although it would round to 10.00. Discount and points
    // count together against the subtotal: 60 + 40 just fits 100, 60 + 40.01 does not. After a
    // discount of 100 percent nothing is left to redeem against, so even points worth 0.0001 are
    // refused.
    const AdjustmentCheckCase cases[] = {
        {"nothing on nothing", InvoiceAdjustments(kCents), 0_money, none, none},
        {"negative subtotal", fixedOff(0_money), -1_money, none, invalid},
        {"negative discount", fixedOff(-1_money), 100_money, none, invalid},
        {"negative shipping", fixedOff(0_money, -1_money), 100_money, none, invalid},
        {"negative points", fixedOff(0_money, 0_money, -1), 100_money, none, invalid},
        {"negative points value", fixedOff(0_money, 0_money, 1, -0.01_money), 100_money, none, invalid},
        {"percentage of 100 without points", percentOff(100_money), 80_money, none, none},
        {"percentage above 100", percentOff(100.5_money), 80_money, none, percentInvalid},
        {"percentage above 100 is refused before the limit", percentOff(101_money), 80_money, 10.0, percentInvalid},
        {"percentage of 100 with points", percentOff(100_money, 0_money, 1, 0.0001_money), 80_money, none,
         exceedsOrder},
        {"fixed on an empty invoice, before the limit", fixedOff(10_money), 0_money, 0.0, exceedsSubtotal},
        {"fixed up to the subtotal", fixedOff(50_money), 50_money, none, none},
        {"fixed a cent above the subtotal", fixedOff(50.01_money), 50_money, none, exceedsSubtotal},
        {"fixed at the limit", fixedOff(10_money), 100_money, 10.0, none},
        {"fixed beyond the limit", fixedOff(10.0001_money), 100_money, 10.0, exceedsLimit},
        {"percentage beyond the limit", percentOff(15_money), 100_money, 10.0, exceedsLimit},
        {"a limit of 0 forbids any discount", fixedOff(0.01_money), 100_money, 0.0, exceedsLimit},
        {"a limit of 0 allows no discount", fixedOff(0_money, 5_money), 100_money, 0.0, none},
        {"a negative limit is no limit", fixedOff(90_money), 100_money, -1.0, none},
        {"an infinite limit is no limit", fixedOff(90_money), 100_money, kInf, none},
        {"a limit that is no number is no limit", fixedOff(90_money), 100_money, kNaN, none},
        {"discount and points above the subtotal", fixedOff(60_money, 0_money, 400, 40.01_money), 100_money, none,
         exceedsOrder},
        {"discount and points up to the subtotal", fixedOff(60_money, 0_money, 400, 40_money), 100_money, none, none},
    };
    const QJsonObject english = englishTable();
    for (const AdjustmentCheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = c.adjustments.validate(c.subtotal, c.maxDiscountPercent);
        EXPECT_EQ(key, c.key);
        // The key may be looked up only when there is one: an accepted row returns an empty
        // optional, which must not be dereferenced.
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
    }
}

TEST(RewardPointsPolicyTest, MoneyValueOfPoints)
{
    // The rate keeps its four places until the end: 0.0125 x 3 = 0.0375 becomes 0.04, where a rate
    // first rounded to 0.01 would give 0.03. Zero and negative counts are worth 0 here; a negative
    // count is refused by validate().
    const struct {
        Money perPoint;
        std::int64_t points;
        Money amount;
    } cases[] = {
        // 0.335 x 3 is exactly 1.005: the half goes away from zero.
        {0.335_money, 3, 1.01_money},
        {0.1_money, 50, 5_money},
        {0.125_money, 1, 0.13_money},
        // A rate with four places, rounded once on the exact product.
        {0.0125_money, 3, 0.04_money},
        {1_money, 0, 0_money},
        {1_money, -3, 0_money},
        {2.5_money, 4000000, 10000000_money},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " at " << c.perPoint.text(4).toStdString());
        const RewardPointsPolicy policy(CheckoutSettings{.redeemAmountPerUnitRp = c.perPoint});
        EXPECT_EQ(policy.amountFor(c.points), c.amount);
    }
}

// An empty key means that the points may be redeemed. Settings and customer are part of the row
// because the rules draw on both.
struct RedemptionCase {
    const char *name;
    CheckoutSettings settings;
    RewardCustomer customer;
    std::int64_t points;
    Money orderTotal;
    std::optional<QString> key;
};

// The sign of the count comes before the switch: 0 points pass even for a walk-in customer with
// reward points off, and -1 is invalid although they are off. A customer with 9 points who asks
// for 10 on an order of 1 gets the availability key, although the order is also below its minimum
// total of 1000.
TEST(RewardPointsPolicyTest, ValidateGivesTheFirstFailingKey)
{
    const CheckoutSettings on{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money};
    const CheckoutSettings off{.enableRp = false, .redeemAmountPerUnitRp = 0.1_money};
    // Holds more points than any row with this customer asks for, 100 at most, so the availability
    // rule stays out of the rows on minimum, maximum and order total.
    const RewardCustomer regular{.availablePoints = 500, .isWalkIn = false};
    const std::nullopt_t none = std::nullopt;
    // The value of the points is held against the order total: 100 points at 0.1 are worth 10,
    // which fits a total of 10 and is refused at 9.99. A total of 9.9999995 rounds to 10 and
    // passes, whereas 49.99 is a whole cent short of the minimum of 50 and is refused.
    const RedemptionCase cases[] = {
        {"no points with reward points off", off, RewardCustomer{.isWalkIn = true}, 0, 0_money, none},
        {"negative points, even when off", off, regular, -1, 100_money, QStringLiteral("rp_points_invalid")},
        {"reward points off", off, regular, 5, 100_money, QStringLiteral("rp_disabled")},
        {"walk-in customer", on, RewardCustomer{.availablePoints = 500, .isWalkIn = true}, 5, 100_money,
         QStringLiteral("rp_walk_in_not_allowed")},
        {"more than available, before the order total",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .minOrderTotalForRedeem = 1000_money},
         RewardCustomer{.availablePoints = 9}, 10, 1_money, QStringLiteral("rp_exceeds_available")},
        {"all available", on, RewardCustomer{.availablePoints = 10}, 10, 100_money, none},
        {"below the minimum",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .minRedeemPoint = 20}, regular, 10,
         100_money, QStringLiteral("rp_below_minimum")},
        {"above the maximum",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .maxRedeemPoint = 5}, regular, 10,
         100_money, QStringLiteral("rp_above_maximum")},
        // An order total with more places than an amount keeps counts as the amount it rounds to.
        {"order total within the tolerance of the minimum",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .minOrderTotalForRedeem = 50_money},
         regular, 10, 49.9999995_money, none},
        {"order total at the minimum",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .minOrderTotalForRedeem = 50_money},
         regular, 10, 50_money, none},
        {"order total below the minimum",
         CheckoutSettings{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money, .minOrderTotalForRedeem = 50_money},
         regular, 10, 49.99_money, QStringLiteral("rp_order_total_too_low")},
        {"points worth more than the order", on, regular, 100, 9.99_money, QStringLiteral("rp_exceeds_order_total")},
        {"points worth the order", on, regular, 100, 10_money, none},
        {"points worth the order within the tolerance", on, regular, 100, 9.9999995_money, none},
    };
    const QJsonObject english = englishTable();
    for (const RedemptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = RewardPointsPolicy(c.settings).validate(c.customer, c.points, c.orderTotal);
        EXPECT_EQ(key, c.key);
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
    }
}

} // namespace
} // namespace quillomar::test
