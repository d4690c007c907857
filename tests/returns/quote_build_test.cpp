// Checking, pricing and building returns; the refunds of several returns add up to the sale.
#include "return_samples.h"

#include "support/test_backend.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/currency.h"
#include "localization/print_language.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/data/models/receipt_context.h"
#include "packages/printing/data/models/receipt_view.h"
#include "support/app_adapters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace quillomar::test {
namespace {

using Micros = std::chrono::sys_time<std::chrono::microseconds>;

Micros microsAt(const QDateTime &time, int extraMicros = 0)
{
    return Micros(std::chrono::milliseconds(time.toMSecsSinceEpoch())) + std::chrono::microseconds(extraMicros);
}

SampleSale saleOf(std::vector<SampleLine> lines, const char *type, double discount, const char *total)
{
    SampleSale s;
    s.lines = std::move(lines);
    s.discountType = QString::fromLatin1(type);
    s.discountAmount = discount;
    s.finalTotal = QString::fromLatin1(total);
    return s;
}

TEST(ReturnSelectionCheck, FirstProblemAsATable)
{
    // 2 x 10 and 1.0001 x 5 (no discount); the whole-only variant repeats the first item.
    SampleSale free = saleOf({{2, 10}, {1.0001, 5, QStringLiteral("16"), 32}}, "fixed", 0, "25.0005");
    SampleSale wholeOnly = saleOf({{2, 10}, {1, 10}}, "fixed", 0, "30");
    const auto partial = PartialReturnService::evaluate(sampleSale(free), {});
    const auto whole = PartialReturnService::evaluate(sampleSale(wholeOnly), {});
    const auto returnedOnce =
        PartialReturnService::evaluate(sampleSale(wholeOnly), {sampleReturn(std::vector<SampleReturnLine>{{2}}, false)});
    const auto blocked = PartialReturnService::evaluate(sampleSale(saleOf({{2, 10}}, "fixed", 0, "19")), {});
    ASSERT_TRUE(partial.partialAllowed);
    ASSERT_FALSE(whole.partialAllowed);

    struct Case {
        const char *name;
        const ReturnableSale *sale;
        ReturnSelection selection;
        std::optional<QString> problem;
    };
    const std::vector<Case> cases = {
        {"a valid part", &partial, {{0, 1}}, std::nullopt},
        {"only zeros", &partial, {{0, 0}, {1, 0}}, QStringLiteral("return_select_items")},
        {"nothing", &partial, {}, QStringLiteral("return_select_items")},
        {"zero for a line that does not exist is ignored", &partial, {{5, 0}, {0, 1}}, std::nullopt},
        {"a quantity for a line that does not exist", &partial, {{5, 1}}, QStringLiteral("return_quantity_invalid")},
        {"a negative quantity", &partial, {{0, -1}}, QStringLiteral("return_quantity_invalid")},
        {"a quantity that is no number", &partial, {{0, std::numeric_limits<double>::quiet_NaN()}},
         QStringLiteral("return_quantity_invalid")},
        {"more than is left", &partial, {{0, 3}}, QStringLiteral("return_quantity_exceeds")},
        {"1.00005 counts as 1.0001", &partial, {{1, 1.00005}}, std::nullopt},
        {"1.00015 counts as 1.0002, above 1.0001", &partial, {{1, 1.00015}}, QStringLiteral("return_quantity_exceeds")},
        {"the first problem in line order", &partial, {{0, 3}, {1, -1}}, QStringLiteral("return_quantity_exceeds")},
        {"whole-only: everything", &whole, {{0, 2}, {1, 1}}, std::nullopt},
        {"whole-only: a line left out", &whole, {{0, 2}}, QStringLiteral("return_repeated_item_whole_only")},
        {"whole-only: less than the remainder", &whole, {{0, 1}, {1, 1}},
         QStringLiteral("return_repeated_item_whole_only")},
        {"whole-only after an earlier return: the rest", &returnedOnce, {{1, 1}}, std::nullopt},
        {"a blocked sale answers its reason", &blocked, {{0, 1}}, QStringLiteral("return_amount_unverifiable")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sale->validate(c.selection), c.problem);
        if (c.problem) {
            try {
                PartialReturnService::build(*c.sale, c.selection, std::nullopt, QDateTime::currentDateTime());
                ADD_FAILURE() << "built";
            } catch (const std::invalid_argument &refusal) {
                EXPECT_EQ(QString::fromLatin1(refusal.what()), *c.problem);
            }
        }
    }
}

// Returns the sale step by step as the sale manager does (evaluate with the returns built so
// far, then build) and checks each refund; the refunds add up to the sale's final total, and
// nothing is left at the end.
struct Step {
    ReturnSelection selection;
    const char *subtotal;
    const char *discount;
    const char *total;
};

// What the customer paid for the sample sale: its stored total at the currency's places.
QString paidText(const SampleSale &s)
{
    return text4(Money(*return_math::decimal4(QString(*s.finalTotal).toDouble())).rounded(currencyPlaces()).units());
}

void returnInSteps(const SampleSale &s, const std::vector<Step> &steps)
{
    const auto sale = sampleSale(s);
    std::vector<std::shared_ptr<const SellReturnRequest>> earlier;
    Money::Rep refunded = 0;
    const QDateTime start(QDate(2026, 3, 5), QTime(14, 0));
    int n = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << "return " << ++n);
        const auto returnable = PartialReturnService::evaluate(sale, earlier);
        ASSERT_EQ(returnable.blockReason, std::nullopt);
        ASSERT_EQ(returnable.validate(step.selection), std::nullopt);
        const ReturnQuote quote = returnable.quote(step.selection);
        EXPECT_EQ(text4(quote.subtotal4), QString::fromLatin1(step.subtotal));
        EXPECT_EQ(text4(quote.discount4), QString::fromLatin1(step.discount));
        EXPECT_EQ(text4(quote.total4), QString::fromLatin1(step.total));
        EXPECT_EQ(quote.subtotal4 - quote.discount4, quote.total4);
        EXPECT_GE(quote.total4, 0);
        const auto record = PartialReturnService::build(returnable, step.selection, std::nullopt, start.addSecs(n));
        EXPECT_EQ(numberText4(*record->finalTotal), QString::fromLatin1(step.total));
        refunded += record->finalTotal->value().units();
        earlier.push_back(record);
    }
    EXPECT_EQ(text4(refunded), paidText(s));
    EXPECT_EQ(PartialReturnService::evaluate(sale, earlier).blockReason, ReturnBlockReason::fullyReturned);
}

