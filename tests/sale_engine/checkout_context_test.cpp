// What checkout reads from the boxes: settings, the branch's payment methods, the user's
// discount limit, taxes and the selected customer's account; every reading survives a box
// that cannot be read.
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/checkout_context.h"
#include "runtime/service_registry.h"
#include "features/sell/domain/payment_method_availability.h"
#include "features/tax/data/tax_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include "binding/box_table.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/money_literal.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace quillomar {
namespace {

// The sales screen's choices, as the composition root registers them.
void useSelection(CheckoutContext::Selection selection)
{
    // The key is the Selection type itself, the same one TearDown removes. It carries functions
    // rather than values, so a choice can change without being registered again.
    ServiceRegistry::instance().put<CheckoutContext::Selection>(
        std::make_shared<CheckoutContext::Selection>(std::move(selection)));
}

using test::operator""_money;
using Methods = std::vector<PaymentMethods>;

// The expected lists are compared with their order: cash and card come first whatever the settings
// say, then cheque, bank transfer and other, each only if its entry enables it.
TEST(PaymentMethodAvailability, CashAndCardAlwaysThenTheEnabledOthers)
{
    const Methods base{PaymentMethods::cash, PaymentMethods::card};
    const Methods all{PaymentMethods::cash, PaymentMethods::card, PaymentMethods::cheque,
                      PaymentMethods::bankTransfer, PaymentMethods::other};
    // What enables a method is the number 1 (also written 1.0), the text 1 or a JSON true; the
    // text true, 0, null or an entry that is not an object do not. One case enables custom_pay_1
    // and still expects the base list, as that key adds no method. Another writes its keys as
    // other, bank_transfer, cheque, so the expected order cannot come from the JSON.
    struct Case {
        const char *name;
        std::optional<QString> settings;
        Methods methods;
    } cases[] = {
        {"no settings", std::nullopt, base},
        {"empty text", QStringLiteral(""), base},
        {"not JSON", QStringLiteral("{cheque"), base},
        {"a list", QStringLiteral(R"([{"is_enabled":1}])"), base},
        {"card disabled is offered anyway", QStringLiteral(R"({"card":{"is_enabled":0},"cash":{"is_enabled":false}})"), base},
        {"the text true does not enable", QStringLiteral(R"({"cheque":{"is_enabled":"true"}})"), base},
        {"0, the text 0, null, missing, not an object",
         QStringLiteral(R"({"cheque":{"is_enabled":0},"bank_transfer":{"is_enabled":"0"},"other":{"is_enabled":null},)"
                        R"("custom_pay_1":{"is_enabled":1}})"),
         base},
        {"entry not an object", QStringLiteral(R"({"cheque":1,"other":"1"})"), base},
        {"each enabling form, listed in the fixed order",
         QStringLiteral(R"({"other":{"is_enabled":"1"},"bank_transfer":{"is_enabled":1.0},"cheque":{"is_enabled":true}})"),
         all},
        {"only bank transfer", QStringLiteral(R"({"bank_transfer":{"is_enabled":1,"account":null}})"),
         {PaymentMethods::cash, PaymentMethods::card, PaymentMethods::bankTransfer}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PaymentMethodAvailability::forLocation(c.settings), c.methods) << c.name;
}

TEST(CheckoutSettingsDecode, DamagedStoredTextGivesTheDefaults)
{
    // Nested far past what the reading accepts: the settings still read, as the defaults.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The brackets balance, so it is the depth of 200 that is refused and not the syntax. The
    // readable enable_rp comes before the damaged member, yet the result must equal the defaults
    // in full: no half-read settings are kept.
    const QString text = QString::fromStdString(R"({"enable_rp":1,"pos_settings":)" + deep + "}");
    EXPECT_EQ(CheckoutSettings::decode(text), CheckoutSettings::defaults());
}

// Gives each test an empty box database in its own temporary directory and a key-value store in
// memory. The boxes, the storage and the registry are reached through static calls, so whatever
// SetUp installs has to be taken down again before the next test.
class CheckoutContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        // Opening is a coroutine; runTask drives it to its end, so the boxes can be used as soon
        // as the test body begins.
        test::runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), test::newProtectedStore()));
    }
    void TearDown() override
    {
        // The selection's functions may refer to locals of the finished test body, so they must
        // not stay in the registry, where the next test would call them.
        ServiceRegistry::instance().remove<CheckoutContext::Selection>(true);
        // A test may have closed the database itself, and SetUp may have stopped before opening
        // it, so there is not always one to close.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The record is keyed by its id: another id adds a second business instead of replacing the
    // first. The settings are stored as encoded text, so reading them back also tests that encode
    // and decode agree.
    static void putBusiness(std::int64_t id, const CheckoutSettings &settings)
    {
        auto details = std::make_shared<BusinessDetailsModel>();
        details->id = id;
        details->currency = std::make_shared<Currency>();
        details->encodedCheckoutSettings = settings.encode();
        PosBoxManager::businessDetailsBox().put(BoxKey(int(id)), details);
    }
    // Putting the same id again replaces the user, which lets a loop try many limits while the box
    // holds one record.
    static void putUser(std::int64_t id, std::optional<QString> maxDiscount)
    {
        auto user = std::make_shared<UserModel>();
        user->id = id;
        user->maxSalesDiscountPercent = std::move(maxDiscount);
        PosBoxManager::userBox().put(BoxKey(int(id)), user);
    }
    // Unlike the other two helpers, this one uses the id's text as the key, the same form in which
    // the selection names the current branch.
    static void putLocation(const QString &id, std::optional<QString> paymentSettings)
    {
        auto location = std::make_shared<BusinessLocation>();
        location->id = id;
        location->defaultPaymentAccounts = std::move(paymentSettings);
        PosBoxManager::businessLocationBox().put(id, location);
    }

    // The fixture's members are destroyed after TearDown, so the directory is deleted only once
    // the database in it is closed.
    QTemporaryDir dir_;
};

