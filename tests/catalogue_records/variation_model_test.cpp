// The variation row and its nested records: reading, JSON form, keys, sale tests.
#include "catalogue_test_support.h"

#include "features/products/data/catalogue_parse_error.h"
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/variation_model_ex.h"
#include "packages/pos_caching/box_error.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillomar::test {
namespace {

// Follows a variation row from the back end's JSON into the model, out again as JSON or stored
// bytes, and into the checks that decide whether it can be sold. Reading turns some fields into
// text and keeps others as the JSON value received, and the later forms must preserve that
// difference. Nested locations, stock entries and price groups are read together with the row, so
// one bad entry fails the whole row. The tests share no state: each builds its own rows, and its
// own registry where bytes are involved.
TEST(VariationModelRead, IdComesFromVariationIdThenId)
{
    struct Case {
        const char *json;
        std::optional<std::int64_t> id;
    };
    // variation_id wins whenever it has a value, and a null counts as missing. With 7 and 9
    // present the result is 7; with null and 9 it is 9. The fourth case shows that id is not even
    // checked then, though a text id on its own makes the read fail.
    const std::vector<Case> cases = {
        {R"({"variation_id": 7, "id": 9})", 7},
        {R"({"variation_id": null, "id": 9})", 9},
        {R"({"id": 9})", 9},
        {R"({"variation_id": 7, "id": "not looked at"})", 7},
        {R"({})", std::nullopt},
        {R"({"id": null})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(VariationModel::fromJson(json(c.json))->variationId, c.id);
    }
}

TEST(VariationModelRead, TextsKeepTheBackEndsForm)
{
    // The same kinds of value are sent in several spellings, because the text kept for a field
    // depends on whether the back end sent a text, an integer, a real or a flag.
    const auto row = VariationModel::fromJson(json(R"({
      "variation_id": 12, "product_id": 5, "product_name": "Tea", "default_sell_price": 12.50,
      "sell_price_inc_tax": 5.0, "default_purchase_price": "12.50", "dpp_inc_tax": 1e21,
      "profit_percent": 0.0000001, "enable_stock": true, "unit_allow_decimal": 0,
      "weight": 2.50, "tax_id": 3, "brand_id": "7", "product_image": {"a": [1, 2.0]},
      "media": [], "discounts": [{"id": 1}]
    })"));
    EXPECT_EQ(row->productId, QStringLiteral("5"));
    // Sent as the number 12.50. The trailing zero is gone once the number is parsed, so the text
    // is "12.5".
    EXPECT_EQ(row->defaultSellPrice, QStringLiteral("12.5"));
    // A whole real keeps its ".0", so 5.0 and 5 give different texts.
    EXPECT_EQ(row->sellPriceIncTax, QStringLiteral("5.0"));
    // Sent as a text, so it is kept character by character, with its trailing zero.
    EXPECT_EQ(row->defaultPurchasePrice, QStringLiteral("12.50"));
    EXPECT_EQ(row->dppIncTax, QStringLiteral("1e+21"));
    // The exponent has no leading zero, whereas dump() of nlohmann::json would write 1e-07.
    // Replacing the conversion with a plain dump would change this text.
    EXPECT_EQ(row->profitPercent, QStringLiteral("1e-7"));
    EXPECT_EQ(row->enableStock, QStringLiteral("true"));
    EXPECT_EQ(row->unitAllowDecimal, QStringLiteral("0"));
    // A key that is not sent leaves the optional unset; it does not become an empty text.
    EXPECT_FALSE(row->subSku);
    // Any-value fields are held as received.
    EXPECT_EQ(row->weight.dump(), "2.5");
    // The kind of number matters as well as its value: 3 must stay an integer and not become 3.0.
    EXPECT_TRUE(row->taxId.is_number_integer());
    EXPECT_EQ(row->brandId, "7");
    // Nested values are untouched too, so the 2.0 inside the list stays a real.
    EXPECT_EQ(row->productImage.dump(), R"({"a":[1,2.0]})");
    // An any-value field that was not sent holds a JSON null, so it is tested with is_null and not
    // as an optional.
    EXPECT_TRUE(row->warrantyId.is_null());
    EXPECT_EQ(row->media.dump(), "[]");
    EXPECT_EQ(row->discounts.dump(), R"([{"id":1}])");
    // The typed lists are optionals: not sent means unset, which is not the same as an empty list.
    EXPECT_FALSE(row->sellingPriceGroup);
    EXPECT_FALSE(row->productLocations);
}

TEST(VariationModelRead, WrongTypesFailTheRow)
{
    // An id has to be a JSON integer. 9.0 and 1e2 are whole in value, but the parser reads both as
    // reals, so they are refused just like a text or a flag. The nested cases show that the same
    // strictness holds inside the lists, and that a bad entry is not skipped.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"id as text", R"({"id": "9"})"},
        {"id 9.0", R"({"id": 9.0})"},
        {"variation_id 7.5", R"({"variation_id": 7.5})"},
        {"variation_id 1e2", R"({"variation_id": 1e2})"},
        {"id as a flag", R"({"id": true})"},
        {"media not a list", R"({"media": {}})"},
        {"discounts not a list", R"({"discounts": "none"})"},
        {"locations not a list", R"({"product_locations": {"id": 1}})"},
        {"location not an object", R"({"product_locations": [1]})"},
        {"location id as text", R"({"product_locations": [{"id": "4"}]})"},
        {"location custom field as a number", R"({"product_locations": [{"custom_field1": 5}]})"},
        {"location created_at as a number", R"({"product_locations": [{"created_at": 5}]})"},
        {"location pivot not an object", R"({"product_locations": [{"pivot": [1]}]})"},
        {"stock entry id 1.5", R"({"variation_location_details": [{"id": 1.5}]})"},
        {"stock entry date as a number", R"({"variation_location_details": [{"updated_at": 1}]})"},
        {"price group not a list", R"({"selling_price_group": {"id": 1}})"},
        {"price group id as text", R"({"selling_price_group": [{"id": "1"}]})"},
        {"price group date as a flag", R"({"selling_price_group": [{"created_at": false}]})"},
        {"not an object", R"("row")"},
    };
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        // Only CatalogueParseError passes; an exception of another type, such as one from the JSON
        // library, fails the case.
        EXPECT_THROW(VariationModel::fromJson(json(text)), CatalogueParseError);
    }
}