TEST(ReturnRefunds, FixedDiscountOneUnitAtATime)
{
    // 1.00 off 3 x 3.33: the cents of the discount fall where they belong, 8.99 in all.
    returnInSteps(saleOf({{3, 3.33}}, "fixed", 1, "8.99"), {
                                                                {{{0, 1}}, "3.3300", "0.3300", "3.0000"},
                                                                {{{0, 1}}, "3.3300", "0.3400", "2.9900"},
                                                                {{{0, 1}}, "3.3300", "0.3300", "3.0000"},
                                                            });
}

TEST(ReturnRefunds, FixedDiscountFirstLineThenTheRest)
{
    returnInSteps(saleOf({{2, 10}, {1, 5, QStringLiteral("16"), 32}}, "fixed", 2.5, "22.50"),
                  {
                      {{{0, 1}}, "10.0000", "1.0000", "9.0000"},
                      {{{0, 1}, {1, 1}}, "15.0000", "1.5000", "13.5000"},
                  });
}

TEST(ReturnRefunds, FixedDiscountOverUnevenLines)
{
    // 2.00 off 7.77 + 2 x 3.33 + 0.99 = 15.42: shares 0.13, 0.43, 1.01 and 0.43.
    returnInSteps(saleOf({{1, 7.77}, {2, 3.33, QStringLiteral("16"), 32}, {1, 0.99, QStringLiteral("17"), 33}}, "fixed",
                         2, "13.42"),
                  {
                      {{{2, 1}}, "0.9900", "0.1300", "0.8600"},
                      {{{1, 1}}, "3.3300", "0.4300", "2.9000"},
                      {{{0, 1}}, "7.7700", "1.0100", "6.7600"},
                      {{{1, 1}}, "3.3300", "0.4300", "2.9000"},
                  });
}

