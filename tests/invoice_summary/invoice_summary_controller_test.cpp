// The invoice summary over readers the test controls: derived figures follow the entered
// values and the current subtotal, validation is all or nothing, and changed facts (settings,
// customer) take effect at the next read.
#include "features/home/home_left_view/invoice_summary_controller.h"

#include "support/money_literal.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace quillomar {
namespace {

using test::operator""_money;

// What the controller's readers hand back. A test edits a field in place and the controller meets
// the new value at its next read. An empty maxDiscountPercent means the user has no discount
// limit.
struct SummaryFacts {
    CheckoutSettings settings = CheckoutSettings::defaults();
    std::optional<double> maxDiscountPercent;
    RewardCustomer customer;
    bool hasTaxRates = false;
};

class InvoiceSummaryTest : public ::testing::Test {
protected:
    // The four lambdas must stay in the order of the Operations members. They capture this and
    // return the current field, so edits made after construction are seen; copying the facts here
    // would freeze them.
    InvoiceSummaryController::Operations readers()
    {
        return {[this] { return facts.settings; }, [this] { return facts.maxDiscountPercent; },
                [this] { return facts.customer; }, [this] { return facts.hasTaxRates; }};
    }
    // Replaces the whole customer, so an earlier walk-in mark or point balance is lost. A
    // maxPoints of 0 means no cap on redemption, not a cap of zero.
    void enablePoints(std::int64_t available, double perPoint, std::int64_t maxPoints = 0)
    {
        facts.settings.enableRp = true;
        facts.settings.redeemAmountPerUnitRp = test::moneyOf(perPoint);
        facts.settings.maxRedeemPoint = maxPoints;
        facts.customer = RewardCustomer{available, false};
    }

