// The sale manager driven like a cashier: a cart on the real invoice panel, a checkout action,
// and what ends up stored, posted and shown.
#include "sale_manager_fixture.h"

#include "features/sell/domain/discount_type.h"
#include "support/money_literal.h"

namespace quillomar::test {
namespace {

using SaleManagerTest = SaleManagerFixture;

PaymentSellLinePtr cashLine(double amount, const QString &method = QStringLiteral("cash"))
{
    auto line = std::make_shared<PaymentSellLine>();
    line->amount = moneyOf(amount);
    line->method = method;
    return line;
}

TEST_F(SaleManagerTest, ACashTenderAboveTheTotalStoresTheSaleWithChangeAndStartsTheNextInvoice)
{
    addLine(QStringLiteral("u1"), QStringLiteral("31"), 2, 50);
    step(manager->onSellWithMultiplePayment({cashLine(150)}));

    const auto sale = stored(QStringLiteral("AB-7"));
    ASSERT_TRUE(sale) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sale->status, QStringLiteral("final"));
    EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("100.0"));
    EXPECT_EQ(sale->changeReturn, 50_money);
    EXPECT_EQ(sale->contactId, QStringLiteral("7"));
    EXPECT_EQ(sale->locationId, QStringLiteral("1"));
    EXPECT_EQ(sale->transactionDate, QStringLiteral("2026-01-05 09:00:00.120"));
    ASSERT_EQ(sale->payments.size(), 1u);
    EXPECT_EQ(sale->payments[0]->amount, 150.0_money);
    ASSERT_EQ(sale->products.size(), 1u);
    EXPECT_EQ(sale->products[0]->quantity, 2);

    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(numbering->invoiceNo(), QStringLiteral("AB-8"));
    EXPECT_TRUE(cart->orders().empty());
    EXPECT_EQ(checkout->payable, 0_money);
    EXPECT_EQ(banners, QStringList{translate(QStringLiteral("invoice_created_successfully"))});
    EXPECT_EQ(offers, QStringList{QStringLiteral("AB-7")});
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(SaleManagerTest, EachKindOfSaleIsStoredWithItsStatusBannerAndReceipt)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(SellManagerImpl &)> action;
        bool autoPrint;
        QString status, banner;
        std::optional<double> change;
        std::optional<std::int64_t> credit;
        std::optional<QString> note;
        int payments;
        QStringList offers, printed;
    };
    const std::vector<Case> cases = {
        {"card", [](SellManagerImpl &m) { return m.onCreateSell(PaymentMethods::card); }, false,
         QStringLiteral("final"), translate(QStringLiteral("invoice_created_successfully")), std::nullopt, std::nullopt,
         std::nullopt, 1, {QStringLiteral("AB-7")}, {}},
        {"card, printing on", [](SellManagerImpl &m) { return m.onCreateSell(PaymentMethods::card); }, true,
         QStringLiteral("final"), translate(QStringLiteral("invoice_created_successfully")), std::nullopt, std::nullopt,
         std::nullopt, 1, {}, {QStringLiteral("AB-7")}},
        {"draft", [](SellManagerImpl &m) { return m.onDraftSell(); }, true, QStringLiteral("draft"),
         translate(QStringLiteral("draft_saved")), std::nullopt, std::nullopt, std::nullopt, 0, {}, {}},
        {"credit", [](SellManagerImpl &m) { return m.onCreditSale(QStringLiteral("  pay friday ")); }, false,
         QStringLiteral("final"), translate(QStringLiteral("invoice_created_successfully")), 0.0, 1, QStringLiteral("pay friday"),
         0, {QStringLiteral("AB-7")}, {}},
        {"suspend, blank note", [](SellManagerImpl &m) { return m.onSuspendSell(QStringLiteral("   ")); }, false,
         QStringLiteral("suspend"), translate(QStringLiteral("sale_suspended")), std::nullopt, std::nullopt, std::nullopt, 0, {},
         {}},
        {"quotation", [](SellManagerImpl &m) { return m.onQuotation(); }, false, QStringLiteral("quotation"),
         translate(QStringLiteral("quotation_saved")), std::nullopt, std::nullopt, std::nullopt, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        autoPrint = c.autoPrint;
        addLine(QStringLiteral("u1"), QStringLiteral("31"), 1, 40);
        step(c.action(*manager));
        const auto sale = stored(QStringLiteral("AB-7"));
        ASSERT_TRUE(sale) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(sale->status, c.status);
        EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("40.0"));
        EXPECT_EQ(sale->changeReturn, moneyOf(c.change));
        EXPECT_EQ(sale->isCreditSale, c.credit);
        EXPECT_EQ(sale->salesNote, c.note);
        EXPECT_EQ(static_cast<int>(sale->payments.size()), c.payments);
        EXPECT_EQ(banners, QStringList{c.banner});
        EXPECT_EQ(offers, c.offers);
        EXPECT_EQ(printed, c.printed);
        EXPECT_TRUE(cart->orders().empty());
    }
}