TEST(ReturnRefunds, PercentageDiscountOneUnitAtATime)
{
    // An older till stored 10 per cent off 3 x 3.33 as 8.991; the customer paid 8.99. Each
    // return gives back cents: the 0.999 the sale took off is shared 0.33, 0.34 and 0.33.
    returnInSteps(saleOf({{3, 3.33}}, "percentage", 10, "8.991"), {
                                                                       {{{0, 1}}, "3.3300", "0.3300", "3.0000"},
                                                                       {{{0, 1}}, "3.3300", "0.3400", "2.9900"},
                                                                       {{{0, 1}}, "3.3300", "0.3300", "3.0000"},
                                                                   });
}

TEST(ReturnRefunds, PercentageRemaindersNeverRefundMoreThanWasPaid)
{
    // 12.5 per cent off 3 x 1.99 + 2 x 4.35 = 14.67 is 12.83625, stored by an older till as
    // 12.8363 and paid as 12.84: the 1.83 taken off is shared over the value returned, so the
    // refunds add up to what was paid.
    returnInSteps(saleOf({{3, 1.99}, {2, 4.35, QStringLiteral("16"), 32}}, "percentage", 12.5, "12.8363"),
                  {
                      {{{0, 1}}, "1.9900", "0.2500", "1.7400"},
                      {{{1, 1}}, "4.3500", "0.5400", "3.8100"},
                      {{{0, 2}}, "3.9800", "0.5000", "3.4800"},
                      {{{1, 1}}, "4.3500", "0.5400", "3.8100"},
                  });
    // Half off two units of 0.0001, stored as 0.0001: nothing was paid, nothing is refunded.
    returnInSteps(saleOf({{2, 0.0001}}, "percentage", 50, "0.0001"), {
                                                                          {{{0, 1}}, "0.0000", "0.0000", "0.0000"},
                                                                          {{{0, 1}}, "0.0000", "0.0000", "0.0000"},
                                                                      });
    // Half off two units of 0.01, paid as 0.01: only one return can refund it.
    returnInSteps(saleOf({{2, 0.01}}, "percentage", 50, "0.01"), {
                                                                      {{{0, 1}}, "0.0100", "0.0100", "0.0000"},
                                                                      {{{0, 1}}, "0.0100", "0.0000", "0.0100"},
                                                                  });
}

// A three-decimal price under a percentage discount, charged as the till charges: 3 x 1.125 =
// 3.375 less 10 per cent taken to the cent (0.34) is 3.035, paid as 3.04. Every refund is in
// cents, and together they give back exactly what was paid.
TEST(ReturnRefunds, ASaleChargedInCentsRefundsInCents)
{
    returnInSteps(saleOf({{3, 1.125}}, "percentage", 10, "3.04"), {
                                                                     {{{0, 1}}, "1.1300", "0.1100", "1.0200"},
                                                                     {{{0, 1}}, "1.1200", "0.1200", "1.0000"},
                                                                     {{{0, 1}}, "1.1300", "0.1100", "1.0200"},
                                                                 });
}

TEST(ReturnRefunds, FractionalQuantitiesKeepTheirRemainders)
{
    // 1.5 x 0.3333 is 0.49995, paid as 0.50: a sale paid in cents refunds in cents, so three
    // returns of 0.5 refund 0.17, 0.16 and 0.17, not 0.17 three times.
    returnInSteps(saleOf({{1.5, 0.3333}}, "fixed", 0, "0.5"), {
                                                                  {{{0, 0.5}}, "0.1700", "0.0000", "0.1700"},
                                                                  {{{0, 0.5}}, "0.1600", "0.0000", "0.1600"},
                                                                  {{{0, 0.5}}, "0.1700", "0.0000", "0.1700"},
                                                              });
    // Stored with four places by an older till (1.5 x 0.3335 is 0.50025, stored 0.5003), the
    // same sale was paid 0.50 and refunds in cents as well.
    returnInSteps(saleOf({{1.5, 0.3335}}, "fixed", 0, "0.5003"), {
                                                                     {{{0, 0.5}}, "0.1700", "0.0000", "0.1700"},
                                                                     {{{0, 0.5}}, "0.1600", "0.0000", "0.1600"},
                                                                     {{{0, 0.5}}, "0.1700", "0.0000", "0.1700"},
                                                                 });
}