TEST(VariationModelForms, JsonFormWritesAll49KeysInOrder)
{
    // Only four fields are set, so the expected text also shows that unset fields are written as
    // null and not left out.
    VariationModel row;
    row.variationId = 12;
    row.productName = QStringLiteral("Tea");
    row.defaultSellPrice = QStringLiteral("12.5");
    row.taxId = 3;
    // Compared as text because the order of the keys is part of the form, which a comparison of
    // parsed nlohmann::json values would not notice. The price is quoted since it is held as text,
    // while tax_id is a bare number.
    EXPECT_EQ(
        compact(row.toJson()),
        R"({"local_variation_id":null,"variation_id":12,"variation_name":null,"sub_sku":null,)"
        R"("product_id":null,"product_name":"Tea","sku":null,"type":null,"business_id":null,)"
        R"("barcode_type":null,"expiry_period":null,"expiry_period_type":null,)"
        R"("enable_sr_no":null,"weight":null,"product_custom_field1":null,)"
        R"("product_custom_field2":null,"product_custom_field3":null,)"
        R"("product_custom_field4":null,"product_image":null,"product_description":null,)"
        R"("warranty_id":null,"brand_id":null,"brand_name":null,"unit_id":null,)"
        R"("enable_stock":null,"not_for_selling":null,"unit_name":null,)"
        R"("unit_allow_decimal":null,"category_id":null,"category":null,)"
        R"("sub_category_id":null,"sub_category":null,"tax_id":3,"tax_type":null,)"
        R"("tax_name":null,"tax_amount":null,"product_variation_id":null,)"
        R"("default_purchase_price":null,"dpp_inc_tax":null,"profit_percent":null,)"
        R"("default_sell_price":"12.5","sell_price_inc_tax":null,)"
        R"("product_variation_name":null,"variation_location_details":null,"media":null,)"
        R"("selling_price_group":null,"product_image_url":null,"product_locations":null,)"
        R"("discounts":null})");
    EXPECT_EQ(row.toJson().size(), 49u);
}

