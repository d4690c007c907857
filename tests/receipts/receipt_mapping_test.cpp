/*
 * Checks how sales and returns become the text of a printed receipt, and how the shop, location
 * and cashier around that text are chosen. Small builders make one-line requests and lookup
 * records; parameterized tables feed them to ReceiptMapper and compare the resulting ReceiptModel
 * strings, so rounding and sign are checked exactly as printed. The mapper tests pass their
 * ReceiptContext in directly, while the context tests put records in the PosBoxManager boxes and
 * let ReceiptContextResolver pick among them. Those boxes, the service registry and the TZ
 * variable are shared by the whole process, so a test that changes the registry or TZ undoes it
 * before it ends.
 */
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/checkout_context.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "packages/printing/application/receipt_context_resolver.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "receipts/receipts_fixture.h"
#include "runtime/service_registry.h"
#include "support/sample_records.h"
#include "support/money_literal.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace quillomar::test {
namespace {

using ::testing::ElementsAre;

// Starts from the shared sample line, whose variation is 31, and overrides its prices and
// discount. Tests that want the product's name or SKU on the receipt must therefore pass a
// variation with id 31.
std::shared_ptr<ProductSellLine> saleLine(double unitPrice, std::optional<double> incTax, double quantity,
                                          std::optional<double> discount = {}, std::optional<QString> type = {})
{
    auto line = coldBrewLine(quantity, unitPrice);
    line->unitPriceIncTax = moneyOf(incTax);
    line->discountAmount = moneyOf(discount);
    line->discountType = type;
    return line;
}

std::shared_ptr<VariationModel> variation(std::int64_t id, const QString &name, std::optional<QString> subSku = {},
                                          std::optional<QString> sku = {})
{
    auto v = std::make_shared<VariationModel>();
    v->variationId = id;
    v->productName = name;
    v->subSku = subSku;
    v->sku = sku;
    return v;
}

// Carries no location, so no invoice layout can influence titles. Tests of layout headings build
// their own context instead.
ReceiptContext plainContext()
{
    return ReceiptContext(QStringLiteral("Shop"), nullptr, QStringLiteral("Ali"));
}

struct LineCase {
    // Becomes the suffix of the generated test name, so it must be unique within the table and
    // hold only letters, digits and underscores.
    const char *name;
    double unitPrice;
    std::optional<double> incTax;
    double quantity;
    // Read according to the type beside it: a percentage of the line, or a fixed sum taken off
    // each unit before tax.
    std::optional<double> discount;
    std::optional<QString> type;
    // Expected texts in the order in which the table rows list them. The first is the
    // tax-inclusive unit price before any discount; the line total and the subtotal are after it.
    const char *unitText, *lineTotal, *lineDiscount, *subtotal, *tax;
};

class ReceiptLinePrices : public ReceiptsTest, public ::testing::WithParamInterface<LineCase> {};

// Sends a sale with a single line through the mapper, so the receipt's subtotal and tax must equal
// that line's own figures. No payment or invoice-level amount is set, which leaves nothing else to
// move them.
TEST_P(ReceiptLinePrices, PricesDiscountAndTaxOfOneLine)
{
    const LineCase &c = GetParam();
    SellsRequest sale;
    sale.products = {saleLine(c.unitPrice, c.incTax, c.quantity, c.discount, c.type)};
    const ReceiptModel model =
        ReceiptMapper::fromSale(sale, plainContext(), {}, {variation(31, QStringLiteral("Cold brew"))});
    // An ASSERT, because the checks below index the first item and would read past the end of an
    // empty list.
    ASSERT_EQ(model.items.size(), 1u);
    EXPECT_EQ(model.items[0].name, QStringLiteral("Cold brew"));
    EXPECT_EQ(model.items[0].unitPrice, QString::fromUtf8(c.unitText));
    EXPECT_EQ(model.items[0].lineTotal, QString::fromUtf8(c.lineTotal));
    EXPECT_EQ(model.items[0].discount, QString::fromUtf8(c.lineDiscount));
    EXPECT_EQ(model.subtotal, QString::fromUtf8(c.subtotal));
    EXPECT_EQ(model.tax, QString::fromUtf8(c.tax));
    // The line's discount is in its value, so the lines add up to the subtotal; the receipt's
    // discount row is the invoice's own.
    EXPECT_EQ(model.discount, QStringLiteral("0.00"));
}

// In the percentage row, 2 x 114 is 228; 10% off is 22.80, leaving 205.20, and the tax of 28
// shrinks by the same tenth to 25.20. A fixed 5 is a pre-tax sum per unit, so with 14% tax it
// takes off 5.70 twice, 11.40, and the tax is 14% of 190, 26.60. In freeFixed both prices are
// zero, so there is no tax ratio to scale by: the 3 comes off as it stands and the line goes
// negative rather than stopping at zero.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReceiptLinePrices,
    ::testing::Values(
        LineCase{"percentage", 100, 114, 2, 10, QStringLiteral("percentage"), "114.00", "205.20", "22.80", "205.20",
                 "25.20"},
        LineCase{"fixed", 100, 114, 2, 5, QStringLiteral("fixed"), "114.00", "216.60", "11.40", "216.60", "26.60"},
        LineCase{"untaxed", 100, std::nullopt, 1, std::nullopt, std::nullopt, "100.00", "100.00", "0.00", "100.00",
                 "0.00"},
        LineCase{"freeFixed", 0, 0, 1, 3, QStringLiteral("fixed"), "0.00", "-3.00", "3.00", "-3.00", "0.00"},
        LineCase{"decimalQuantity", 2.5, 2.5, 1.5, std::nullopt, std::nullopt, "2.50", "3.75", "0.00", "3.75",
                 "0.00"}),
    [](const auto &info) { return std::string(info.param.name); });