TEST_F(SaleManagerTest, EveryRefusalPostsItsKeyAndLeavesTheInvoiceAsItWas)
{
    struct Case {
        const char *name;
        std::function<void(SaleManagerFixture &)> arrange;
        std::function<QCoro::Task<>(SellManagerImpl &)> action;
        QString key;
    };
    auto sell = [](SellManagerImpl &m) { return m.onCreateSell(PaymentMethods::cash); };
    auto draft = [](SellManagerImpl &m) { return m.onDraftSell(); };
    auto nothing = [](SaleManagerFixture &) {};
    const std::vector<Case> cases = {
        {"no branch", [](SaleManagerFixture &f) { f.branch.clear(); }, draft, QStringLiteral("select_valid_branch")},
        {"unknown branch", [](SaleManagerFixture &f) { f.branch = QStringLiteral("9"); }, sell,
         QStringLiteral("select_valid_branch")},
        {"total of zero",
         [](SaleManagerFixture &f) { f.summary->setAdjustments(DiscountType::percentage, 100_money, 0_money); }, sell,
         QStringLiteral("sale_total_must_be_positive")},
        {"card above the total", nothing,
         [](SellManagerImpl &m) { return m.onSellWithMultiplePayment({cashLine(120, QStringLiteral("card"))}); },
         QStringLiteral("Non-cash payments cannot exceed the invoice total.")},
        {"no customer", [](SaleManagerFixture &f) { f.customers->selectContact(std::make_shared<const CustomerModel>()); },
         sell, QStringLiteral("choose_customer_before_invoice")},
        {"customer not stored",
         [](SaleManagerFixture &f) {
             auto stranger = std::make_shared<CustomerModel>();
             stranger->id = 99;
             stranger->firstName = QStringLiteral("Ola");
             f.customers->selectContact(std::shared_ptr<const CustomerModel>(stranger));
         },
         sell, QStringLiteral("choose_customer_before_invoice")},
        {"line of quantity 0",
         [](SaleManagerFixture &f) { f.addLine(QStringLiteral("u2"), QStringLiteral("32"), 0, 5); }, sell,
         QStringLiteral("sale_line_quantity_invalid")},
        {"credit sale in return mode", [](SaleManagerFixture &f) { f.manager->setFreeReturn(true); },
         [](SellManagerImpl &m) { return m.onCreditSale(QString()); }, QStringLiteral("action_unavailable_for_return")},
        {"sale in return mode", [](SaleManagerFixture &f) { f.manager->setFreeReturn(true); }, sell,
         QStringLiteral("sale_total_must_be_positive")},
        {"suspend with points",
         [](SaleManagerFixture &f) { ASSERT_EQ(f.summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 5), std::nullopt); },
         [](SellManagerImpl &m) { return m.onSuspendSell(QString()); }, QStringLiteral("suspend_points_unsupported")},
        {"quotation with points", [](SaleManagerFixture &f) { ASSERT_EQ(f.summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 5), std::nullopt); },
         [](SellManagerImpl &m) { return m.onQuotation(); }, QStringLiteral("quotation_points_unsupported")},
        {"no invoice numbering",
         [](SaleManagerFixture &) { PosBoxManager::configBox().deleteKey(BoxKey(ConfigModel::kBoxKey)); }, sell,
         QStringLiteral("invoice_could_not_be_saved")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addLine(QStringLiteral("u1"), QStringLiteral("31"), 1, 100);
        c.arrange(*this);
        const auto cartBefore = cart->orders().size();
        step(c.action(*manager));
        EXPECT_EQ(errors, QStringList{c.key}) << errors.join(QLatin1Char('|')).toStdString();
        // The refusal names the invoice it concerns (none when no number could be had).
        EXPECT_EQ(errorInvoices, QStringList{numbering->invoiceNo()});
        EXPECT_FALSE(stored(QStringLiteral("AB-7")));
        EXPECT_EQ(cart->orders().size(), cartBefore);
        EXPECT_TRUE(banners.isEmpty());
    }
}

