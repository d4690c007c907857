// The invoice panel controller: adding products (price check, merge by variation), cancelling,
// opening a stored sale for editing, resuming a suspended sale and the invoice counter.
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/config_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_panel_parts.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "binding/app/app_binding.h"
#include "runtime/service_registry.h"
#include "support/sample_records.h"
#include "support/fake_connectivity_monitor.h"

#include "invoice_panel_fixture.h"
#include "support/money_literal.h"

#include <QDateTime>

namespace quillomar {
namespace {

using test::operator""_money;
using test::moneyOf;

// A summary that keeps what it is given; adjustments with more points than it grants are
// refused whole.
class PanelSummary final : public InvoiceSummaryController, public InvoiceAdjustmentsEditor {
public:
    // Both totals give back the last subtotal set, so discount, shipping and points change no
    // amount here. A test reads what the panel chose from the adjustments field instead.
    Money subTotal() const override { return subtotal; }
    Money payableTotal() const override { return subtotal; }
    void setItemsCount(int count) override { itemsCount = count; }
    void setSubtotal(Money value) override { subtotal = value; }
    // Writes zeros over the odd starting values of the field, so a test can tell a reset from a
    // summary that was left alone.
    void resetAdjustments() override { adjustments = {DiscountType::fixed, Money(), Money(), 0}; }
    // Replaces the four values together or not at all. With 5 points against 0 grantable the call
    // returns the error key and the previous adjustments stay, discount and shipping included.
    std::optional<QString> setAdjustments(DiscountType type, Money discount, Money shipping,
                                          std::int64_t points) override
    {
        // Counted before the check, so a refused call shows up too. The dropped-points test relies
        // on this to see two attempts.
        ++setAttempts;
        if (points > grantablePoints)
            return QStringLiteral("reward_points_exceed_max");
        adjustments = {type, discount, shipping, points};
        return std::nullopt;
    }
    void clearRewardPoints() override { ++pointsCleared; }

    // The defaulted comparison lets a test check the type, both amounts and the points in one
    // expectation.
    struct Set {
        DiscountType type = DiscountType::fixed;
        Money discount;
        Money shipping;
        std::int64_t points = 0;
        bool operator==(const Set &) const = default;
    };
    // A cart cannot count or cost -1, so a 0 read later proves that the panel wrote it.
    int itemsCount = -1;
    Money subtotal = -1_money;
    // Deliberately not zero, for the same reason: after a cancel, zeros can come only from a call
    // made by the panel.
    Set adjustments{DiscountType::percentage, 3_money, 4_money, 5};
    // Far above the 5 points of the stored sale, so they are granted unless a test lowers this.
    std::int64_t grantablePoints = 1000;
    int setAttempts = 0;
    int pointsCleared = 0;
};

// Keeps just the name of the selected customer. It starts with a name that resetContact() does not
// give, so a test sees whether the panel kept, replaced or reset the customer.
class PanelCustomer final : public CustomerController, public CustomerSelection {
public:
    void onInit() override { ++initRuns; }
    void resetContact() override { selected = QStringLiteral("Walk-In Customer"); }
    void setIsSellReturnValue() override {}
    // A customer without a name leaves an empty text rather than the previous name.
    void selectContact(const CustomerModel &customer) override { selected = customer.name.value_or(QString()); }
    // The hook is stored and not run by this class. The start test calls it by hand to play a
    // change of customer.
    void setOnCustomerChanged(std::function<void()> hook) override { onChanged = std::move(hook); }

