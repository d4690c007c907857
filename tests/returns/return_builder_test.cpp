// The sale manager's return step with the real builder, over the sales box.
#include "features/business_locations/data/model/business_location.h"
#include "features/sell_return/data/sale_lookup_service.h"
#include "features/sell_return/domain/return_builder.h"
#include "return_samples.h"
#include "sale_manager/sale_manager_fixture.h"

namespace quillomar::test {
namespace {

// Checks how returns of one discounted sale are priced, stored and refused, from the request to
// the manager down to the records read back from the repository. SetUp wires the manager with
// callbacks that write into the fixture's lists, so a test reads a refusal from errors and a
// success notice from banners. Most tests first store sale S-9 through storeDiscountedSale, then
// ask for returns through returnOf, which has that invoice number built in, and compare the stored
// totals as four-decimal texts. The last test needs no sale and looks only at the branch list.
class ReturnBuilderTest : public SaleManagerFixture {
public:
    void SetUp() override
    {
        // The base goes first because the lines below use the fixture's repository, numbering,
        // panel and checkout.
        SaleManagerFixture::SetUp();
        SellManagerOperations services;
        postSaleNoticesOnBus(services);
        // Reads the fixture's branch at each call, so a test can change it after the manager is
        // built.
        services.selectedBranchId = [this] { return branch; };
        services.branchIds = [] { return QStringList{QStringLiteral("1"), QStringLiteral("2")}; };
        services.showSuccess = [this](const QString &text) { banners << text; };
        services.buildReturn = makeReturnBuilder(repository);
        services.offerReturnReceipt = [this](const QString &modelId) { offers << modelId; };
        manager = std::make_shared<SellManagerImpl>(std::make_shared<InvoicePanelCart>(panel, checkout), numbering,
                                                    repository, services);
    }

    // 1.00 off 3 x 3.33, paid 8.99, stored as sale S-9 of branch 1 and customer 7.
    std::shared_ptr<SellsRequest> storeDiscountedSale()
    {
        // 3 x 3.33 is 9.99, less the fixed 1.00 gives 8.99. The total has to agree with the lines
        // and discount, or the return is refused as unverifiable. Three units cannot share 8.99
        // evenly in cents, which is what makes the expected amounts differ.
        SampleSale s;
        s.lines = {{3, 3.33}};
        s.discountType = QStringLiteral("fixed");
        s.discountAmount = 1;
        s.finalTotal = QStringLiteral("8.99");
        auto sale = sampleSale(s, QStringLiteral("S-9"));
        sale->transactionDate = QStringLiteral("2026-01-04 10:00:00.000");
        EXPECT_TRUE(runTask(repository->cacheSell(sale)).isValue());
        return sale;
    }
    // Quantities map a line's index to the units to return, so {0, 1} is one unit of the first
    // line; nothing asks for all that is left. The result is the new return's id, or nothing on a
    // refusal.
    std::optional<QString> returnOf(std::optional<ReturnQuantities> quantities,
                                    std::optional<ReturnQuantities> serverReturned = std::nullopt)
    {
        auto id = runTask(manager->onPartialReturn(QStringLiteral("S-9"), std::move(quantities), std::move(serverReturned)));
        drainEvents();
        return id;
    }
    QStringList storedTotals(const SellsRequest &sale) const
    {
        // Totals keep the order in which the repository lists the returns, and the tests compare
        // that order too. Each return must have a final total, since it is dereferenced here.
        QStringList totals;
        for (const auto &r : repository->getReturnsForSale(sale))
            totals << numberText4(*r->finalTotal);
        return totals;
    }
};

TEST_F(ReturnBuilderTest, PartialReturnsInOneInstantAreStoredApartAndAddUpToTheSale)
{
    const auto sale = storeDiscountedSale();
    // The application clock does not move between the returns: each still gets its own key.
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        const auto id = returnOf(ReturnQuantities{{0, 1}});
        ASSERT_TRUE(id) << errors.join(QLatin1Char('|')).toStdString();
        ids << *id;
    }
    // The set drops duplicates, so equal sizes mean that no two ids are the same.
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size());
    // One unit is worth 8.99 / 3 = 2.9967. Rounding the running total gives 3.00, 5.99 and 8.99,
    // and the steps between them are 3.00, 2.99 and 3.00, which add up to exactly 8.99.
    EXPECT_EQ(storedTotals(*sale), (QStringList{QStringLiteral("3.0000"), QStringLiteral("2.9900"), QStringLiteral("3.0000")}));
    const auto first = repository->getSellReturnById(ids[0]);
    ASSERT_TRUE(first.isValue());
    EXPECT_EQ(first.value()->customerName, QStringLiteral("Mira Holt"));
    EXPECT_EQ(first.value()->transactionDate, QStringLiteral("2026-01-05 09:00:00.120"));

    // Nothing is left: the next request is refused with the reason's key, and nothing stored.
    EXPECT_EQ(returnOf(std::nullopt), std::nullopt);
    EXPECT_EQ(errors, QStringList{QStringLiteral("this_sell_already_returned")});
    EXPECT_EQ(repository->getReturnsForSale(*sale).size(), 3u);
}

