// Category, tax and unit records, the product's variation groups and stored-only records, and
// the barcode types.
#include "catalogue_test_support.h"

#include "features/category/data/category_model.h"
#include "features/products/data/barcode_type.h"
#include "features/products/data/catalogue_parse_error.h"
#include "features/products/data/group_prices.h"
#include "features/products/data/media.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/variations.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace quillomar::test {
namespace {

// Pins down how catalogue side records are read from back-end JSON, written back to JSON and
// decoded from the stored binary form, and how barcode types compare. The JSON tests parse a
// literal, check the fields, then compare the compact output as exact text, so key order and the
// choice between null, an empty text and the word "null" are part of the contract. The stored
// tests build fields by number with a BinaryWriter and decode them through the registry. Bad JSON
// must raise CatalogueParseError, while bad stored bytes must raise DecodeError.
constexpr const char *kTax =
    R"({"id": 4, "business_id": 7, "name": "VAT", "amount": 15, "is_tax_group": 0,
        "for_tax_group": 0, "created_by": 1, "woocommerce_tax_rate_id": null,
        "deleted_at": null, "created_at": "2024-01-01", "updated_at": "2024-01-02"})";
// The nested base unit leaves out business_id and allow_decimal on purpose: the unit test relies
// on those gaps to show what a missing text turns into. The multiplier is written 12.0, not 12, so
// that the test can see the decimal survive.
constexpr const char *kUnit =
    R"({"id": 2, "business_id": 7, "actual_name": "Box", "short_name": "bx",
        "allow_decimal": 0, "base_unit_id": 1, "base_unit_multiplier": 12.0,
        "base_unit": {"id": 1, "actual_name": "Piece", "short_name": "pc", "base_unit": null}})";

// Category ids may arrive as an integer or as integer text, and a missing or null text becomes an
// empty string. This differs from tax and unit records, where the id must be a JSON integer and
// several missing texts become the word "null".
TEST(CategoryModelRead, IdIsLenientAndTextsNeverAbsent)
{
    struct Case {
        const char *json;
        std::int64_t id;
    };
    for (const Case &c : std::vector<Case>{{R"({"id": 7})", 7}, {R"({"id": "7"})", 7},
                                           {R"({"id": "-3"})", -3}}) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(CategoryModel::fromJson(json(c.json))->id, c.id);
    }
    // A fractional form is refused even when its value is whole, so 7.0 fails where 7 passes. The
    // last two inputs have a good id of their own and fail through sub_categories: one is a map
    // instead of a list, the other holds a child whose id is 2.5. A bad child therefore fails the
    // whole parent.
    for (const char *bad : {R"({"id": 7.0})", R"({"id": "drinks"})", R"({})", R"({"id": null})",
                            R"({"id": true})", R"({"id": 1, "sub_categories": {"id": 2}})",
                            R"({"id": 1, "sub_categories": [{"id": 2.5}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CategoryModel::fromJson(json(bad)), CatalogueParseError);
    }

    // The list mixes one map with a number, a text and a null. Entries that are not maps are
    // dropped without an error, which leaves just the child with id 5.
    const auto category = CategoryModel::fromJson(json(
        R"({"id": 2, "business_id": 7, "short_code": null, "description": 5.50, "slug": false,
            "sub_categories": [3, "x", {"id": 5, "name": "Hot"}, null]})"));
    EXPECT_EQ(category->name, QString());
    EXPECT_EQ(category->businessId, QStringLiteral("7"));
    EXPECT_EQ(category->shortCode, QString());
    // The number is parsed before it is turned into text, so the trailing zero of 5.50 is already
    // gone and the result is "5.5".
    EXPECT_EQ(category->description, QStringLiteral("5.5"));
    EXPECT_EQ(category->slug, QStringLiteral("false"));
    EXPECT_FALSE(category->createdBy);
    ASSERT_TRUE(category->subCategories);
    ASSERT_EQ(category->subCategories->size(), 1u);
    EXPECT_EQ(category->subCategories->front()->name, QStringLiteral("Hot"));
    EXPECT_EQ(category->modelId(), QStringLiteral("2"));
    // Shows which fields keep absence apart from emptiness. In the child, the missing short_code
    // is written as "" but the missing description as null. A child without its own list writes
    // sub_categories as null rather than [].
    EXPECT_EQ(compact(category->toJson()),
              R"({"id":2,"name":"","business_id":"7","short_code":"","parent_id":"",)"
              R"("created_by":null,"woocommerce_cat_id":null,"category_type":"",)"
              R"("description":"5.5","slug":"false","deleted_at":null,"created_at":null,)"
              R"("updated_at":null,"sub_categories":[{"id":5,"name":"Hot","business_id":"",)"
              R"("short_code":"","parent_id":"","created_by":null,"woocommerce_cat_id":null,)"
              R"("category_type":"","description":null,"slug":null,"deleted_at":null,)"
              R"("created_at":null,"updated_at":null,"sub_categories":null}]})");
    // An empty list stays a present, empty list; it is not folded into the unset state that an
    // absent key gives.
    EXPECT_TRUE(CategoryModel::fromJson(json(R"({"id": 1, "sub_categories": []})"))
                    ->subCategories->empty());
}