// Modifiers are three parallel lists of text, matched by position. The mapper emits one receipt
// item per modifier after the product's own item, and each counts with its own quantity, not
// multiplied by the product's.
TEST_F(ReceiptsTest, ModifiersPrintAsTheirOwnLinesWithoutTheItemsQuantity)
{
    SellsRequest sale;
    auto line = saleLine(10, 10, 3);
    line->modifier = QStringList{QStringLiteral("40"), QStringLiteral("99")};
    // The second price is not a number and the quantity list is one entry short, so modifier 99
    // covers both unreadable and absent values. It must still print, as quantity 0 and total 0.00,
    // and not drop out or disturb its neighbour.
    line->modifierPrice = QStringList{QStringLiteral("2.5"), QStringLiteral("x")};
    line->modifierQuantity = QStringList{QStringLiteral("2")};
    sale.products = {line};
    const ReceiptModel model = ReceiptMapper::fromSale(
        sale, plainContext(), {},
        {variation(31, QStringLiteral("Cold brew"), QStringLiteral("CB-1")), variation(40, QStringLiteral("Oat milk"))});
    ASSERT_EQ(model.items.size(), 3u);
    EXPECT_EQ(model.items[0].sku, QStringLiteral("CB-1"));
    EXPECT_EQ(model.items[1], (ReceiptProductModel{QStringLiteral("Oat milk"), {}, QStringLiteral("2"),
                                                   QStringLiteral("2.50"), QStringLiteral("5.00"),
                                                   QStringLiteral("0.00"), {}}));
    // No variation with id 99 is supplied, so the name falls back to the id itself.
    EXPECT_EQ(model.items[2].name, QStringLiteral("Modifier 99"));
    EXPECT_EQ(model.items[2].quantity, QStringLiteral("0"));
    EXPECT_EQ(model.items[2].lineTotal, QStringLiteral("0.00"));
    // 3 x 10 for the drink plus 2 x 2.50 for the oat milk. Multiplying the modifier by the item's
    // quantity would give 45.00.
    EXPECT_EQ(model.subtotal, QStringLiteral("35.00"));
    EXPECT_EQ(model.items[0].quantity, QStringLiteral("3"));
}

