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

InvoiceAdjustments fixedOff(double value, double shipping = 0, std::int64_t points = 0, double pointsValue = 0)
{
    return {value, DiscountType::fixed, shipping, points, pointsValue};
}

InvoiceAdjustments percentOff(double value, double shipping = 0, std::int64_t points = 0, double pointsValue = 0)
{
    return {value, DiscountType::percentage, shipping, points, pointsValue};
}

struct TotalsCase {
    const char *name;
    InvoiceAdjustments adjustments;
    double subtotal;
    const char *discount;
    const char *redeemBase;
    const char *total;
    const char *discountPercent;
};

TEST(InvoiceAdjustmentsTest, TotalsOfAnInvoice)
{
    // 50 points at 0.10 each, valued as the policy values them.
    const double fiftyPoints = RewardPointsPolicy(CheckoutSettings{.redeemAmountPerUnitRp = 0.1_money}).amountFor(50).toDouble();
    const TotalsCase cases[] = {
        {"fixed with points and shipping", fixedOff(10, 7.5, 50, fiftyPoints), 100, "10.0", "90.0", "92.5", "10.0"},
        // 4.9995 is rounded to the cent.
        {"percentage rounded to cents", percentOff(15), 33.33, "5.0", "28.33", "28.33", "15.0"},
        {"percentage of 100 leaves the shipping", percentOff(100, 4.25), 80, "80.0", "0.0", "4.25", "100.0"},
        {"nothing", InvoiceAdjustments{}, 12.5, "0.0", "12.5", "12.5", "0.0"},
        {"fixed on an empty invoice", fixedOff(10), 0, "10.0", "-10.0", "-10.0", "Infinity"},
        {"no discount on an empty invoice", fixedOff(0), 0, "0.0", "0.0", "0.0", "0.0"},
    };
    for (const TotalsCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numberText(c.adjustments.discountAmountFor(c.subtotal)), QLatin1String(c.discount));
        EXPECT_EQ(numberText(c.adjustments.redeemBaseFor(c.subtotal)), QLatin1String(c.redeemBase));
        EXPECT_EQ(numberText(c.adjustments.totalFor(c.subtotal)), QLatin1String(c.total));
        EXPECT_EQ(numberText(c.adjustments.discountPercentFor(c.subtotal)), QLatin1String(c.discountPercent));
    }
}

TEST(InvoiceAdjustmentsTest, PercentOfRoundsDecimalHalvesOutward)
{
    const struct {
        double amount;
        double percent;
        const char *result;
    } cases[] = {
        // The double of 1.005 lies below the half; the nudge still rounds it up.
        {100.50, 1, "1.01"},
        {-100.50, 1, "-1.01"},
        {33.33, 15, "5.0"},
        {0.05, 10, "0.01"},
        {10, 12.5, "1.25"},
        {99.99, 0, "0.0"},
        {0.004, 100, "0.0"},
        {kInf, 10, "Infinity"},
        {1e308, 200, "Infinity"},
        {kNaN, 10, "NaN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " x " << c.percent << "%");
        EXPECT_EQ(numberText(InvoiceAdjustments::percentOf(c.amount, c.percent, 2)), QLatin1String(c.result));
    }
}

struct AdjustmentCheckCase {
    const char *name;
    InvoiceAdjustments adjustments;
    double subtotal;
    std::optional<double> maxDiscountPercent;
    std::optional<QString> key;
};

TEST(InvoiceAdjustmentsTest, ValidateGivesTheFirstFailingKey)
{
    const std::optional<QString> invalid = QStringLiteral("invoice_invalid_adjustment");
    const std::optional<QString> percentInvalid = QStringLiteral("invoice_discount_percent_invalid");
    const std::optional<QString> exceedsSubtotal = QStringLiteral("invoice_discount_exceeds_subtotal");
    const std::optional<QString> exceedsLimit = QStringLiteral("invoice_discount_exceeds_limit");
    const std::optional<QString> exceedsOrder = QStringLiteral("rp_exceeds_order_total");
    const std::nullopt_t none = std::nullopt;
    const AdjustmentCheckCase cases[] = {
        {"nothing on nothing", InvoiceAdjustments{}, 0, none, none},
        {"subtotal that is no number", fixedOff(0), kNaN, none, invalid},
        {"negative subtotal", fixedOff(0), -1, none, invalid},
        {"negative discount", fixedOff(-1), 100, none, invalid},
        {"infinite discount", percentOff(kInf), 100, none, invalid},
        {"negative shipping", fixedOff(0, -1), 100, none, invalid},
        {"shipping that is no number", fixedOff(0, kNaN), 100, none, invalid},
        {"negative points", fixedOff(0, 0, -1), 100, none, invalid},
        {"negative points value", fixedOff(0, 0, 1, -0.01), 100, none, invalid},
        {"infinite points value", fixedOff(0, 0, 1, kInf), 100, none, invalid},
        {"total beyond the doubles", fixedOff(0, 1e308), 1e308, none, invalid},
        {"percentage of 100 without points", percentOff(100), 80, none, none},
        {"percentage above 100", percentOff(100.5), 80, none, percentInvalid},
        {"percentage above 100 is refused before the limit", percentOff(101), 80, 10.0, percentInvalid},
        {"percentage of 100 with points", percentOff(100, 0, 1, 0.00001), 80, none, exceedsOrder},
        {"percentage of 100 with points within the tolerance", percentOff(100, 0, 1, 0.0000005), 80, none, none},
        {"fixed on an empty invoice, before the limit", fixedOff(10), 0, 0.0, exceedsSubtotal},
        {"fixed within the tolerance of the subtotal", fixedOff(50.0000005), 50, none, none},
        {"fixed at the limit within the tolerance", fixedOff(10.0000005), 100, 10.0, none},
        {"fixed beyond the limit", fixedOff(10.00001), 100, 10.0, exceedsLimit},
        {"percentage beyond the limit", percentOff(15), 100, 10.0, exceedsLimit},
        {"a limit of 0 forbids any discount", fixedOff(0.01), 100, 0.0, exceedsLimit},
        {"a limit of 0 allows no discount", fixedOff(0, 5), 100, 0.0, none},
        {"a negative limit is no limit", fixedOff(90), 100, -1.0, none},
        {"an infinite limit is no limit", fixedOff(90), 100, kInf, none},
        {"a limit that is no number is no limit", fixedOff(90), 100, kNaN, none},
        {"discount and points above the subtotal", fixedOff(60, 0, 400, 40.01), 100, none, exceedsOrder},
        {"discount and points up to the subtotal", fixedOff(60, 0, 400, 40), 100, none, none},
    };
    const QJsonObject english = englishTable();
    for (const AdjustmentCheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = c.adjustments.validate(c.subtotal, c.maxDiscountPercent);
        EXPECT_EQ(key, c.key);
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
    }
}

TEST(RewardPointsPolicyTest, MoneyValueOfPoints)
{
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

struct RedemptionCase {
    const char *name;
    CheckoutSettings settings;
    RewardCustomer customer;
    std::int64_t points;
    Money orderTotal;
    std::optional<QString> key;
};

TEST(RewardPointsPolicyTest, ValidateGivesTheFirstFailingKey)
{
    const CheckoutSettings on{.enableRp = true, .redeemAmountPerUnitRp = 0.1_money};
    const CheckoutSettings off{.enableRp = false, .redeemAmountPerUnitRp = 0.1_money};
    const RewardCustomer regular{.availablePoints = 500, .isWalkIn = false};
    const std::nullopt_t none = std::nullopt;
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
