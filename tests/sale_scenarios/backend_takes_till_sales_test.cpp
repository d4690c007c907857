// Every sale the till's own sale engine makes is one the back-end takes: the back-end refuses a
// sale whose total, payments or change do not follow from its lines by the one pricing rule, or
// that carries a price below zero, and a till's cart (line and invoice discounts, prices with
// and without tax, modifiers, reward points, shipping, cash with change, split payments, credit,
// suspended and quoted sales, in currencies of 0, 2 and 3 places) never gives it one.
#include "scenario_fixture.h"

#include "backend/request_shapes.h"
#include "features/core/data/repository/business_currency.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <vector>

// A namespace of its own: the folder's test files are compiled as one unit.
namespace quillomar::test::till_sales {
namespace {

// One row of the table below. The action gets the running test as its argument because a row is
// built before any fixture exists.
struct TillSale {
    const char *name;
    const char *currency;
    // Fills the cart and ends the sale as a cashier would.
    std::function<void(SaleScenarioTest &)> make;
    // Whether the sale's first line carries the two modifiers chosen on it.
    bool chosenModifiers = false;
};

class BackEndTakesTillSales : public SaleScenarioTest, public ::testing::WithParamInterface<TillSale> {
};

// Dereferences the parse result unchecked, so callers pass only literals that are valid decimal
// numbers. Text rather than a double keeps a price such as 2.345 exact.
Money amount(const char *text)
{
    return *Money::of(QStringView(QString::fromLatin1(text)));
}

// The last cart line priced again in the line edit sheet: without and with tax, a discount.
void editLastLine(const char *exTax, const char *incTax, std::int64_t quantity, const char *discountType = nullptr,
                  const char *discount = "0")
{
    auto &cart = SaleScenarioTest::cart();
    // The line is addressed by its uuid, copied out before the cart changes. The cart must not be
    // empty, since back() is read without a check.
    const QString uuid = cart.orders().back().uuid;
    cart.onUpdateQuantity(uuid, quantity);
    SaleScenarioTest::settle();
    // A failed assertion here leaves only this helper. The sale's action carries on, and the test
    // body notices the failure afterwards through HasFatalFailure. A null discount type becomes an
    // empty optional, which stands for no discount.
    ASSERT_TRUE(cart.applyLineEdit(uuid, discountType ? std::optional<QString>(QString::fromLatin1(discountType)) : std::nullopt,
                                   std::nullopt, amount(discount), amount(exTax), amount(incTax)));
    SaleScenarioTest::settle();
}

// Sets discount, shipping and points in one call, so an argument left at its default goes in as
// zero and does not keep an earlier value.
void adjust(DiscountType type, const char *discount, const char *shipping = "0", std::int64_t points = 0)
{
    ASSERT_EQ(SaleScenarioTest::summary().setAdjustments(type, amount(discount), amount(shipping), points), std::nullopt);
    SaleScenarioTest::settle();
}

// A tile offering two modifiers; the cashier chooses both.
void tapWithModifiers(SaleScenarioTest &t, const QString &variationId, const QString &price)
{
    auto row = SaleScenarioTest::product(variationId, price);
    auto offered = std::make_shared<std::vector<ProductUIModel>>();
    offered->push_back(SaleScenarioTest::product(QStringLiteral("m1"), QStringLiteral("2.35")));
    offered->push_back(SaleScenarioTest::product(QStringLiteral("m2"), QStringLiteral("0.875")));
    // The offer has to be on the row before the event is posted, because the event carries its own
    // copy of the row.
    row.modifiers = offered;
    t.post(pos_event::AddProductToInvoice{std::make_shared<const ProductUIModel>(row)});
    // The line just added is the last one, and both choices are made on its uuid.
    const QString uuid = SaleScenarioTest::cart().orders().back().uuid;
    SaleScenarioTest::cart().onSelectModifier(uuid, QStringLiteral("m1"));
    SaleScenarioTest::cart().onSelectModifier(uuid, QStringLiteral("m2"));
    SaleScenarioTest::settle();
}

void payExactly(SaleScenarioTest &t)
{
    // Reads the total at the moment of paying, so it must come after every edit and adjustment. No
    // change is due.
    t.tenderCash(SaleScenarioTest::summary().payableTotal());
}

// Amounts are picked so that rounding matters. Names also become test names, so they must stay
// distinct once their punctuation is replaced.
const TillSale kSales[] = {
    {"cash with change on a price with tax", "SAR",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("11.50"));
         // 3 at 11.50 make 34.50, so the 50 tendered leaves 15.50 in change.
         editLastLine("10", "11.5", 3);
         t.tenderCash(50);
     }},
    {"fixed and percentage line discounts, 10 % off the invoice and shipping", "SAR",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("2.88"));
         // 0.50 off 2.50 without tax leaves 2.00, which is 2.304 with tax, and seven of them make
         // 16.128: more places than the currency has.
         editLastLine("2.5", "2.88", 7, "fixed", "0.5");
         t.tapProduct(QStringLiteral("32"), QStringLiteral("11.5"));
         // 15 % off 11.50 leaves 9.775, and three make 29.325, exactly half way between two
         // amounts of two places.
         editLastLine("10", "11.5", 3, "percentage", "15");
         adjust(DiscountType::percentage, "10", "4.75");
         payExactly(t);
     }},
    {"a fixed invoice discount and reward points", "SAR",
     [](SaleScenarioTest &t) {
         // The points in this sale are redeemed from a customer's balance, so the customer is
         // picked before the adjustments.
         SaleScenarioTest::pickCustomer(QStringLiteral("7"));
         t.tapProduct(QStringLiteral("31"), QStringLiteral("33.33"));
         editLastLine("33.33", "33.33", 2);
         adjust(DiscountType::fixed, "5.55", "0", 12);
         t.tenderCash(100);
     }},
    {"a line with two modifiers", "SAR",
     [](SaleScenarioTest &t) {
         tapWithModifiers(t, QStringLiteral("31"), QStringLiteral("7.03"));
         // The quantity goes up after the modifiers are chosen, so the sale has to carry both on a
         // line of three.
         SaleScenarioTest::cart().onUpdateQuantity(SaleScenarioTest::cart().orders().back().uuid, 3);
         SaleScenarioTest::settle();
         t.tenderCash(40);
     },
     true},
    {"split between card and cash, with change", "SAR",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("19.99"));
         t.tapProduct(QStringLiteral("32"), QStringLiteral("0.37"));
         // Nine at 0.37 make 3.33, and with 19.99 the total is 23.32. The 10 and 20 paid below
         // leave 6.68 in change.
         editLastLine("0.37", "0.37", 9);
         t.post(pos_event::OnSellWithMultiplePayment::of(
             {SaleScenarioTest::payment(10.0, QStringLiteral("card")), SaleScenarioTest::payment(20.0)}));
     }},
    {"by card in full", "SAR",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("4.10"));
         // 15 % of 4.10 is 0.615, again a half in the third place.
         adjust(DiscountType::percentage, "15");
         t.post(pos_event::OnCreateSell{PaymentMethods::card});
     }},
    {"on credit", "SAR",
     [](SaleScenarioTest &t) {
         SaleScenarioTest::pickCustomer(QStringLiteral("7"));
         t.tapProduct(QStringLiteral("31"), QStringLiteral("12.79"));
         t.post(CreditSaleCommand{QStringLiteral("pay friday")});
     }},
    {"suspended", "SAR",
     [](SaleScenarioTest &t) {
         tapWithModifiers(t, QStringLiteral("31"), QStringLiteral("5"));
         adjust(DiscountType::fixed, "1.25", "2");
         t.post(SuspendSaleCommand{QStringLiteral("back after lunch")});
     },
     true},
    {"a quotation", "SAR",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("2.345"));
         // Three at 2.345 make 7.035, which two places cannot hold.
         editLastLine("2.345", "2.345", 3);
         t.post(QuotationCommand{});
     }},
    {"no decimals, with a line discount and 10 % off", "JPY",
     [](SaleScenarioTest &t) {
         t.tapProduct(QStringLiteral("31"), QStringLiteral("288"));
         // 50 off 250 leaves 200, or 230.4 with tax. Seven make 1612.8, which must become a whole
         // number in this currency.
         editLastLine("250", "288", 7, "fixed", "50");
         adjust(DiscountType::percentage, "10");
         t.tenderCash(2000);
     }},
    {"three decimals, with modifiers and 15 % off", "KWD",
     [](SaleScenarioTest &t) {
         tapWithModifiers(t, QStringLiteral("31"), QStringLiteral("2.88"));
         // Prices the line again after its modifiers were chosen, so line price, discount and
         // modifiers all meet on one line.
         editLastLine("2.5", "2.88", 7, "fixed", "0.5");
         t.tapProduct(QStringLiteral("32"), QStringLiteral("2.345"));
         editLastLine("2.345", "2.345", 3);
         adjust(DiscountType::percentage, "15", "0.125");
         t.tenderCash(50);
     },
     true},
};