TEST(VariationModelForms, ReadThenWrittenKeepsEveryValue)
{
    // Every value already has the form toJson writes, otherwise the result could not equal the
    // input: product_id is "5" and not 5, because a number would come back as text. The any-value
    // fields use odd kinds on purpose, such as a list for weight and an object for sub_category.
    const char *text =
        R"({"local_variation_id":"lv-1","variation_id":7,"variation_name":"Large",)"
        R"("sub_sku":"T-L","product_id":"5","product_name":"Tea","sku":"T","type":"single",)"
        R"("business_id":"1","barcode_type":"C128","expiry_period":12.5,)"
        R"("expiry_period_type":"months","enable_sr_no":"0","weight":[1,"kg"],)"
        R"("product_custom_field1":"a","product_custom_field2":"b","product_custom_field3":"c",)"
        R"("product_custom_field4":"d","product_image":"img.png","product_description":null,)"
        R"("warranty_id":2,"brand_id":3,"brand_name":"House","unit_id":"1","enable_stock":"1",)"
        R"("not_for_selling":"0","unit_name":"Piece","unit_allow_decimal":"0",)"
        R"("category_id":"2","category":"Drinks","sub_category_id":null,"sub_category":{"id":4},)"
        R"("tax_id":1,"tax_type":"exclusive","tax_name":"VAT","tax_amount":15.0,)"
        R"("product_variation_id":"8","default_purchase_price":"10.0000",)"
        R"("dpp_inc_tax":"11.5","profit_percent":"25","default_sell_price":"12.5",)"
        R"("sell_price_inc_tax":"14.375","product_variation_name":"Size",)"
        R"("variation_location_details":[{"id":1,"product_id":"5","product_variation_id":"8",)"
        R"("variation_id":"7","location_id":"3","qty_available":"5.0000",)"
        R"("created_at":"a","updated_at":"b"}],"media":[{"id":1}],)"
        R"("selling_price_group":[{"id":2,"variation_id":"7","price_group_id":"1",)"
        R"("price_inc_tax":"13.0","price_type":"fixed","created_at":null,"updated_at":null}],)"
        R"("product_image_url":"https://example.test/t.png",)"
        R"("product_locations":[{"id":3,"business_id":"1","location_id":"BL0001",)"
        R"("name":"Main","landmark":null,"country":null,"state":null,"city":null,)"
        R"("zip_code":null,"invoice_scheme_id":"1","sale_invoice_scheme_id":null,)"
        R"("invoice_layout_id":"1","sale_invoice_layout_id":null,)"
        R"("selling_price_group_id":null,"print_receipt_on_invoice":"1",)"
        R"("receipt_printer_type":"browser","printer_id":null,"mobile":null,)"
        R"("alternate_number":null,"email":null,"website":null,"featured_products":null,)"
        R"("is_active":"1","default_payment_accounts":"{}","custom_field1":null,)"
        R"("custom_field2":null,"custom_field3":null,"custom_field4":null,)"
        R"("deleted_at":null,"created_at":"a","updated_at":"b",)"
        R"("pivot":{"product_id":"5","location_id":"3"}}],"discounts":[]})";
    const auto row = VariationModel::fromJson(json(text));
    // The input is nlohmann::json (keys sorted), so compare as parsed values, then the exact
    // key order of the written form by its first and last keys.
    EXPECT_EQ(nlohmann::json::parse(compact(row->toJson())), json(text));
    EXPECT_EQ(row->toJson().begin().key(), "local_variation_id");
    // back() gives the last value, here that of discounts, the only key whose value in this row is
    // an empty list.
    EXPECT_EQ(row->toJson().back(), nlohmann::ordered_json::array());

    // Stored and read back: every field survives, the local variation id included.
    const auto registry = appRegistry();
    // The byte is 49 although some fields of this row are null, so null fields are written as
    // well.
    EXPECT_EQ(std::uint8_t(storedBytes(*row, *registry).at(0)), 49);
    const auto back = storedRoundTrip(*row, *registry);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->localVariationId, QStringLiteral("lv-1"));
    EXPECT_EQ(nlohmann::json::parse(compact(back->toJson())), json(text));
    // The JSON comparison above treats 15 and 15.0 as equal, so it would miss a real that was
    // stored as an integer. The dumped text tells them apart.
    EXPECT_EQ(back->taxAmount.dump(), "15.0");
    // Reaches the deepest level, from the row through a location to its pivot.
    EXPECT_EQ(back->productLocations->front()->pivot->locationId, QStringLiteral("3"));
}