TEST_F(ReturnBuilderTest, WithoutQuantitiesTheRestIsReturned)
{
    const auto sale = storeDiscountedSale();
    ASSERT_TRUE(returnOf(ReturnQuantities{{0, 1}}));
    const auto rest = returnOf(std::nullopt);
    ASSERT_TRUE(rest) << errors.join(QLatin1Char('|')).toStdString();
    const auto stored = repository->getSellReturnById(*rest);
    ASSERT_TRUE(stored.isValue());
    EXPECT_EQ((*stored.value()->products)[0]->quantity.whole(), 2);
    // The two remaining units cost 8.99 - 3.00 = 5.99, not twice a rounded unit price.
    EXPECT_EQ(storedTotals(*sale), (QStringList{QStringLiteral("3.0000"), QStringLiteral("5.9900")}));
}

TEST_F(ReturnBuilderTest, RefusalsReachTheCashierAsTheirKeys)
{
    // The arrange step runs after the sale is stored and before the return is requested; key is
    // the one error expected.
    struct Case {
        const char *name;
        std::function<void(ReturnBuilderTest &, SellsRequest &)> arrange;
        std::optional<ReturnQuantities> quantities;
        std::optional<ReturnQuantities> serverReturned;
        QString key;
    };
    const std::vector<Case> cases = {
        {"more than was sold", [](ReturnBuilderTest &, SellsRequest &) {}, ReturnQuantities{{0, 4}}, std::nullopt,
         QStringLiteral("return_quantity_exceeds")},
        {"nothing chosen", [](ReturnBuilderTest &, SellsRequest &) {}, ReturnQuantities{{0, 0}}, std::nullopt,
         QStringLiteral("return_select_items")},
        {"everything returned by the back-end", [](ReturnBuilderTest &, SellsRequest &) {}, std::nullopt,
         ReturnQuantities{{0, 3}}, QStringLiteral("this_sell_already_returned")},
        {"a total that does not add up",
         [](ReturnBuilderTest &t, SellsRequest &sale) {
             // Works on a copy, so the sale that the test later looks returns up with keeps its
             // 8.99. The copy claims 9.00 and goes in under the same key.
             auto changed = std::make_shared<SellsRequest>(sale);
             changed->finalTotal = 9_money;
             PosBoxManager::sellsBox().put(BoxKey(QStringLiteral("S-9")), changed);
         },
         std::nullopt, std::nullopt, QStringLiteral("return_amount_unverifiable")},
        {"a stored return without lines",
         [](ReturnBuilderTest &t, SellsRequest &) {
             // The sample is const and belongs to INV-7, so it is copied and tied to S-9 before it
             // is stored.
             auto synced = std::make_shared<SellReturnRequest>(*sampleReturn(std::nullopt, true));
             synced->invoiceNo = QStringLiteral("S-9");
             synced->isSync = false;
             PosBoxManager::sellsBox().put(BoxKey(synced->modelId()), synced);
         },
         ReturnQuantities{{0, 1}}, std::nullopt, QStringLiteral("return_history_needs_online")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty database and empty lists, because errors is compared as a
        // whole. This TearDown pairs with the framework's SetUp, and the last SetUp with the
        // framework's TearDown.
        TearDown();
        SetUp();
        auto sale = storeDiscountedSale();
        c.arrange(*this, *sale);
        EXPECT_EQ(returnOf(c.quantities, c.serverReturned), std::nullopt);
        EXPECT_EQ(errors, QStringList{c.key});
        // The last case stores a return itself, so its list may hold one.
        EXPECT_TRUE(repository->getReturnsForSale(*sale).empty() || c.key == QStringLiteral("return_history_needs_online"));
        EXPECT_TRUE(banners.isEmpty());
    }
}

TEST_F(ReturnBuilderTest, TheBackEndsFiguresLetAReturnWithoutLinesBePassed)
{
    const auto sale = storeDiscountedSale();
    auto unplaced = std::make_shared<SellReturnRequest>(*sampleReturn(std::nullopt, false));
    unplaced->invoiceNo = QStringLiteral("S-9");
    ASSERT_TRUE(runTask(repository->cacheSell(unplaced)).isValue());
    EXPECT_EQ(returnOf(ReturnQuantities{{0, 1}}), std::nullopt);
    EXPECT_EQ(errors, QStringList{QStringLiteral("return_history_needs_online")});
    // Keeps the refusal above out of the failure message below.
    errors.clear();

    const auto id = returnOf(ReturnQuantities{{0, 1}}, ReturnQuantities{{0, 1}});
    ASSERT_TRUE(id) << errors.join(QLatin1Char('|')).toStdString();
    // One unit was returned elsewhere: this return of the second unit takes its cents.
    EXPECT_EQ(numberText4(*repository->getSellReturnById(*id).value()->finalTotal), QStringLiteral("2.9900"));
}

TEST_F(ReturnBuilderTest, AllowedBranchesAreTheStoredLocations)
{
    EXPECT_TRUE(SaleLookupService::storedBranchIds().isEmpty());
    for (const char *id : {"4", "9"}) {
        auto location = std::make_shared<BusinessLocation>();
        location->id = QString::fromLatin1(id);
        PosBoxManager::businessLocationBox().put(BoxKey(QString::fromLatin1(id)), location);
    }
    EXPECT_EQ(SaleLookupService::storedBranchIds(), (QStringList{QStringLiteral("4"), QStringLiteral("9")}));
    // With the database closed, the lookup must still answer with an empty list.
    PosBoxManager::closeDatabase();
    EXPECT_TRUE(SaleLookupService::storedBranchIds().isEmpty());
}

} // namespace
} // namespace quillomar::test
