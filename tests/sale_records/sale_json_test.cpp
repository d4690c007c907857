// The sale's upload body, its reading of back-end rows and its status rules.
#include "sale_support.h"

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quillomar::test {
namespace {

// parse throws nlohmann's parse_error, itself a std::exception, when the text is malformed.
// Literals passed here must be well-formed JSON, so that a throw expected further down comes from
// fromApi and not from the fixture.
nlohmann::json row(const char *text)
{
    return nlohmann::json::parse(text);
}

// The sale goes through its stored bytes before toJson is called, so the pinned text covers what
// storage gives back as well as the upload form. A field lost or changed in kind on the way would
// show up here.
TEST(SaleJson, UploadOfAStoredSaleIsExactText)
{
    // The writer and the reader both take the address of this registry, so it has to outlive them.
    const AdapterRegistry registry = appAdapters(newProtectedStore());
    BinaryWriter writer(&registry);
    writer.writeRecord(*sampleSale());
    BinaryReader reader(writer.bytes(), &registry);
    // The reader hands back a generic record. The cast gives null for any other type, and the
    // assertion then stops the test before the pointer is used.
    const auto stored = std::dynamic_pointer_cast<const SellsRequest>(reader.read().record());
    ASSERT_TRUE(stored);

    // Text is compared, so key order and number spelling count: the sale's total is quoted while
    // the other amounts are numbers, and a whole quantity has no decimal point. Some unset values
    // go out as null (user_id), others are left out (sell_line_id). The change agrees with the
    // payment: 30.0 - 20.85 = 9.15. The accented letter sits in an ordinary literal because raw
    // strings do not process escapes.
    EXPECT_EQ(stored->toJson().dump(),
              R"({"is_sync":false,"sell_type":1,"transaction_id":null,"invoice_no":"POS-1001",)"
              R"("is_returned":false,"sells":[{"location_id":"2","user_id":null,"contact_id":"7",)"
              R"("selling_price_group_id":null,"products":[{"product_id":"15","variation_id":31,)"
              R"("quantity":2,"unit_price":10.5,"unit_price_inc_tax":12.075,"children_type":"",)"
              R"("tax_rate_id":3,"discount_amount":1.5,"discount_type":"fixed","note":"no sugar"}],)"
              R"("payments":[{"amount":30.0,"method":"cash","account_id":null}],)"
              R"("final_total":"20.85","transaction_date":"2026-03-01 09:15:02.123",)"
              R"("invoice_no":"POS-1001","status":"final","discount_amount":0.0,)"
              R"("discount_type":"fixed","sale_note":"Bon app)" "\xc3\xa9" R"(tit",)"
              R"("shipping_charges":0.0,"change_return":9.15}]})");
}

TEST(SaleJson, SuspendedQuotationAndCreditSalesGoOutAsTheBackEndExpects)
{
    auto sale = sampleSale()->copyWith({.isCreditSale = 1, .status = QStringLiteral("suspend")});
    // The two ids differ so that a swap is caught: 990 goes to the top level of the body, and 812,
    // the resumed transaction, goes inside the sells entry under the same key name.
    sale->resumedTransactionId = 812;
    sale->transactionId = 990;
    const auto body = sale->toJson();
    EXPECT_EQ(body["transaction_id"], 990);
    const auto &entry = body["sells"][0];
    // The local status "suspend" is not sent as such; it travels as "final" plus the is_suspend
    // flag.
    EXPECT_EQ(entry["status"], "final");
    EXPECT_EQ(entry["is_suspend"], 1);
    EXPECT_EQ(entry["is_credit_sale"], 1);
    EXPECT_EQ(entry["transaction_id"], 812);

    struct Case {
        const char *status;
        std::vector<const char *> accepted;
    };
    // Each local status is listed with the server statuses it accepts. A suspended sale accepts
    // "final" because that is what it was uploaded as, and it refuses "suspend" itself.
    const std::vector<Case> cases = {
        {"suspend", {"final"}},
        {"quotation", {"quotation", "draft"}},
        {"final", {"final"}},
        {"draft", {"draft"}},
    };
    for (const auto &c : cases) {
        const auto s = sampleSale()->copyWith({.status = QString::fromLatin1(c.status)});
        // Every local status is tried against all five server statuses, so the refusals are
        // checked too; "credit_sale", for example, is accepted by none.
        for (const char *server : {"final", "draft", "quotation", "suspend", "credit_sale"}) {
            const bool expected = std::find_if(c.accepted.begin(), c.accepted.end(),
                                               [&](const char *a) {
                                                   // The string_view makes this a comparison of
                                                   // characters; two const char pointers would compare
                                                   // addresses.
                                                   return std::string_view(a) == server;
                                               })
                != c.accepted.end();
            EXPECT_EQ(s->acceptsServerStatus(QString::fromLatin1(server)), expected)
                << c.status << " / " << server;
        }
    }

    // Only the required fields: the sale object holds exactly these keys.
    SellsRequest::Required required;
    required.contactId = QStringLiteral("1");
    required.invoiceNo = QStringLiteral("A-1");
    required.status = QStringLiteral("draft");
    const SellsRequest bare(required);
    EXPECT_EQ(bare.toJson()["sells"][0].dump(),
              R"({"location_id":null,"user_id":null,"contact_id":"1","selling_price_group_id":null,)"
              R"("products":[],"payments":[],"final_total":null,"invoice_no":"A-1","status":"draft"})");

    // copyWith never clears, and keeps the sale marker.
    const auto synced = sampleSale()->copyWith({.isSynced = true});
    EXPECT_TRUE(synced->isSynced());
    EXPECT_EQ(synced->status, QStringLiteral("final"));
    EXPECT_EQ(synced->sellTypeIndex, 1);
    EXPECT_FALSE(synced->isInBox());
    // The model id equals the invoice number. Sales are put into their box under this id, so
    // changing it would change the key by which they are found.
    EXPECT_EQ(synced->modelId(), QStringLiteral("POS-1001"));
}

TEST(SaleJson, LinesGiveOnlyWhatTheyHold)
{
    ProductSellLine line;
    line.productId = QStringLiteral("3");
    line.variationId = 4;
    line.quantity = 1;
    line.unitPrice = 5_money;
    // Unset optional fields are left out of a line, but children_type is written even when empty.
    // A price of 5 is spelled 5.0, while a quantity of 1 stays 1.
    EXPECT_EQ(line.toJson().dump(),
              R"({"product_id":"3","variation_id":4,"quantity":1,"unit_price":5.0,"children_type":""})");
    line.isModifier = true;
    line.quantity = 0.5;
    line.modifier = QStringList{QStringLiteral("8")};
    EXPECT_EQ(line.toJson()["children_type"], "modifier");
    EXPECT_EQ(line.toJson()["quantity"], 0.5);
    EXPECT_EQ(line.toJson()["modifier"], nlohmann::ordered_json::array({"8"}));

    const PaymentSellLine payment(12.5_money, QStringLiteral("cash"));
    EXPECT_EQ(payment.toJson().dump(), R"({"amount":12.5,"method":"cash","account_id":null})");

    // The match is case-sensitive: "Percentage" falls back to fixed, just as a missing text does.
    EXPECT_EQ(parseDiscountType(QStringLiteral("percentage")), DiscountType::percentage);
    for (const auto &text : {std::optional<QString>(QStringLiteral("Percentage")),
                             std::optional<QString>(QStringLiteral("fixed")),
                             std::optional<QString>()})
        EXPECT_EQ(parseDiscountType(text), DiscountType::fixed);
    EXPECT_EQ(paymentMethodName(PaymentMethods::bankTransfer), QStringLiteral("bank_transfer"));
    EXPECT_EQ(paymentMethodsText(PaymentMethods::cash), QStringLiteral("PaymentMethods.cash"));
    EXPECT_EQ(sellRequestStatusText(SellRequestType::returnInvoice), QStringLiteral("sell_return"));
}

TEST(SaleJson, BackEndRowsAreReadByTheirRules)
{
    const auto sale = SellsRequest::fromApi(row(R"({
        "id": 501, "invoice_no": "POS-77", "transaction_date": "2026-02-02 10:00:00",
        "location_id": 2, "contact_id": 9, "status": "final", "is_suspend": "1",
        "sub_status": "quotation", "final_total": "45.5000", "discount_amount": "2.5",
        "shipping_charges": null, "rp_redeemed": 2.7, "rp_redeemed_amount": 0,
        "additional_notes": null, "sale_note": "note", "is_quotation": 1,
        "sell_lines": [{"product_id": 15, "variation_id": 9, "product_variations": {"id": 7},
                        "quantity": "2.5", "unit_price": "90", "unit_price_inc_tax": "99",
                        "line_discount_amount": "10", "unit_price_before_discount": "100",
                        "sell_line_note": "  ", "id": 3, "tax_id": null,
                        "quantity_returned": "-1"}],
        "payment_lines": [{"amount": "50", "method": "cash", "is_return": 0},
                          {"amount": "20", "method": "card", "card_number": "4111",
                           "transaction_id": 501, "business_id": 1},
                          {"amount": "5", "method": "cash", "is_return": "1"}]
    })"));
    EXPECT_EQ(sale->transactionId, 501);
    // The is_suspend flag outranks the row's "final" status, its quotation sub_status and its
    // is_quotation flag.
    EXPECT_EQ(sale->status, QStringLiteral("suspend"));
    EXPECT_EQ(sale->locationId, QStringLiteral("2"));
    EXPECT_EQ(sale->contactId, QStringLiteral("9"));
    EXPECT_EQ(sale->finalTotal, 45.5_money);
    EXPECT_EQ(sale->discountAmount, 2.5_money);
    EXPECT_FALSE(sale->shippingCharges);
    // Fractional points are cut, not rounded: 2.7 gives 2.
    EXPECT_EQ(sale->rpRedeemed, 2);
    EXPECT_FALSE(sale->rpRedeemedAmount);
    EXPECT_EQ(sale->salesNote, QStringLiteral("note"));
    EXPECT_EQ(sale->isQuotation, true);
    // The payment line marked is_return becomes the change of 5 and is not kept as a payment,
    // which is why two of the three lines remain below.
    EXPECT_EQ(sale->changeReturn, 5_money);
    EXPECT_TRUE(sale->isSync);
    EXPECT_FALSE(sale->isReturned);
    ASSERT_EQ(sale->payments.size(), 2u);
    EXPECT_EQ(sale->payments[1]->cardNumber, QStringLiteral("4111"));
    EXPECT_EQ(sale->payments[1]->transactionId, QStringLiteral("501"));
    ASSERT_EQ(sale->products.size(), 1u);
    const auto &line = *sale->products.front();
    // The id nested in product_variations (7) is taken over the row's own variation_id (9).
    EXPECT_EQ(line.variationId, 7);
    EXPECT_EQ(line.quantity, 2.5);
    // With a line discount, the price before discount is the one held. The tax-inclusive price is
    // scaled to match: 99 / 90 = 1.1, and 100 * 1.1 = 110. Taking the discount off again gives
    // (100 - 10) * 1.1 = 99, the figure in the row.
    EXPECT_EQ(line.unitPrice, 100_money);
    EXPECT_EQ(line.unitPriceIncTax, 110_money);
    EXPECT_EQ(line.discountAmount, 10_money);
    EXPECT_EQ(line.netUnitPriceIncTax(), 99_money);
    EXPECT_FALSE(line.note);
    EXPECT_EQ(line.sellLineId, 3);
    // A negative returned quantity is dropped, whereas the zero in the next row is kept as zero.
    EXPECT_FALSE(line.quantityReturned);

    const auto undiscounted = ProductSellLine::fromApi(row(R"({"product_id": 1,
        "variation_id": 9, "quantity": 1, "unit_price": "90", "unit_price_inc_tax": "99",
        "line_discount_amount": "0", "unit_price_before_discount": "100",
        "quantity_returned": 0})"));
    // When the line discount is zero, unit_price_before_discount is ignored and the row's 90 and
    // 99 stand.
    EXPECT_EQ(undiscounted->unitPrice, 90.0_money);
    EXPECT_EQ(undiscounted->unitPriceIncTax, 99.0_money);
    EXPECT_EQ(undiscounted->quantityReturned, 0.0);

    struct Bad {
        const char *row;
        const char *message;
    };
    // A missing or unreadable price has its own message; a bad quantity, a fractional id or a
    // missing variation shares the other. Unlike reward points, an id of 3.5 is refused and not
    // cut to 3.
    const std::vector<Bad> bad = {
        {R"({"product_id":1,"variation_id":9,"quantity":"x","unit_price":"1"})", "line_value_invalid"},
        {R"({"product_id":1,"variation_id":9,"quantity":1,"unit_price":"1","id":3.5})", "line_value_invalid"},
        {R"({"product_id":1,"quantity":1,"unit_price":"1"})", "line_value_invalid"},
        {R"({"product_id":1,"variation_id":9,"quantity":1,"unit_price":"abc"})", "product_price_invalid"},
        {R"({"product_id":1,"variation_id":9,"quantity":1})", "product_price_invalid"},
    };
    for (const auto &b : bad) {
        try {
            ProductSellLine::fromApi(row(b.row));
            ADD_FAILURE() << b.row;
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), b.message) << b.row;
        }
    }
    // The missing sell_lines causes this failure: the rows in the last loop add an empty list and
    // are read, even without payment_lines.
    EXPECT_THROW(SellsRequest::fromApi(row(R"({"contact_id": 1})")), std::exception);
    // One unreadable payment fails the whole sale, here through its amount and next through a
    // method that is not text.
    EXPECT_THROW(SellsRequest::fromApi(row(
                     R"({"contact_id":1,"sell_lines":[],"payment_lines":[{"amount":"x","method":"cash"}]})")),
                 std::exception);
    EXPECT_THROW(SellsRequest::fromApi(row(
                     R"({"contact_id":1,"sell_lines":[],"payment_lines":[{"amount":"1","method":3}]})")),
                 std::exception);
    // Zero, negative or non-numeric points leave the field unset without failing the sale. The
    // escaped quotes make the last value a JSON string.
    for (const char *points : {"0", "-3", "\"many\""}) {
        const auto s = SellsRequest::fromApi(row(
            (std::string(R"({"contact_id":1,"sell_lines":[],"rp_redeemed":)") + points + "}").c_str()));
        EXPECT_FALSE(s->rpRedeemed) << points;
    }
}

} // namespace
} // namespace quillomar::test