// Checks which tax keys accept loose values and which must have the right JSON type. Amount and
// business_id are turned into text from whatever arrives, whereas id, name and the dates are
// strict.
TEST(TaxModelRead, StrictKeysAndTheCreatedByKey)
{
    const auto tax = TaxModel::fromJson(json(kTax));
    EXPECT_EQ(tax->amount, QStringLiteral("15"));
    EXPECT_EQ(tax->businessId, QStringLiteral("7"));
    EXPECT_EQ(tax->createdBy, QStringLiteral("1"));
    EXPECT_FALSE(tax->deletedAt);
    EXPECT_EQ(tax->modelId(), QStringLiteral("4"));
    const std::string written =
        R"({"id":4,"business_id":"7","name":"VAT","amount":"15","is_tax_group":"0",)"
        R"("for_tax_group":"0","createdBy":"1","woocommerce_tax_rate_id":null,)"
        R"("deleted_at":null,"created_at":"2024-01-01","updated_at":"2024-01-02"})";
    EXPECT_EQ(compact(tax->toJson()), written);
    // The written form is not the back-end's: reading it back loses "created_by".
    EXPECT_EQ(TaxModel::fromJson(json(written.c_str()))->createdBy, QStringLiteral("null"));

    // Returns a fresh copy of the tax literal with one key changed, so no change leaks from one
    // case to the next. A discarded value means that the key is erased; null cannot serve as that
    // signal, because a key holding null is a case of its own here.
    auto with = [](const char *key, nlohmann::json value) {
        auto object = json(kTax);
        if (value.is_discarded())
            object.erase(key);
        else
            object[key] = std::move(value);
        return object;
    };
    const auto missing = nlohmann::json(nlohmann::json::value_t::discarded);
    // A missing amount does not fail: it becomes the four-letter text "null", so code that reads
    // amount has to expect it. An amount sent as text is kept as it came, so "12.50" keeps its
    // zero.
    EXPECT_EQ(TaxModel::fromJson(with("amount", missing))->amount, QStringLiteral("null"));
    EXPECT_EQ(TaxModel::fromJson(with("amount", 12.5))->amount, QStringLiteral("12.5"));
    EXPECT_EQ(TaxModel::fromJson(with("amount", "12.50"))->amount, QStringLiteral("12.50"));
    EXPECT_EQ(TaxModel::fromJson(with("business_id", nullptr))->businessId, QStringLiteral("null"));

    // Each entry spoils one key of an otherwise valid tax. The number 3 fails for deleted_at
    // although null is accepted there, as the unchanged literal shows.
    const std::vector<std::pair<const char *, nlohmann::json>> failing = {
        {"id", "4"},           {"id", 4.0},          {"id", missing},
        {"name", missing},     {"name", nullptr},    {"name", 5},
        {"created_at", missing}, {"updated_at", 1},  {"deleted_at", 3},
    };
    for (const auto &[key, value] : failing) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        EXPECT_THROW(TaxModel::fromJson(with(key, value)), CatalogueParseError);
    }
}

