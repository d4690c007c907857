// A customer's account over the sales not yet synced, the credit-sale rule, and applying an
// accepted sale back to the stored customer.
#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/credit_sale_policy.h"
#include "features/sell/domain/customer_account.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include "binding/box_table.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "sale_engine_support.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace quillomar {
namespace {

using test::operator""_money;
using test::moneyOf;

using test::runTask;
using SaleList = std::vector<std::shared_ptr<const SellsRequest>>;

// The defaults describe an unsynced final sale without payments, so a case spells out just what
// departs from that. Designated initializers must follow the order declared here; moving a field
// breaks the cases that name it after a later one.
struct AccountSaleSpec {
    QString contactId;
    QString status = QStringLiteral("final");
    // Kept as text so that a case can also hold something that is no amount, such as "fifty".
    QString finalTotal;
    // Plain doubles rather than Money, because one case has to hand in infinity.
    std::vector<double> payments;
    std::optional<double> changeReturn;
    std::optional<std::int64_t> rpRedeemed;
    std::optional<std::int64_t> isCreditSale;
    bool synced = false;
};

// Turns a spec into the sale the account reads. The total goes through decimalMoney and the
// payments through Money, so a test sees the same exact amounts on both sides of a comparison.
std::shared_ptr<const SellsRequest> accountSale(const AccountSaleSpec &spec)
{
    auto sale = std::make_shared<SellsRequest>();
    // Shared by all calls in the process, so two sales never carry the same invoice number, not
    // even across tests.
    static int counter = 0;
    sale->invoiceNo = QStringLiteral("INV-%1").arg(++counter);
    sale->contactId = spec.contactId;
    sale->status = spec.status;
    sale->finalTotal = test::decimalMoney(spec.finalTotal);
    // An amount Money cannot hold becomes a null entry instead of being skipped. Code that walks
    // the payments therefore has to expect null pointers: {inf, 20} gives a null and a line of 20.
    for (double amount : spec.payments)
        sale->payments.push_back(Money::of(amount) ? std::make_shared<const PaymentSellLine>(moneyOf(amount), QStringLiteral("cash"))
                                                   : nullptr);
    sale->changeReturn = moneyOf(spec.changeReturn);
    sale->rpRedeemed = spec.rpRedeemed;
    sale->isCreditSale = spec.isCreditSale;
    sale->isSync = spec.synced;
    return sale;
}

// A customer may have a server id, a local uuid, both or neither. Sales name their customer by
// text, so id 7 is matched by contactId "7" and uuid "u-1" by "u-1".
std::shared_ptr<CustomerModel> accountCustomer(std::optional<std::int64_t> id, std::optional<QString> uuid = {})
{
    auto customer = std::make_shared<CustomerModel>();
    customer->id = id;
    customer->modelUuid = std::move(uuid);
    customer->firstName = QStringLiteral("Rana");
    return customer;
}

CustomerAccount accountOver(std::shared_ptr<const CustomerModel> customer, SaleList sales)
{
    // The lambda owns its own copy of the list, so the account keeps seeing the same sales even
    // after the caller's list is gone.
    return CustomerAccount(std::move(customer), [sales] { return sales; });
}

TEST(CustomerAccount, BalanceDueAddsWhatPendingSalesOwe)
{
    auto customer = accountCustomer(7);
    customer->balanceDue = QStringLiteral("10");
    const auto account = accountOver(customer, {
        accountSale({.contactId = "7", .finalTotal = "50", .payments = {30}, .changeReturn = 0}),
        accountSale({.contactId = "7", .finalTotal = "20", .payments = {20}, .isCreditSale = 1}),
        // Not counted: synced, another customer's, a draft.
        accountSale({.contactId = "7", .finalTotal = "99", .synced = true}),
        accountSale({.contactId = "8", .finalTotal = "99"}),
        accountSale({.contactId = "7", .status = "draft", .finalTotal = "99"}),
    });
    // 10 stored, plus 50 - 30 = 20 from the part-paid sale, plus the whole 20 of the credit sale
    // although a payment of 20 is attached: 50. Counting one of the three 99 sales would show at
    // once.
    EXPECT_EQ(account.balanceDue(), 50_money);
}

// Due is the total less what was paid net of change, never below 0. With 60 paid and 15 handed
// back, 45 counts against 50 and 5 stays owed. A credit sale skips that subtraction, and a sale
// that is not final owes nothing.
TEST(CustomerAccount, DueOfASale)
{
    // Infinity makes accountSale store a null payment line, which must add nothing: of {inf, 20}
    // the 20 counts, leaving 30 of 50.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        AccountSaleSpec sale;
        double due;
    } cases[] = {
        {"fully paid", {.finalTotal = "50", .payments = {50}}, 0},
        {"part paid", {.finalTotal = "50", .payments = {20, 10}}, 20},
        {"change handed back counts against payment", {.finalTotal = "50", .payments = {60}, .changeReturn = 15}, 5},
        {"overpaid owes nothing", {.finalTotal = "50", .payments = {70}}, 0},
        {"credit sale owes its whole total", {.finalTotal = "40", .payments = {40}, .isCreditSale = 1}, 40},
        {"a payment that is no amount (no line) counts as 0", {.finalTotal = "50", .payments = {inf, 20}}, 30},
        {"a rounding crumb is no debt", {.finalTotal = "50", .payments = {49.9999999}}, 0},
        {"draft", {.status = "draft", .finalTotal = "50"}, 0},
        {"suspended", {.status = "suspend", .finalTotal = "50"}, 0},
        {"no total (a text that spells no amount)", {.finalTotal = "fifty"}, 0},
        {"negative total", {.finalTotal = "-5", .isCreditSale = 1}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomerAccount::dueOf(*accountSale(c.sale)), moneyOf(c.due)) << c.name;
}

TEST(CustomerAccount, PointsOfPendingSales)
{
    auto customer = accountCustomer(std::nullopt, QStringLiteral("u-1"));
    // Points are stored as text. Surrounding blanks are ignored and the fraction is dropped, not
    // rounded, so " 40.9 " reads as 40.
    customer->totalRp = QStringLiteral(" 40.9 ");
    // A draft redeems nothing yet, so its 15 points stay available.
    const auto withDraft = accountOver(customer, {accountSale({.contactId = "u-1", .status = "draft", .rpRedeemed = 15})});
    EXPECT_EQ(withDraft.serverPoints(), 40);
    EXPECT_EQ(withDraft.availablePoints(), 40);

    // Both sales are paid in full, so points are the one thing they change: 15 + 30 = 45 redeemed
    // against the 40 stored.
    const auto withFinal = accountOver(customer, {
        accountSale({.contactId = "u-1", .finalTotal = "5", .payments = {5}, .rpRedeemed = 15}),
        accountSale({.contactId = "u-1", .finalTotal = "5", .payments = {5}, .rpRedeemed = 30}),
    });
    EXPECT_EQ(withFinal.pendingRedeemedPoints(), 45);
    EXPECT_EQ(withFinal.availablePoints(), 0); // never below 0
    EXPECT_EQ(withFinal.rewardCustomer(), (RewardCustomer{0, false}));

    // Text that spells no number reads as 0 points instead of failing.
    customer->totalRp = QStringLiteral("lots");
    EXPECT_EQ(accountOver(customer, {}).serverPoints(), 0);
}

TEST(CustomerAccount, FiguresAreReadWhenAsked)
{
    // The list is shared with the account's source, unlike in accountOver, so a sale pushed later
    // is visible to it. The second balance proves that the account asks its source again and keeps
    // no figure from the first call.
    auto sales = std::make_shared<SaleList>();
    const CustomerAccount account(accountCustomer(3), [sales] { return *sales; });
    EXPECT_EQ(account.balanceDue(), 0_money);
    sales->push_back(accountSale({.contactId = "3", .finalTotal = "12", .isCreditSale = 1}));
    EXPECT_EQ(account.balanceDue(), 12_money);
}

TEST(CustomerAccount, WalkInAndSelected)
{
    // Two independent questions: whether the customer is the walk-in one, by default flag or by
    // exact name, and whether it identifies anybody at all. Blank texts identify nobody, so a
    // customer made of them is not selected.
    struct Case {
        const char *name;
        std::optional<std::int64_t> id;
        std::optional<QString> uuid, firstName, name_, isDefault;
        bool walkIn, selected;
    } cases[] = {
        {"empty customer", {}, {}, {}, {}, {}, false, false},
        {"blank texts only", {}, QStringLiteral("  "), QStringLiteral(" "), {}, {}, false, false},
        {"server id", 4, {}, {}, {}, {}, false, true},
        {"local id", {}, QStringLiteral("u-9"), {}, {}, {}, false, true},
        {"first name", {}, {}, QStringLiteral("Ali"), {}, {}, false, true},
        {"default flag 1", 1, {}, {}, {}, QStringLiteral("1"), true, true},
        {"default flag true", 1, {}, {}, {}, QStringLiteral("true"), true, true},
        {"default flag 0", 1, {}, {}, {}, QStringLiteral("0"), false, true},
        {"walk-in by name", 1, {}, {}, QStringLiteral("Walk-In Customer"), {}, true, true},
        {"name differs in case", 1, {}, {}, QStringLiteral("walk-in customer"), {}, false, true},
    };
    for (const auto &c : cases) {
        auto customer = std::make_shared<CustomerModel>();
        customer->id = c.id;
        customer->modelUuid = c.uuid;
        customer->firstName = c.firstName;
        customer->name = c.name_;
        customer->isDefault = c.isDefault;
        // No sale source is passed: these answers depend on the customer alone.
        const CustomerAccount account(customer);
        EXPECT_EQ(account.isWalkIn(), c.walkIn) << c.name;
        EXPECT_EQ(account.isSelected(), c.selected) << c.name;
    }
    // A null customer is accepted and counts as not selected.
    EXPECT_FALSE(CustomerAccount(nullptr).isSelected());
}

TEST(CreditSalePolicy, FirstFailureWins)
{
    // Has a server id and no default flag, so it passes the customer and walk-in checks and the
    // outcome rests on total, limit and balance.
    auto limited = [](const char *limit, const char *balance) {
        auto customer = accountCustomer(5);
        customer->creditLimit = QString::fromLatin1(limit);
        customer->balanceDue = QString::fromLatin1(balance);
        return std::shared_ptr<const CustomerModel>(customer);
    };
    auto walkIn = accountCustomer(1);
    walkIn->isDefault = QStringLiteral("1");
    // A missing key means the sale is allowed. The limit is compared with balance plus total and
    // may be reached but not passed: 60.01 + 39.99 = 100 is allowed, 60.01 + 40 = 100.01 is
    // refused. A limit of 0 is a real limit, while a blank or unreadable one sets none.
    struct Case {
        const char *name;
        std::shared_ptr<const CustomerModel> customer;
        Money total;
        std::optional<QString> key;
    } cases[] = {
        {"zero total", limited("100", "0"), 0_money, QStringLiteral("sale_total_must_be_positive")},
        {"negative total", limited("100", "0"), -5_money, QStringLiteral("sale_total_must_be_positive")},
        {"no customer", std::make_shared<CustomerModel>(), 10_money, QStringLiteral("credit_sale_customer_required")},
        {"walk-in", walkIn, 10_money, QStringLiteral("credit_sale_walk_in_not_allowed")},
        // A balance read with more places than an amount keeps counts as the amount it rounds to.
        {"within the limit by a crumb", limited("100", "60.0000005"), 40_money, std::nullopt},
        {"exactly at the limit", limited("100", "60.01"), 39.99_money, std::nullopt},
        {"over the limit", limited("100", "60.01"), 40_money, QStringLiteral("credit_limit_exceeded")},
        {"limit 0 refuses", limited("0", "0"), 1_money, QStringLiteral("credit_limit_exceeded")},
        {"blank limit is no limit", limited(" ", "5000"), 1000000_money, std::nullopt},
        {"unreadable limit is no limit", limited("none", "5000"), 1000000_money, std::nullopt},
    };
    // A refusal is a translation key, so every key returned below must have an entry in the
    // English table.
    const QJsonObject english = test::englishTable();
    for (const auto &c : cases) {
        const auto key = CreditSalePolicy::validate(CustomerAccount(c.customer), c.total);
        EXPECT_EQ(key, c.key) << c.name;
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
    }

    // What pending sales owe counts against the limit.
    const auto owing = accountOver(limited("100", "0"),
                                   {accountSale({.contactId = "5", .finalTotal = "80", .isCreditSale = 1})});
    // The stored balance is 0, yet the pending credit sale owes 80, and 80 + 30 = 110 passes the
    // limit of 100.
    EXPECT_EQ(CreditSalePolicy::validate(owing, 30_money), QStringLiteral("credit_limit_exceeded"));
}

// Gives each test its own database in a fresh temporary directory, with an in-memory store behind
// the cache, so records from one test cannot reach another.
class SyncedSaleToCustomer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, so no database is opened under an invalid path.
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), test::newProtectedStore()));
    }
    void TearDown() override
    {
        // Closed while the directory still exists: dir_ is deleted with the fixture, which happens
        // after TearDown.
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    Box &contacts() { return PosBoxManager::customerBox(); }
    std::shared_ptr<const CustomerModel> stored(const char *key) { return contacts().get<CustomerModel>(key); }
    // The stored balance as an amount; a customer without one owes nothing.
    Money balanceOf(const char *key)
    {
        // Text that spells no amount reads as zero too. The record itself must exist, as the
        // pointer is used without a check.
        return Money::of(QStringView(stored(key)->balanceDue.value_or(QString()))).value_or(Money());
    }

    QTemporaryDir dir_;
};