TEST(ReturnRefunds, AWholeReturnRefundsTheFinalTotal)
{
    struct Case {
        const char *name;
        SampleSale sale;
    };
    const std::vector<Case> cases = {
        {"fixed", saleOf({{3, 3.33}, {2, 1.25, QStringLiteral("16"), 32}}, "fixed", 1.37, "11.12")},
        {"percentage", saleOf({{7, 0.99}, {1, 12.49, QStringLiteral("16"), 32}}, "percentage", 7.5, "17.9635")},
        {"no discount", saleOf({{0.75, 3.3333}}, "fixed", 0, "2.5")},
        {"all off", saleOf({{2, 4.99}}, "percentage", 100, "0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto returnable = PartialReturnService::evaluate(sampleSale(c.sale), {});
        ASSERT_EQ(returnable.blockReason, std::nullopt);
        const auto quote = returnable.quote(returnable.allRemaining());
        EXPECT_EQ(text4(quote.total4), paidText(c.sale));
    }
}

// Each kind of line of a till that rounds every line to the cent, returned one unit, several
// and the rest: every line gives back exactly its rounded total, the sale's discount is shared
// the same way, and the refunds add up to what was paid.
TEST(ReturnRefunds, EachLineGivesBackItsRoundedTotal)
{
    // 2.88 with tax (2.50 without) less 0.50 without tax is 2.304 with tax: 7 cost 16.128, paid 16.13.
    const SampleLine espresso{7, 2.5, QStringLiteral("15"), 31, 801, {}, false, 2.88, 0.5, QStringLiteral("fixed")};
    // 3.45 with tax less 10 per cent is 3.105: 3 cost 9.315, paid 9.32.
    const SampleLine tea{3, 3, QStringLiteral("16"), 32, 802, {}, false, 3.45, 10, QStringLiteral("percentage")};
    // A price of three decimals: 3 x 2.345 is 7.035, paid 7.04.
    const SampleLine bun{3, 2.345, QStringLiteral("17"), 33, 803};
    const SampleLine cup{2, 2.05, QStringLiteral("17"), 33, 804};
    struct Case {
        const char *name;
        SampleSale sale;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"fixed line discount, price with tax",
         saleOf({espresso}, "fixed", 0, "16.13"),
         {{{{0, 2}}, "4.6100", "0.0000", "4.6100"},
          {{{0, 3}}, "6.9100", "0.0000", "6.9100"},
          {{{0, 2}}, "4.6100", "0.0000", "4.6100"}}},
        {"percentage line discount",
         saleOf({tea}, "fixed", 0, "9.32"),
         {{{{0, 1}}, "3.1100", "0.0000", "3.1100"},
          {{{0, 1}}, "3.1000", "0.0000", "3.1000"},
          {{{0, 1}}, "3.1100", "0.0000", "3.1100"}}},
        {"three decimals, one then the rest",
         saleOf({bun}, "fixed", 0, "7.04"),
         {{{{0, 1}}, "2.3500", "0.0000", "2.3500"}, {{{0, 2}}, "4.6900", "0.0000", "4.6900"}}},
        {"all at once", saleOf({espresso, tea, bun}, "fixed", 0, "32.49"),
         {{{{0, 7}, {1, 3}, {2, 3}}, "32.4900", "0.0000", "32.4900"}}},
        // 16.13 + 7.04 = 23.17 less 10 per cent (2.317, 2.32) is 20.85.
        {"10 per cent off the sale",
         saleOf({espresso, bun}, "percentage", 10, "20.85"),
         {{{{0, 2}}, "4.6100", "0.4600", "4.1500"},
          {{{1, 1}}, "2.3500", "0.2400", "2.1100"},
          {{{0, 5}, {1, 2}}, "16.2100", "1.6200", "14.5900"}}},
        // 4.10 less 15 per cent (0.615, 0.62) is 3.48.
        {"15 per cent off the sale", saleOf({cup}, "percentage", 15, "3.48"),
         {{{{0, 1}}, "2.0500", "0.3100", "1.7400"}, {{{0, 1}}, "2.0500", "0.3100", "1.7400"}}},
        // 9.32 + 7.04 = 16.36 less 15 per cent (2.454, 2.45) is 13.91.
        {"15 per cent off discounted lines", saleOf({tea, bun}, "percentage", 15, "13.91"),
         {{{{0, 1}, {1, 1}}, "5.4600", "0.8200", "4.6400"},
          {{{0, 1}}, "3.1000", "0.4600", "2.6400"},
          {{{0, 1}, {1, 2}}, "7.8000", "1.1700", "6.6300"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        returnInSteps(c.sale, c.steps);
    }
}

// An older till stored a sale's total at four places whatever the currency; what changed hands
// was that total at the currency's places. The returns of such a sale in a currency of three
// places (KWD) and of none (JPY) refund in those places, add up to what was paid, and each is
// exactly what the local back-end's refund check allows: not a smallest unit more.
class OlderSaleInOtherCurrencies : public ::testing::Test {
public:
    static void putCurrency(const char *code)
    {
        auto details = std::make_shared<BusinessDetailsModel>();
        details->id = 12;
        auto currency = std::make_shared<Currency>();
        currency->code = QString::fromLatin1(code);
        details->currency = currency;
        PosBoxManager::businessDetailsBox().put(BoxKey(12), details);
    }

    ScopedBoxDatabase boxes;
};

// The local back-end's upload endpoints, checking refunds in the currency's places.
struct RefundCheck {
    explicit RefundCheck(int places) : sync(routes) { sync.checkRefunds(places); }

    // Stores the sale as the back-end got it (paid in full): the sale as the till holds it after
    // the upload, with the back-end's ids.
    std::shared_ptr<SellsRequest> plant(SampleSale s)
    {
        auto element = sampleSale(s)->toJson()["sells"][0];
        element["local_id"] = element["invoice_no"];
        element["payments"] = nlohmann::ordered_json::array({{{"amount", element["final_total"]}, {"method", "cash"}}});
        const std::int64_t id = sync.plantSale(element);
        EXPECT_GT(id, 0);
        if (id == 0)
            return sampleSale(s);
        const auto rows = sync.sales().back().row["sell_lines"];
        for (std::size_t i = 0; i < s.lines.size(); ++i)
            s.lines[i].sellLineId = rows[i]["id"].get<std::int64_t>();
        auto sale = sampleSale(s);
        sale->transactionId = id;
        return sale;
    }
    // Sends the return with its refund as given: the back-end's "status_code".
    int send(const SellReturnRequest &record, const QString &refund, const QString &key)
    {
        auto body = record.toJson();
        body["local_id"] = key.toStdString();
        body["final_total"] = refund.toStdString();
        RecordedRequest request;
        request.method = "POST";
        request.path = QStringLiteral("connector/api/sell-return");
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QByteArray::fromStdString(body.dump());
        const auto reply = nlohmann::json::parse(routes.respond(request).body.toStdString(), nullptr, false);
        return reply.is_object() ? reply.value("status_code", 0) : 0;
    }

    TestBackend routes;
    SyncBackendFake sync;
};

TEST_F(OlderSaleInOtherCurrencies, RefundInTheCurrencysPlacesAsTheBackEndChecksThem)
{
    struct Case {
        const char *currency;
        SampleSale sale;
        std::vector<Step> steps;
        const char *smallest;
    };
    const std::vector<Case> cases = {
        // 3 x 1.2345 + 2 x 0.4567 = 4.6169 less 0.25 is 4.3669, paid 4.367. The lines come to
        // 3.704 and 0.913 in fils; the 0.25 off is shared over the value returned.
        {"KWD",
         saleOf({{3, 1.2345, QStringLiteral("15"), 31, 901}, {2, 0.4567, QStringLiteral("16"), 32, 902}}, "fixed", 0.25,
                "4.3669"),
         {{{{0, 1}}, "1.2350", "0.0670", "1.1680"},
          {{{1, 2}}, "0.9130", "0.0490", "0.8640"},
          {{{0, 2}}, "2.4690", "0.1340", "2.3350"}},
         "0.001"},
        // 3 x 333 less 10 per cent is 899.1, paid 899 yen: the 100 taken off is shared 33, 34
        // and 33, where the four-place refunds (299.7 each) would be paid as 300 and the second
        // refused by the back-end (it allows 299).
        {"JPY",
         saleOf({{3, 333, QStringLiteral("15"), 31, 901}}, "percentage", 10, "899.1"),
         {{{{0, 1}}, "333.0000", "33.0000", "300.0000"},
          {{{0, 1}}, "333.0000", "34.0000", "299.0000"},
          {{{0, 1}}, "333.0000", "33.0000", "300.0000"}},
         "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currency);
        putCurrency(c.currency);
        const int places = currencyPlaces();
        RefundCheck backEnd(places);
        returnInSteps(c.sale, c.steps);
        const auto sale = backEnd.plant(c.sale);

        std::vector<std::shared_ptr<const SellReturnRequest>> earlier;
        const QDateTime start(QDate(2026, 3, 5), QTime(15, 0));
        int n = 0;
        for (const auto &step : c.steps) {
            SCOPED_TRACE(testing::Message() << "return " << ++n);
            const auto returnable = PartialReturnService::evaluate(sale, earlier);
            ASSERT_EQ(returnable.blockReason, std::nullopt);
            EXPECT_EQ(returnable.places, places);
            const auto record = PartialReturnService::build(returnable, step.selection, std::nullopt, start.addSecs(n));
            const Money refund = record->finalTotal->value();
            EXPECT_EQ(refund.rounded(places), refund) << "a refund in the currency's places";
            const Money more = refund + *Money::of(QStringView(QString::fromLatin1(c.smallest)));
            EXPECT_EQ(backEnd.send(*record, more.text(places), QStringLiteral("over-%1").arg(n)), 422);
            EXPECT_EQ(backEnd.send(*record, refund.text(places), record->modelId()), 200);
            earlier.push_back(record);
        }
    }
}

// The return slip's table in the currency's places: a percentage-discount return prints the share
// of the discount it keeps back as its discount, also when that share is a smallest unit off the
// percent of its own subtotal (the second of three units of 10 % off 3 x 3.33 paid 8.99), so the
// subtotal less the discount is the refund and no "Tax and adjustments" row stands under them.
TEST_F(OlderSaleInOtherCurrencies, TheReturnSlipPrintsTheDiscountShareItRefunds)
{
    struct Slip {
        const char *subtotal, *discount, *total;
    };
    struct Case {
        const char *currency;
        SampleSale sale;
        std::vector<Slip> slips; // one unit returned at a time
    };
    const std::vector<Case> cases = {
        {"USD", saleOf({{3, 3.33}}, "percentage", 10, "8.99"),
         {{"3.33", "0.33", "-3.00"}, {"3.33", "0.34", "-2.99"}, {"3.33", "0.33", "-3.00"}}},
        {"KWD", saleOf({{3, 3.333}}, "percentage", 10, "8.999"),
         {{"3.333", "0.333", "-3.000"}, {"3.333", "0.334", "-2.999"}, {"3.333", "0.333", "-3.000"}}},
        {"JPY", saleOf({{3, 333}}, "percentage", 10, "899"), {{"333", "33", "-300"}, {"333", "34", "-299"}, {"333", "33", "-300"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currency);
        putCurrency(c.currency);
        const int places = currencyPlaces();
        auto sale = sampleSale(c.sale);
        sale->transactionId = 88;
        std::vector<std::shared_ptr<const SellReturnRequest>> earlier;
        const QDateTime start(QDate(2026, 3, 5), QTime(16, 0));
        for (std::size_t n = 0; n < c.slips.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "unit " << n + 1);
            const auto returnable = PartialReturnService::evaluate(sale, earlier);
            ASSERT_EQ(returnable.blockReason, std::nullopt);
            const auto record = PartialReturnService::build(returnable, {{0, 1}}, std::nullopt, start.addSecs(qint64(n)));
            const ReceiptModel slip =
                ReceiptMapper::fromReturn(*record, ReceiptContext(QStringLiteral("Shop"), nullptr, QString()), {}, {});
            EXPECT_EQ(slip.subtotal, QString::fromLatin1(c.slips[n].subtotal));
            EXPECT_EQ(slip.discount, QString::fromLatin1(c.slips[n].discount));
            EXPECT_EQ(slip.total, QString::fromLatin1(c.slips[n].total));
            EXPECT_EQ(slip.adjustment, Money().text(places));
            for (const auto &row : ReceiptView::compose(slip).totals)
                EXPECT_NE(row.label, PrintTranslation::printTr(QStringLiteral("receipt_adjustments")));
            earlier.push_back(record);
        }
    }
}

TEST(ReturnRecordBuilding, TheRecordCarriesTheSaleTheQuoteAndTheTime)
{
    auto sale = sampleSale(saleOf({{3, 3.33, QStringLiteral("15"), 31, 901}, {4, 2, QStringLiteral("16"), 32}},
                                  "percentage", 10, "16.191"));
    sale->transactionId = 5501;
    const auto returnable = PartialReturnService::evaluate(sale, {});
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 7, 9, 123));
    const auto record = PartialReturnService::build(returnable, {{0, 1}, {1, 2.5}}, QStringLiteral("Mira Holt"),
                                                    microsAt(when, 456));

    EXPECT_EQ(record->transactionDate, QStringLiteral("2026-03-05 14:07:09.123456"));
    EXPECT_EQ(record->returnKey, QString::number(when.toMSecsSinceEpoch() * 1000 + 456, 36));
    EXPECT_EQ(record->modelId(), QStringLiteral("RN-INV-7#") + *record->returnKey);
    EXPECT_EQ(record->invoiceNo, QStringLiteral("INV-7"));
    EXPECT_EQ(record->locationId, QStringLiteral("1"));
    EXPECT_EQ(record->transactionId, 5501);
    EXPECT_EQ(record->customerName, QStringLiteral("Mira Holt"));
    EXPECT_FALSE(record->isSync);
    EXPECT_EQ(record->discountType, QStringLiteral("percentage"));
    EXPECT_EQ(*record->discountAmount, WholeOrReal<Money>::ofWhole(10));
    // 3.33 + 5.00 of the lines' 17.99, less its share of the 1.80 the 10 per cent took off
    // what was paid (16.19): 0.83.
    EXPECT_EQ(*record->finalTotal, WholeOrReal<Money>::ofReal(Money::orZero(7.5)));
    ASSERT_TRUE(record->products);
    ASSERT_EQ(record->products->size(), 2u);
    const auto &first = *(*record->products)[0];
    EXPECT_EQ(first.sellLineId, 901);
    EXPECT_EQ(first.quantity.whole(), 1);
    EXPECT_EQ(first.unitPriceIncTax, Money::orZero(3.33));
    EXPECT_EQ(first.productId, QStringLiteral("15"));
    EXPECT_EQ(first.variationId, QStringLiteral("31"));
    const auto &second = *(*record->products)[1];
    EXPECT_FALSE(second.sellLineId.has_value());
    EXPECT_EQ(second.quantity.real(), 2.5);
    EXPECT_EQ(second.variationId, QStringLiteral("32"));

    // Whole quantities are stored as whole numbers; the date omits zero microseconds; a
    // microsecond later gives another key and so another record.
    const auto whole = PartialReturnService::build(returnable, {{1, 2.0}}, std::nullopt, microsAt(when));
    EXPECT_TRUE((*whole->products)[0]->quantity.isWhole());
    EXPECT_EQ(whole->transactionDate, QStringLiteral("2026-03-05 14:07:09.123"));
    const auto next = PartialReturnService::build(returnable, {{1, 2.0}}, std::nullopt, microsAt(when, 1));
    EXPECT_NE(next->modelId(), whole->modelId());
    EXPECT_EQ(PartialReturnService::returnKeyText(Micros(std::chrono::microseconds(36 * 36 + 35))), QStringLiteral("10z"));
}

TEST(ReturnRecordBuilding, AFixedShareIsTheRecordsDiscountAmount)
{
    const auto returnable = PartialReturnService::evaluate(sampleSale(saleOf({{3, 3.33}}, "fixed", 1, "8.99")), {});
    const auto record = PartialReturnService::build(returnable, {{0, 2}}, std::nullopt, QDateTime::currentDateTime());
    EXPECT_EQ(record->discountType, QStringLiteral("fixed"));
    EXPECT_EQ(*record->discountAmount, WholeOrReal<Money>::ofReal(Money::orZero(0.67)));
    EXPECT_EQ(*record->finalTotal, WholeOrReal<Money>::ofReal(Money::orZero(5.99)));
}

} // namespace
} // namespace quillomar::test