struct TotalsCase {
    const char *name;
    std::optional<double> invoiceDiscount;
    std::optional<QString> discountType;
    std::optional<double> shipping;
    std::optional<double> redeemed;
    // Held as text and not as a number so that a row can supply a value that does not parse.
    std::optional<QString> finalTotal;
    std::optional<double> roundOff;
    std::vector<double> payments;
    std::optional<double> changeReturn;
    // Adjustment is the signed gap between the printed total and what the lines, discount,
    // shipping and points add up to. Due and change never go below zero in these rows: an overpaid
    // sale shows 0.00 due and the excess as change.
    const char *discount, *total, *adjustment, *paid, *due, *change, *points;
};

class ReceiptTotals : public ReceiptsTest, public ::testing::WithParamInterface<TotalsCase> {};

// One line of 4 x 25 (subtotal 100) under each case's invoice-level amounts.
TEST_P(ReceiptTotals, InvoiceDiscountShippingPointsAndPayments)
{
    const TotalsCase &c = GetParam();
    SellsRequest sale;
    sale.products = {saleLine(25, 25, 4)};
    sale.discountAmount = moneyOf(c.invoiceDiscount);
    sale.discountType = c.discountType;
    sale.shippingCharges = moneyOf(c.shipping);
    sale.rpRedeemedAmount = moneyOf(c.redeemed);
    // Set only together with the amount. The printed points figure follows the money, 2.00 for an
    // amount of 2, and not this 40.
    sale.rpRedeemed = c.redeemed ? std::optional<std::int64_t>(40) : std::nullopt;
    sale.finalTotal = c.finalTotal ? decimalMoney(*c.finalTotal) : std::nullopt;
    sale.roundOffAmount = moneyOf(c.roundOff);
    sale.changeReturn = moneyOf(c.changeReturn);
    for (double amount : c.payments)
        sale.payments.push_back(std::make_shared<PaymentSellLine>(moneyOf(amount), QStringLiteral("cash")));
    // Customers and variations are left empty because only amounts are checked; a line whose
    // variation is unknown still counts towards the subtotal.
    const ReceiptModel model = ReceiptMapper::fromSale(sale, plainContext(), {}, {});
    EXPECT_EQ(model.subtotal, QStringLiteral("100.00"));
    EXPECT_EQ(model.discount, QString::fromUtf8(c.discount));
    EXPECT_EQ(model.total, QString::fromUtf8(c.total));
    EXPECT_EQ(model.adjustment, QString::fromUtf8(c.adjustment));
    EXPECT_EQ(model.paid, QString::fromUtf8(c.paid));
    EXPECT_EQ(model.due, QString::fromUtf8(c.due));
    EXPECT_EQ(model.change, QString::fromUtf8(c.change));
    EXPECT_EQ(model.pointsAmount, QString::fromUtf8(c.points));
    EXPECT_EQ(model.payments.size(), c.payments.size());
}

