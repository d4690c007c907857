/*
 * Pins every form a sell return passes through: stored bytes, upload JSON, back-end rows and the
 * completed copy of a downloaded return. Returns enter through fromJson, fromApi or readStored and
 * leave through toJson or writeStored, and the tests chain these to show that nothing changes on
 * the way. Expected bytes are built by hand with a small builder, so a change of the stored layout
 * fails even when writer and reader still agree with each other. A return read by fromApi may hold
 * lines with only a sale line and a quantity; completeDownloadedReturn then fills them in or drops
 * them.
 */
#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/sell_return/domain/downloaded_return.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>

namespace quillomar {
namespace {

using json = nlohmann::json;

// Hand-built pieces of the stored form: tag bytes and little-endian values.
struct Bytes {
    QByteArray out;
    // Each method returns the builder itself, so a record can be written as one chain in the order
    // of its bytes.
    Bytes &byte(int b)
    {
        out.append(char(b));
        return *this;
    }
    Bytes &dbl(double v)
    {
        char raw[8];
        std::memcpy(raw, &v, 8);
        out.append(raw, 8); // the build machines are little-endian
        return *this;
    }
    // Shifting puts the lowest byte first on any machine, unlike dbl, which copies the host's
    // order. The length 19 becomes 13 00 00 00.
    Bytes &u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(int((v >> (8 * i)) & 0xff));
        return *this;
    }
    // An integer is stored as a double too, so only the kind byte, 1 here and 2 in real, tells a
    // whole number from a real one.
    Bytes &integer(int field, double v) { return byte(field).byte(1).dbl(v); }
    Bytes &real(int field, double v) { return byte(field).byte(2).dbl(v); }
    // Kind 4 is followed by the length in bytes and then the text without a terminator. strlen
    // counts bytes and not characters, which is what the length has to be for non-ASCII text.
    Bytes &text(int field, const char *t)
    {
        byte(field).byte(4).u32(std::uint32_t(std::strlen(t)));
        out.append(t);
        return *this;
    }
    // An absent field still writes its number and the kind 0, with no payload, and it counts
    // towards the record's field count.
    Bytes &absent(int field) { return byte(field).byte(0); }
};

std::shared_ptr<SellReturnProductRequest> line(std::optional<std::int64_t> sellLineId,
                                               WholeOrReal<double> quantity, double price)
{
    auto l = std::make_shared<SellReturnProductRequest>();
    l->sellLineId = sellLineId;
    l->quantity = quantity;
    l->unitPriceIncTax = Money::orZero(price);
    l->productId = QStringLiteral("3");
    l->variationId = QStringLiteral("4");
    return l;
}

// The discount is a whole 3 and the total a real 21, the price of two pieces at 10.5, so one
// sample covers both number kinds. The customer name is left out to exercise an absent field, and
// the key is a parameter because null, empty and filled keys behave differently.
SellReturnRequest sampleReturn(std::optional<QString> returnKey = QStringLiteral("k1"))
{
    return SellReturnRequest(55, QStringLiteral("2026-01-02 10:00:00"), QStringLiteral("INV-7"),
                             WholeOrReal<Money>::ofWhole(3), QStringLiteral("fixed"),
                             SellReturnRequest::Lines{line(9, std::int64_t(2), 10.5)}, false,
                             WholeOrReal<Money>::ofReal(Money::fromWhole(21)), std::nullopt, QStringLiteral("BL1"),
                             std::move(returnKey));
}

class ReturnStoredForm : public ::testing::Test {
protected:
    // The lines inside a return are records of their own type, so writing and reading them goes
    // through the registry even where the return itself is handled by its static functions.
    void SetUp() override { PosBoxManager::registerAdapters(registry_, appBoxTable(test::newProtectedStore())); }
    AdapterRegistry registry_;
};

TEST_F(ReturnStoredForm, TwelveFieldsWithNestedLinesMatchTheGoldenBytes)
{
    BinaryWriter writer(&registry_);
    // writeStored emits the field count and the fields but no type tag, so the expected bytes
    // start with 12 and the reader below begins with readFields instead of read.
    SellReturnRequest::writeStored(writer, sampleReturn());

    Bytes expected;
    expected.byte(12)
        .integer(0, 0)
        .integer(1, 55)
        .text(2, "2026-01-02 10:00:00")
        .text(3, "INV-7")
        .integer(4, 3)
        .text(5, "fixed");
    // field 6: a list of one record of type 29 (tag 32 + 29)
    expected.byte(6).byte(10).u32(1).byte(61).byte(5);
    expected.integer(0, 9).integer(1, 2).real(2, 10.5).text(3, "3").text(4, "4");
    // Kind 3 is a flag with a one-byte value, here the false isSync. Field 9 is the customer name
    // the sample leaves out.
    expected.byte(7).byte(3).byte(0)
        .real(8, 21.0)
        .absent(9)
        .text(10, "BL1")
        .text(11, "k1");
    // Comparing hex text makes a failure print both byte strings in readable form.
    EXPECT_EQ(writer.bytes().toHex().toStdString(), expected.out.toHex().toStdString());

    BinaryReader reader(writer.bytes(), &registry_);
    const auto back = SellReturnRequest::readStored(reader.readFields());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(*back == sampleReturn());
    // Whole and real numbers keep their kind through storage.
    EXPECT_TRUE(back->discountAmount->isWhole());
    // 21 has no fraction, so its kind cannot be worked out from the value and has to come from the
    // stored kind byte.
    EXPECT_FALSE(back->finalTotal->isWhole());
}

TEST_F(ReturnStoredForm, ReadingRequiresTheSyncFlagAndLinePriceAndQuantity)
{
    // A return without field 7.
    Bytes noFlag;
    // Two fields are present, the 0 mark and the invoice number, so the missing flag is what makes
    // the read fail.
    noFlag.byte(2).integer(0, 0).text(3, "INV-1");
    BinaryReader reader(noFlag.out, &registry_);
    EXPECT_THROW(SellReturnRequest::readStored(reader.readFields()), DecodeError);

    // A line without its unit price.
    Bytes noPrice;
    // The line holds its quantity in field 1 and nothing in field 2, where the price belongs.
    noPrice.byte(1).integer(1, 2);
    BinaryReader lineReader(noPrice.out, &registry_);
    // The line adapter is looked up by its type id 29 and reads from the field count onwards, so
    // the hand-built bytes carry no tag.
    EXPECT_THROW(registry_.find(29)->read(lineReader), DecodeError);

    // An all-absent return (but its flag) reads with no lines at all.
    Bytes bare;
    // Field 7 comes before field 6 here, so fields have to be found by their number and not by
    // their position. The flag byte 1 reads as synced.
    bare.byte(3).integer(0, 0).byte(7).byte(3).byte(1).absent(6);
    BinaryReader bareReader(bare.out, &registry_);
    const auto ret = SellReturnRequest::readStored(bareReader.readFields());
    EXPECT_TRUE(ret->isSync);
    EXPECT_FALSE(ret->products.has_value());
}

TEST(ReturnRecord, ModelIdAddsTheReturnKeyOnlyWhenNotEmpty)
{
    // The id is "RN-", the invoice number and, for a filled key, "#" and the key. An empty key
    // must not leave a trailing "#".
    EXPECT_EQ(sampleReturn(QStringLiteral("k1")).modelId(), QStringLiteral("RN-INV-7#k1"));
    EXPECT_EQ(sampleReturn(QString()).modelId(), QStringLiteral("RN-INV-7"));
    EXPECT_EQ(sampleReturn(std::nullopt).modelId(), QStringLiteral("RN-INV-7"));
}

TEST(ReturnRecord, UploadMapKeepsKeyOrderAndReturnKeyRule)
{
    // An empty key tells two rules apart: modelId ignores it, but the upload map still sends it as
    // "". Only a key that is not set removes return_key from the map.
    const auto map = sampleReturn(QString()).toJson();
    std::vector<std::string> keys;
    for (const auto &item : map.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"is_sync", "sell_type", "transaction_id",
                                              "transaction_date", "invoice_no",
                                              "discount_amount", "discount_type", "products",
                                              "final_total", "location_id", "customer_name",
                                              "return_key"}));
    EXPECT_EQ(map["return_key"], "");
    EXPECT_TRUE(map["customer_name"].is_null());
    // The whole quantity goes out as 2 and not 2.0, and the product and variation ids stay text.
    EXPECT_EQ(map["products"][0].dump(),
              R"({"sell_line_id":9,"quantity":2,"unit_price_inc_tax":10.5,"product_id":"3","variation_id":"4"})");
    EXPECT_FALSE(sampleReturn(std::nullopt).toJson().contains("return_key"));
}

