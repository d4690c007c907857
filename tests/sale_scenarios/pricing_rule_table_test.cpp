// One pricing rule for the till and its back-end: a table of sale lines (fixed and percentage
// discounts, prices with and without tax, currencies of 0, 2 and 3 places, taxes of 5, 10,
// 12.5, 15 and 20 %, quantities 1 to 35) priced by the till's cart line, printed on its
// receipt, uploaded as the till uploads the sale, and read back from the local back-end's
// stored row, its reports and its refund check: every figure the same to the smallest unit.
#include "scenario_fixture.h"

#include "backend/exact_amount.h"
#include "backend/request_shapes.h"
#include "support/test_backend.h"
#include "backend/report_builder.h"
#include "features/order/data/model/order_model.h"
#include "features/order/domain/product_to_sell_line_mapper.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/data/models/receipt_context.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quillomar::test {
namespace {

using MJson = nlohmann::ordered_json;

struct LineDiscount {
    const char *type;
    const char *value;
};

class PricingRuleTable : public SaleScenarioTest, public ::testing::WithParamInterface<const char *> {
public:
    static Money amount(const char *text) { return *Money::of(QStringView(QString::fromLatin1(text))); }
};

// The local back-end's upload endpoints and reports, answering requests handed to them.
struct BackEnd {
    explicit BackEnd(int places) : sync(routes), shifts(routes, QStringLiteral("1"), QStringLiteral("1")), places(places)
    {
        sync.checkRefunds(places);
    }
    MJson post(const QString &path, const std::string &body)
    {
        RecordedRequest request;
        request.method = "POST";
        request.path = path;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QByteArray::fromStdString(body);
        return MJson::parse(routes.respond(request).body.toStdString(), nullptr, false);
    }
    MJson report(const char *key)
    {
        backend::ReportBuilder::Sources sources{sync, shifts};
        sources.places = places;
        sources.today = QDate(2026, 3, 7);
        const auto reply = builder.report(sources, MJson{{"is_admin", true}}, QString::fromLatin1(key),
                                          {{QStringLiteral("start_date"), QStringLiteral("2026-03-07")},
                                           {QStringLiteral("end_date"), QStringLiteral("2026-03-07")}});
        EXPECT_EQ(reply.status, 200) << key << ' ' << reply.body.dump();
        return reply.json()["data"];
    }
    // A report's figure at the currency's places.
    QString figure(const MJson &value) const { return Money::orZero(value.get<double>(), places).text(places); }