TEST_F(SyncedSaleToCustomer, LowersPointsAndRaisesBalanceUnderTheSameKey)
{
    // The box keys "c-21" and "c-u5" differ from the ids, so the lookup has to go by the
    // customer's content and the write must go back to the key it was found under.
    auto first = accountCustomer(21);
    first->totalRp = QStringLiteral("12");
    first->balanceDue = QStringLiteral("10");
    first->mobile = QStringLiteral("0500");
    contacts().put("c-21", first);
    auto local = accountCustomer(std::nullopt, QStringLiteral("u-5"));
    local->totalRp = QStringLiteral("100.7");
    contacts().put("c-u5", local);

    // 20 points against 12 stop at 0. The sale owes 50 - 19.5 = 30.5, which raises 10 to 40.5,
    // written with four decimals.
    const auto sale = accountSale({.contactId = "21", .finalTotal = "50", .payments = {19.5}, .rpRedeemed = 20});
    EXPECT_TRUE(runTask(CustomerAccount::applySyncedSale(sale, contacts())));
    EXPECT_EQ(stored("c-21")->totalRp, QStringLiteral("0"));
    EXPECT_EQ(stored("c-21")->balanceDue, QStringLiteral("40.5000"));
    EXPECT_EQ(stored("c-21")->mobile, QStringLiteral("0500")); // the rest kept
    // Still two records: the customer was replaced in place, not added again under another key.
    EXPECT_EQ(contacts().length(), 2);

    // Found by its local id; a fully paid sale leaves the balance untouched.
    const auto byUuid = accountSale({.contactId = "u-5", .finalTotal = "5", .payments = {5}, .rpRedeemed = 30});
    EXPECT_TRUE(runTask(CustomerAccount::applySyncedSale(byUuid, contacts())));
    // 100.7 counts as 100 whole points, and 100 - 30 = 70.
    EXPECT_EQ(stored("c-u5")->totalRp, QStringLiteral("70"));
    EXPECT_FALSE(stored("c-u5")->balanceDue);
}