    QString selected = QStringLiteral("Regular Customer");
    std::function<void()> onChanged;
    int initRuns = 0;
};

class InvoicePanelTest : public test::InvoicePanelFixture {
protected:
    // The base runs first and opens the boxes, so the panel, its invoice manager and its
    // repository are built over an open database.
    void SetUp() override
    {
        test::InvoicePanelFixture::SetUp();
        // The panel shares the summary, customer and cart with the fixture, so a test can read
        // directly what the panel wrote into them.
        panel = std::make_unique<HomeLeftControllerImpl>(summary, customer, cart, std::make_shared<InvoiceManager>(),
                                                         std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); }));
    }
    void TearDown() override
    {
        // The panel goes before the base closes the database and removes the key-value store, the
        // reverse of the order in SetUp().
        panel.reset();
        test::InvoicePanelFixture::TearDown();
    }

    // The id is also the box key, so two different ids give two stored businesses and the same id
    // replaces the earlier one.
    static void putBusiness(int id, int additionMethod)
    {
        auto details = std::make_shared<BusinessDetailsModel>();
        details->id = id;
        details->itemAdditionMethod = additionMethod;
        PosBoxManager::businessDetailsBox().put(BoxKey(id), details);
    }
    // The row is copied, so a test may reuse or change its own row after the call.
    void add(const ProductUIModel &row)
    {
        panel->addProductToInvoice(std::make_shared<const ProductUIModel>(row));
    }

    // A stored sale of customer 7: 2 x variation 31 at 10, fixed discount 2, shipping 1 and
    // 5 points worth 5; total 14. Its customer and variation row are stored.
    static std::shared_ptr<SellsRequest> storedSale()
    {
        // The record goes into the box under the text of its id, so that opening the sale can
        // select it by name later.
        auto customerRecord = test::sampleCustomer(7, QStringLiteral("Mira Holt"));
        PosBoxManager::customerBox().put(QStringLiteral("7"), customerRecord);
        auto sale = test::coldBrewSale(QStringLiteral("INV-0042"), QStringLiteral("draft"));
        sale->discountAmount = 2_money;
        sale->discountType = QStringLiteral("fixed");
        sale->shippingCharges = 1_money;
        sale->rpRedeemed = 5;
        sale->rpRedeemedAmount = 5_money;
        // The total has to agree with the rebuilt cart: 2 x 10 = 20, less discount 2, plus
        // shipping 1, less 5 for the points, gives 14. A test that changes one of these parts must
        // change the total too, or expect a refusal.
        sale->finalTotal = test::decimalMoney(QStringLiteral("14.0"));
        return sale;
    }

    QString branch = QStringLiteral("1");
    // The test framework builds a new fixture for each test, so these start from their initial
    // values every time.
    std::shared_ptr<PanelSummary> summary = std::make_shared<PanelSummary>();
    std::shared_ptr<PanelCustomer> customer = std::make_shared<PanelCustomer>();
    std::shared_ptr<InvoiceOrdersController> cart = std::make_shared<InvoiceOrdersController>();
    std::unique_ptr<HomeLeftControllerImpl> panel;
};

const QString kPriceInvalid = toString(PosEventState{pos_event::OnError{PosError{pos_error::Message{QStringLiteral("product_price_invalid")}}}});

// Turns an error key into the text the fixture records for such an event, because the tests
// compare events as text.
QString errorEvent(const char *key)
{
    return toString(PosEventState{pos_event::OnError{PosError{pos_error::Message{QString::fromLatin1(key)}}}});
}

// With one stored business of method 1, the second add raises the first line. The subtotal follows
// the price with tax, 2 x 9.5 = 19, not the net price of 8.
TEST_F(InvoicePanelTest, MethodOneMergesTheSameProductIntoOneLine)
{
    putBusiness(1, 1);
    const ProductUIModel coffee = test::catalogueRow(QStringLiteral("31"), QStringLiteral("8"), QStringLiteral("9.5"));
    add(coffee);
    add(coffee);

    ASSERT_EQ(cart->orders().size(), 1u);
    EXPECT_EQ(cart->orders().at(0).quantity, 2);
    EXPECT_EQ(cart->orders().at(0).subTotal, 19.0_money);
    // The summary counts units, not lines: one line of quantity 2 gives 2.
    EXPECT_EQ(summary->itemsCount, 2);
    EXPECT_EQ(summary->subtotal, 19.0_money);
    // Raising a line through an add posts no event, unlike a quantity change made on the cart
    // itself.
    EXPECT_TRUE(postedEvents().isEmpty());
}