TEST(ReturnRecord, UploadMapReadsBackToTheSameReturn)
{
    const auto original = sampleReturn();
    // Parsing into plain json sorts the keys, so this also shows that fromJson does not depend on
    // their order.
    const auto back = SellReturnRequest::fromJson(json::parse(original.toJson().dump()));
    EXPECT_TRUE(*back == original);

    auto map = json::parse(original.toJson().dump());
    map["is_sync"] = 1; // only the flag true counts
    EXPECT_FALSE(SellReturnRequest::fromJson(map)->isSync);
    map["is_sync"] = true;
    EXPECT_TRUE(SellReturnRequest::fromJson(map)->isSync);
    // A missing products key gives no list at all, which is kept distinct from an empty list.
    map.erase("products");
    EXPECT_FALSE(SellReturnRequest::fromJson(map)->products.has_value());
    // A number is not turned into text here, unlike location_id in a back-end row, which fromApi
    // accepts as a number.
    map["customer_name"] = 5;
    EXPECT_THROW(SellReturnRequest::fromJson(map), std::invalid_argument);
}

// The total and discount are exact amounts that keep the number kind they came as, on the wire
// and in storage; a number no amount can hold is refused.
TEST_F(ReturnStoredForm, AmountsStayExactInTheKindTheyCameAs)
{
    struct Case {
        const char *what;
        const char *value;
        const char *amount; // empty: refused
        bool whole;
    };
    const Case cases[] = {
        {"a tenth is exactly a tenth", "0.1", "0.1000", false},
        {"a whole number stays whole", "7", "7.0000", true},
        {"a real with no fraction stays real", "7.0", "7.0000", false},
        {"the places a price is kept at", "2.3045", "2.3045", false},
        {"beyond any amount", "1e30", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto map = json::parse(sampleReturn().toJson().dump());
        // The JSON parser sets the kind under test: "7" becomes an integer and "7.0" a
        // floating-point number, although both are the same amount.
        map["final_total"] = json::parse(c.value);
        map["discount_amount"] = json::parse(c.value);
        if (!*c.amount) {
            EXPECT_THROW(SellReturnRequest::fromJson(map), std::invalid_argument);
            continue;
        }
        const auto read = SellReturnRequest::fromJson(map);
        // Total and discount follow the same rules, so the loop runs one set of checks over
        // pointers to both optionals.
        for (const auto *amount : {&read->finalTotal, &read->discountAmount}) {
            ASSERT_TRUE(amount->has_value());
            EXPECT_EQ((*amount)->value().text(Money::kPlaces), QString::fromLatin1(c.amount));
            EXPECT_EQ((*amount)->isWhole(), c.whole);
        }
        // Dumping must give back the very characters that came in, so 7 may not turn into 7.0, nor
        // 0.1 into a longer fraction.
        EXPECT_EQ(read->toJson()["final_total"].dump(), c.value);

        BinaryWriter writer(&registry_);
        SellReturnRequest::writeStored(writer, *read);
        BinaryReader reader(writer.bytes(), &registry_);
        const auto back = SellReturnRequest::readStored(reader.readFields());
        // The second trip goes through the stored form, so both the amount and its kind have to
        // survive there as well.
        EXPECT_TRUE(*back == *read);
        EXPECT_EQ(back->toJson()["discount_amount"].dump(), c.value);
    }
}

TEST(ReturnRecord, LineMapsParseQuantityAndPriceOrRefuse)
{
    struct Case {
        const char *map;
        bool accepted;
        const char *json; // the line's upload form when accepted
    };
    // Numbers may come as text: "1.5" gives 1.5 and "-2" gives -2.0. A sale line id that does not
    // parse, such as "12a", becomes null without failing the line, but a missing or unreadable
    // quantity or price refuses it. Zero quantities and negative prices pass. The price does not
    // keep its number kind, so 5 goes out as 5.0, while the quantity does.
    const Case cases[] = {
        {R"({"quantity": 0, "unit_price_inc_tax": 5})", true,
         R"({"sell_line_id":null,"quantity":0,"unit_price_inc_tax":5.0,"product_id":null,"variation_id":null})"},
        {R"({"quantity": "1.5", "unit_price_inc_tax": "-2", "sell_line_id": "12a"})", true,
         R"({"sell_line_id":null,"quantity":1.5,"unit_price_inc_tax":-2.0,"product_id":null,"variation_id":null})"},
        {R"({"quantity": 2, "unit_price_inc_tax": 1, "sell_line_id": "12", "variation_id": 40})",
         true,
         R"({"sell_line_id":12,"quantity":2,"unit_price_inc_tax":1.0,"product_id":null,"variation_id":"40"})"},
        {R"({"quantity": "x", "unit_price_inc_tax": 5})", false, nullptr},
        {R"({"quantity": 1, "unit_price_inc_tax": "inf"})", false, nullptr},
        {R"({"quantity": 1, "unit_price_inc_tax": "NaN"})", false, nullptr},
        {R"({"unit_price_inc_tax": 5})", false, nullptr},
        {R"({"quantity": 1})", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map);
        if (c.accepted) {
            EXPECT_EQ(SellReturnProductRequest::fromMap(json::parse(c.map))->toJson().dump(),
                      c.json);
        } else {
            // A plain try block is used because the message is checked too. ADD_FAILURE is reached
            // only when nothing was thrown, and an exception of another type escapes and fails the
            // test.
            try {
                SellReturnProductRequest::fromMap(json::parse(c.map));
                ADD_FAILURE() << "accepted";
            } catch (const ReturnFormatError &e) {
                EXPECT_STREQ(e.what(), "Invalid return quantity or unit price.");
            }
        }
    }
    // A bad line fails the whole return.
    auto map = json::parse(sampleReturn().toJson().dump());
    map["products"][0]["quantity"] = "x";
    EXPECT_THROW(SellReturnRequest::fromJson(map), ReturnFormatError);
}

TEST(ReturnRecord, BackEndRowsBecomeSyncedReturns)
{
    // The row mixes kinds on purpose: the total and the parent id come as text and become an
    // amount and the integer 77, while the numeric location 2 becomes text.
    const auto ret = SellReturnRequest::fromApi(json::parse(
        R"({"invoice_no": "CN-3", "final_total": "12.50", "return_parent_id": "77",
            "location_id": 2, "customer_name": "Ana"})"));
    EXPECT_TRUE(ret->isSync);
    EXPECT_EQ(ret->modelId(), QStringLiteral("RN-CN-3"));
    // The total is expected in the real kind, since WholeOrReal keeps whole and real numbers
    // apart.
    EXPECT_EQ(*ret->finalTotal, WholeOrReal<Money>::ofReal(Money::orZero(12.5)));
    EXPECT_FALSE(ret->discountAmount.has_value());
    EXPECT_EQ(ret->transactionId, 77);
    EXPECT_EQ(ret->locationId, QStringLiteral("2"));
    EXPECT_FALSE(ret->products.has_value());
    EXPECT_FALSE(ret->returnKey.has_value());

    // The invoice number is empty, missing or null in turn, and each time there is nothing to
    // build a model id from.
    for (const char *row : {R"({"invoice_no": ""})", R"({"final_total": 3})",
                            R"({"invoice_no": null})"}) {
        SCOPED_TRACE(row);
        try {
            SellReturnRequest::fromApi(json::parse(row));
            ADD_FAILURE() << "accepted";
        } catch (const ReturnFormatError &e) {
            EXPECT_STREQ(e.what(), "A return invoice requires an identity.");
        }
    }
    // Only a truly empty number is refused; blanks are not trimmed away first, so two spaces count
    // as an identity.
    EXPECT_NO_THROW(SellReturnRequest::fromApi(json::parse(R"({"invoice_no": "  "})")));
}

// A back-end row of a return a till sent names that till's identity of it and its lines: the
// return keeps the one number its slips carry and its lines wait for their sale. Without them,
// or with an identity that is not a return's, it reads as before.
TEST(ReturnRecord, ABackEndRowNamingTheTillsIdentityKeepsItsNumberAndLines)
{
    // Ids and quantities each appear once as a number and once as text, and both lines must be
    // taken.
    const json lines = json::parse(R"([{"sell_line_id": 9001, "quantity": "1.0000"},
                                       {"sell_line_id": "9002", "quantity": 2}])");
    struct Case {
        const char *what;
        json localId;
        json returnLines;
        const char *modelId;
        std::size_t lines; // 0: no line list
    };
    // The identity splits into "RN-", the invoice number and an optional "#" with a key. Where it
    // is malformed the lines are dropped with it and the id falls back to the row's own
    // invoice_no, giving RN-CN-1017. With a good identity, a bad line costs the lines but not the
    // number.
    const std::vector<Case> cases = {
        {"identity and lines", "RN-P9LD-1#hp4775f87k", lines, "RN-P9LD-1#hp4775f87k", 2},
        {"identity without a return key", "RN-P9LD-1", lines, "RN-P9LD-1", 2},
        {"identity without lines", "RN-P9LD-1#k", nullptr, "RN-P9LD-1#k", 0},
        {"a line without its sale line", "RN-P9LD-1#k", json::parse(R"([{"quantity": 1}])"), "RN-P9LD-1#k", 0},
        {"a line returning nothing", "RN-P9LD-1#k", json::parse(R"([{"sell_line_id": 1, "quantity": "0"}])"),
         "RN-P9LD-1#k", 0},
        {"no identity", nullptr, lines, "RN-CN-1017", 0},
        {"not a return's identity", "AB-7", lines, "RN-CN-1017", 0},
        {"no invoice in it", "RN-#k", lines, "RN-CN-1017", 0},
        {"an empty return key", "RN-P9LD-1#", lines, "RN-CN-1017", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        json row = json::parse(R"({"id": 1017, "invoice_no": "CN-1017", "final_total": "12.5000",
                                   "return_parent_id": 501, "location_id": 1})");
        // A null in the case table leaves the key out of the row altogether, so these cases test a
        // missing key and not a null value.
        if (!c.localId.is_null())
            row["local_id"] = c.localId;
        if (!c.returnLines.is_null())
            row["return_lines"] = c.returnLines;
        const auto ret = SellReturnRequest::fromApi(row);
        EXPECT_EQ(ret->modelId(), QString::fromLatin1(c.modelId));
        EXPECT_TRUE(ret->isSync);
        EXPECT_EQ(ret->transactionId, 501);
        EXPECT_EQ(*ret->finalTotal, WholeOrReal<Money>::ofReal(Money::orZero(12.5)));
        EXPECT_EQ(ret->products ? ret->products->size() : 0u, c.lines);
        // Lines from a row lack product and price, so a return that keeps them has to report that
        // it still needs completing.
        EXPECT_EQ(ret->awaitsLineDetails(), c.lines > 0);
    }
    const auto ret = SellReturnRequest::fromApi(
        json::parse(R"({"invoice_no": "CN-1017", "return_parent_id": 501, "local_id": "RN-P9LD-1#hp4775f87k",
                        "return_lines": [{"sell_line_id": 9001, "quantity": "1.5000"}]})"));
    // The invoice number comes from the identity and replaces the CN-1017 of the row.
    EXPECT_EQ(ret->invoiceNo, QStringLiteral("P9LD-1"));
    EXPECT_EQ(ret->returnKey, QStringLiteral("hp4775f87k"));
    ASSERT_TRUE(ret->products);
    EXPECT_EQ((*ret->products)[0]->sellLineId, 9001);
    EXPECT_EQ((*ret->products)[0]->quantity, WholeOrReal<double>(1.5));
    // The row gives only the sale line and the quantity; the product is filled in later by
    // completeDownloadedReturn.
    EXPECT_FALSE((*ret->products)[0]->productId);
}