// With discount, shipping and points together, 100 - 5 + 7.50 - 2 gives 100.50. A readable final
// total wins over the computed one, so 70 against 100 gives an adjustment of -30.00. Without one,
// or when it cannot be read, the round-off of 0.3 is added to the computed total and becomes the
// adjustment. Payments of 50 and 30 against 70 yield 10.00 change, unless the sale stores its own
// change, which then prints even though it differs: 4.00.
INSTANTIATE_TEST_SUITE_P(
    Totals, ReceiptTotals,
    ::testing::Values(
        TotalsCase{"plain", {}, {}, {}, {}, {}, {}, {100}, {}, "0.00", "100.00", "0.00", "100.00", "0.00", "0.00",
                   "0.00"},
        TotalsCase{"percentageInvoiceDiscount", 10, QStringLiteral("percentage"), {}, {}, {}, {}, {50}, {}, "10.00",
                   "90.00", "0.00", "50.00", "40.00", "0.00", "0.00"},
        TotalsCase{"fixedDiscountShippingPoints", 5, QStringLiteral("fixed"), 7.5, 2, {}, {}, {}, {}, "5.00",
                   "100.50", "0.00", "0.00", "100.50", "0.00", "2.00"},
        TotalsCase{"negativePointsCountAsNone", {}, {}, {}, -3, {}, {}, {}, {}, "0.00", "100.00", "0.00", "0.00",
                   "100.00", "0.00", "0.00"},
        TotalsCase{"storedFinalTotal", {}, {}, {}, {}, QStringLiteral("100.5"), {}, {}, {}, "0.00", "100.50", "0.50",
                   "0.00", "100.50", "0.00", "0.00"},
        TotalsCase{"roundOffWithoutFinalTotal", {}, {}, {}, {}, {}, 0.3, {}, {}, "0.00", "100.30", "0.30", "0.00",
                   "100.30", "0.00", "0.00"},
        TotalsCase{"unreadableFinalTotal", {}, {}, {}, {}, QStringLiteral("abc"), 0.3, {}, {}, "0.00", "100.30",
                   "0.30", "0.00", "100.30", "0.00", "0.00"},
        TotalsCase{"changeComputed", {}, {}, {}, {}, QStringLiteral("70"), {}, {50, 30}, {}, "0.00", "70.00",
                   "-30.00", "80.00", "0.00", "10.00", "0.00"},
        TotalsCase{"changeStored", {}, {}, {}, {}, QStringLiteral("70"), {}, {50, 30}, 4, "0.00", "70.00", "-30.00",
                   "80.00", "0.00", "4.00", "0.00"}),
    [](const auto &info) { return std::string(info.param.name); });

// The tax printed as included is the tax of what the customer paid: the lines' tax scaled by
// what came off the whole sale (an invoice discount, redeemed points), rounded once.
TEST_F(ReceiptsTest, IncludedTaxIsTheTaxOfWhatWasPaid)
{
    struct Case {
        const char *name;
        std::optional<double> percentOff;
        std::optional<double> redeemed;
        const char *tax;
    };
    // Each expected tax is 15.00 times the share of 115.00 that remains: 10% off leaves 103.50, or
    // 0.9, for 13.50; 23 in points leaves 92, or 0.8, for 12.00; both leave 80.50, or 0.7, for
    // 10.50. The discount and the points are both taken from the full 115.00, not one after the
    // other.
    for (const Case &c : {Case{"noAdjustment", {}, {}, "15.00"}, Case{"invoiceDiscount", 10, {}, "13.50"},
                          Case{"points", {}, 23, "12.00"}, Case{"discountAndPoints", 10, 23, "10.50"}}) {
        SCOPED_TRACE(c.name);
        SellsRequest sale;
        sale.products = {saleLine(25, 28.75, 4)}; // 115.00 with 15.00 tax
        sale.discountAmount = moneyOf(c.percentOff);
        sale.discountType = c.percentOff ? std::optional<QString>(QStringLiteral("percentage")) : std::nullopt;
        sale.rpRedeemedAmount = moneyOf(c.redeemed);
        sale.rpRedeemed = c.redeemed ? std::optional<std::int64_t>(40) : std::nullopt;
        const ReceiptModel model = ReceiptMapper::fromSale(sale, plainContext(), {}, {});
        // Invoice discount and points come off below the subtotal, so it stays the same in every
        // case while the tax moves.
        EXPECT_EQ(model.subtotal, QStringLiteral("115.00"));
        EXPECT_EQ(model.tax, QString::fromUtf8(c.tax));
    }
}

