// The sale manager over a cart of the test's own making: no controller of the sales screen,
// only the cart interface the sale engine owns. What the engine reads of the cart, what it
// stores and what it does to the cart afterwards.
#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/order/data/model/order_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sale_cart.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/sample_records.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace quillomar::test {
namespace {

// A cart that holds what a test puts into it and records what the engine does to it.
class ListCart final : public SaleCart {
public:
    // The getters hand out whatever the fields hold at the moment of the call, so a test can
    // change the cart after the manager has been built on it.
    SalePtr editedSale() const override { return edited; }
    SalePtr resumedSale() const override { return resumed; }
    std::vector<OrderModel> lines() const override { return cartLines; }
    CartTotals totals() const override { return figures; }
    CustomerPtr customer() const override { return onScreen; }
    // Looks the customer on screen up among the contacts. Emptying contacts therefore leaves a
    // customer on screen who is not stored, a case the refusal table uses.
    CustomerPtr storedCustomer() const override { return findContact(onScreen ? onScreen->modelId() : QString()); }
    CustomerPtr findContact(const QString &contactId) const override
    {
        // An empty id matches nobody. The list must hold no null entries, since each contact is
        // dereferenced.
        for (const CustomerPtr &contact : contacts)
            if (!contactId.isEmpty() && contact->modelId() == contactId)
                return contact;
        return nullptr;
    }
    void clear() override
    {
        // Counted so that a test can tell a cart cleared once from one cleared twice or never
        // touched. The customer on screen and the contacts survive a clear.
        ++clears;
        edited = resumed = nullptr;
        cartLines.clear();
        figures = emptyTotals();
    }
    bool beginEditing(const SalePtr &sale) override
    {
        // Only remembers the sale; the lines and totals stay as they are, so a test supplies them
        // through put.
        edited = sale;
        return true;
    }
    bool resumeSuspended(const SalePtr &sale) override
    {
        resumed = sale;
        return true;
    }

    // One line of `quantity` at `price`, and the subtotal it makes.
    void put(std::int64_t quantity, double price)
    {
        OrderModel line;
        // Numbered from the lines already present, line1 first. The product is the same for each
        // line, so the uuid is what tells them apart.
        line.uuid = QStringLiteral("line%1").arg(cartLines.size() + 1);
        line.variationId = QStringLiteral("31");
        line.productId = QStringLiteral("p31");
        // Both prices are equal, so the line has no tax part and quantity times price is its
        // subtotal: put(4, 25) adds 100.
        line.unitPrice = moneyOf(price);
        line.unitPriceIncTax = moneyOf(price);
        cartLines.push_back(line.withQuantity(quantity));
        // Adds to the running subtotal and leaves the adjustments alone, so put may be called
        // several times and before or after a discount is set.
        figures.subtotal += cartLines.back().subTotal;
    }

    SalePtr edited, resumed;
    std::vector<OrderModel> cartLines;
    // An empty invoice's figures, in the business's currency as the sales screen makes them.
    static CartTotals emptyTotals() { return {Money(), InvoiceAdjustments(currencyPlaces()), std::nullopt}; }

