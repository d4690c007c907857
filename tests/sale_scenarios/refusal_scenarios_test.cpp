// Every refusal of the sale manager, reached the way a cashier reaches it: one error event with
// its key and the invoice it concerns, the red banner with the translated text, nothing stored
// and the open invoice as it was.
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "support/money_literal.h"
#include "scenario_fixture.h"

#include "features/sell/domain/discount_type.h"

namespace quillomar::test {
namespace {

using RefusalScenarios = SaleScenarioTest;

const QString kOpen = QStringLiteral("AB-7");

// A suspended sale fetched from the back-end for branch "1".
SellsRequestPtr suspendedSale()
{
    auto sale = coldBrewSale(QStringLiteral("SUS-1"), QStringLiteral("suspend"));
    sale->transactionId = 501;
    sale->locationId = QStringLiteral("1");
    sale->finalTotal = decimalMoney(QStringLiteral("20.0"));
    return sale;
}

TEST_F(RefusalScenarios, EveryRefusalPostsOneKeyForItsInvoiceAndKeepsEverything)
{
    struct Case {
        const char *name;
        std::function<void(SaleScenarioTest &)> arrange;
        std::function<void(SaleScenarioTest &)> act;
        QString key;
        QString invoiceNo;
    };
    auto none = [](SaleScenarioTest &) {};
    auto cash = [](SaleScenarioTest &t) { t.tenderCash(100); };
    auto card = [](SaleScenarioTest &t) { t.post(pos_event::OnCreateSell{PaymentMethods::card}); };
    auto draft = [](SaleScenarioTest &t) { t.post(pos_event::OnDraftSell{}); };
    auto returnMode = [](SaleScenarioTest &t) { t.post(pos_event::OnFreeReturnEnabled{true}); };
    auto storeAt = [](const QString &invoiceNo, const QString &status, const QString &location) {
        return [=](SaleScenarioTest &t) { t.storeSale(invoiceNo, status, location); };
    };
    auto edit = [](const QString &invoiceNo) {
        return [=](SaleScenarioTest &t) { t.post(pos_event::OnEditSell{invoiceNo}); };
    };
    auto giveBack = [](const QString &invoiceNo) {
        return [=](SaleScenarioTest &t) { EXPECT_EQ(t.submitReturn(invoiceNo), std::nullopt); };
    };
    auto giveBackTooMuch = [](const QString &invoiceNo) {
        return [=](SaleScenarioTest &t) { EXPECT_EQ(t.submitReturn(invoiceNo, ReturnQuantities{{0, 99.0}}), std::nullopt); };
    };
    auto emptyCart = [](SaleScenarioTest &t) { t.post(pos_event::CancelInvoice{}); };
    auto resume = [](SaleScenarioTest &t) { t.post(ResumeSuspendedSaleCommand{suspendedSale()}); };
    auto resumed = [=](SaleScenarioTest &t) {
        emptyCart(t);
        resume(t);
        ASSERT_TRUE(t.panel().isResumingSuspended());
    };
    auto points = [](SaleScenarioTest &) {
        pickCustomer(QStringLiteral("7"));
        ASSERT_EQ(summary().setAdjustments(DiscountType::fixed, 0_money, 0_money, 5), std::nullopt);
    };

    const std::vector<Case> cases = {
        // Sales from events and commands.
        {"no branch chosen",
         [](SaleScenarioTest &) { ServiceRegistry::instance().find<ControlAppbarController>()->setBusinessLocationId(QString()); },
         draft, QStringLiteral("select_valid_branch"), kOpen},
        {"branch not among the stored ones",
         [](SaleScenarioTest &) { ServiceRegistry::instance().find<ControlAppbarController>()->setBusinessLocationId(QStringLiteral("9")); },
         cash, QStringLiteral("select_valid_branch"), kOpen},
        {"discount above what is left of the subtotal",
         [](SaleScenarioTest &t) {
             ASSERT_EQ(summary().setAdjustments(DiscountType::fixed, 80_money, 0_money), std::nullopt);
             cart().onUpdateQuantity(cart().orders().front().uuid, 1);
             t.post(pos_event::OnQuantityChanged{});
         },
         cash, QStringLiteral("invoice_discount_exceeds_subtotal"), kOpen},
        {"total of zero", [](SaleScenarioTest &) { summary().setAdjustments(DiscountType::percentage, 100_money, 0_money); }, card,
         QStringLiteral("sale_total_must_be_positive"), kOpen},
        {"card above the total", none,
         [](SaleScenarioTest &t) { t.post(pos_event::OnSellWithMultiplePayment::of({payment(120, QStringLiteral("card"))})); },
         QStringLiteral("Non-cash payments cannot exceed the invoice total."), kOpen},
        {"customer not stored",
         [](SaleScenarioTest &) {
             auto stranger = std::make_shared<CustomerModel>();
             stranger->id = 99;
             stranger->firstName = QStringLiteral("Ola");
             customers().selectContact(std::shared_ptr<const CustomerModel>(stranger));
         },
         cash, QStringLiteral("choose_customer_before_invoice"), kOpen},
        {"line of quantity 0",
         [](SaleScenarioTest &) {
             auto lines = cart().orders();
             lines.front() = lines.front().withQuantity(0);
             cart().replaceOrders(lines);
         },
         cash, QStringLiteral("sale_line_quantity_invalid"), kOpen},
        {"credit sale for the walk-in customer", none,
         [](SaleScenarioTest &t) { t.post(CreditSaleCommand{}); }, QStringLiteral("credit_sale_walk_in_not_allowed"), kOpen},
        {"credit sale in return mode", returnMode, [](SaleScenarioTest &t) { t.post(CreditSaleCommand{}); },
         QStringLiteral("action_unavailable_for_return"), kOpen},
        {"sale in return mode", returnMode, card, QStringLiteral("sale_total_must_be_positive"), kOpen},
        {"suspend with points", points, [](SaleScenarioTest &t) { t.post(SuspendSaleCommand{}); },
         QStringLiteral("suspend_points_unsupported"), kOpen},
        {"quotation with points", points, [](SaleScenarioTest &t) { t.post(QuotationCommand{}); },
         QStringLiteral("quotation_points_unsupported"), kOpen},
        {"draft of a resumed suspended sale", resumed, draft, QStringLiteral("resumed_sale_pay_or_cancel"), kOpen},
        {"invoice numbering missing",
         [](SaleScenarioTest &) { PosBoxManager::configBox().deleteKey(BoxKey(ConfigModel::kBoxKey)); }, cash,
         QStringLiteral("invoice_could_not_be_saved"), QString()},
        // Edits, resumes, deletions and returns.
        // The store's refusals travel as its own message, already translated.
        {"editing an unknown invoice", none, edit(QStringLiteral("AB-99")), translate(QStringLiteral("no_sell_found")),
         QStringLiteral("AB-99")},
        {"editing a sale of another branch", storeAt(QStringLiteral("AB-3"), QStringLiteral("draft"), QStringLiteral("2")),
         edit(QStringLiteral("AB-3")), QStringLiteral("select_invoice_branch"), QStringLiteral("AB-3")},
        {"editing while the cart holds lines", storeAt(QStringLiteral("AB-3"), QStringLiteral("draft"), QStringLiteral("1")),
         edit(QStringLiteral("AB-3")), QStringLiteral("cancel_invoice_before_draft"), QString()},
        {"resuming in return mode", returnMode, resume, QStringLiteral("action_unavailable_for_return"), QString()},
        {"resuming over an open invoice", none, resume, QStringLiteral("cancel_invoice_before_resume"), QString()},
        {"deleting a draft of another branch",
         storeAt(QStringLiteral("AB-3"), QStringLiteral("draft"), QStringLiteral("2")),
         [](SaleScenarioTest &t) { t.post(pos_event::OnDeleteSell{QStringLiteral("AB-3")}); },
         translate(QStringLiteral("draft_delete_wrong_branch")), QStringLiteral("AB-3")},
        {"returning an unknown invoice", none, giveBack(QStringLiteral("AB-99")), translate(QStringLiteral("no_sell_found")),
         QStringLiteral("AB-99")},
        {"returning a sale of another branch", storeAt(QStringLiteral("AB-3"), QStringLiteral("final"), QStringLiteral("2")),
         giveBack(QStringLiteral("AB-3")), QStringLiteral("select_invoice_branch"), QStringLiteral("AB-3")},
        {"returning a draft", storeAt(QStringLiteral("AB-3"), QStringLiteral("draft"), QStringLiteral("1")),
         giveBack(QStringLiteral("AB-3")), QStringLiteral("return_final_only"), QStringLiteral("AB-3")},
        {"returning more than was sold", storeAt(QStringLiteral("AB-3"), QStringLiteral("final"), QStringLiteral("1")),
         giveBackTooMuch(QStringLiteral("AB-3")), QStringLiteral("return_quantity_exceeds"), QStringLiteral("AB-3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openTill();
        tapProduct(QStringLiteral("31"));
        tapProduct(QStringLiteral("31"));
        c.arrange(*this);
        ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
        const auto cartBefore = cartQuantities();
        const auto recordsBefore = storedRecords();
        const auto numberBefore = numbering().invoiceNo();
        banners.clear();

        c.act(*this);

        EXPECT_EQ(errors, (std::vector<PostedError>{{c.key, c.invoiceNo}}));
        EXPECT_EQ(redBanners, QStringList{translate(c.key)});
        EXPECT_TRUE(banners.isEmpty());
        EXPECT_TRUE(created.isEmpty());
        EXPECT_EQ(storedRecords(), recordsBefore);
        EXPECT_EQ(cartQuantities(), cartBefore);
        EXPECT_EQ(numbering().invoiceNo(), numberBefore);
    }
}

} // namespace
} // namespace quillomar::test