TEST(UnitModelRead, BaseUnitAndStrictKeys)
{
    const auto unit = UnitModel::fromJson(json(kUnit));
    EXPECT_EQ(unit->baseUnitId, QStringLiteral("1"));
    // The text keeps the decimal of a floating-point number: 12.0 gives "12.0", while the integer
    // 15 of the tax amount gives "15".
    EXPECT_EQ(unit->baseUnitMultiplier, QStringLiteral("12.0"));
    ASSERT_TRUE(unit->baseUnit);
    EXPECT_FALSE(unit->baseUnit->baseUnit);
    // A missing business_id or allow_decimal reads as the word "null" and is written back as that
    // quoted text. A missing created_by stays unset and is written as a real null, so the two
    // kinds of field must not be swapped.
    EXPECT_EQ(unit->baseUnit->businessId, QStringLiteral("null"));
    EXPECT_EQ(unit->modelId(), QStringLiteral("2"));
    EXPECT_EQ(compact(unit->toJson()),
              R"({"id":2,"business_id":"7","actual_name":"Box","short_name":"bx",)"
              R"("allow_decimal":"0","base_unit_id":"1","base_unit_multiplier":"12.0",)"
              R"("created_by":null,"deleted_at":null,"created_at":null,"updated_at":null,)"
              R"("base_unit":{"id":1,"business_id":"null","actual_name":"Piece",)"
              R"("short_name":"pc","allow_decimal":"null","base_unit_id":null,)"
              R"("base_unit_multiplier":null,"created_by":null,"deleted_at":null,)"
              R"("created_at":null,"updated_at":null,"base_unit":null}})");

    // In order: an id sent as text, a missing actual_name, a missing short_name, a numeric date, a
    // base unit that is not a map, and a base unit that lacks its names. The last one shows that
    // the nested unit obeys the same rules as the outer one.
    for (const char *bad :
         {R"({"id": "2", "actual_name": "Box", "short_name": "bx"})",
          R"({"id": 2, "short_name": "bx"})", R"({"id": 2, "actual_name": "Box"})",
          R"({"id": 2, "actual_name": "Box", "short_name": "bx", "created_at": 5})",
          R"({"id": 2, "actual_name": "Box", "short_name": "bx", "base_unit": "pc"})",
          R"({"id": 2, "actual_name": "Box", "short_name": "bx", "base_unit": {"id": 1}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UnitModel::fromJson(json(bad)), CatalogueParseError);
    }
}

TEST(SideRecordsStored, RequiredFieldsMustBeThere)
{
    const auto registry = appRegistry();
    struct Case {
        const char *what;
        int typeId;
        std::function<void(FieldsWriter &)> fields;
    };
    // Each case leaves out or mistypes a single field and supplies the other required ones, so the
    // error can come from nowhere else. The tax case, for example, skips field 4. When a model
    // gains a required field, add it here too, or these cases would go on passing for the wrong
    // reason.
    const std::vector<Case> cases = {
        {"category without name", CategoryModel::kTypeId,
         [](FieldsWriter &f) {
             f.integer(1, 2).text(3, QString()).text(4, QString()).text(5, QString()).text(8, QString());
         }},
        {"category id as text", CategoryModel::kTypeId,
         [](FieldsWriter &f) {
             f.text(1, QStringLiteral("2")).text(2, QString()).text(3, QString()).text(4, QString())
                 .text(5, QString()).text(8, QString());
         }},
        {"tax without amount", TaxModel::kTypeId,
         [](FieldsWriter &f) {
             f.integer(1, 4).text(2, QStringLiteral("7")).text(3, QStringLiteral("VAT"))
                 .text(5, QStringLiteral("0")).text(6, QStringLiteral("0"))
                 .text(7, QStringLiteral("1")).text(10, QStringLiteral("a"))
                 .text(11, QStringLiteral("b"));
         }},
        {"unit without id", UnitModel::kTypeId,
         [](FieldsWriter &f) {
             f.text(2, QStringLiteral("7")).text(3, QStringLiteral("Box"))
                 .text(4, QStringLiteral("bx")).text(5, QStringLiteral("0"));
         }},
        {"unit base unit of another kind", UnitModel::kTypeId,
         [](FieldsWriter &f) {
             // Fields 1 to 5 are enough for a valid unit, as the last part of this test proves, so
             // the failure must come from field 12 holding a text where a record belongs.
             f.integer(1, 2).text(2, QStringLiteral("7")).text(3, QStringLiteral("Box"))
                 .text(4, QStringLiteral("bx")).text(5, QStringLiteral("0"))
                 .text(12, QStringLiteral("pc"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BinaryWriter writer;
        auto fields = writer.beginFields();
        c.fields(fields);
        EXPECT_THROW(readStored(c.typeId, writer.bytes(), *registry), DecodeError);
    }
    // Unknown field numbers are skipped.
    BinaryWriter extra;
    // Field 40 stands for data written by a newer layout. Decoding has to step over it and still
    // return the known fields.
    extra.beginFields()
        .integer(1, 2)
        .text(2, QStringLiteral("7"))
        .text(3, QStringLiteral("Box"))
        .text(4, QStringLiteral("bx"))
        .text(5, QStringLiteral("0"))
        .text(40, QStringLiteral("future"));
    // readStored hands back a general record pointer, so the cast also checks that the type id
    // produced a unit. The assertion after it stops the test before a null pointer is used.
    const auto unit = std::dynamic_pointer_cast<UnitModel>(readStored(UnitModel::kTypeId, extra.bytes(), *registry));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->actualName, QStringLiteral("Box"));
    // Field 6 was not written, and an optional field that is absent decodes as unset instead of
    // raising an error.
    EXPECT_FALSE(unit->baseUnitId);
}

TEST(ProductVariationsRead, MissingTextsBecomeTheWordNull)
{
    const auto group = ProductVariations::fromJson(json(R"({"id": 8, "name": "Size", "variation_template_id": null})"));
    EXPECT_EQ(group->variationTemplateId, QStringLiteral("null"));
    EXPECT_EQ(group->createdAt, QStringLiteral("null"));
    EXPECT_FALSE(group->variations);
    // The numeric id comes out as text. With no variations read, the key is left out altogether,
    // unlike sub_categories and base_unit, which are written as null.
    EXPECT_EQ(compact(group->toJson()),
              R"({"id":"8","variation_template_id":"null","name":"Size","product_id":"null",)"
              R"("is_dummy":"null","created_at":"null","updated_at":"null"})");

    const auto empty = ProductVariations::fromJson(json(R"({"id": 8, "variations": []})"));
    ASSERT_TRUE(empty->variations);
    EXPECT_TRUE(empty->variations->empty());
    EXPECT_EQ(compact(empty->toJson()["variations"]), "[]");

    for (const char *bad : {R"({"variations": {}})", R"({"variations": [1]})",
                            R"({"variations": [{"variation_id": "1"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ProductVariations::fromJson(json(bad)), CatalogueParseError);
    }
}

TEST(StoredOnlyRecords, JsonForms)
{
    Variations variation;
    variation.id = QStringLiteral("11");
    variation.sellPriceIncTax = QStringLiteral("14.375");
    // Sixteen keys are written while both lists are unset. Setting comboVariations and groupPrices
    // below adds one key each, which gives the eighteen checked later.
    EXPECT_EQ(variation.toJson().size(), 16u);
    EXPECT_EQ(compact(variation.toJson()),
              R"({"id":"11","name":null,"product_id":null,"sub_sku":null,)"
              R"("product_variation_id":null,"woocommerce_variation_id":null,)"
              R"("variation_value_id":null,"default_purchase_price":null,"dpp_inc_tax":null,)"
              R"("profit_percent":null,"default_sell_price":null,"sell_price_inc_tax":"14.375",)"
              R"("last_post_date":null,"created_at":null,"updated_at":null,"deleted_at":null})");

    auto detail = std::make_shared<VariationLocationDetail>();
    detail->id = 1;
    // The list may mix kinds: a number, an empty value, a text and a record. The record is written
    // out as its full JSON object in its place in the list.
    variation.comboVariations = BoxList{BoxValue(3), BoxValue(), BoxValue(QStringLiteral("x")),
                                        BoxValue(RecordPtr(detail))};
    // An empty list still counts as set, so group_prices appears as [] instead of being left out.
    variation.groupPrices = std::vector<std::shared_ptr<const GroupPrices>>{};
    const auto written = variation.toJson();
    EXPECT_EQ(written.size(), 18u);
    EXPECT_EQ(compact(written["combo_variations"]),
              R"([3,null,"x",{"id":1,"product_id":null,"product_variation_id":null,)"
              R"("variation_id":null,"location_id":null,"qty_available":null,)"
              R"("created_at":null,"updated_at":null}])");
    EXPECT_EQ(compact(written["group_prices"]), "[]");

    GroupPrices price;
    price.priceIncTax = QStringLiteral("13.0");
    EXPECT_EQ(compact(price.toJson()),
              R"({"id":null,"variation_id":null,"price_group_id":null,"price_inc_tax":"13.0",)"
              R"("created_at":null,"updated_at":null})");

    Media media;
    // Here modelId is a plain field written under model_id, not the method of that name which the
    // category, tax and unit records use to give their own id as text.
    media.modelId = QStringLiteral("11");
    media.displayUrl = QStringLiteral("https://example.test/m.png");
    EXPECT_EQ(compact(media.toJson()),
              R"({"id":null,"business_id":null,"file_name":null,"description":null,)"
              R"("uploaded_by":null,"model_type":null,"model_media_type":null,)"
              R"("woocommerce_media_id":null,"model_id":"11","created_at":null,)"
              R"("updated_at":null,"display_name":null,)"
              R"("display_url":"https://example.test/m.png"})");
}

TEST(BarcodeTypes, TheSixOfferedAndTheirEquality)
{
    // Joining label and code into one text lets a single comparison check the pairs, their number
    // and their order.
    std::vector<std::string> codes;
    for (const auto &type : BarcodeType::all())
        codes.push_back(type.label.toStdString() + "=" + type.code.toStdString());
    EXPECT_EQ(codes, (std::vector<std::string>{"Code 128 (C128)=C128", "Code 39 (C39)=C39",
                                               "EAN-13=EAN13", "EAN-8=EAN8", "UPC-A=UPCA",
                                               "UPC-E=UPCE"}));
    EXPECT_EQ(BarcodeType::initial().code, QStringLiteral("C128"));

    const BarcodeType a{QStringLiteral("EAN-13"), QStringLiteral("EAN13")};
    const BarcodeType b{QStringLiteral("EAN-13"), QStringLiteral("EAN13")};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Equality looks at the code as well as the label: the labels match here, and EAN13 against
    // EAN8 is enough to make the two differ.
    EXPECT_NE(a, (BarcodeType{QStringLiteral("EAN-13"), QStringLiteral("EAN8")}));
    // The two iterators come from separate calls, so all() must return the same container each
    // time; iterators into two copies would not form a valid range. Six entries in the set mean
    // that no two offered types are equal, and finding the separately built value shows that
    // lookup goes by content.
    const std::unordered_set<BarcodeType> set(BarcodeType::all().begin(), BarcodeType::all().end());
    EXPECT_EQ(set.size(), 6u);
    EXPECT_TRUE(set.count(a));
}

} // namespace
} // namespace quillomar::test