TEST_F(CheckoutContextTest, SettingsOfTheOneStoredBusiness)
{
    // With no business stored there is nothing to decode, and the defaults stand in.
    EXPECT_EQ(CheckoutContext::settings(), CheckoutSettings::defaults());

    CheckoutSettings chosen;
    chosen.enableRp = true;
    chosen.redeemAmountPerUnitRp = 0.25_money;
    chosen.disableSuspend = true;
    putBusiness(12, chosen);
    EXPECT_EQ(CheckoutContext::settings(), chosen);

    putBusiness(13, chosen); // two records: which business is unknown
    EXPECT_EQ(CheckoutContext::settings(), CheckoutSettings::defaults());
}

TEST_F(CheckoutContextTest, MaximumDiscountOfTheSignedInUser)
{
    // An empty limit means that no limit applies, while 0.0 is a real one that allows no discount,
    // so the two must not be confused. Unusable text gives the empty limit, not zero. Blanks
    // around a number are ignored: 12.5 between spaces reads as 12.5.
    struct Case {
        const char *name;
        std::optional<QString> stored;
        std::optional<double> limit;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"blank", QStringLiteral("  "), std::nullopt},
        {"negative", QStringLiteral("-5"), std::nullopt},
        {"not a number", QStringLiteral("ten"), std::nullopt},
        {"infinite", QStringLiteral("inf"), std::nullopt},
        {"zero refuses every discount", QStringLiteral("0"), 0.0},
        {"a fraction", QStringLiteral(" 12.5 "), 12.5},
    };
    EXPECT_EQ(CheckoutContext::maxDiscountPercent(), std::nullopt) << "no user";
    for (const auto &c : cases) {
        putUser(1, c.stored);
        EXPECT_EQ(CheckoutContext::maxDiscountPercent(), c.limit) << c.name;
    }
    // A second record makes it unclear who is signed in, so the valid limit of 10 is not used
    // either.
    putUser(2, QStringLiteral("10"));
    EXPECT_EQ(CheckoutContext::maxDiscountPercent(), std::nullopt) << "two users";
}