    TestBackend routes;
    SyncBackendFake sync;
    ShiftBackendFake shifts;
    backend::ReportBuilder builder;
    int places;
};

TEST_P(PricingRuleTable, TheCartTheReceiptAndTheBackEndPriceEveryLineAlike)
{
    putCurrency(GetParam());
    const int places = currencyPlaces();
    BackEnd backEnd(places);
    const Money smallest = *Money::of(places == 0 ? 1.0 : places == 2 ? 0.01 : 0.001);

    const char *prices[] = {"1.00", "2.88", "0.37"};
    const char *taxes[] = {"5", "10", "12.5", "15", "20"};
    const LineDiscount discounts[] = {{"fixed", "0.01"}, {"fixed", "0.03"}, {"fixed", "0.07"}, {"fixed", "0.2"},
                                      {"percentage", "2.5"}, {"percentage", "12.5"}};
    Money allLines;
    int sales = 0;
    int halfCases = 0;
    for (const char *price : prices) {
        for (const char *tax : taxes) {
            for (const bool inclusive : {false, true}) {
                for (const LineDiscount &discount : discounts) {
                    const std::string name = std::string(price) + (inclusive ? " with" : " before") + " " + tax
                        + " % tax, " + discount.value + " " + discount.type;
                    SCOPED_TRACE(name);
                    // The price as entered, and the other one at four places, as the catalogue
                    // keeps them.
                    const Money rate = amount(tax);
                    const Money entered = amount(price);
                    const Money exTax = inclusive ? entered.share(Money::fromWhole(100), Money::fromWhole(100) + rate, 4)
                                                  : entered;
                    const Money incTax = inclusive ? entered : entered.percent(Money::fromWhole(100) + rate, 4);

                    // The cart: one line for each quantity, as the line edit sheet leaves it.
                    const QString invoice = QStringLiteral("T-%1").arg(++sales);
                    SaleBuilder sale(invoice);
                    sale.status(QStringLiteral("final")).at(QStringLiteral("1"))
                        .on(QStringLiteral("2026-03-07 10:15:00.000")).contact(QStringLiteral("1"));
                    std::vector<Money> cartValues;
                    Money cartTotal;
                    for (std::int64_t quantity = 1; quantity <= 35; ++quantity) {
                        OrderModel line;
                        line.uuid = invoice + QLatin1Char('-') + QString::number(quantity);
                        line.productId = QStringLiteral("1");
                        line.productVariationId = QStringLiteral("1");
                        line.variationId = QString::number(100 + quantity);
                        line.productName = QStringLiteral("Item");
                        line.unitPrice = entered;
                        line.unitPriceIncTax = entered;
                        line.subTotal = entered;
                        const OrderModel edited = line.withLineEdit(QString::fromLatin1(discount.type), std::nullopt,
                                                                    amount(discount.value), exTax, incTax)
                                                      .withQuantity(quantity);
                        cartValues.push_back(edited.subTotal);
                        cartTotal += edited.subTotal;
                        sale.line(ProductToSellLineMapper::mapOrderToProductSellLineRequest(edited, false));
                    }
                    const auto request = sale.total(cartTotal.text(places)).cash(cartTotal.toDouble()).build();

                    // The receipt prints each line's value and the tax within the lines.
                    const ReceiptModel receipt = ReceiptMapper::fromSale(
                        *request, ReceiptContext(QStringLiteral("Shop"), nullptr, QStringLiteral("Sam")), {}, {});
                    ASSERT_EQ(receipt.items.size(), cartValues.size());
                    for (std::size_t i = 0; i < cartValues.size(); ++i)
                        EXPECT_EQ(receipt.items[i].lineTotal, cartValues[i].text(places)) << "quantity " << i + 1;
                    EXPECT_EQ(receipt.subtotal, cartTotal.text(places));

                    // Uploaded as the till uploads it, the back-end takes it and its row prices it
                    // the same.
                    SyncManagerCompactRequest upload;
                    upload.sellRequests = {request};
                    const MJson body = upload.toMap();
                    const auto refused = backend::refusedBatchRecord(backend::UploadStore::Kind::sale,
                                                                     body["sell_requests"][0]["sells"][0], places);
                    EXPECT_EQ(refused, std::nullopt) << *refused;
                    const MJson reply = backEnd.post(QStringLiteral("connector/api/sync-manger"), body.dump());
                    ASSERT_EQ(reply["data"]["sell_requests"][0].value("status_code", 0), 200) << reply.dump();
                    const auto stored = backEnd.sync.sale(invoice);
                    ASSERT_TRUE(stored.has_value());
                    const MJson &rows = stored->row["sell_lines"];
                    ASSERT_EQ(rows.size(), cartValues.size());
                    Money rowTax;
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        const auto priced = backend::lineAmounts(rows[i], places);
                        EXPECT_EQ(QString::fromStdString(priced.total.text(places)), cartValues[i].text(places))
                            << "quantity " << i + 1;
                        rowTax += *Money::of(QStringView(QString::fromStdString(priced.tax.text(4))));
                    }
                    EXPECT_EQ(rowTax.text(places), receipt.tax) << "the tax within the lines";
                    allLines += cartTotal;

                    // The half case of the rule: 1.00 before 12.5 % tax is 1.125; 0.03 off
                    // before tax takes 0.03375 off with tax, a half of the fourth place, which
                    // comes off whole: 1.0912 a unit, 38.192 for 35.
                    if (places == 2 && std::string(price) == "1.00" && !inclusive && std::string(tax) == "12.5"
                        && std::string(discount.value) == "0.03") {
                        ++halfCases;
                        EXPECT_EQ(cartValues.back().text(places), QStringLiteral("38.19"));
                    }

                    // The refund check takes what the receipt says the last line was paid, and
                    // not a smallest unit more.
                    const MJson lastLine = rows.back()["id"];
                    const auto returnOf = [&](const QString &key, Money refund) {
                        return MJson{{"local_id", key.toStdString()}, {"transaction_id", stored->id},
                                     {"final_total", refund.text(places).toStdString()},
                                     {"transaction_date", "2026-03-07 16:30:00"},
                                     {"products", MJson::array({{{"sell_line_id", lastLine}, {"quantity", 35}}})}}
                            .dump();
                    };
                    const MJson over = backEnd.post(QStringLiteral("connector/api/sell-return"),
                                                    returnOf(invoice + QStringLiteral("-over"), cartValues.back() + smallest));
                    EXPECT_EQ(over.value("status_code", 0), 422) << over.dump();
                    const MJson back = backEnd.post(QStringLiteral("connector/api/sell-return"),
                                                    returnOf(invoice + QStringLiteral("-back"), cartValues.back()));
                    EXPECT_EQ(back.value("status_code", 0), 200) << back.dump();
                    allLines = allLines - cartValues.back();
                }
            }
        }
    }
    if (places == 2)
        EXPECT_EQ(halfCases, 1);