// Merging needs exactly one stored business, and that one set to method 1. Two businesses that
// both say 1 still give separate lines.
TEST_F(InvoicePanelTest, WithoutMethodOneEveryAddIsANewLine)
{
    const ProductUIModel coffee = test::catalogueRow(QStringLiteral("31"), QStringLiteral("8"), QStringLiteral("9.5"));
    struct Case {
        const char *name;
        std::vector<int> businesses; // item addition method of each stored business
    } cases[] = {
        {"no business stored", {}},
        {"method 0", {0}},
        {"two businesses", {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cart and the box are both emptied in each round, otherwise the lines or the business
        // of the previous case would decide the result.
        panel->onCancelInvoice();
        PosBoxManager::businessDetailsBox().clear();
        // Keys start at 1, so the case with two entries stores businesses 1 and 2 instead of
        // overwriting one.
        for (std::size_t i = 0; i < c.businesses.size(); ++i)
            putBusiness(int(i) + 1, c.businesses[i]);
        add(coffee);
        add(coffee);
        ASSERT_EQ(cart->orders().size(), 2u);
        EXPECT_EQ(cart->orders().at(0).quantity, 1);
        // The cart finds a line by its uuid when a quantity or a modifier changes, so two lines of
        // the same product need different ones.
        EXPECT_NE(cart->orders().at(0).uuid, cart->orders().at(1).uuid);
        EXPECT_EQ(summary->itemsCount, 2);
    }
}

TEST_F(InvoicePanelTest, ModifierLinesAreNeverMergedAndTheFirstPlainLineIsRaised)
{
    // Merging is switched on here, so the separate lines below come from the modifiers and not
    // from the setting.
    putBusiness(1, 1);
    ProductUIModel withModifiers = test::catalogueRow(QStringLiteral("31"), QStringLiteral("8"), QStringLiteral("8"));
    withModifiers.modifiers =
        test::modifierList({test::catalogueRow(QStringLiteral("90"), QStringLiteral("1"), QStringLiteral("1"))});
    add(withModifiers);
    add(withModifiers);
    // These two lines take positions 0 and 1. The plain lines added next are therefore at 2 and 3.
    ASSERT_EQ(cart->orders().size(), 2u);

    // Two plain lines of the variation: the first is raised, and keeps its 10 % discount.
    OrderModel discounted = test::cartLine(QStringLiteral("d"), QStringLiteral("32"), 1, 10)
                                .withLineEdit(QStringLiteral("percentage"), std::nullopt, 10_money, 10_money, 10_money);
    std::vector<OrderModel> lines = cart->orders();
    lines.push_back(discounted);
    lines.push_back(test::cartLine(QStringLiteral("e"), QStringLiteral("32"), 1, 10));
    cart->replaceOrders(lines);

    // The price of 50 differs from the 10 in the cart on purpose: it would show up in the subtotal
    // if the raised line took over the price of the added row.
    add(test::catalogueRow(QStringLiteral("32"), QStringLiteral("50"), QStringLiteral("50")));
    ASSERT_EQ(cart->orders().size(), 4u);
    EXPECT_EQ(cart->orders().at(2).quantity, 2);
    // The line keeps its own price and discount: 10 less 10 % is 9, and 2 x 9 = 18.
    EXPECT_EQ(cart->orders().at(2).subTotal, 18.0_money);
    EXPECT_EQ(cart->orders().at(3).quantity, 1);
}

// Net above gross is refused just for a row with a tax rate: 10.0001 over 10 fails with rate 4,
// while 12 over 10 passes without one. Text that is not a finite number, an empty price and a
// negative price are refused without a tax rate as well.
TEST_F(InvoicePanelTest, PricesAreCheckedBeforeAnythingChanges)
{
    putBusiness(1, 1);
    // Puts a line of variation 31 in the cart first, so that a row let through by mistake would
    // have something to raise.
    add(test::catalogueRow(QStringLiteral("31"), QStringLiteral("1"), QStringLiteral("1")));
    struct Case {
        const char *name;
        QString net;
        QString gross;
        std::optional<std::int64_t> taxRateId;
        bool accepted;
    } cases[] = {
        // Prices keep four places: what lies below a unit of the fourth is no difference.
        {"taxed, net above gross below the fourth place", QStringLiteral("10.0000005"), QStringLiteral("10"), 4, true},
        {"taxed, net above gross at the fourth place", QStringLiteral("10.0001"), QStringLiteral("10"), 4, false},
        {"untaxed, net above gross", QStringLiteral("12"), QStringLiteral("10"), std::nullopt, true},
        {"letters", QStringLiteral("abc"), QStringLiteral("1"), std::nullopt, false},
        {"negative", QStringLiteral("1"), QStringLiteral("-1"), std::nullopt, false},
        {"not a number", QStringLiteral("nan"), QStringLiteral("1"), std::nullopt, false},
        {"infinite", QStringLiteral("1"), QStringLiteral("inf"), std::nullopt, false},
        {"empty", QString(), QStringLiteral("1"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same variation as the line in the cart: a refused row must not even raise it.
        ProductUIModel row = test::catalogueRow(QStringLiteral("31"), c.net, c.gross);
        row.taxRateId = c.taxRateId;
        // A full copy of the lines, so the comparison after the add notices a changed quantity as
        // well as a new line.
        const std::vector<OrderModel> before = cart->orders();
        // The log runs on through the test, so it is emptied to leave the events of this case
        // alone in it.
        events.clear();
        add(row);
        if (c.accepted) {
            // An accepted row merges into the existing line, so the number of lines stays the same
            // and the change lies in the quantity.
            EXPECT_NE(cart->orders(), before);
            EXPECT_TRUE(postedEvents().isEmpty());
        } else {
            EXPECT_EQ(cart->orders(), before);
            // A refusal is told to the user exactly once.
            EXPECT_EQ(postedEvents(), QStringList{kPriceInvalid});
        }
    }
}

TEST_F(InvoicePanelTest, CancelKeepsTheCustomerAndEmptiesTheRest)
{
    add(test::catalogueRow(QStringLiteral("31"), QStringLiteral("8"), QStringLiteral("9.5")));
    ASSERT_TRUE(panel->beginEditing(nullptr) == false); // the cart holds a line
    panel->onCancelInvoice();

    EXPECT_TRUE(cart->orders().empty());
    EXPECT_EQ(summary->itemsCount, 0);
    EXPECT_EQ(summary->subtotal, 0_money);
    // The fields began as a percentage discount with 3, 4 and 5, so these zeros show that the
    // cancel reached the adjustments.
    EXPECT_EQ(summary->adjustments, (PanelSummary::Set{DiscountType::fixed, 0_money, 0_money, 0}));
    // A reset would have put the walk-in name here.
    EXPECT_EQ(customer->selected, QStringLiteral("Regular Customer"));
    EXPECT_FALSE(panel->isInEditMode());
    EXPECT_FALSE(panel->isResumingSuspended());
}

// A refused opening leaves the cart and the mode as they were. After a cancel the same sale opens
// and brings back its customer, its lines and its adjustments.
TEST_F(InvoicePanelTest, EditingNeedsAnEmptyCartAndRestoresTheSale)
{
    const auto sale = storedSale();
    // A line of another variation is enough to refuse the opening, since the rule is an empty cart
    // and not a clash of products.
    add(test::catalogueRow(QStringLiteral("40"), QStringLiteral("8"), QStringLiteral("9.5")));
    EXPECT_FALSE(panel->beginEditing(sale));
    EXPECT_EQ(cart->orders().size(), 1u);
    EXPECT_FALSE(panel->isInEditMode());
    EXPECT_EQ(postedEvents(), QStringList{errorEvent("cancel_invoice_before_draft")});

    panel->onCancelInvoice();
    events.clear();
    ASSERT_TRUE(panel->beginEditing(sale));
    EXPECT_TRUE(panel->isInEditMode());
    EXPECT_EQ(customer->selected, QStringLiteral("Mira Holt"));
    ASSERT_EQ(panel->sellLines().size(), 1u);
    EXPECT_EQ(panel->sellLines().at(0).quantity, 2);
    EXPECT_EQ(summary->itemsCount, 2);
    // The subtotal is 2 x 10 before discount, shipping and points; those arrive separately in the
    // adjustments.
    EXPECT_EQ(summary->subtotal, 20.0_money);
    EXPECT_EQ(summary->adjustments, (PanelSummary::Set{DiscountType::fixed, 2_money, 1_money, 5}));
    EXPECT_TRUE(postedEvents().isEmpty());

    // Resuming while a sale is edited, even with its lines all removed, is refused.
    cart->removeOrder(0);
    // This does not lose the delete event of the removed line. The event still waits on the bus
    // and reaches the log when postedEvents() drains it, which is why it is expected first below.
    events.clear();
    // A copy, so that the new status and transaction id do not alter the sale being edited, whose
    // pointer is compared afterwards.
    auto suspended = std::make_shared<SellsRequest>(*sale);
    suspended->status = QStringLiteral("suspend");
    suspended->transactionId = 5120;
    EXPECT_FALSE(panel->resumeSuspended(suspended));
    EXPECT_EQ(panel->editedSale(), sale);
    EXPECT_FALSE(panel->isResumingSuspended());
    // The removal was posted before the refusal, and the log keeps that order.
    EXPECT_EQ(postedEvents(), (QStringList{toString(PosEventState{pos_event::OnDeleteItem{}}),
                                           errorEvent("cancel_invoice_before_resume")}));
}

// The summary refuses the 5 points, and the panel then tries again with 0 so that discount 2 and
// shipping 1 are still restored.
TEST_F(InvoicePanelTest, PointsThatCanNoLongerBeGrantedAreDroppedOnOpening)
{
    summary->grantablePoints = 0;
    ASSERT_TRUE(panel->beginEditing(storedSale()));
    EXPECT_EQ(summary->adjustments, (PanelSummary::Set{DiscountType::fixed, 2_money, 1_money, 0}));
    // One refused call with 5 points and one accepted call with 0.
    EXPECT_EQ(summary->setAttempts, 2);
    // The points are dropped without a message, and the opening still counts as a success.
    EXPECT_TRUE(postedEvents().isEmpty());
}

// The lines and adjustments of the sale give 14, so a stored total of 99 cannot be reproduced and
// the sale is not opened. Cart, customer and mode must then look as if nothing had been tried.
TEST_F(InvoicePanelTest, ARestoreRefusalKeepsItsKeyAndChangesNothing)
{
    auto sale = storedSale();
    sale->finalTotal = test::decimalMoney(QStringLiteral("99.0")); // the rebuilt cart cannot give it back
    EXPECT_FALSE(panel->beginEditing(sale));
    EXPECT_FALSE(panel->isInEditMode());
    EXPECT_TRUE(cart->orders().empty());
    EXPECT_EQ(customer->selected, QStringLiteral("Regular Customer"));
    EXPECT_EQ(postedEvents(), QStringList{errorEvent("draft_total_unrestorable")});

    // Anything else that goes wrong gets the operation's own key.
    events.clear();
    // The cart is empty at this point, so the missing sale itself is the cause and not a cart that
    // has to be cancelled first.
    EXPECT_FALSE(panel->beginEditing(nullptr));
    EXPECT_FALSE(panel->resumeSuspended(nullptr));
    // Opening and resuming have different fallback keys, listed here in the order of the two
    // calls.
    EXPECT_EQ(postedEvents(), (QStringList{errorEvent("draft_open_failed"), errorEvent("suspended_sale_unrestorable")}));
}

TEST_F(InvoicePanelTest, ASuspendedSaleCompletedOnThisDeviceIsNotResumedAgain)
{
    auto suspended = storedSale();
    suspended->status = QStringLiteral("suspend");
    // Without the points the sale comes to 20 - 2 + 1 = 19, so the total below is changed to
    // match.
    suspended->rpRedeemed.reset();
    suspended->rpRedeemedAmount.reset();
    suspended->finalTotal = test::decimalMoney(QStringLiteral("19.0"));
    suspended->transactionId = 5120;

    auto completed = std::make_shared<SellsRequest>();
    completed->invoiceNo = QStringLiteral("INV-0050");
    // This number ties the completed sale to the suspended one. The invoice numbers differ, so the
    // match cannot come from them.
    completed->resumedTransactionId = 5120;
    PosBoxManager::sellsBox().put(*completed->invoiceNo, completed);
    EXPECT_FALSE(panel->resumeSuspended(suspended));
    EXPECT_EQ(postedEvents(), QStringList{errorEvent("suspended_sale_already_completed")});

    // With the completed sale gone, the very same suspended sale can be resumed, which shows that
    // the stored record caused the refusal.
    PosBoxManager::sellsBox().clear();
    events.clear();
    ASSERT_TRUE(panel->resumeSuspended(suspended));
    EXPECT_TRUE(panel->isResumingSuspended());
    // A sale stored without points is restored with 0 points, next to its own discount and
    // shipping.
    EXPECT_EQ(summary->adjustments, (PanelSummary::Set{DiscountType::fixed, 2_money, 1_money, 0}));
    EXPECT_TRUE(postedEvents().isEmpty());

    // Resuming twice is refused like any other resume over an open invoice: the current one has to
    // be cancelled first.
    EXPECT_FALSE(panel->resumeSuspended(suspended));
    EXPECT_EQ(postedEvents(), QStringList{errorEvent("cancel_invoice_before_resume")});
}

TEST_F(InvoicePanelTest, StartHooksTheCustomerAndRaisesTheCounterAboveStoredSales)
{
    // The counter starts at 3 while a stored sale already has number 17, so continuing from 3
    // would give out numbers below one in use.
    PosBoxManager::configBox().put(BoxKey(0), std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                             QStringLiteral("INV-"), 0, 3, QDateTime::currentDateTime()));
    auto stored = std::make_shared<SellsRequest>();
    stored->invoiceNo = QStringLiteral("INV-17");
    stored->locationId = QStringLiteral("1");
    PosBoxManager::sellsBox().put(*stored->invoiceNo, stored);

    panel->onInit();
    // Lets the work that onInit() leaves on the event loop finish before the checks.
    test::drainEvents();
    EXPECT_EQ(customer->initRuns, 1);
    ASSERT_TRUE(customer->onChanged);
    // Playing a change of customer must clear the redeemed points once.
    customer->onChanged();
    EXPECT_EQ(summary->pointsCleared, 1);
    // A manager separate from the one inside the panel also sees the raised number, so the new
    // counter is not private to the panel's manager.
    InvoiceManager numbers;
    // The highest stored number is 17, so the next one is 18.
    EXPECT_EQ(numbers.invoiceNo(), QStringLiteral("INV-18"));

    // The counter already higher stays.
    PosBoxManager::configBox().put(BoxKey(0), std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                             QStringLiteral("INV-"), 0, 40, QDateTime::currentDateTime()));
    panel->onInit();
    test::drainEvents();
    // The counter is itself the next number to use: 40 is already above 17 and gives INV-40, not
    // INV-41.
    EXPECT_EQ(numbers.invoiceNo(), QStringLiteral("INV-40"));
}

// The composition root: one cart for the whole run, and the invoice panel over the registered
// summary, customer and cart.
TEST_F(InvoicePanelTest, TheBindingJoinsThePanelToTheRegisteredControllers)
{
    // The registry is shared by the whole process. It is emptied before binding, so that
    // controllers of an earlier test are not found, and again at the end.
    auto &registry = ServiceRegistry::instance();
    const auto bind = [] {
        // The connectivity monitor is made by a factory passed in, so the test binds a fake one
        // that reports Ethernet and does not depend on the real network.
        AppBinding([] { return std::make_unique<test::FakeConnectivityMonitor>(ConnectivityResult::Ethernet); })
            .dependencies();
        test::drainEvents();
    };

    registry.reset();
    bind();
    const auto registered = registry.find<HomeLeftController>();
    // Addresses are compared because an equal but separate cart would leave the panel and the rest
    // of the program with different lines.
    EXPECT_EQ(&registered->invoiceOrdersController(), registry.find<InvoiceOrdersController>().get());
    EXPECT_EQ(&registered->invoiceSummaryController(), registry.find<InvoiceSummaryController>().get());
    registered->addProductToInvoice(std::make_shared<const ProductUIModel>(
        test::catalogueRow(QStringLiteral("31"), QStringLiteral("2"), QStringLiteral("2"))));
    // The product went in through the panel and is read back through the registry, which proves
    // the joint use of the cart, and on the next line of the summary.
    EXPECT_EQ(registry.find<InvoiceOrdersController>()->itemsQuantity(), 1);
    EXPECT_EQ(registry.find<InvoiceSummaryController>()->itemsCount(), 1);
    registry.reset();
}

} // namespace
} // namespace quillomar
