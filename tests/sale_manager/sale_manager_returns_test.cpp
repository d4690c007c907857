// Edits, resumes, deletions and returns of stored sales through the sale manager.
#include "sale_manager_fixture.h"
#include "support/money_literal.h"

namespace quillomar::test {
namespace {

using SaleManagerStoredSalesTest = SaleManagerFixture;

TEST_F(SaleManagerStoredSalesTest, RefusedRequestsPostTheirKeyAndChangeNothing)
{
    struct Case {
        const char *name;
        std::function<void(SaleManagerFixture &)> arrange;
        std::function<void(SaleManagerFixture &)> act;
        QString key;
    };
    auto returnOf = [](const char *invoiceNo) {
        return [invoiceNo](SaleManagerFixture &f) {
            EXPECT_EQ(runTask(f.manager->onPartialReturn(QString::fromLatin1(invoiceNo), std::nullopt, std::nullopt)),
                      std::nullopt);
        };
    };
    auto editOf = [](const char *invoiceNo) {
        return [invoiceNo](SaleManagerFixture &f) { runTask(f.manager->onEditSell(QString::fromLatin1(invoiceNo))); };
    };
    const std::vector<Case> cases = {
        {"return of an unknown invoice", [](SaleManagerFixture &) {}, returnOf("NOPE-1"),
         QStringLiteral("no_sell_found")},
        {"return of a draft", [](SaleManagerFixture &f) { f.storeSale(QStringLiteral("D-1"), QStringLiteral("draft")); },
         returnOf("D-1"), QStringLiteral("return_final_only")},
        {"return of a quotation",
         [](SaleManagerFixture &f) { f.storeSale(QStringLiteral("Q-1"), QStringLiteral("quotation")); },
         returnOf("Q-1"), QStringLiteral("return_final_only")},
        {"return of another branch's sale",
         [](SaleManagerFixture &f) { f.storeSale(QStringLiteral("S-1"), QStringLiteral("final"), QStringLiteral("2")); },
         returnOf("S-1"), QStringLiteral("select_invoice_branch")},
        {"edit of another branch's draft",
         [](SaleManagerFixture &f) { f.storeSale(QStringLiteral("D-2"), QStringLiteral("draft"), QStringLiteral("2")); },
         editOf("D-2"), QStringLiteral("select_invoice_branch")},
        {"edit of an unknown invoice", [](SaleManagerFixture &) {}, editOf("NOPE-2"), QStringLiteral("no_sell_found")},
        {"resume in return mode", [](SaleManagerFixture &f) { f.manager->setFreeReturn(true); },
         [](SaleManagerFixture &f) {
             auto suspended = std::make_shared<SellsRequest>();
             suspended->status = QStringLiteral("suspend");
             suspended->locationId = QStringLiteral("1");
             f.manager->onResumeSuspended(suspended);
         },
         QStringLiteral("action_unavailable_for_return")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        c.act(*this);
        drainEvents();
        EXPECT_EQ(errors, QStringList{c.key}) << errors.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(returnRequests.isEmpty());
        EXPECT_TRUE(cart->orders().empty());
        EXPECT_FALSE(panel->isInEditMode());
        EXPECT_TRUE(banners.isEmpty());
    }
}

TEST_F(SaleManagerStoredSalesTest, AReturnIsStoredUnderItsIdWithTheCustomerNameWhateverThePickerSearched)
{
    storeSale(QStringLiteral("S-1"), QStringLiteral("final"));
    customers->filter.set(std::make_shared<CustomerFilter>());

    const auto id = runTask(manager->onPartialReturn(QStringLiteral("S-1"), std::nullopt, std::nullopt));
    drainEvents();
    ASSERT_EQ(id, QStringLiteral("RN-S-1#1")) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(returnRequests, QStringList{QStringLiteral("S-1 all Mira Holt")});
    auto storedReturn = repository->getSellReturnById(*id);
    ASSERT_TRUE(storedReturn.isValue());
    EXPECT_EQ(storedReturn.value()->customerName, QStringLiteral("Mira Holt"));
    EXPECT_EQ(banners, QStringList{translate(QStringLiteral("return_created_successfully"))});
    EXPECT_EQ(offers, QStringList{*id});
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(createdInvoices.isEmpty());
}

TEST_F(SaleManagerStoredSalesTest, ASecondReturnOfTheSameInvoiceWhileOneRunsAnswersNoneAtOnce)
{
    storeSale(QStringLiteral("S-1"), QStringLiteral("final"));
    storeSale(QStringLiteral("S-2"), QStringLiteral("final"));
    slowSound = true;
    autoPrint = true;

    auto first = manager->onPartialReturn(QStringLiteral("S-1"), ReturnQuantities{{0, 1.0}}, std::nullopt);
    ASSERT_TRUE(manager->isReturnInProgress(QStringLiteral("S-1")));
    // Another invoice is not held up; the same invoice is answered at once, silently.
    auto other = manager->onPartialReturn(QStringLiteral("S-2"), std::nullopt, std::nullopt);
    EXPECT_EQ(runTask(manager->onPartialReturn(QStringLiteral("S-1"), std::nullopt, std::nullopt)), std::nullopt);
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("RN-S-1#1"));
    EXPECT_EQ(runTask(std::move(other)), QStringLiteral("RN-S-2#2"));
    drainEvents();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(returnRequests, (QStringList{QStringLiteral("S-1 some Mira Holt"), QStringLiteral("S-2 all Mira Holt")}));
    EXPECT_EQ(printed, (QStringList{QStringLiteral("RN-S-1#1"), QStringLiteral("RN-S-2#2")}));

    // Once it ended, the invoice can be returned again.
    EXPECT_FALSE(manager->isReturnInProgress(QStringLiteral("S-1")));
    EXPECT_EQ(runTask(manager->onPartialReturn(QStringLiteral("S-1"), std::nullopt, std::nullopt)),
              QStringLiteral("RN-S-1#3"));
}

TEST_F(SaleManagerStoredSalesTest, ARefusedReturnNamesItsInvoice)
{
    storeSale(QStringLiteral("D-1"), QStringLiteral("draft"));
    EXPECT_EQ(runTask(manager->onPartialReturn(QStringLiteral("D-1"), std::nullopt, std::nullopt)), std::nullopt);
    drainEvents();
    EXPECT_EQ(errors, QStringList{QStringLiteral("return_final_only")});
    EXPECT_EQ(errorInvoices, QStringList{QStringLiteral("D-1")});
}

TEST_F(SaleManagerStoredSalesTest, AResumedSuspendedSaleMustBePaidAndCarriesItsTransactionId)
{
    auto suspended = std::make_shared<SellsRequest>(*storeSale(QStringLiteral("SUS-1"), QStringLiteral("suspend")));
    runTask(repository->deleteSell(QStringLiteral("SUS-1")));
    suspended->transactionId = 501;
    manager->onResumeSuspended(suspended);
    drainEvents();
    ASSERT_TRUE(panel->isResumingSuspended()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(banners, QStringList{translate(QStringLiteral("suspended_sale_resumed"))});

    step(manager->onSuspendSell(QString()));
    step(manager->onDraftSell());
    EXPECT_EQ(errors, (QStringList{QStringLiteral("resumed_sale_pay_or_cancel"), QStringLiteral("resumed_sale_pay_or_cancel")}));

    step(manager->onCreateSell(PaymentMethods::cash));
    const auto paid = stored(QStringLiteral("AB-7"));
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, QStringLiteral("final"));
    EXPECT_EQ(paid->resumedTransactionId, 501);
    EXPECT_FALSE(panel->isResumingSuspended());
}

TEST_F(SaleManagerStoredSalesTest, AnEditedDraftIsSavedUnderItsOwnNumberAndDateAndCanBeDeleted)
{
    // Stored with 10 points worth 10; finished without them.
    auto draft = std::make_shared<SellsRequest>(*storeSale(QStringLiteral("D-1"), QStringLiteral("draft")));
    draft->rpRedeemed = 10;
    draft->rpRedeemedAmount = 10.0_money;
    draft->finalTotal = decimalMoney(QStringLiteral("10.0"));
    ASSERT_TRUE(runTask(repository->cacheSell(draft)).isValue());
    runTask(manager->onEditSell(QStringLiteral("D-1")));
    drainEvents();
    ASSERT_TRUE(panel->isInEditMode()) << errors.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 0), std::nullopt);

    step(manager->onCreateSell(PaymentMethods::cash));
    const auto sale = stored(QStringLiteral("D-1"));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->status, QStringLiteral("final"));
    EXPECT_EQ(sale->transactionDate, QStringLiteral("2026-01-04 10:00:00.000"));
    EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("20.0"));
    EXPECT_EQ(sale->rpRedeemed, 0);
    EXPECT_EQ(sale->rpRedeemedAmount, 0_money);
    EXPECT_EQ(sale->shippingAddress, QString());
    EXPECT_FALSE(stored(QStringLiteral("AB-7")));
    EXPECT_FALSE(panel->isInEditMode());

    storeSale(QStringLiteral("D-2"), QStringLiteral("draft"));
    step(manager->onDeleteSell(QStringLiteral("D-2")));
    EXPECT_FALSE(stored(QStringLiteral("D-2")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace quillomar::test