    // Must stay declared before summary: members are built in this order and destroyed in reverse,
    // so the facts exist for as long as the readers can be called.
    SummaryFacts facts;
    InvoiceSummaryController summary{readers()};
};

TEST_F(InvoiceSummaryTest, PercentageDiscountFollowsTheSubtotalWhileAFixedOneKeepsItsAmount)
{
    summary.setSubtotal(123.45_money);
    // 10 percent of 123.45 is 12.345, rounded to 12.35. That leaves 111.10 before tax, and the
    // shipping of 5 makes 116.10 payable.
    ASSERT_EQ(summary.setAdjustments(DiscountType::percentage, 10_money, 5_money), std::nullopt);
    EXPECT_EQ(summary.discount(), 12.35_money);
    EXPECT_EQ(summary.totalBeforeTax(), 111.10_money);
    EXPECT_EQ(summary.payableTotal(), 116.10_money);
    EXPECT_EQ(summary.discountTypeString(), QStringLiteral("percentage"));

    // No new setAdjustments call: the stored 10 percent is applied again to the new subtotal and
    // gives 20.
    summary.setSubtotal(200_money);
    EXPECT_EQ(summary.discount(), 20_money);

    ASSERT_EQ(summary.setAdjustments(DiscountType::fixed, 10_money, 0_money), std::nullopt);
    summary.setSubtotal(50_money);
    EXPECT_EQ(summary.discount(), 10_money);
    EXPECT_EQ(summary.discountTypeString(), QStringLiteral("fixed"));
}

TEST_F(InvoiceSummaryTest, AdjustmentsThatBecameInvalidStayAndAreNamed)
{
    summary.setSubtotal(20_money);
    ASSERT_EQ(summary.setAdjustments(DiscountType::fixed, 10_money, 0_money), std::nullopt);
    // The discount of 10 was valid against 20 and is not dropped or cut when the subtotal falls to
    // 8. The total is 8 - 10 = -2, not held at zero, and validationError carries the refusal.
    summary.setSubtotal(8_money);
    EXPECT_EQ(summary.validationError(), QStringLiteral("invoice_discount_exceeds_subtotal"));
    EXPECT_EQ(summary.payableTotal(), -2_money);
    EXPECT_EQ(summary.discountValue(), 10_money);
}

// Each refusal leaves the earlier adjustments exactly as they were.
TEST_F(InvoiceSummaryTest, RefusedAdjustmentsChangeNothing)
{
    // One refused call: arrange changes the facts after valid adjustments are in place, the next
    // four values are the arguments, and key is the expected error.
    struct Case {
        const char *name;
        std::function<void(SummaryFacts &)> arrange;
        DiscountType type;
        double value;
        double shipping;
        std::int64_t points;
        QString key;
    };
    // Each row breaks one rule while its other arguments stay valid, so the key can come from one
    // check alone. The limit row shows that a fixed amount is held to the percentage too: 6 of a
    // subtotal of 100 is 6 percent, above 5. The points row asks for 51 of the 50 available.
    const std::vector<Case> cases = {
        {"negative shipping", {}, DiscountType::fixed, 0, -1, 0, "invoice_invalid_adjustment"},
        {"percent above 100", {}, DiscountType::percentage, 101, 0, 0, "invoice_discount_percent_invalid"},
        {"discount above subtotal", {}, DiscountType::fixed, 101, 0, 0, "invoice_discount_exceeds_subtotal"},
        {"above the user's limit", [](SummaryFacts &f) { f.maxDiscountPercent = 5; }, DiscountType::fixed, 6, 0, 0,
         "invoice_discount_exceeds_limit"},
        {"discount switched off", [](SummaryFacts &f) { f.settings.disableDiscount = true; }, DiscountType::fixed, 5,
         0, 0, "invoice_discount_disabled"},
        {"points switched off", [](SummaryFacts &f) { f.settings.enableRp = false; }, DiscountType::fixed, 0, 0, 1,
         "rp_disabled"},
        {"more points than available", {}, DiscountType::fixed, 0, 0, 51, "rp_exceeds_available"},
        {"walk-in customer", [](SummaryFacts &f) { f.customer.isWalkIn = true; }, DiscountType::fixed, 0, 0, 1,
         "rp_walk_in_not_allowed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The facts and the controller are shared by all cases, so the last case's switches are
        // undone here before valid adjustments are stored again.
        facts = SummaryFacts{};
        enablePoints(50, 1);
        summary.setSubtotal(100_money);
        // Discount 3, shipping 2 and 4 points are all non-zero and differ from the refused values,
        // so a partly applied refusal would show below.
        ASSERT_EQ(summary.setAdjustments(DiscountType::fixed, 3_money, 2_money, 4), std::nullopt);
        const InvoiceAdjustments before = summary.adjustments();
        // Rows with {} hold an empty std::function, and calling that would throw.
        if (c.arrange)
            c.arrange(facts);

        // Created after the set-up calls, which announce changes of their own; the count covers
        // the refused call alone.
        QSignalSpy changes(&summary, &InvoiceSummaryController::changed);
        EXPECT_EQ(summary.setAdjustments(c.type, test::moneyOf(c.value), test::moneyOf(c.shipping), c.points), c.key);
        EXPECT_EQ(summary.discountValue(), before.discountValue);
        EXPECT_EQ(summary.discountType(), before.discountType);
        EXPECT_EQ(summary.shipping(), before.shipping);
        EXPECT_EQ(summary.rewardPoints(), before.rewardPoints);
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST_F(InvoiceSummaryTest, ZeroDiscountPassesWhileDiscountIsSwitchedOffAndOmittedPointsAreCleared)
{
    enablePoints(50, 1);
    summary.setSubtotal(100_money);
    ASSERT_EQ(summary.setAdjustments(DiscountType::fixed, 0_money, 0_money, 10), std::nullopt);
    facts.settings.disableDiscount = true;
    // The switch refuses a discount above zero, not the call itself, so shipping can still be
    // edited. The omitted points argument counts as 0 and replaces the stored 10.
    EXPECT_EQ(summary.setAdjustments(DiscountType::percentage, 0_money, 7_money), std::nullopt);
    EXPECT_EQ(summary.rewardPoints(), 0);
    EXPECT_EQ(summary.shipping(), 7_money);
}

TEST_F(InvoiceSummaryTest, MaxRedeemablePointsIsTheSmallerOfMoneyAndCap)
{
    struct Case {
        const char *name;
        std::int64_t maxRedeemPoint;
        DiscountType type;
        double discount;
        std::int64_t expected;
    };
    // A point is worth 0.5 and the subtotal is 80, so money allows 80 / 0.5 = 160 points. A cap of
    // 200 leaves 160 and a cap of 100 wins. A discount of 80 leaves nothing to redeem against, and
    // half off leaves 40, which is 80 points. The 500 available points are never the limit.
    const std::vector<Case> cases = {
        {"cap above money", 200, DiscountType::fixed, 0, 160},
        {"no cap", 0, DiscountType::fixed, 0, 160},
        {"cap below money", 100, DiscountType::fixed, 0, 100},
        {"discount takes the whole base", 200, DiscountType::fixed, 80, 0},
        {"half off", 0, DiscountType::percentage, 50, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enablePoints(500, 0.5, c.maxRedeemPoint);
        summary.setSubtotal(80_money);
        // The discount is passed in as a proposal and is not stored, so a form can ask before it
        // applies anything.
        EXPECT_EQ(summary.maxRedeemablePoints(c.type, test::moneyOf(c.discount)), c.expected);
    }
    facts.customer.availablePoints = 0;
    EXPECT_EQ(summary.maxRedeemablePoints(DiscountType::fixed, Money()), 0);
}

TEST_F(InvoiceSummaryTest, NewSettingsTakeEffectAtTheNextRead)
{
    enablePoints(500, 0.5);
    summary.setSubtotal(80_money);
    // 20 points at 0.5 are worth 10, so 80 becomes 70.
    ASSERT_EQ(summary.setAdjustments(DiscountType::fixed, 0_money, 0_money, 20), std::nullopt);
    EXPECT_EQ(summary.rewardAmount(), 10_money);
    EXPECT_EQ(summary.payableTotal(), 70_money);

    facts.settings.enableRp = false;
    facts.settings.redeemAmountPerUnitRp = 2_money;
    EXPECT_EQ(summary.validationError(), QStringLiteral("rp_disabled"));
    EXPECT_EQ(summary.maxRedeemablePoints(DiscountType::fixed, Money()), 0);
    // Switching points off does not remove the 20 already stored. They are valued at the new rate,
    // 20 x 2 = 40, while validationError reports them and no further points can be redeemed.
    EXPECT_EQ(summary.rewardAmount(), 40_money);
}

TEST_F(InvoiceSummaryTest, EveryOperationAnnouncesAChangeAndResetRestoresTheStartValues)
{
    enablePoints(50, 1);
    QSignalSpy changes(&summary, &InvoiceSummaryController::changed);
    summary.clearRewardPoints(); // nothing to clear, still announced
    summary.setItemsCount(3);
    summary.setSubtotal(40_money);
    ASSERT_EQ(summary.setAdjustments(DiscountType::percentage, 10_money, 4_money, 5), std::nullopt);
    // One signal for each of the four calls above. The clear and the reset below bring the count
    // to 6.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(summary.itemsCount(), 3);

    summary.clearRewardPoints();
    EXPECT_EQ(summary.rewardPoints(), 0);
    EXPECT_EQ(summary.discountValue(), 10_money) << "clearing points keeps discount and shipping";
    EXPECT_EQ(summary.shipping(), 4_money);

    summary.resetAdjustments();
    EXPECT_EQ(changes.count(), 6);
    EXPECT_EQ(summary.adjustments(), InvoiceAdjustments(currencyPlaces()));
}

// Order tax needs both existing tax rates and the disable switch being off; either one alone hides
// it. Packing appears once typesOfServiceEnabled is set.
TEST_F(InvoiceSummaryTest, OrderTaxAndPackingFollowTheSettings)
{
    EXPECT_FALSE(summary.showOrderTax());
    facts.hasTaxRates = true;
    EXPECT_TRUE(summary.showOrderTax());
    facts.settings.disableOrderTax = true;
    EXPECT_FALSE(summary.showOrderTax());
    EXPECT_FALSE(summary.showPacking());
    facts.settings.typesOfServiceEnabled = true;
    EXPECT_TRUE(summary.showPacking());
}

} // namespace
} // namespace quillomar