TEST_F(CheckoutContextTest, PaymentMethodsOfTheSelectedBranch)
{
    const Methods base{PaymentMethods::cash, PaymentMethods::card};
    // Each branch enables a different method, so the list returned shows which branch's settings
    // were read.
    putLocation(QStringLiteral("1"), QStringLiteral(R"({"cheque":{"is_enabled":1}})"));
    putLocation(QStringLiteral("2"), QStringLiteral(R"({"other":{"is_enabled":"1"}})"));
    EXPECT_EQ(CheckoutContext::paymentMethods(), base) << "no branch chosen";

    QString branch = QStringLiteral("2");
    // The variable is captured by reference, so assigning to it below switches the branch without
    // registering a new selection.
    useSelection({.currentBusinessLocationId = [&branch] { return std::optional<QString>(branch); }});
    EXPECT_EQ(CheckoutContext::paymentMethods(), (Methods{PaymentMethods::cash, PaymentMethods::card, PaymentMethods::other}));
    branch = QStringLiteral("1"); // read afresh on every call
    EXPECT_EQ(CheckoutContext::paymentMethods(), (Methods{PaymentMethods::cash, PaymentMethods::card, PaymentMethods::cheque}));
    branch = QStringLiteral("9");
    EXPECT_EQ(CheckoutContext::paymentMethods(), base) << "unknown branch";
}

TEST_F(CheckoutContextTest, SelectedCustomerAccountReadsTheSalesBox)
{
    // No selection is registered yet, which has to read as no customer with 0 points rather than
    // fail.
    EXPECT_FALSE(CheckoutContext::selectedAccount().isSelected());
    EXPECT_EQ(CheckoutContext::rewardCustomer(), (RewardCustomer{0, false}));

    auto customer = std::make_shared<CustomerModel>();
    customer->id = 40;
    customer->totalRp = QStringLiteral("50");
    // The branch function is left unset here; reading the account needs only the customer.
    useSelection({.selectedCustomer = [customer] { return customer; }});
    const CustomerAccount account = CheckoutContext::selectedAccount();
    EXPECT_EQ(account.availablePoints(), 50);

    // The sale is tied to the customer by contact 40, the text form of the id above. It redeems 15
    // of the 50 stored points, leaving 35, and as an unpaid credit sale of 30 it makes the balance
    // due 30.
    auto sale = test::SaleBuilder(QStringLiteral("A-1")).contact(QStringLiteral("40")).total(QStringLiteral("30")).creditSale().build();
    sale->rpRedeemed = 15;
    PosBoxManager::sellsBox().put(QStringLiteral("A-1"), sale);
    EXPECT_EQ(account.availablePoints(), 35); // the same account sees the new sale
    EXPECT_EQ(account.balanceDue(), 30_money);
    EXPECT_EQ(CheckoutContext::rewardCustomer(), (RewardCustomer{35, false}));
}

// Fills the boxes first, with values that differ from the fallbacks, so that the defaults seen
// after closing can only come from the failed reading and not from empty boxes.
TEST_F(CheckoutContextTest, DefaultsWhenTheBoxesCannotBeRead)
{
    CheckoutSettings chosen;
    chosen.disableDiscount = true;
    putBusiness(12, chosen);
    putUser(1, QStringLiteral("10"));
    // A blank record is enough, since hasTaxRates is expected to be true as soon as the box holds
    // one.
    PosBoxManager::taxBox().put(BoxKey(1), std::make_shared<TaxModel>());
    putLocation(QStringLiteral("1"), QStringLiteral(R"({"cheque":{"is_enabled":1}})"));
    auto customer = std::make_shared<CustomerModel>();
    customer->id = 40;
    customer->totalRp = QStringLiteral("50");
    useSelection({.currentBusinessLocationId = [] { return std::optional<QString>(QStringLiteral("1")); },
                                   .selectedCustomer = [customer] { return customer; }});
    EXPECT_TRUE(CheckoutContext::hasTaxRates());
    // Cash, card and the cheque enabled for branch 1: this proves that the settings were readable
    // before the database is closed.
    EXPECT_EQ(CheckoutContext::paymentMethods().size(), 3u);

    PosBoxManager::closeDatabase();
    EXPECT_EQ(CheckoutContext::settings(), CheckoutSettings::defaults());
    EXPECT_EQ(CheckoutContext::paymentMethods(), (Methods{PaymentMethods::cash, PaymentMethods::card}));
    // The stored limit of 10 can no longer be read, so the result is no limit, the same as for a
    // user without one.
    EXPECT_EQ(CheckoutContext::maxDiscountPercent(), std::nullopt);
    EXPECT_FALSE(CheckoutContext::hasTaxRates());
    EXPECT_EQ(CheckoutContext::rewardCustomer(), (RewardCustomer{50, false})); // stored figures, no sales
}

} // namespace
} // namespace quillomar