// Maps the same sale twice, first as a quotation with gaps in its data and then as a finished
// sale, to show which fallbacks apply and that they give way once real values are present.
TEST_F(ReceiptsTest, SaleKindNumberCustomerAndTitle)
{
    auto customer = std::make_shared<CustomerModel>();
    customer->id = 7;
    customer->firstName = QStringLiteral("Mona");
    customer->lastName = QStringLiteral("Saleh");
    customer->mobile = QStringLiteral("0100");
    SellsRequest sale;
    sale.contactId = QStringLiteral("7");
    sale.transactionId = 77;
    sale.status = QStringLiteral("Quotation");
    // The word null with spaces around it stands for a missing value in stored text and must not
    // reach the receipt as a link.
    sale.invoiceUrl = QStringLiteral(" null ");
    auto location = std::make_shared<BusinessLocation>();
    // A heading of spaces only counts as absent, so the title is the plain Quotation and not a
    // blank line.
    location->invoiceLayout = QStringLiteral(R"({"quotation_heading":"  "})");
    const ReceiptContext context(QStringLiteral("Shop"), location, {});

    ReceiptModel model = ReceiptMapper::fromSale(sale, context, {customer}, {});
    EXPECT_EQ(model.kind, ReceiptKind::quotation);
    // No invoice number is set yet, so the transaction id takes its place. Once invoiceNo is
    // filled in below, it wins over the id, which is still set.
    EXPECT_EQ(model.number, QStringLiteral("77"));
    EXPECT_EQ(model.title, QStringLiteral("Quotation"));
    EXPECT_EQ(model.totalTitle, std::nullopt);
    EXPECT_EQ(model.customerName, QStringLiteral("Mona Saleh"));
    EXPECT_EQ(model.customerMobile, QStringLiteral("0100"));
    EXPECT_TRUE(model.invoiceUrl.isEmpty());
    ASSERT_TRUE(model.layout.has_value());

    sale.status = QStringLiteral("final");
    sale.invoiceNo = QStringLiteral("INV-9");
    // Matches no customer in the list, and the name then stays empty; the mapper neither fails nor
    // prints the raw contact id.
    sale.contactId = QStringLiteral("nobody");
    model = ReceiptMapper::fromSale(sale, plainContext(), {customer}, {});
    EXPECT_EQ(model.kind, ReceiptKind::sale);
    EXPECT_EQ(model.title, std::nullopt);
    EXPECT_EQ(model.number, QStringLiteral("INV-9"));
    EXPECT_TRUE(model.customerName.isEmpty());
    EXPECT_EQ(model.cashier, QStringLiteral("Ali"));
    EXPECT_EQ(model.businessName, QStringLiteral("Shop"));
}

// The quantity keeps whether it was whole or real, and both forms must price alike. The fixed
// product id 15 is what the receipt falls back on when a variation cannot be found.
std::shared_ptr<SellReturnProductRequest> returnedLine(const QString &variationId, WholeOrReal<double> quantity, double price)
{
    auto line = std::make_shared<SellReturnProductRequest>();
    line->variationId = variationId;
    line->productId = QStringLiteral("15");
    line->quantity = quantity;
    line->unitPriceIncTax = Money::orZero(price);
    return line;
}

// Amounts are stated as positive numbers except the total, which is negative on a refund because
// the money goes back to the customer.
struct RefundCase {
    const char *name;
    std::optional<SellReturnRequest::Lines> lines;
    std::optional<WholeOrReal<Money>> discount;
    std::optional<QString> discountType;
    std::optional<WholeOrReal<Money>> finalTotal;
    const char *subtotal, *discountText, *adjustment, *total;
};

class ReceiptRefunds : public ReceiptsTest, public ::testing::WithParamInterface<RefundCase> {};