// The customer is looked up by the id the sale names it by: its server id, whatever key it is
// stored under, or the local id it was made with, also once it moved to its server key.
TEST_F(SyncedSaleToCustomer, FindsTheCustomerByServerIdOrLocalId)
{
    // Every record starts with a balance of 1, so a credit shows as a rise on any of them.
    const auto put = [this](const char *key, std::optional<std::int64_t> id, std::optional<QString> uuid) {
        auto customer = accountCustomer(id, std::move(uuid));
        customer->balanceDue = QStringLiteral("1");
        contacts().put(key, customer);
    };
    put("c-21", 21, std::nullopt);
    put("u-5", std::nullopt, QStringLiteral("u-5"));
    put("9", 9, QStringLiteral("u-9"));
    put("3", 3, std::nullopt);
    // "9" and "u-9" lead to the same record, which holds both ids. "33" must not match customer 3
    // by a shared digit, and "c-21" is a storage key, not an id, so it finds nobody.
    struct Case {
        const char *contactId;
        const char *credited; // the key whose balance rises, or nullptr
    } cases[] = {
        {"21", "c-21"}, {"u-5", "u-5"}, {"u-9", "9"}, {"9", "9"}, {"33", nullptr}, {"c-21", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contactId);
        // Read anew for each case, because credits add up: the record under "9" goes from 1 to 5
        // and then to 9.
        std::map<QString, Money> before;
        for (const char *key : {"c-21", "u-5", "9", "3"})
            before[QString::fromLatin1(key)] = balanceOf(key);
        const auto sale = accountSale({.contactId = c.contactId, .finalTotal = "4", .isCreditSale = 1});
        EXPECT_EQ(runTask(CustomerAccount::applySyncedSale(sale, contacts())), c.credited != nullptr);
        // All four balances are checked, so a credit to the wrong customer fails as well as a
        // missing one.
        for (const auto &[key, balance] : before) {
            const bool credited = c.credited && key == QLatin1String(c.credited);
            EXPECT_EQ(balanceOf(key.toLatin1().constData()), balance + (credited ? 4_money : 0_money)) << key.toStdString();
        }
    }
}

// False means no customer was changed, either because the sale neither owes nor redeems anything,
// because a draft does not count, or because no record answers to the id.
TEST_F(SyncedSaleToCustomer, NothingToApplyOrNoCustomer)
{
    auto customer = accountCustomer(21);
    customer->totalRp = QStringLiteral("12");
    contacts().put("c-21", customer);
    struct Case {
        const char *name;
        AccountSaleSpec sale;
    } cases[] = {
        {"paid sale without points", {.contactId = "21", .finalTotal = "5", .payments = {5}}},
        {"draft with points", {.contactId = "21", .status = "draft", .finalTotal = "5", .rpRedeemed = 4}},
        {"no stored customer", {.contactId = "99", .finalTotal = "5", .rpRedeemed = 4}},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(runTask(CustomerAccount::applySyncedSale(accountSale(c.sale), contacts()))) << c.name;
    EXPECT_EQ(stored("c-21")->totalRp, QStringLiteral("12"));
}

} // namespace
} // namespace quillomar