    // The reports count the same lines: what was sold less what came back, and the tax within.
    const MJson products = backEnd.report("product_sales");
    EXPECT_EQ(backEnd.figure(products["summary"]["total_revenue"]), allLines.text(places));
    const MJson summary = backEnd.report("sales_summary");
    EXPECT_EQ(backEnd.figure(summary["summary"]["net_sales"]), allLines.text(places));
}

INSTANTIATE_TEST_SUITE_P(Currencies, PricingRuleTable, ::testing::Values("JPY", "SAR", "KWD"));

// The till makes no sale that the back-end would refuse for ever: a cart whose quantities times
// prices come past what a sale may carry (10^12) is refused with a message and nothing is
// stored; one at the bound is made.
using SaleBound = SaleScenarioTest;

TEST_F(SaleBound, ACartPastWhatASaleMayCarryIsRefused)
{
    openTill();
    struct Case {
        const char *price;
        bool made;
    };
    for (const Case c : {Case{"500000000000.0001", false}, Case{"500000000000", true}}) {
        SCOPED_TRACE(c.price);
        errors.clear();
        const QString invoiceNo = numbering().invoiceNo();
        tapProduct(QStringLiteral("31"), QString::fromLatin1(c.price));
        cart().onUpdateQuantity(cart().orders().back().uuid, 2);
        settle();
        tenderCash(summary().payableTotal());
        const SellsRequestPtr stored = storedSale(invoiceNo);
        if (c.made) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->finalTotal->text(2), QStringLiteral("1000000000000.00"));
            EXPECT_TRUE(errors.empty());
            // And the back-end takes it.
            SyncManagerCompactRequest upload;
            upload.sellRequests = {std::make_shared<SellsRequest>(*stored)};
            const auto refused = backend::refusedBatchRecord(backend::UploadStore::Kind::sale,
                                                             upload.toMap()["sell_requests"][0]["sells"][0], 2);
            EXPECT_EQ(refused, std::nullopt) << *refused;
        } else {
            EXPECT_FALSE(stored);
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().key, QStringLiteral("sale_amount_too_large"));
            EXPECT_EQ(cart().orders().size(), 1u) << "the cart is kept to be mended";
            cart().removeOrder(0);
            settle();
        }
    }
}

} // namespace
} // namespace quillomar::test