    // Public on purpose of the tests: they write adjustments or a refusal straight into it, and
    // clear puts the empty figures back.
    CartTotals figures = emptyTotals();
    CustomerPtr onScreen;
    std::vector<CustomerPtr> contacts;
    int clears = 0;
};

// A device with invoice prefix "FC-" at counter 4 and branch "1", the real sale store and
// numbering, and the engine's notices written down.
class FakeCartSale : public ::testing::Test {
public:
    // Runs once by the framework and again by hand for each case of a table, always after a
    // TearDown. It must therefore reset everything a case can leave behind.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // A table of cases starts each case anew.
        handed.clear();
        for (QStringList *list : {&refusals, &printed, &offers})
            list->clear();
        autoPrint = false;
        // The key-value store, like the clock, is global, so each case installs a new one in place
        // of its predecessor's.
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        Clock::setCurrent(&clock_);
        clock_.setNow(QDateTime(QDate(2026, 2, 3), QTime(11, 30)));
        // The counter gives each run its own database file in the same directory, db1, db2 and so
        // on, so no case sees sales stored by an earlier one.
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db%1").arg(++databases_)), protectedStore_));
        // Written before the numbering and the manager are used; prefix and counter from this
        // record make FC-4 the first number of every case.
        PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                        std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                      QStringLiteral("FC-"), 1, 4,
                                                                      QDateTime(QDate(2026, 2, 3), QTime(8, 0))));
        auto contact = std::make_shared<CustomerModel>();
        contact->id = 12;
        contact->firstName = QStringLiteral("Ines");
        cart = std::make_shared<ListCart>();
        cart->onScreen = contact;
        // The same contact is on screen and stored, so by default the customer check passes.
        cart->contacts = {contact};
        repository = std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); });
        numbering = std::make_shared<InvoiceManager>();

        SellManagerOperations services;
        // Message and number are joined into one text, so a single comparison covers both, as in
        // sale_total_must_be_positive@FC-4.
        services.refuse = [this](const QString &message, const QString &invoiceNo) {
            refusals << message + QLatin1Char('@') + invoiceNo;
        };
        services.printSale = [this](const QString &invoiceNo) { printed << invoiceNo; };
        services.selectedBranchId = [] { return QStringLiteral("1"); };
        services.branchIds = [] { return QStringList{QStringLiteral("1")}; };
        // Takes the sale by value so that the coroutine keeps it alive while suspended. The
        // captured this stays in the lambda object instead, which has to outlive the running task.
        services.saveSale = [this](SellsRequestPtr sale) -> QCoro::Task<> {
            // Noted before storing, so handed lists the sales the manager passed on, whether or
            // not the store accepted them.
            handed.push_back(sale);
            const auto saved = co_await repository->cacheSell(sale);
            // The task returns no value, so a failed store can reach the manager only as an
            // exception.
            if (saved.isFailure())
                throw std::runtime_error(saved.error().toStdString());
        };
        // Reads the flag at the time of the call; a test may still set it after SetUp.
        services.autoPrint = [this] { return autoPrint; };
        services.offerReceipt = [this](const QString &invoiceNo) { offers << invoiceNo; };
        manager = std::make_shared<SellManagerImpl>(cart, numbering, repository, services);
    }
    void TearDown() override
    {
        // The manager holds on to the repository and the numbering, so it is let go before the
        // database is closed.
        manager.reset();
        PosBoxManager::closeDatabase();
        // Clock keeps a bare pointer to a member of this fixture, which must not remain once the
        // fixture is destroyed.
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The checkout's whole path: the sale is built and stored, then finished as the bus does.
    void checkOut(QCoro::Task<> sale)
    {
        // The task is created by the caller's argument, so the cart has to be filled before
        // checkOut is called.
        runTask(std::move(sale));
        // A refused sale never reaches handed, and then neither follow-up step runs. The list is
        // not emptied here, so a second checkout within one case would finish the earlier sale
        // again.
        for (const SellsRequestPtr &built : handed) {
            runTask(manager->onSellCreated(built->invoiceNo.value_or(QString())));
            runTask(numbering->onInvoiceSaved(built->invoiceNo.value_or(QString())));
        }
    }

    std::shared_ptr<ListCart> cart;
    std::shared_ptr<SellRepositoryImpl> repository;
    std::shared_ptr<InvoiceManager> numbering;
    std::shared_ptr<SellManagerImpl> manager;
    std::vector<SellsRequestPtr> handed;
    QStringList refusals, printed, offers;
    bool autoPrint = false;

private:
    FakeClock clock_;
    QTemporaryDir dir_;
    // Only ever goes up; going back would reopen a database of an earlier case.
    int databases_ = 0;
    std::shared_ptr<ProtectedStore> protectedStore_ = newProtectedStore();
};

// A cash payment with nothing but amount and method filled in.
PaymentSellLinePtr tender(double amount)
{
    auto line = std::make_shared<PaymentSellLine>();
    line->amount = moneyOf(amount);
    line->method = QStringLiteral("cash");
    return line;
}

