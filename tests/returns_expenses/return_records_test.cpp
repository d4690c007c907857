#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "features/sell_return/data/model/sell_return_request.h"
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
    Bytes &u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(int((v >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes &integer(int field, double v) { return byte(field).byte(1).dbl(v); }
    Bytes &real(int field, double v) { return byte(field).byte(2).dbl(v); }
    Bytes &text(int field, const char *t)
    {
        byte(field).byte(4).u32(std::uint32_t(std::strlen(t)));
        out.append(t);
        return *this;
    }
    Bytes &absent(int field) { return byte(field).byte(0); }
};

std::shared_ptr<SellReturnProductRequest> line(std::optional<std::int64_t> sellLineId,
                                               ReturnNumber quantity, double price)
{
    auto l = std::make_shared<SellReturnProductRequest>();
    l->sellLineId = sellLineId;
    l->quantity = quantity;
    l->unitPriceIncTax = Money::orZero(price);
    l->productId = QStringLiteral("3");
    l->variationId = QStringLiteral("4");
    return l;
}

SellReturnRequest sampleReturn(std::optional<QString> returnKey = QStringLiteral("k1"))
{
    return SellReturnRequest(55, QStringLiteral("2026-01-02 10:00:00"), QStringLiteral("INV-7"),
                             ReturnAmount::ofWhole(3), QStringLiteral("fixed"),
                             SellReturnRequest::Lines{line(9, std::int64_t(2), 10.5)}, false,
                             ReturnAmount::ofReal(Money::fromWhole(21)), std::nullopt, QStringLiteral("BL1"),
                             std::move(returnKey));
}

class ReturnStoredForm : public ::testing::Test {
protected:
    void SetUp() override { PosBoxManager::registerAdapters(registry_, appBoxTable(test::newProtectedStore())); }
    AdapterRegistry registry_;
};

TEST_F(ReturnStoredForm, TwelveFieldsWithNestedLinesMatchTheGoldenBytes)
{
    BinaryWriter writer(&registry_);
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
    expected.byte(7).byte(3).byte(0)
        .real(8, 21.0)
        .absent(9)
        .text(10, "BL1")
        .text(11, "k1");
    EXPECT_EQ(writer.bytes().toHex().toStdString(), expected.out.toHex().toStdString());

    BinaryReader reader(writer.bytes(), &registry_);
    const auto back = SellReturnRequest::readStored(reader.readFields());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(*back == sampleReturn());
    // Whole and real numbers keep their kind through storage.
    EXPECT_TRUE(back->discountAmount->whole);
    EXPECT_FALSE(back->finalTotal->whole);
}

TEST_F(ReturnStoredForm, ReadingRequiresTheSyncFlagAndLinePriceAndQuantity)
{
    // A return without field 7.
    Bytes noFlag;
    noFlag.byte(2).integer(0, 0).text(3, "INV-1");
    BinaryReader reader(noFlag.out, &registry_);
    EXPECT_THROW(SellReturnRequest::readStored(reader.readFields()), DecodeError);

    // A line without its unit price.
    Bytes noPrice;
    noPrice.byte(1).integer(1, 2);
    BinaryReader lineReader(noPrice.out, &registry_);
    EXPECT_THROW(registry_.find(29)->read(lineReader), DecodeError);

    // An all-absent return (but its flag) reads with no lines at all.
    Bytes bare;
    bare.byte(3).integer(0, 0).byte(7).byte(3).byte(1).absent(6);
    BinaryReader bareReader(bare.out, &registry_);
    const auto ret = SellReturnRequest::readStored(bareReader.readFields());
    EXPECT_TRUE(ret->isSync);
    EXPECT_FALSE(ret->products.has_value());
}

TEST(ReturnRecord, ModelIdAddsTheReturnKeyOnlyWhenNotEmpty)
{
    EXPECT_EQ(sampleReturn(QStringLiteral("k1")).modelId(), QStringLiteral("RN-INV-7#k1"));
    EXPECT_EQ(sampleReturn(QString()).modelId(), QStringLiteral("RN-INV-7"));
    EXPECT_EQ(sampleReturn(std::nullopt).modelId(), QStringLiteral("RN-INV-7"));
}

TEST(ReturnRecord, UploadMapKeepsKeyOrderAndReturnKeyRule)
{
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
    EXPECT_EQ(map["products"][0].dump(),
              R"({"sell_line_id":9,"quantity":2,"unit_price_inc_tax":10.5,"product_id":"3","variation_id":"4"})");
    EXPECT_FALSE(sampleReturn(std::nullopt).toJson().contains("return_key"));
}

TEST(ReturnRecord, UploadMapReadsBackToTheSameReturn)
{
    const auto original = sampleReturn();
    const auto back = SellReturnRequest::fromJson(json::parse(original.toJson().dump()));
    EXPECT_TRUE(*back == original);

    auto map = json::parse(original.toJson().dump());
    map["is_sync"] = 1; // only the flag true counts
    EXPECT_FALSE(SellReturnRequest::fromJson(map)->isSync);
    map["is_sync"] = true;
    EXPECT_TRUE(SellReturnRequest::fromJson(map)->isSync);
    map.erase("products");
    EXPECT_FALSE(SellReturnRequest::fromJson(map)->products.has_value());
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
        map["final_total"] = json::parse(c.value);
        map["discount_amount"] = json::parse(c.value);
        if (!*c.amount) {
            EXPECT_THROW(SellReturnRequest::fromJson(map), std::invalid_argument);
            continue;
        }
        const auto read = SellReturnRequest::fromJson(map);
        for (const auto *amount : {&read->finalTotal, &read->discountAmount}) {
            ASSERT_TRUE(amount->has_value());
            EXPECT_EQ((*amount)->amount.text(Money::kPlaces), QString::fromLatin1(c.amount));
            EXPECT_EQ((*amount)->whole, c.whole);
        }
        EXPECT_EQ(read->toJson()["final_total"].dump(), c.value);

        BinaryWriter writer(&registry_);
        SellReturnRequest::writeStored(writer, *read);
        BinaryReader reader(writer.bytes(), &registry_);
        const auto back = SellReturnRequest::readStored(reader.readFields());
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
    const auto ret = SellReturnRequest::fromApi(json::parse(
        R"({"invoice_no": "CN-3", "final_total": "12.50", "return_parent_id": "77",
            "location_id": 2, "customer_name": "Ana"})"));
    EXPECT_TRUE(ret->isSync);
    EXPECT_EQ(ret->modelId(), QStringLiteral("RN-CN-3"));
    EXPECT_EQ(*ret->finalTotal, ReturnAmount::ofReal(Money::orZero(12.5)));
    EXPECT_FALSE(ret->discountAmount.has_value());
    EXPECT_EQ(ret->transactionId, 77);
    EXPECT_EQ(ret->locationId, QStringLiteral("2"));
    EXPECT_FALSE(ret->products.has_value());
    EXPECT_FALSE(ret->returnKey.has_value());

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
    EXPECT_NO_THROW(SellReturnRequest::fromApi(json::parse(R"({"invoice_no": "  "})")));
}

} // namespace
} // namespace quillomar