TEST(VariationModelKeys, ModelIdIsTheIdElseTheLocalKey)
{
    // With an id present the name plays no part in the key.
    EXPECT_EQ(VariationModel::fromJson(json(R"({"id": 12, "product_name": "Tea"})"))->modelId(),
              QStringLiteral("12"));
    EXPECT_EQ(VariationModel::fromJson(json(R"({"product_name": "Tea"})"))->modelId(),
              QStringLiteral("Tea_Local"));
    // With neither id nor name the key is still a fixed text and not empty, so all such rows share
    // one key.
    EXPECT_EQ(VariationModel().modelId(), QStringLiteral("null_Local"));
}

TEST(VariationModelStored, StoredTextsAndIdsAreChecked)
{
    const auto registry = appRegistry();
    // A row stored without a local variation id (as every downloaded row is) reads back
    // without one.
    BinaryWriter downloaded;
    // Bytes written by hand with a single field, number 1, which holds the variation id. The
    // reader has to accept a record with far fewer fields than the 49 it writes itself.
    downloaded.beginFields().integer(1, 7);
    EXPECT_FALSE(std::dynamic_pointer_cast<VariationModel>(
                     readStored(VariationModel::kTypeId, downloaded.bytes(), *registry))
                     ->localVariationId);

    // A number stored in a text field reads back as its text; an id stored as a real fails.
    BinaryWriter numbers;
    // Field 79 is the default sell price and field 7 the product id, as the checks below show. The
    // real 12.5 becomes "12.5" and the integer 5 becomes "5", in line with how numbers are read
    // from JSON.
    numbers.beginFields().integer(1, 7).real(79, 12.5).integer(7, 5);
    const auto row = std::dynamic_pointer_cast<VariationModel>(
        readStored(VariationModel::kTypeId, numbers.bytes(), *registry));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->defaultSellPrice, QStringLiteral("12.5"));
    EXPECT_EQ(row->productId, QStringLiteral("5"));

    BinaryWriter realId;
    // 9.0 is whole in value but stored as a real, and it is refused just as "id": 9.0 is when read
    // from JSON.
    realId.beginFields().real(1, 9.0);
    EXPECT_THROW(readStored(VariationModel::kTypeId, realId.bytes(), *registry), DecodeError);
    BinaryWriter textMedia;
    // A text that spells an empty list is not a list, so the reader must not try to parse it.
    textMedia.beginFields().text(87, QStringLiteral("[]"));
    EXPECT_THROW(readStored(VariationModel::kTypeId, textMedia.bytes(), *registry), DecodeError);
}

TEST(VariationModelEX, ModifierAndProduct)
{
    struct Case {
        std::optional<QString> type;
        bool modifier;
    };
    // The type must match exactly: a capital letter or a leading blank already makes the row a
    // product. This differs from not_for_selling, where case and blanks are ignored.
    const std::vector<Case> cases = {
        {QStringLiteral("modifier"), true},  {QStringLiteral("Modifier"), false},
        {QStringLiteral(" modifier"), false}, {QStringLiteral("single"), false},
        {std::nullopt, false},
    };
    for (const auto &c : cases) {
        VariationModel row;
        row.type = c.type;
        EXPECT_EQ(VariationModelEX::isModifier(row), c.modifier);
        // The two checks are exact opposites, so a row without a type counts as a product.
        EXPECT_EQ(VariationModelEX::isProduct(row), !c.modifier);
    }
}