TEST_F(FakeCartSale, TheSaleTotalComesFromTheCartsSubtotalAndAdjustments)
{
    struct Case {
        const char *name;
        InvoiceAdjustments adjustments;
        QString finalTotal, discountType;
        double discountAmount, shipping;
        std::optional<std::int64_t> points;
        std::optional<double> pointsAmount;
    };
    // The subtotal is 100 in each case. Fixed: 100 - 10 + 5 = 95. Percentage: 12.5 percent off
    // leaves 87.5. Points: a reward worth 3 leaves 97.
    InvoiceAdjustments fixed(currencyPlaces());
    fixed.discountValue = 10_money;
    fixed.shipping = 5_money;
    InvoiceAdjustments percent(currencyPlaces());
    percent.discountType = DiscountType::percentage;
    percent.discountValue = 12.5_money;
    InvoiceAdjustments points(currencyPlaces());
    points.rewardPoints = 3;
    points.rewardAmount = 3_money;
    const std::vector<Case> cases = {
        {"none", InvoiceAdjustments(currencyPlaces()), QStringLiteral("100.0"), QStringLiteral("fixed"), 0, 0, std::nullopt, std::nullopt},
        {"fixed discount and shipping", fixed, QStringLiteral("95.0"), QStringLiteral("fixed"), 10, 5, std::nullopt,
         std::nullopt},
        {"percentage discount", percent, QStringLiteral("87.5"), QStringLiteral("percentage"), 12.5, 0, std::nullopt,
         std::nullopt},
        {"redeemed points", points, QStringLiteral("97.0"), QStringLiteral("fixed"), 0, 0, 3, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp, so even the first pass starts with a TearDown. The
        // last pass is torn down by the framework.
        TearDown();
        SetUp();
        cart->put(4, 25);
        // Has to follow SetUp, which replaces the cart with an empty one.
        cart->figures.adjustments = c.adjustments;
        checkOut(manager->onCreateSell(PaymentMethods::card));

        ASSERT_EQ(handed.size(), 1u) << refusals.join(QLatin1Char('\n')).toStdString();
        const SellsRequestPtr sale = handed.front();
        EXPECT_EQ(sale->invoiceNo, QStringLiteral("FC-4"));
        EXPECT_EQ(decimalText(sale->finalTotal), c.finalTotal);
        EXPECT_EQ(sale->discountType, c.discountType);
        EXPECT_EQ(sale->discountAmount, moneyOf(c.discountAmount));
        EXPECT_EQ(sale->shippingCharges, moneyOf(c.shipping));
        // Without redeemed points both reward fields are expected to be absent, not zero.
        EXPECT_EQ(sale->rpRedeemed, c.points);
        EXPECT_EQ(sale->rpRedeemedAmount, moneyOf(c.pointsAmount));
        EXPECT_EQ(sale->contactId, QStringLiteral("12"));
        ASSERT_EQ(sale->products.size(), 1u);
        EXPECT_EQ(sale->products[0]->quantity, 4);
        ASSERT_EQ(sale->payments.size(), 1u);
        // The single-method checkout makes its own payment line from the method it is given.
        EXPECT_EQ(sale->payments[0]->method, QStringLiteral("card"));
        EXPECT_TRUE(refusals.isEmpty());
    }
}

TEST_F(FakeCartSale, ACheckoutStoresTheSaleThenEmptiesTheCartAndOffersOrPrintsTheReceipt)
{
    // Run with printing off and on: the receipt is either printed or offered, and the other list
    // has to stay empty.
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "printing on" : "printing off");
        TearDown();
        SetUp();
        autoPrint = printing;
        cart->put(2, 30);
        // Two at 30 make 60, so the tender of 100 leaves 40 to give back.
        checkOut(manager->onSellWithMultiplePayment({tender(100)}));

        ASSERT_EQ(handed.size(), 1u) << refusals.join(QLatin1Char('\n')).toStdString();
        const auto stored = repository->getSellById(QStringLiteral("FC-4"));
        // Two checks in one: the lookup succeeded, and it found a sale and not a null pointer.
        ASSERT_TRUE(stored && stored.value());
        EXPECT_EQ(stored.value()->status, QStringLiteral("final"));
        EXPECT_EQ(decimalText(stored.value()->finalTotal), QStringLiteral("60.0"));
        EXPECT_EQ(stored.value()->changeReturn, 40_money);
        EXPECT_EQ(cart->clears, 1);
        EXPECT_TRUE(cart->lines().empty());
        // The number was used up by the stored sale, so the counter went from 4 to 5.
        EXPECT_EQ(numbering->invoiceNo(), QStringLiteral("FC-5"));
        EXPECT_EQ(printed, printing ? QStringList{QStringLiteral("FC-4")} : QStringList());
        EXPECT_EQ(offers, printing ? QStringList() : QStringList{QStringLiteral("FC-4")});
    }
}