// The lines of a downloaded return are completed from the till's own copy of it, else from the
// sale it returns; lines that cannot be told are dropped, never kept half-known.
TEST(ReturnRecord, ADownloadedReturnTakesItsLinesFromTheTillsCopyOrItsSale)
{
    const auto downloaded = SellReturnRequest::fromApi(json::parse(
        R"({"invoice_no": "CN-1017", "return_parent_id": 501, "final_total": "18.0000", "local_id": "RN-P9LD-1#k1",
            "return_lines": [{"sell_line_id": 9001, "quantity": "2.0000"}]})"));
    ASSERT_TRUE(downloaded->awaitsLineDetails());

    auto ownLine = std::make_shared<SellReturnProductRequest>();
    ownLine->quantity = std::int64_t(2);
    ownLine->unitPriceIncTax = Money::orZero(9);
    ownLine->productId = QStringLiteral("15");
    ownLine->variationId = QStringLiteral("31");
    // The till's copy has no transaction id and is not synced, as opposed to the downloaded 501,
    // so the checks below can tell which side each value came from.
    auto own = std::make_shared<SellReturnRequest>(std::nullopt, QStringLiteral("2026-02-02 11:00:00"),
                                                   QStringLiteral("P9LD-1"), WholeOrReal<Money>::ofReal(Money::orZero(10)),
                                                   QStringLiteral("percentage"), SellReturnRequest::Lines{ownLine}, false,
                                                   WholeOrReal<Money>::ofReal(Money::orZero(18)), QStringLiteral("Mira"),
                                                   QStringLiteral("1"), QStringLiteral("k1"));

    auto sale = std::make_shared<SellsRequest>();
    sale->invoiceNo = QStringLiteral("P9LD-1");
    sale->transactionId = 501;
    auto saleLine = std::make_shared<ProductSellLine>();
    saleLine->productId = QStringLiteral("15");
    saleLine->variationId = 31;
    saleLine->quantity = 3;
    // The two prices differ so that the completed line shows which one was taken: it must be 9.5,
    // the price with tax, and not 9.
    saleLine->unitPrice = Money::orZero(9);
    saleLine->unitPriceIncTax = Money::orZero(9.5);
    saleLine->sellLineId = 9001;
    sale->products = {saleLine};

    // The till's own copy wins: its lines, customer, discount and number, now synced.
    const auto kept = completeDownloadedReturn(*downloaded, own.get(), sale.get(), QStringLiteral("Customer 201"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->modelId(), QStringLiteral("RN-P9LD-1#k1"));
    EXPECT_TRUE(kept->isSync);
    // The copy had no back-end id, so 501 comes from the downloaded row. A missing id does not
    // rule the copy out, whereas a different one does, as the 777 case below shows.
    EXPECT_EQ(kept->transactionId, 501);
    // The name on the till's copy goes before the name passed in by the caller.
    EXPECT_EQ(kept->customerName, QStringLiteral("Mira"));
    EXPECT_EQ(kept->discountType, QStringLiteral("percentage"));
    ASSERT_TRUE(kept->products);
    EXPECT_EQ(*(*kept->products)[0], *ownLine);

    // Without it, the sale of the same back-end id gives each line its product and price.
    const auto fromSale = completeDownloadedReturn(*downloaded, nullptr, sale.get(), QStringLiteral("Customer 201"));
    ASSERT_TRUE(fromSale && fromSale->products);
    ASSERT_EQ(fromSale->products->size(), 1u);
    const auto &line = *(*fromSale->products)[0];
    EXPECT_EQ(line.productId, QStringLiteral("15"));
    // The sale line holds its variation as the number 31, and the return line carries it as text.
    EXPECT_EQ(line.variationId, QStringLiteral("31"));
    EXPECT_EQ(line.unitPriceIncTax, Money::orZero(9.5));
    EXPECT_EQ(line.sellLineId, 9001);
    // Neither the row nor the sale sets a customer name here, so the one passed in is used.
    EXPECT_EQ(fromSale->customerName, QStringLiteral("Customer 201"));
    EXPECT_EQ(fromSale->modelId(), QStringLiteral("RN-P9LD-1#k1"));
    EXPECT_FALSE(fromSale->awaitsLineDetails());

    // What cannot be told: no lines, the number kept.
    auto otherSale = std::make_shared<SellsRequest>(*sale);
    // Only the back-end id differs from the matching sale. The invoice number is still the same,
    // so matching by invoice alone would wrongly complete the lines.
    otherSale->transactionId = 502;
    // Copying a sale copies its line pointers and not the lines, so the changed line has to be a
    // new object or the original sale would change as well.
    auto otherLine = std::make_shared<ProductSellLine>(*saleLine);
    otherLine->sellLineId = 9009;
    auto lineElsewhere = std::make_shared<SellsRequest>(*sale);
    lineElsewhere->products = {otherLine};
    auto ownOfAnotherSale = std::make_shared<SellReturnRequest>(*own);
    // The downloaded return belongs to sale 501, so a copy tied to 777 is passed over even though
    // its invoice number and key match.
    ownOfAnotherSale->transactionId = 777;
    for (const auto &[what, held, parent] :
         std::vector<std::tuple<const char *, const SellReturnRequest *, const SellsRequest *>>{
             {"no sale", nullptr, nullptr},
             {"a sale of another id", nullptr, otherSale.get()},
             {"the line not on the sale", nullptr, lineElsewhere.get()},
             {"the till's copy of another sale, no sale", ownOfAnotherSale.get(), nullptr}}) {
        SCOPED_TRACE(what);
        const auto bare = completeDownloadedReturn(*downloaded, held, parent, std::nullopt);
        // The result is still a return and not null: the caller gets a record under the same
        // number whose half-known lines are gone.
        ASSERT_TRUE(bare);
        EXPECT_FALSE(bare->products);
        EXPECT_EQ(bare->modelId(), QStringLiteral("RN-P9LD-1#k1"));
    }
    // A return that awaits nothing is left alone.
    EXPECT_FALSE(completeDownloadedReturn(*own, nullptr, sale.get(), std::nullopt));
}

} // namespace
} // namespace quillomar