TEST_F(SaleManagerTest, ADraftKeepsPointsAndAZeroTotalWhereHeldSalesRefuseThem)
{
    addLine(QStringLiteral("u1"), QStringLiteral("31"), 1, 10);
    ASSERT_EQ(summary->setAdjustments(DiscountType::fixed, 10_money, 0_money, 0), std::nullopt);
    step(manager->onDraftSell());
    const auto draft = stored(QStringLiteral("AB-7"));
    ASSERT_TRUE(draft) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(decimalText(draft->finalTotal), QStringLiteral("0.0"));

    addLine(QStringLiteral("u2"), QStringLiteral("32"), 1, 20);
    ASSERT_EQ(summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 5), std::nullopt);
    step(manager->onDraftSell());
    const auto withPoints = stored(QStringLiteral("AB-8"));
    ASSERT_TRUE(withPoints) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(withPoints->rpRedeemed, 5);
    EXPECT_EQ(withPoints->rpRedeemedAmount, 5_money);
    EXPECT_EQ(decimalText(withPoints->finalTotal), QStringLiteral("15.0"));
}

TEST_F(SaleManagerTest, TheCustomerOnScreenIsAcceptedWhateverThePickerLastSearched)
{
    auto filter = std::make_shared<CustomerFilter>();
    customers->filter.set(filter);
    addLine(QStringLiteral("u1"), QStringLiteral("31"), 1, 10);
    step(manager->onCreateSell(PaymentMethods::cash));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(stored(QStringLiteral("AB-7")));
}

TEST_F(SaleManagerTest, AFailureWhileBuildingReachesTheCashierAsAGenericError)
{
    addLine(QStringLiteral("u1"), QStringLiteral("not-a-number"), 1, 10);
    step(manager->onCreateSell(PaymentMethods::cash));
    EXPECT_EQ(errors, QStringList{QStringLiteral("invoice_could_not_be_saved")});
    EXPECT_FALSE(stored(QStringLiteral("AB-7")));
    EXPECT_EQ(cart->orders().size(), 1u);
}

// The amount a card pays is the amount stored: lines worth more places than the currency has
// give a total rounded at the cent, half away from zero, for the payment and "final_total" alike.
TEST_F(SaleManagerTest, TheStoredTotalIsTheAmountPaid)
{
    struct Case {
        std::int64_t quantity;
        double price;
        const char *total;
    };
    const Case cases[] = {
        {4, 7.437, "29.75"},   // 29.748
        {3, 1.125, "3.38"},    // 3.375: a half cent rounds up
        {7, 2.3043, "16.13"},  // 16.1301
        {2, 0.1, "0.2"},
        {1, 100, "100.0"},
    };
    int n = 7;
    for (const Case &c : cases) {
        const QString invoice = QStringLiteral("AB-%1").arg(n++);
        addLine(QStringLiteral("u1"), QStringLiteral("31"), c.quantity, c.price);
        EXPECT_EQ(summary->payableTotal(), *Money::of(QStringView(QString::fromLatin1(c.total)))) << c.total;
        step(manager->onCreateSell(PaymentMethods::card));
        const auto sale = stored(invoice);
        ASSERT_TRUE(sale) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(decimalText(sale->finalTotal), QString::fromLatin1(c.total));
        ASSERT_EQ(sale->payments.size(), 1u);
        EXPECT_EQ(sale->payments[0]->amount, *Money::of(QStringView(QString::fromStdString(c.total))));
    }
}

} // namespace
} // namespace quillomar::test
