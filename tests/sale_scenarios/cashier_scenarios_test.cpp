// A cashier's day on the bound till: products tapped, tenders confirmed, checkout commands, and
// what ends up stored, posted and shown.
#include "scenario_fixture.h"

#include "features/sell/domain/discount_type.h"
#include "support/money_literal.h"

namespace quillomar::test {
namespace {

using CashierScenarios = SaleScenarioTest;

// Runs the same two taps under both settings. Only the shape of the cart may differ; the count and
// the subtotal must not.
TEST_F(CashierScenarios, AProductTappedTwiceMergesIntoOneLineOnlyUnderAdditionMethodOne)
{
    struct Case {
        int additionMethod;
        std::vector<std::int64_t> quantities;
    };
    for (const Case &c : {Case{1, {2}}, Case{0, {1, 1}}}) {
        SCOPED_TRACE(c.additionMethod);
        // The framework has already set the fixture up once, so each case tears that down and
        // starts again. Otherwise the second case would find the first one's cart.
        TearDown();
        SetUp();
        // Stored before the till opens, so that the till starts with this case's addition method.
        putBusiness(c.additionMethod, CheckoutSettings{});
        openTill();

        tapProduct(QStringLiteral("31"));
        tapProduct(QStringLiteral("31"));

        EXPECT_EQ(cartQuantities(), c.quantities);
        // Counts units, not lines: one line of two and two lines of one both give 2.
        EXPECT_EQ(summary().itemsCount(), 2);
        EXPECT_EQ(summary().subTotal(), 100.0_money);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(CashierScenarios, ACashTenderAboveTheTotalStoresTheSaleWithChangeAndStartsTheNextInvoice)
{
    openTill();
    // The lookups below use fixed numbers, so a different starting number has to stop the test
    // here.
    ASSERT_EQ(numbering().invoiceNo(), QStringLiteral("AB-7"));
    tapProduct(QStringLiteral("31"));
    tapProduct(QStringLiteral("31"));

    tenderCash(150);

    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    const auto sale = storedSale(QStringLiteral("AB-7"));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->status, QStringLiteral("final"));
    EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("100.0"));
    // 150 tendered less the total of 100.
    EXPECT_EQ(sale->changeReturn, 50.0_money);
    EXPECT_EQ(sale->contactId, QStringLiteral("1")) << "the default customer";
    EXPECT_EQ(sale->locationId, QStringLiteral("1"));
    EXPECT_EQ(sale->transactionDate, QStringLiteral("2026-01-05 09:00:00.120"));
    ASSERT_EQ(sale->payments.size(), 1u);
    // The payment keeps what was handed over, not the total. The 50 given back is recorded only as
    // the change.
    EXPECT_EQ(sale->payments[0]->amount, 150.0_money);
    EXPECT_EQ(sale->payments[0]->method, QStringLiteral("cash"));
    ASSERT_EQ(sale->products.size(), 1u);
    EXPECT_EQ(sale->products[0]->quantity, 2);

    // The outcome names its invoice; the till moves on to the next number with an empty cart.
    EXPECT_EQ(created, QStringList{QStringLiteral("AB-7")});
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-8"));
    EXPECT_TRUE(cart().orders().empty());
    EXPECT_EQ(summary().itemsCount(), 0);
    EXPECT_EQ(banners, QStringList{translate(QStringLiteral("invoice_created_successfully"))});
    EXPECT_TRUE(redBanners.isEmpty());

    // The next sale takes the next number and leaves the first one as it was.
    tapProduct(QStringLiteral("32"), QStringLiteral("20"));
    // Exactly the price of the new product. Any line left over from the first sale would make this
    // tender too small.
    tenderCash(20);
    ASSERT_TRUE(storedSale(QStringLiteral("AB-8")));
    // Read from the store again, so an overwrite by the second sale would show.
    EXPECT_EQ(decimalText(storedSale(QStringLiteral("AB-7"))->finalTotal), QStringLiteral("100.0"));
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-9"));
}

// All five kinds take up an invoice number, drafts and quotations included, and all five empty the
// cart.
TEST_F(CashierScenarios, EachKindOfSaleIsStoredUnderTheCurrentNumberWithItsBanner)
{
    struct Case {
        const char *name;
        std::function<void(SaleScenarioTest &)> act;
        QString status, banner;
        // Set only for the credit sale. The other kinds must leave the field absent rather than
        // store a zero.
        std::optional<std::int64_t> credit;
        std::optional<QString> note;
        QString nextNumber;
    };
    // The credit note is given as " pay friday " and expected as "pay friday", so the surrounding
    // spaces have to go before it is stored.
    const std::vector<Case> cases = {
        {"card", [](SaleScenarioTest &t) { t.post(pos_event::OnCreateSell{PaymentMethods::card}); },
         QStringLiteral("final"), QStringLiteral("invoice_created_successfully"), std::nullopt, std::nullopt,
         QStringLiteral("AB-8")},
        {"draft", [](SaleScenarioTest &t) { t.post(pos_event::OnDraftSell{}); }, QStringLiteral("draft"),
         QStringLiteral("draft_saved"), std::nullopt, std::nullopt, QStringLiteral("AB-8")},
        {"credit", [](SaleScenarioTest &t) { t.post(CreditSaleCommand{QStringLiteral(" pay friday ")}); },
         QStringLiteral("final"), QStringLiteral("invoice_created_successfully"), 1, QStringLiteral("pay friday"),
         QStringLiteral("AB-8")},
        {"suspend", [](SaleScenarioTest &t) { t.post(SuspendSaleCommand{QStringLiteral("table 4")}); },
         QStringLiteral("suspend"), QStringLiteral("sale_suspended"), std::nullopt, QStringLiteral("table 4"),
         QStringLiteral("AB-8")},
        {"quotation", [](SaleScenarioTest &t) { t.post(QuotationCommand{}); }, QStringLiteral("quotation"),
         QStringLiteral("quotation_saved"), std::nullopt, std::nullopt, QStringLiteral("AB-8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects to be stored as AB-7, which holds only on a freshly built till.
        TearDown();
        SetUp();
        openTill();
        // Picked for every kind, so that no case depends on which customer is the default.
        pickCustomer(QStringLiteral("7"));
        tapProduct(QStringLiteral("31"), QStringLiteral("40"));
        c.act(*this);
        ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
        const auto sale = storedSale(QStringLiteral("AB-7"));
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->status, c.status);
        EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("40.0"));
        EXPECT_EQ(sale->isCreditSale, c.credit);
        EXPECT_EQ(sale->salesNote, c.note);
        EXPECT_EQ(banners, QStringList{translate(c.banner)});
        EXPECT_EQ(numbering().invoiceNo(), c.nextNumber);
        EXPECT_TRUE(cart().orders().empty());
    }
}

// Two refusals and then a success. A refusal may cost the cashier nothing: the number, and a cart
// that has been filled, stay as they were.
TEST_F(CashierScenarios, TheCashierMustBeClockedInAndHaveProductsBeforeASaleIsStored)
{
    openTill();
    // The cart is still empty here, so the missing product is the only thing to warn about.
    post(pos_event::OnDraftSell{});
    EXPECT_EQ(warnings, QStringList{toString(PosWarning{pos_warning::NoProductSelected{}})});

    // The list gathers warnings over the whole test, and the comparison below is with the complete
    // list.
    warnings.clear();
    post(pos_event::OnUserClockStatusChanged{false});
    tapProduct(QStringLiteral("31"));
    tenderCash(50);
    EXPECT_EQ(warnings, QStringList{toString(PosWarning{pos_warning::UserNotClockedIn{}})});
    EXPECT_EQ(storedRecords(), 0);
    // The refused tender leaves the line in place, which lets the last step pay without tapping
    // again.
    EXPECT_EQ(cartQuantities(), std::vector<std::int64_t>{1});
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-7"));

    post(pos_event::OnUserClockStatusChanged{true});
    tenderCash(50);
    // Still AB-7, since the refused attempts used up no number.
    EXPECT_TRUE(storedSale(QStringLiteral("AB-7")));
}

TEST_F(CashierScenarios, AdjustmentsAreTakenWholeOrNotAtAll)
{
    openTill();
    pickCustomer(QStringLiteral("7"));
    // Four taps at 50 make the subtotal of 200 that the limits below are measured against.
    for (int tap = 0; tap < 4; ++tap)
        tapProduct(QStringLiteral("31"));
    // The values to be kept. Each one differs from what the refused calls offer, so a value that
    // slipped through would be noticed.
    ASSERT_EQ(summary().setAdjustments(DiscountType::fixed, 10_money, 5_money, 4), std::nullopt);

    // Points beyond the customer's 100 and a discount above the subtotal: each refusal keeps
    // every earlier value, the shipping and the discount type included.
    EXPECT_EQ(summary().setAdjustments(DiscountType::percentage, 20_money, 9_money, 150), QStringLiteral("rp_exceeds_available"));
    // 250 is above the subtotal of 200. The shipping of 9 and the points of 0 are acceptable by
    // themselves but must be dropped along with the discount.
    EXPECT_EQ(summary().setAdjustments(DiscountType::fixed, 250_money, 9_money, 0), QStringLiteral("invoice_discount_exceeds_subtotal"));
    EXPECT_EQ(summary().discountType(), DiscountType::fixed);
    EXPECT_EQ(summary().discountValue(), 10_money);
    EXPECT_EQ(summary().shipping(), 5_money);
    EXPECT_EQ(summary().rewardPoints(), 4);

    // The sale is built from the kept adjustments: 200 - 10 - 4 points + 5 shipping.
    tenderCash(191);
    // The tender equals the expected total, so a refused value that had raised the total would
    // already leave it short.
    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    const auto sale = storedSale(QStringLiteral("AB-7"));
    ASSERT_TRUE(sale);
    EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("191.0"));
    EXPECT_EQ(sale->discountAmount, 10_money);
    EXPECT_EQ(sale->shippingCharges, 5_money);
    EXPECT_EQ(sale->rpRedeemed, 4);
    // After the sale the next invoice starts without adjustments.
    EXPECT_EQ(summary().rewardPoints(), 0);
    EXPECT_EQ(summary().discountValue(), 0_money);
}

TEST_F(CashierScenarios, TheDefaultCustomerIsTheFlaggedContactElseTheWalkInCustomerElseNobody)
{
    struct Case {
        const char *name;
        // Fills the customer box. It runs after SetUp and before the till opens, because the
        // default customer is checked as soon as the till is open.
        std::function<void()> contacts;
        QString selected, contactId;
    };
    // The flagged contact is stored last, behind the walk-in customer, so picking simply the first
    // one fails. Contact 7 is always there because the cashier chooses it later on.
    const auto replaceContacts = [](const QString &flag) {
        PosBoxManager::customerBox().clear();
        storeContact(1, QStringLiteral("Walk-In Customer"), QStringLiteral("0"));
        storeContact(7, QStringLiteral("Mira Holt"), QStringLiteral("0"));
        storeContact(8, QStringLiteral("Jon Ode"), flag);
    };
    // Only the exact texts "1" and "true" count as a flag. "TRUE" falls through to the walk-in
    // customer, and "yes" with no walk-in customer leaves nobody.
    const std::vector<Case> cases = {
        {"flag 1", [&] { replaceContacts(QStringLiteral("1")); }, QStringLiteral("Jon Ode"), QStringLiteral("8")},
        {"flag true", [&] { replaceContacts(QStringLiteral("true")); }, QStringLiteral("Jon Ode"), QStringLiteral("8")},
        {"other flag texts do not count", [&] { replaceContacts(QStringLiteral("TRUE")); },
         QStringLiteral("Walk-In Customer"), QStringLiteral("1")},
        {"nobody qualifies",
         [] {
             PosBoxManager::customerBox().clear();
             storeContact(8, QStringLiteral("Jon Ode"), QStringLiteral("yes"));
         },
         QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.contacts();
        openTill();
        EXPECT_EQ(selectedCustomerName(), c.selected);

        tapProduct(QStringLiteral("31"));
        tenderCash(50);
        // An empty contact id marks the case in which no sale can be made. It ends here, since the
        // steps after it need a first sale that went through.
        if (c.contactId.isEmpty()) {
            // Nobody to sell to: the sale is refused and the cart kept.
            EXPECT_EQ(errors, (std::vector<PostedError>{{QStringLiteral("choose_customer_before_invoice"),
                                                         QStringLiteral("AB-7")}}));
            EXPECT_EQ(storedRecords(), 0);
            EXPECT_EQ(cartQuantities(), std::vector<std::int64_t>{1});
            continue;
        }
        ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
        ASSERT_TRUE(storedSale(QStringLiteral("AB-7")));
        // The default has to reach the stored sale as well, not just the name on the screen.
        EXPECT_EQ(storedSale(QStringLiteral("AB-7"))->contactId, c.contactId);

        // Another customer chosen by the cashier stays after a sale; the end of the session
        // brings the default back.
        pickCustomer(QStringLiteral("7"));
        // This second sale is paid under the picked customer, so the name checked next has
        // survived a completed sale.
        tapProduct(QStringLiteral("31"));
        tenderCash(50);
        EXPECT_EQ(selectedCustomerName(), QStringLiteral("Mira Holt"));
        // Only this call restores the default; the sale before it did not.
        eventBus().resetCartForSessionEnd();
        EXPECT_EQ(selectedCustomerName(), c.selected);
    }
}

// The refund is checked as a sum over both returns, so an amount rounded or counted twice in
// either of them would show.
TEST_F(CashierScenarios, ASaleReturnedPartlyThenWhollyRefundsExactlyWhatWasPaidAndThenRefusesMore)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("final"));