TEST_P(ReceiptRefunds, RefundAmounts)
{
    const RefundCase &c = GetParam();
    // The final argument, 2, ends up after the hash in the receipt number, and the invoice number
    // gets the RN- prefix. A return built without that argument prints RN-INV-1 alone.
    const SellReturnRequest sellReturn({}, QStringLiteral("2024-03-07T09:05:00"), QStringLiteral("INV-1"), c.discount,
                                       c.discountType, c.lines, false, c.finalTotal, QStringLiteral("Mona"), {},
                                       QStringLiteral("2"));
    const ReceiptModel model =
        ReceiptMapper::fromReturn(sellReturn, plainContext(), {}, {variation(31, QStringLiteral("Cold brew"))});
    EXPECT_EQ(model.kind, ReceiptKind::refund);
    EXPECT_EQ(model.number, QStringLiteral("RN-INV-1#2"));
    EXPECT_EQ(model.title, QStringLiteral("Return / Refund"));
    EXPECT_EQ(model.totalTitle, QStringLiteral("Refund total"));
    EXPECT_EQ(model.date, QStringLiteral("2024-03-07 09:05"));
    EXPECT_EQ(model.subtotal, QString::fromUtf8(c.subtotal));
    EXPECT_EQ(model.discount, QString::fromUtf8(c.discountText));
    EXPECT_EQ(model.adjustment, QString::fromUtf8(c.adjustment));
    EXPECT_EQ(model.total, QString::fromUtf8(c.total));
    EXPECT_TRUE(model.payments.empty());
    EXPECT_EQ(model.paid, QStringLiteral("0.00"));
}