TEST_F(FakeCartSale, ACartTheRulesRefuseIsToldOnceAndNothingIsStoredOrCleared)
{
    struct Case {
        const char *name;
        // A function, not a ready cart, because the cart to arrange is created by SetUp inside the
        // loop.
        std::function<void(ListCart &)> arrange;
        QString refusal;
    };
    // The first refusal comes from the cart and is passed on word for word. The second keeps the
    // customer on screen but removes the stored contact. In the third a discount of 50 on a
    // subtotal of 50 leaves 0, which is not positive.
    const std::vector<Case> cases = {
        {"adjustments the cart refuses",
         [](ListCart &c) { c.figures.refusal = QStringLiteral("discount_exceeds_subtotal"); },
         QStringLiteral("discount_exceeds_subtotal@FC-4")},
        {"customer who is no stored contact", [](ListCart &c) { c.contacts.clear(); },
         QStringLiteral("choose_customer_before_invoice@FC-4")},
        {"nothing to pay", [](ListCart &c) { c.figures.adjustments.discountValue = 50_money; },
         QStringLiteral("sale_total_must_be_positive@FC-4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        cart->put(1, 50);
        // Applied after put, so each case differs from a sellable cart in one respect only.
        c.arrange(*cart);
        checkOut(manager->onCreateSell(PaymentMethods::cash));

        // Comparing the whole list also catches a refusal that is reported twice.
        EXPECT_EQ(refusals, QStringList{c.refusal});
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(cart->clears, 0);
        EXPECT_EQ(cart->lines().size(), 1u);
        // Not stored may show as a failed lookup or as a successful one with a null sale; both are
        // accepted.
        EXPECT_FALSE(repository->getSellById(QStringLiteral("FC-4")).isValue()
                     && repository->getSellById(QStringLiteral("FC-4")).value());
    }
}

TEST_F(FakeCartSale, AnEditedSaleIsCompletedUnderItsOwnNumberAndDate)
{
    // The draft has its own number, an earlier date than the clock and a shipping address, so that
    // each value kept can be told from one made anew.
    auto edited = coldBrewSale(QStringLiteral("FC-2"), QStringLiteral("draft"));
    // The same branch as the one selected on the device.
    edited->locationId = QStringLiteral("1");
    edited->transactionDate = QStringLiteral("2026-02-01 09:15:00.000");
    edited->shippingAddress = QStringLiteral("Quay 4");
    cart->edited = edited;
    // The total of 30 comes from these cart lines, three at 10, and not from the draft.
    cart->put(3, 10);
    checkOut(manager->onCreateSell(PaymentMethods::cash));

    ASSERT_EQ(handed.size(), 1u) << refusals.join(QLatin1Char('\n')).toStdString();
    const SellsRequestPtr sale = handed.front();
    EXPECT_EQ(sale->invoiceNo, QStringLiteral("FC-2"));
    EXPECT_EQ(sale->transactionDate, QStringLiteral("2026-02-01 09:15:00.000"));
    EXPECT_EQ(sale->status, QStringLiteral("final"));
    EXPECT_EQ(decimalText(sale->finalTotal), QStringLiteral("30.0"));
    EXPECT_EQ(sale->shippingAddress, QStringLiteral("Quay 4"));
    // The edited sale's number is not the device's next one: the counter stays.
    EXPECT_EQ(numbering->invoiceNo(), QStringLiteral("FC-4"));
    EXPECT_EQ(cart->clears, 1);
    // Clearing the cart also ends the editing, so the next checkout would start a new sale.
    EXPECT_EQ(cart->editedSale(), nullptr);
}

} // namespace
} // namespace quillomar::test