    // Gives back one unit of the sale's first line and leaves the other for the next return.
    const auto partly = submitReturn(QStringLiteral("AB-3"), ReturnQuantities{{0, 1.0}});
    ASSERT_TRUE(partly.has_value());
    // With no quantities given, the return covers whatever has not been returned yet.
    const auto rest = submitReturn(QStringLiteral("AB-3"));
    ASSERT_TRUE(rest.has_value());
    // Were the ids equal, the loop below would add one record twice and could still arrive at 20.
    ASSERT_NE(*partly, *rest) << "each return keeps its own record";

    Money refunded;
    for (const QString &id : {*partly, *rest}) {
        const auto stored = sales().getSellReturnById(id);
        ASSERT_TRUE(stored.isValue());
        ASSERT_TRUE(stored.value()->finalTotal.has_value());
        // Starts from zero and adds 10 for each return.
        refunded += stored.value()->finalTotal->value();
    }
    EXPECT_EQ(refunded, Money::fromWhole(20)) << "two cold brews of 10 each";

    EXPECT_EQ(submitReturn(QStringLiteral("AB-3")), std::nullopt);
    // Guards the back() below, which must not be called on an empty list.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().key, QStringLiteral("this_sell_already_returned"));
}

} // namespace
} // namespace quillomar::test