// Without lines, the size of the stored total serves as the subtotal and the discount of 5 is not
// shown, so -40 gives 40.00 and -40.00. In the percentage row, 2 x 20 less 10% is 36, but the
// stored total is 37, so 1.00 appears as the adjustment and -37.00 as the total. The stored total
// may have either sign; the printed one is negative in both rows.
INSTANTIATE_TEST_SUITE_P(
    Refunds, ReceiptRefunds,
    ::testing::Values(
        RefundCase{"noLines", std::nullopt, WholeOrReal<Money>::ofWhole(5), {}, WholeOrReal<Money>::ofReal(Money::fromWhole(-40)), "40.00", "0.00",
                   "0.00", "-40.00"},
        RefundCase{"fixedDiscount",
                   SellReturnRequest::Lines{returnedLine(QStringLiteral("31"), std::int64_t(2), 20),
                                            returnedLine(QStringLiteral("31"), 1.0, 10)},
                   WholeOrReal<Money>::ofWhole(5), QStringLiteral("fixed"), {}, "50.00", "5.00", "0.00", "-45.00"},
        RefundCase{"percentageDiscountAndStoredTotal",
                   SellReturnRequest::Lines{returnedLine(QStringLiteral("31"), std::int64_t(2), 20)},
                   WholeOrReal<Money>::ofReal(Money::fromWhole(10)), QStringLiteral("percentage"), WholeOrReal<Money>::ofWhole(37), "40.00", "4.00",
                   "1.00", "-37.00"},
        // 2 x 2.304 prints as the cents it gives back, and the lines add up to the total.
        RefundCase{"linePricedBeyondTheCent",
                   SellReturnRequest::Lines{returnedLine(QStringLiteral("31"), std::int64_t(2), 2.304)},
                   WholeOrReal<Money>::ofWhole(0), QStringLiteral("fixed"), WholeOrReal<Money>::ofReal(Money::orZero(4.61)), "4.61", "0.00", "0.00",
                   "-4.61"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReceiptsTest, RefundLinesAndCustomerMobile)
{
    // A return names its customer only by name, with no id, so the mobile number has to be looked
    // up by comparing names.
    auto mona = std::make_shared<CustomerModel>();
    mona->name = QStringLiteral("Mona");
    mona->mobile = QStringLiteral("0100");
    auto twin = std::make_shared<CustomerModel>(*mona);
    // The second line has an empty variation id, so it cannot be matched and prints under its
    // product id as Product 15.
    SellReturnRequest::Lines lines{returnedLine(QStringLiteral("31"), 1.5, 10), returnedLine({}, std::int64_t(1), 3)};
    const SellReturnRequest sellReturn({}, {}, QStringLiteral("INV-1"), {}, {}, lines, false, {}, QStringLiteral("Mona"),
                                       {});
    ReceiptModel model =
        ReceiptMapper::fromReturn(sellReturn, plainContext(), {mona}, {variation(31, QStringLiteral("Cold brew"))});
    EXPECT_EQ(model.customerMobile, QStringLiteral("0100"));
    EXPECT_EQ(model.number, QStringLiteral("RN-INV-1"));
    ASSERT_EQ(model.items.size(), 2u);
    EXPECT_EQ(model.items[0].quantity, QStringLiteral("1.5"));
    EXPECT_EQ(model.items[0].lineTotal, QStringLiteral("15.00"));
    EXPECT_EQ(model.items[1].name, QStringLiteral("Product 15"));
    EXPECT_EQ(model.date, QString());

    // With two customers called Mona the name no longer identifies one person, so the mobile is
    // left blank, even though both records hold the same number here.
    model = ReceiptMapper::fromReturn(sellReturn, plainContext(), {mona, twin}, {});
    EXPECT_TRUE(model.customerMobile.isEmpty());
}

// A date that carries a zone is printed in UTC whatever the device's zone; before, such a date
// came out in the device's local time.
TEST(ReceiptDate, ZonedDatesPrintInUtcAndOthersAsWritten)
{
    const QByteArray previous = qgetenv("TZ");
    // Tokyo is nine hours ahead of UTC, so a conversion to local time by mistake would print 18:05
    // for 09:05Z and fail. On a machine already set to UTC, the error would not show.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    // Seconds are cut, not rounded, and a bare date gets midnight. Offsets can carry the result
    // over a day boundary: 01:05 at +02:00 is 23:05 the day before, and 23:30 at -0130 is 01:00
    // the day after. Text that is no valid date, such as month 13, comes back unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"2024-03-07T09:05:00", "2024-03-07 09:05"},
        {"2024-03-07 09:05:59", "2024-03-07 09:05"},
        {"2024-03-07", "2024-03-07 00:00"},
        {"2024-03-07T09:05:00Z", "2024-03-07 09:05"},
        {"2024-03-07T09:05:00.123Z", "2024-03-07 09:05"},
        {"2024-03-07T01:05:00+02:00", "2024-03-06 23:05"},
        {"2024-03-07T23:30:00-0130", "2024-03-08 01:00"},
        {"yesterday", "yesterday"},
        {"", ""},
        {"2024-13-40", "2024-13-40"},
    };
    // EXPECT lets the loop run on after a mismatch, so the zone is still restored below; an ASSERT
    // would return early and leave Tokyo set for later tests.
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(ReceiptMapper::formatDate(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
    // TZ is removed rather than set to an empty text, since an empty TZ is read as UTC and not as
    // the system's zone. The tzset afterwards makes the C library pick up the restored value.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// ---- context

void storeLocation(const QString &id, const QString &name, const std::optional<QString> &layout = {})
{
    auto location = std::make_shared<BusinessLocation>();
    location->id = id;
    location->name = name;
    location->landmark = QStringLiteral("Tower 3");
    location->city = QStringLiteral("Cairo");
    location->zipCode = QStringLiteral("11511");
    location->country = QStringLiteral("Egypt");
    location->mobile = QStringLiteral(" null ");
    location->invoiceLayout = layout;
    PosBoxManager::businessLocationBox().put(BoxKey(id), location);
}

// Goes through the order of choice: a requested id that is stored wins, then the header's branch,
// and with several locations and neither of these, no location at all. The business and cashier
// names are resolved alongside, from records with blank or null parts.
TEST_F(ReceiptsTest, ContextChoosesTheLocationAndNamesTheCashier)
{
    storeLocation(QStringLiteral("1"), QStringLiteral("North"));
    storeLocation(QStringLiteral("2"), QStringLiteral("South"),
                  QStringLiteral(R"({"show_city":1,"show_country":"yes","show_landmark":0})"));
    auto details = std::make_shared<BusinessDetailsModel>();
    details->name = QStringLiteral("   ");
    PosBoxManager::businessDetailsBox().put(BoxKey(1), details);
    auto user = std::make_shared<UserModel>();
    user->surname = QStringLiteral("Mr");
    user->firstName = QStringLiteral("  Ali ");
    user->lastName = QStringLiteral("null");
    user->username = QStringLiteral("ali");
    PosBoxManager::userBox().put(BoxKey(1), user);

    const ReceiptContextResolver withHeader([] { return QStringLiteral("2"); });
    // No location 404 is stored, so the resolver moves on to the header's branch, 2.
    ReceiptContext context = withHeader.resolve(QStringLiteral("404"));
    EXPECT_EQ(context.locationName(), QStringLiteral("South"));
    // The stored business name is only spaces, so the built-in default name is used.
    EXPECT_EQ(context.businessName(), QStringLiteral("Quillomar"));
    // Name parts are trimmed and joined with single spaces, and the last name, the text null, is
    // dropped.
    EXPECT_EQ(context.cashierName(), QStringLiteral("Mr Ali"));
    EXPECT_TRUE(context.mobile().isEmpty());
    // Layout flags may be a number or a word: 1 and yes show a part, 0 hides it. The zip code has
    // no flag in this layout and is left out.
    EXPECT_THAT(context.addressLines(context.layout()), ElementsAre(QStringLiteral("Cairo, Egypt")));

    context = withHeader.resolve(QStringLiteral("1"));
    EXPECT_EQ(context.locationName(), QStringLiteral("North"));
    EXPECT_EQ(context.layout(), std::nullopt);
    // With no layout at all, the landmark and city are shown and the country and zip code are not.
    EXPECT_THAT(context.addressLines(std::nullopt), ElementsAre(QStringLiteral("Tower 3"), QStringLiteral("Cairo")));

    const ReceiptContextResolver noHeader;
    context = noHeader.resolve();
    EXPECT_EQ(context.location(), nullptr);
    EXPECT_TRUE(context.locationName().isEmpty());
    EXPECT_TRUE(context.addressLines(std::nullopt).isEmpty());

    // Now no name part is usable, as the last name is still the text null, so the cashier is shown
    // by username.
    user->surname.reset();
    user->firstName = QStringLiteral(" ");
    PosBoxManager::userBox().put(BoxKey(1), user);
    EXPECT_EQ(noHeader.resolve().cashierName(), QStringLiteral("ali"));
}

// A sole stored location is chosen without any request or header branch, because there is nothing
// to confuse it with. This needs the location box to hold no other entry when the test starts.
TEST_F(ReceiptsTest, ContextWithOneStoredLocationAndNoRecords)
{
    storeLocation(QStringLiteral("5"), QStringLiteral("Only"), QStringLiteral(R"({"show_city":true})"));
    const ReceiptContext context = ReceiptContextResolver().resolve();
    EXPECT_EQ(context.locationName(), QStringLiteral("Only"));
    EXPECT_EQ(context.businessName(), QStringLiteral("Quillomar"));
    EXPECT_TRUE(context.cashierName().isEmpty());
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// A resolver built without a header function asks the registered Selection for the branch. The
// first resolve runs before registration and finds two locations with nothing to decide between
// them, so it gives null; after registration, the same call with an unknown id lands on branch 2.
TEST_F(ReceiptsTest, ContextFollowsTheHeaderBranchOfTheRegisteredSelection)
{
    storeLocation(QStringLiteral("1"), QStringLiteral("North"));
    storeLocation(QStringLiteral("2"), QStringLiteral("South"));
    EXPECT_EQ(ReceiptContextResolver().resolve().location(), nullptr);
    ServiceRegistry::instance().put<CheckoutContext::Selection>(std::make_shared<CheckoutContext::Selection>(
        CheckoutContext::Selection{[] { return std::optional<QString>(QStringLiteral("2")); }, {}}));
    EXPECT_EQ(ReceiptContextResolver().resolve(QStringLiteral("gone")).locationName(), QStringLiteral("South"));
    // The registry outlives this test, and a Selection left in it would give later resolvers a
    // header branch they expect not to have.
    ServiceRegistry::instance().remove<CheckoutContext::Selection>(true);
}

} // namespace
} // namespace quillomar::test