TEST(VariationModelEX, SellableAt)
{
    struct Case {
        const char *what;
        const char *json;
        const char *location;
        bool sellable;
    };
    // Both ids must be present and not zero, and a product id that is no number fails. A row is
    // held back by not_for_selling as 1 or as "  TRUE ", but not by "0" or when it is missing. No
    // location list, or an empty one, means sold everywhere; otherwise the location must match an
    // entry's id or its location_id. With entries 3 and 5, location "5" passes and "4" does not.
    const std::vector<Case> cases = {
        {"plain row", R"({"id": 7, "product_id": "5"})", "1", true},
        {"product id 0", R"({"id": 7, "product_id": "0"})", "1", false},
        {"product id not a number", R"({"id": 7, "product_id": "five"})", "1", false},
        {"no product id", R"({"id": 7})", "1", false},
        {"variation id 0", R"({"id": 0, "product_id": 5})", "1", false},
        {"no variation id", R"({"product_id": 5})", "1", false},
        {"not for selling 1", R"({"id": 7, "product_id": 5, "not_for_selling": 1})", "1", false},
        {"not for selling TRUE with blanks",
         R"({"id": 7, "product_id": 5, "not_for_selling": "  TRUE "})", "1", false},
        {"not for selling 0", R"({"id": 7, "product_id": 5, "not_for_selling": "0"})", "1", true},
        {"empty location list", R"({"id": 7, "product_id": 5, "product_locations": []})", "9", true},
        {"listed location",
         R"({"id": 7, "product_id": 5, "product_locations": [{"id": 3}, {"id": 5}]})", "5", true},
        {"unlisted location",
         R"({"id": 7, "product_id": 5, "product_locations": [{"id": 3}, {"id": 5}]})", "4", false},
        {"location code",
         R"({"id": 7, "product_id": 5, "product_locations": [{"id": 3, "location_id": "BL0002"}]})",
         "BL0002", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = VariationModel::fromJson(json(c.json));
        EXPECT_EQ(VariationModelEX::isSellableAt(*row, QString::fromLatin1(c.location)), c.sellable);
    }
}

TEST(VariationNestedRecords, ReadAndWrittenExactly)
{
    const auto detail = VariationLocationDetail::fromJson(
        json(R"({"id": 1, "qty_available": 5, "location_id": 3, "updated_at": "b"})"));
    // A quantity sent as the number 5 becomes "5", while the text "5.0000" in the next check keeps
    // its decimals. Equal quantities can therefore have different texts, so comparing the texts
    // does not compare the amounts.
    EXPECT_EQ(detail->qtyAvailable, QStringLiteral("5"));
    EXPECT_EQ(VariationLocationDetail::fromJson(json(R"({"qty_available": "5.0000"})"))->qtyAvailable,
              QStringLiteral("5.0000"));
    // The record's own id stays a number, while location_id, also sent as a number, is written as
    // text.
    EXPECT_EQ(compact(detail->toJson()),
              R"({"id":1,"product_id":null,"product_variation_id":null,"variation_id":null,)"
              R"("location_id":"3","qty_available":"5","created_at":null,"updated_at":"b"})");

    // 13.50 is written as "13.5", the same number-to-text rule as for the prices of the row
    // itself.
    const auto price = SellingPriceGroup::fromJson(json(R"({"id": 2, "price_inc_tax": 13.50})"));
    EXPECT_EQ(compact(price->toJson()),
              R"({"id":2,"variation_id":null,"price_group_id":null,"price_inc_tax":"13.5",)"
              R"("price_type":null,"created_at":null,"updated_at":null})");

    ProductLocation onlyId;
    onlyId.id = 4;
    EXPECT_EQ(onlyId.toApi(), QStringLiteral("4"));
    // Without an id the result is the text "null" and not an empty one, so a caller cannot detect
    // a missing id by testing for emptiness.
    EXPECT_EQ(ProductLocation().toApi(), QStringLiteral("null"));
    EXPECT_EQ(compact(onlyId.toJson()),
              R"({"id":4,"business_id":null,"location_id":null,"name":null,"landmark":null,)"
              R"("country":null,"state":null,"city":null,"zip_code":null,)"
              R"("invoice_scheme_id":null,"sale_invoice_scheme_id":null,)"
              R"("invoice_layout_id":null,"sale_invoice_layout_id":null,)"
              R"("selling_price_group_id":null,"print_receipt_on_invoice":null,)"
              R"("receipt_printer_type":null,"printer_id":null,"mobile":null,)"
              R"("alternate_number":null,"email":null,"website":null,"featured_products":null,)"
              R"("is_active":null,"default_payment_accounts":null,"custom_field1":null,)"
              R"("custom_field2":null,"custom_field3":null,"custom_field4":null,)"
              R"("deleted_at":null,"created_at":null,"updated_at":null,"pivot":null})");

    // A pivot that is not sent and one sent as null both leave the field unset; only a value that
    // is neither null nor an object fails the read.
    for (const char *text : {R"({"id": 4})", R"({"id": 4, "pivot": null})"})
        EXPECT_FALSE(ProductLocation::fromJson(json(text))->pivot) << text;
    const auto withPivot =
        ProductLocation::fromJson(json(R"({"id": 4, "pivot": {"product_id": 5, "location_id": 4}})"));
    // Both ids were sent as numbers and are written as text, unlike the id of the location around
    // them.
    EXPECT_EQ(compact(withPivot->pivot->toJson()), R"({"product_id":"5","location_id":"4"})");
}

} // namespace
} // namespace quillomar::test