TEST_P(BackEndTakesTillSales, TheBackEndTakesTheSaleAsTheTillUploadsIt)
{
    const TillSale &c = GetParam();
    // The currency is stored before the till opens, and the places are read from it afterwards for
    // the back-end check.
    putCurrency(c.currency);
    openTill();
    const int places = currencyPlaces();
    // Read before the sale is made, because a stored sale moves the numbering on and the sale
    // could no longer be looked up by the current number.
    const QString invoiceNo = numbering().invoiceNo();
    c.make(*this);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    const SellsRequestPtr stored = storedSale(invoiceNo);
    ASSERT_TRUE(stored) << "the till made no sale";

    SyncManagerCompactRequest request;
    // The request gets its own copy, so building the upload cannot alter the stored sale.
    request.sellRequests = {std::make_shared<SellsRequest>(*stored)};
    const nlohmann::ordered_json body = request.toMap();
    // Refers into the body, which therefore has to outlive it.
    const auto &uploaded = body["sell_requests"][0]["sells"][0];
    // Without this a sale that lost its modifiers on the way could still be consistent, and the
    // case would pass without testing them.
    if (c.chosenModifiers)
        EXPECT_EQ(uploaded["products"][0]["modifier"].size(), 2u) << uploaded.dump();
    const auto refused = backend::refusedBatchRecord(backend::UploadStore::Kind::sale, uploaded, places);
    // The message dereferences the refusal only when the expectation fails, which is exactly when
    // there is one.
    EXPECT_EQ(refused, std::nullopt) << *refused << '\n' << uploaded.dump();
}

INSTANTIATE_TEST_SUITE_P(Sales, BackEndTakesTillSales, ::testing::ValuesIn(kSales),
                         [](const ::testing::TestParamInfo<TillSale> &info) {
                             std::string name;
                             // Test names cannot hold spaces or signs, so "10 % off" turns into
                             // "10___off". The cast is needed because isalnum is undefined for
                             // negative values.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
} // namespace quillomar::test::till_sales
