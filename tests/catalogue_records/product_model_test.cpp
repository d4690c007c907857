// The product record: back-end reading, JSON and upload forms, keys, equality, stored form.
#include "catalogue_test_support.h"

#include "features/category/data/category_model.h"
#include "features/products/data/catalogue_parse_error.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/models/brand_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace quillomar::test {
namespace {

using Text = std::optional<QString>;

// A downloaded product with every kind of value the back-end sends.
constexpr const char *kTeaProduct = R"({
  "id": 42, "name": "Tea", "business_id": 7, "type": "single", "unit_id": 3,
  "sub_unit_ids": [4, 5], "brand_id": null, "category_id": 2, "tax": 15.5,
  "tax_type": "exclusive", "enable_stock": 1, "alert_quantity": "5.0000", "sku": "TEA-1",
  "barcode_type": "C128", "enable_sr_no": 0, "weight": 25.0, "product_custom_field_1": "leaf",
  "product_custom_field2": "not read", "product_description": "Green", "created_by": true,
  "woocommerce_disable_sync": false, "is_inactive": 0, "not_for_selling": 12.50,
  "created_at": "2024-01-02 10:00:00", "image_url": "https://example.test/tea.png",
  "sub_category": "Loose", "single_dpp": "9", "singleDsp": "12.50", "singleDspIncTax": "14.375"
})";

// One expected reading: the lambda picks a field from the parsed product and the result is
// compared as optional text, so an absent field (nullopt) differs from an empty one.
struct ReadCase {
    const char *what;
    std::function<Text(const ProductModel &)> field;
    Text expected;
};

TEST(ProductModelRead, EveryRuleGivesTheExactText)
{
    const auto p = ProductModel::fromApi(json(kTeaProduct));
    // Numbers, flags and lists under a value key are turned into text. Text that arrives as a
    // string is copied unchanged, so the string "12.50" keeps its zero while the number 12.50
    // becomes "12.5", because a parsed number no longer knows how it was written. 25.0 stays a
    // real and keeps its point.
    const std::vector<ReadCase> cases = {
        {"id integer", [](auto &m) { return m.id; }, QStringLiteral("42")},
        {"name string", [](auto &m) { return m.name; }, QStringLiteral("Tea")},
        {"business_id integer", [](auto &m) { return m.businessId; }, QStringLiteral("7")},
        {"tax real", [](auto &m) { return m.tax; }, QStringLiteral("15.5")},
        {"weight 25.0 keeps its point", [](auto &m) { return m.weight; }, QStringLiteral("25.0")},
        {"12.50 becomes 12.5", [](auto &m) { return m.notForSelling; }, QStringLiteral("12.5")},
        {"list under a value key", [](auto &m) { return m.subUnitIds; }, QStringLiteral("[4,5]")},
        {"null value key", [](auto &m) { return m.brandId; }, std::nullopt},
        {"missing value key", [](auto &m) { return m.warrantyId; }, std::nullopt},
        {"flag true", [](auto &m) { return m.createdBy; }, QStringLiteral("true")},
        {"flag false", [](auto &m) { return m.woocommerceDisableSync; }, QStringLiteral("false")},
        {"string kept exactly", [](auto &m) { return m.alertQuantity; }, QStringLiteral("5.0000")},
        {"custom field with underscore", [](auto &m) { return m.productCustomField1; },
         QStringLiteral("leaf")},
        {"custom field without underscore is not read", [](auto &m) { return m.productCustomField2; },
         std::nullopt},
        {"sub_category text", [](auto &m) { return m.subCategory; }, QStringLiteral("Loose")},
        {"snake case price not read", [](auto &m) { return m.singleDpp; }, std::nullopt},
        {"camel case price", [](auto &m) { return m.singleDsp; }, QStringLiteral("12.50")},
        {"camel case price with tax", [](auto &m) { return m.singleDspIncTax; },
         QStringLiteral("14.375")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field(*p), c.expected);
    }
    // Reading from the back end marks a product as synced, whereas a product made with the
    // constructor starts unsynced. isUpdate depends on this difference.
    EXPECT_TRUE(p->synced);
    // A list missing from the input stays nullopt and does not become an empty list. The
    // difference matters later: attachPendingVariationIdentity fills in a group for nullopt but
    // leaves an empty list alone.
    EXPECT_FALSE(p->productVariations.has_value());
    EXPECT_FALSE(p->productLocations.has_value());
    EXPECT_FALSE(p->modifierSet.has_value());
    EXPECT_FALSE(p->brand);
}

TEST(ProductModelRead, NestedRecordsAreReadByTheirOwnReaders)
{
    const auto p = ProductModel::fromApi(json(R"({
      "id": 5, "name": "Latte",
      "product_variations": [{"id": 8, "name": "Size", "variations": [{"id": 11, "sub_sku": "L-1"}]}],
      "brand": {"id": 3, "name": "House"},
      "unit": {"id": 1, "business_id": 7, "actual_name": "Piece", "short_name": "pc",
               "allow_decimal": 0},
      "category": {"id": "2", "name": "Drinks"},
      "product_tax": {"id": 4, "name": "VAT", "amount": 15, "created_at": "a", "updated_at": "b"},
      "product_locations": [{"id": 1, "name": "Main"}],
      "modifier_sets": [{"id": 9, "name": "Milk", "sku": "M"}]
    })"));
    ASSERT_TRUE(p->productVariations);
    ASSERT_EQ(p->productVariations->size(), 1u);
    const auto &group = *p->productVariations->front();
    EXPECT_EQ(group.id, QStringLiteral("8"));
    // The group in the input has no template id. The reader stores the text "null" for it, not an
    // absent value, so testing for presence would not reveal the gap.
    EXPECT_EQ(group.variationTemplateId, QStringLiteral("null"));
    ASSERT_TRUE(group.variations);
    // Ids differ in type between the records: a product or group id is text, while row, category
    // and location ids are integers. The category reader also accepts the text "2" and converts
    // it.
    EXPECT_EQ(group.variations->front()->variationId, 11);
    EXPECT_EQ(p->brand->name, QStringLiteral("House"));
    EXPECT_EQ(p->unit->shortName, QStringLiteral("pc"));
    EXPECT_EQ(p->category->id, 2);
    EXPECT_EQ(p->productTax->amount, QStringLiteral("15"));
    ASSERT_TRUE(p->productLocations);
    EXPECT_EQ(p->productLocations->front()->id, 1);
    ASSERT_TRUE(p->modifierSet);
    EXPECT_EQ(p->modifierSet->front()->sku, QStringLiteral("M"));
    // Modifier sets are products themselves and carry the synced mark too.
    EXPECT_TRUE(p->modifierSet->front()->synced);
}

TEST(ProductModelRead, WrongTypesFailTheWholeProduct)
{
    // Each text breaks one rule, and the error has to reach the caller instead of leaving a
    // half-read product. Some pairs look alike but differ: a number is fine for weight but not for
    // name, sku or the camel case prices; a category id may be numeric text but a tax id may not;
    // and a row id of 9.0 is refused although it is whole, because it was written as a real.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"sku as a number", R"({"id": 1, "sku": 123})"},
        {"name as a number", R"({"id": 1, "name": 5})"},
        {"alert quantity as a number", R"({"id": 1, "alert_quantity": 5})"},
        {"price as a number", R"({"id": 1, "singleDsp": 12.5})"},
        {"sub_category as an object", R"({"id": 1, "sub_category": {"id": 2}})"},
        {"groups not a list", R"({"id": 1, "product_variations": {}})"},
        {"group element not an object", R"({"id": 1, "product_variations": [1]})"},
        {"group rows not a list", R"({"id": 1, "product_variations": [{"variations": 3}]})"},
        {"row id 9.0", R"({"id": 1, "product_variations": [{"variations": [{"id": 9.0}]}]})"},
        {"brand not an object", R"({"id": 1, "brand": "House"})"},
        {"unit without a name", R"({"id": 1, "unit": {"id": 1, "short_name": "pc"}})"},
        {"category id not a number", R"({"id": 1, "category": {"id": "drinks"}})"},
        {"tax id as text",
         R"({"id": 1, "product_tax": {"id": "4", "name": "VAT", "created_at": "a", "updated_at": "b"}})"},
        {"location not an object", R"({"id": 1, "product_locations": [3]})"},
        {"location id 1.5", R"({"id": 1, "product_locations": [{"id": 1.5}]})"},
        {"modifier sets not a list", R"({"id": 1, "modifier_sets": {"id": 2}})"},
        {"modifier set with a numeric sku", R"({"id": 1, "modifier_sets": [{"sku": 7}]})"},
        {"not an object", R"([1, 2])"},
    };
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(ProductModel::fromApi(json(text)), std::invalid_argument);
    }
}

TEST(ProductModelRead, HostileNestingIsRefused)
{
    nlohmann::json product = {{"id", 1}};
    // Builds from the inside out: every pass wraps the product so far as the single modifier set
    // of a new one, ending with 101 products inside each other. json::array is spelled out so that
    // the braces around one value cannot be taken for a plain copy of it.
    for (int level = 0; level < 100; ++level)
        product = {{"id", level}, {"modifier_sets", nlohmann::json::array({product})}};
    // The reader has to stop with its own error before the recursion uses up the stack. The test
    // does not pin the exact limit, just that this depth is beyond it.
    EXPECT_THROW(ProductModel::fromApi(product), CatalogueParseError);
}

TEST(ProductModelKeys, ModelIdAndUploadIdentity)
{
    struct Case {
        const char *what;
        Text id;
        Text name;
        const char *modelId;
    };
    // The key is the id when there is one, otherwise the name followed by "_Local", with "null"
    // standing in for a missing name. The upload's local_id and the JSON form's model_id must both
    // carry this same key.
    const std::vector<Case> cases = {
        {"downloaded", QStringLiteral("42"), QStringLiteral("Tea"), "42"},
        {"offline", std::nullopt, QStringLiteral("Tea"), "Tea_Local"},
        {"offline without a name", std::nullopt, std::nullopt, "null_Local"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProductModel p;
        p.id = c.id;
        p.name = c.name;
        EXPECT_EQ(p.modelId(), QString::fromLatin1(c.modelId));
        EXPECT_EQ(p.toRequestJson()["local_id"], c.modelId);
        EXPECT_EQ(p.toJson()["model_id"], c.modelId);
    }
    // A downloaded product without an id does not fall back to "Tea_Local": the reader stores the
    // text "null" as its id, and that text becomes the key. It is synced, yet it is no update,
    // since "null" is not a positive number.
    const auto withoutId = ProductModel::fromApi(json(R"({"name": "Tea"})"));
    EXPECT_EQ(withoutId->id, QStringLiteral("null"));
    EXPECT_EQ(withoutId->modelId(), QStringLiteral("null"));
    EXPECT_EQ(withoutId->toRequestJson()["local_id"], "null");
    EXPECT_EQ(withoutId->toRequestJson()["is_update"], false);
}

TEST(ProductModelKeys, IsUpdateOnlyForASyncedPositiveId)
{
    struct Case {
        Text id;
        bool synced;
        bool update;
    };
    // An update needs both conditions: synced, and an id that reads as a whole number above zero.
    // "4.0" fails because it is not written as an integer, and "42" fails once synced is false.
    const std::vector<Case> cases = {
        {QStringLiteral("42"), true, true},   {QStringLiteral("1"), true, true},
        {QStringLiteral("0"), true, false},   {QStringLiteral("-3"), true, false},
        {QStringLiteral("abc"), true, false}, {QStringLiteral("4.0"), true, false},
        {std::nullopt, true, false},          {QStringLiteral("42"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.value_or(QStringLiteral("(absent)")).toStdString());
        ProductModel p;
        p.id = c.id;
        p.synced = c.synced;
        EXPECT_EQ(p.isUpdate(), c.update);
        EXPECT_EQ(p.toRequestJson()["is_update"], c.update);
    }
}

TEST(ProductModelForms, JsonFormOfADownloadedProductExactly)
{
    // The comparison covers the order of the keys as well as their values. Absent plain fields are
    // written as null, but absent nested records other than product_tax have no key at all. The
    // prices are left out although the input had them. The custom field is read from
    // product_custom_field_1 and written as product_custom_field1, so this form cannot simply be
    // fed back to fromApi.
    const auto p = ProductModel::fromApi(json(kTeaProduct));
    EXPECT_EQ(
        compact(p->toJson()),
        R"({"model_id":"42","isSynced":true,"id":"42","name":"Tea","business_id":"7",)"
        R"("type":"single","unit_id":"3","sub_unit_ids":"[4,5]","brand_id":null,"category_id":"2",)"
        R"("sub_category_id":null,"tax":"15.5","tax_type":"exclusive","enable_stock":"1",)"
        R"("alert_quantity":"5.0000","sku":"TEA-1","barcode_type":"C128","expiry_period":null,)"
        R"("expiry_period_type":null,"enable_sr_no":"0","weight":"25.0",)"
        R"("product_custom_field1":"leaf","product_custom_field2":null,)"
        R"("product_custom_field3":null,"product_custom_field4":null,"image":null,)"
        R"("woocommerce_media_id":null,"product_description":"Green","created_by":"true",)"
        R"("woocommerce_product_id":null,"woocommerce_disable_sync":"false","warranty_id":null,)"
        R"("is_inactive":"0","default_location_quantity":null,"not_for_selling":"12.5",)"
        R"("product_buy_note":null,"created_at":"2024-01-02 10:00:00","updated_at":null,)"
        R"("image_url":"https://example.test/tea.png","sub_category":"Loose","product_tax":null})");
}

// What the add-product dialog builds: an offline product with one local variation row.
std::shared_ptr<ProductModel> offlineTea()
{
    auto p = std::make_shared<ProductModel>();
    // Not a number, so this product would not count as an update even if it were marked synced.
    // That flag is left at its initial value, false.
    p->id = QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
    p->name = QStringLiteral("Tea");
    p->type = QStringLiteral("single");
    p->sku = QStringLiteral("TEA-1");
    p->barcodeType = QStringLiteral("C128");
    p->enableStock = QStringLiteral("1");
    p->notForSelling = QStringLiteral("0");
    // The prices fit together as 25 percent profit and 15 percent tax: 10 becomes 12.5 before tax,
    // 10 becomes 11.5 with tax, and 12.5 becomes 14.375 with tax. They are plain texts here, and
    // the model is not asked to calculate them.
    p->singleDpp = QStringLiteral("10");
    p->singleDppIncTax = QStringLiteral("11.5");
    p->profitPercent = QStringLiteral("25");
    p->singleDsp = QStringLiteral("12.5");
    p->singleDspIncTax = QStringLiteral("14.375");
    auto location = std::make_shared<ProductLocation>();
    location->id = 4;
    p->productLocations = ProductModel::Locations{location};
    return p;
}

std::shared_ptr<VariationModel> offlineRow()
{
    // The row has no product id and no variation name on purpose, so whatever the placeholder
    // group shows for them must have been filled in by the product.
    auto row = std::make_shared<VariationModel>();
    row->localVariationId = QStringLiteral("lv-1");
    row->productVariationId = QStringLiteral("pv-1");
    row->productName = QStringLiteral("Tea");
    return row;
}

TEST(ProductModelForms, UploadOfAnOfflineProductCarriesThePlaceholderGroup)
{
    auto p = offlineTea();
    // Wraps the row in one placeholder group. The product supplies its own id for the group and
    // the row, and "DUMMY" becomes the name of both the group and the variation, while the product
    // name stays "Tea". The upload further down needs this group for its local ids.
    p->attachPendingVariationIdentity(*offlineRow());
    ASSERT_TRUE(p->productVariations);
    const auto &group = *p->productVariations->front();
    EXPECT_EQ(group.name, QStringLiteral("DUMMY"));
    EXPECT_EQ(group.isDummy, QStringLiteral("1"));
    EXPECT_EQ(group.productId, p->id);
    const auto &row = *group.variations->front();
    EXPECT_EQ(row.variationName, QStringLiteral("DUMMY"));
    EXPECT_EQ(row.productName, QStringLiteral("Tea"));
    EXPECT_EQ(row.productId, p->id);

    // The stretch of plain fields from id to image_url, in the order of the JSON form. It is kept
    // apart because the upload puts the keys and prices before it and the groups and locations
    // after it.
    const std::string core =
        R"("id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","name":"Tea","business_id":null,)"
        R"("type":"single","unit_id":null,"sub_unit_ids":null,"brand_id":null,"category_id":null,)"
        R"("sub_category_id":null,"tax":null,"tax_type":null,"enable_stock":"1",)"
        R"("alert_quantity":null,"sku":"TEA-1","barcode_type":"C128","expiry_period":null,)"
        R"("expiry_period_type":null,"enable_sr_no":null,"weight":null,)"
        R"("product_custom_field1":null,"product_custom_field2":null,)"
        R"("product_custom_field3":null,"product_custom_field4":null,"image":null,)"
        R"("woocommerce_media_id":null,"product_description":null,"created_by":null,)"
        R"("woocommerce_product_id":null,"woocommerce_disable_sync":null,"warranty_id":null,)"
        R"("is_inactive":null,"default_location_quantity":null,"not_for_selling":"0",)"
        R"("product_buy_note":null,"created_at":null,"updated_at":null,"image_url":null,)";
    // In the short shape "pv-1" and "lv-1" come from the productVariationId and localVariationId
    // of the row that was attached. The location with id 4 shrinks to the text "4", and prices
    // appear under snake case keys, although the reader accepts them in camel case.
    EXPECT_EQ(compact(p->toRequestJson()),
              R"({"local_id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","is_update":false,)"
              R"("single_dpp":"10","single_dpp_inc_tax":"11.5","profit_percent":"25",)"
              R"("single_dsp":"12.5","single_dsp_inc_tax":"14.375",)"
                  + core
                  + R"("product_variations":[{"local_id":"pv-1","variations":[{"local_id":"lv-1"}]}],)"
                    R"("sub_category":null,"product_tax":null,"product_locations":["4"],"stock":null})");
    // The JSON form has neither the prices nor "stock", and its locations are full objects.
    const auto jsonForm = p->toJson();
    for (const char *key : {"single_dpp", "single_dsp", "singleDpp", "stock", "local_id"})
        EXPECT_FALSE(jsonForm.contains(key)) << key;
    EXPECT_EQ(jsonForm["isSynced"], false);
    EXPECT_TRUE(jsonForm["product_locations"][0].is_object());

    // Only once: a product that has groups keeps them.
    const auto before = p->productVariations->front();
    // The comparison after this call is between pointers, so a group that was rebuilt with equal
    // content would fail it too.
    p->attachPendingVariationIdentity(*offlineRow());
    EXPECT_EQ(p->productVariations->front(), before);
}

TEST(ProductModelForms, PlaceholderIsNotGivenToSyncedOrGroupedProducts)
{
    ProductModel synced;
    // Synced alone is enough to refuse the placeholder, even though this product has no groups.
    synced.synced = true;
    synced.attachPendingVariationIdentity(*offlineRow());
    EXPECT_FALSE(synced.productVariations);

    ProductModel emptyGroups;
    // A list that is present but empty counts as having groups, so nothing is added to it.
    emptyGroups.productVariations = ProductModel::Groups{};
    emptyGroups.attachPendingVariationIdentity(*offlineRow());
    ASSERT_TRUE(emptyGroups.productVariations);
    EXPECT_TRUE(emptyGroups.productVariations->empty());
}

TEST(ProductModelForms, UploadShapesOfVariationGroups)
{
    // The first group's row has both a server id and a local one, so the two upload shapes can be
    // told apart by which of them they send. The second group has no "variations" key at all,
    // which the two shapes also treat differently.
    const char *withGroups = R"({"id": 42, "name": "Tea", "product_variations": [
        {"id": 8, "name": "Size", "variations": [{"variation_id": 11, "local_variation_id": "lv-9"}]},
        {"id": 9, "name": "Empty"}]})";

    // Synced with a positive id: full groups.
    const auto update = ProductModel::fromApi(json(withGroups));
    const auto full = update->toRequestJson();
    EXPECT_EQ(full["is_update"], true);
    EXPECT_EQ(full["product_variations"][0]["name"], "Size");
    EXPECT_EQ(full["product_variations"][0]["variations"][0]["variation_id"], 11);
    EXPECT_FALSE(full["product_variations"][1].contains("variations"));
    // For an update the groups are sent exactly in their own JSON form. That is why the group
    // without rows has no "variations" key here, while the short shape sends an empty list.
    EXPECT_EQ(compact(full["product_variations"][0]), compact(update->productVariations->front()->toJson()));

    // Not an update: the short shape; a group without rows sends an empty list.
    auto fresh = ProductModel::fromApi(json(withGroups));
    // The id is still 42; clearing synced is all it takes to switch to the short shape. The
    // group's local_id is then its id "8", and the row sends "lv-9" instead of 11.
    fresh->synced = false;
    EXPECT_EQ(compact(fresh->toRequestJson()["product_variations"]),
              R"([{"local_id":"8","variations":[{"local_id":"lv-9"}]},)"
              R"({"local_id":"9","variations":[]}])");
}

TEST(ProductModelForms, ModifierSetsTravelInTheirJsonFormInBothForms)
{
    const auto p = ProductModel::fromApi(
        json(R"({"id": 1, "name": "Latte", "modifier_sets": [{"id": 2, "name": "Milk", "singleDsp": "1"}]})"));
    // The nested set is written with toJson even inside an upload, so it does not get the upload's
    // extra keys. Its price "1" therefore appears in neither form.
    const auto expected = compact(p->modifierSet->front()->toJson());
    EXPECT_EQ(compact(p->toJson()["modifier_sets"][0]), expected);
    EXPECT_EQ(compact(p->toRequestJson()["modifier_sets"][0]), expected);
    EXPECT_FALSE(p->toRequestJson()["modifier_sets"][0].contains("single_dsp"));
}

TEST(ProductModelEquality, NestedRecordsCompareByIdentity)
{
    const char *plain = R"({"id": 1, "name": "Tea", "sku": "T"})";
    struct Case {
        const char *what;
        const char *json;
        bool equal;
    };
    // Each case is parsed twice from the same text, so the two products have equal content but
    // separate nested objects. A single nested record is enough to make them unequal, because it
    // is compared by its address. The plain texts are compared by value.
    const std::vector<Case> cases = {
        {"no nested records", plain, true},
        {"with a brand", R"({"id": 1, "brand": {"id": 2}})", false},
        {"with a unit",
         R"({"id": 1, "unit": {"id": 1, "actual_name": "Piece", "short_name": "pc"}})", false},
        {"with a category", R"({"id": 1, "category": {"id": 2}})", false},
        {"with a tax",
         R"({"id": 1, "product_tax": {"id": 4, "name": "VAT", "created_at": "a", "updated_at": "b"}})",
         false},
        {"with groups", R"({"id": 1, "product_variations": [{"id": 8}]})", false},
        {"with locations", R"({"id": 1, "product_locations": [{"id": 4}]})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = ProductModel::fromApi(json(c.json));
        const auto b = ProductModel::fromApi(json(c.json));
        EXPECT_EQ(*a == *b, c.equal);
        EXPECT_TRUE(*a == *a);
        // Equal products must have equal hashes, or lookups in hashed containers would miss them.
        // Unequal ones may still share a hash, so nothing is claimed about them.
        if (c.equal)
            EXPECT_EQ(a->hash(), b->hash());
        // A copy shares the nested records, so it is equal.
        const ProductModel copy = *a;
        // The copied lists are new lists that hold the same record pointers, so the comparison has
        // to look at the pointers inside and not at the list's own address.
        EXPECT_TRUE(copy == *a);
        EXPECT_EQ(copy.hash(), a->hash());
    }

    // Prices, modifier sets and synced are not compared; texts are.
    const auto a = ProductModel::fromApi(json(plain));
    auto b = ProductModel::fromApi(json(plain));
    // These three changes leave both equality and hash alone. Two products that compare equal can
    // therefore still differ in price or in whether they are synced, which a caller deciding if
    // anything changed must keep in mind.
    b->singleDsp = QStringLiteral("9");
    b->synced = false;
    b->modifierSet = ProductModel::Products{a};
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());
    b->sku = QStringLiteral("U");
    EXPECT_FALSE(*a == *b);
    // An absent text differs from a present one; it does not match whatever the other side holds.
    b->sku = std::nullopt;
    EXPECT_FALSE(*a == *b);
}

TEST(ProductModelStored, EveryFieldSurvivesAndSyncedIsRequired)
{
    const auto registry = appRegistry();
    // Fills the nested records down to their second level, with a base unit, a subcategory and a
    // location's pivot, so that a record type lost on the way to or from the bytes shows up in the
    // comparison.
    auto p = ProductModel::fromApi(json(R"({
      "id": 42, "name": "Tea", "business_id": 7, "tax": 15.5, "weight": 25.0, "sku": "TEA-1",
      "product_custom_field_4": "x", "image_url": "u", "sub_category": "Loose",
      "product_variations": [{"id": 8, "variations": [{"id": 11, "product_locations": [{"id": 3, "pivot": {"product_id": 42, "location_id": 3}}]}]}],
      "brand": {"id": 3, "name": "House"},
      "unit": {"id": 1, "actual_name": "Piece", "short_name": "pc", "base_unit": {"id": 2, "actual_name": "Box", "short_name": "bx"}},
      "category": {"id": 2, "name": "Drinks", "sub_categories": [{"id": 5, "name": "Hot"}]},
      "product_tax": {"id": 4, "name": "VAT", "amount": 12.5, "created_at": "a", "updated_at": "b"},
      "product_locations": [{"id": 1, "name": "Main"}],
      "modifier_sets": [{"id": 9, "name": "Milk"}],
      "singleDpp": "1", "singleDppIncTax": "2", "profitPercent": "3", "singleDsp": "4", "singleDspIncTax": "5"
    })"));
    // fromApi has just set this to true. Turning it off lets the test notice a reader that assumes
    // true instead of reading the stored flag.
    p->synced = false;

    const QByteArray bytes = storedBytes(*p, *registry);
    // The stored form begins with the number of its fields. They are numbered from 0 and synced is
    // number 51, which makes 52.
    EXPECT_EQ(std::uint8_t(bytes.at(0)), 52); // the field count

    const auto back = storedRoundTrip(*p, *registry);
    ASSERT_TRUE(back);
    // Both forms are compared because they cover different fields: the upload form has the prices,
    // which the JSON form omits. The JSON form has the groups and locations in full, which the
    // upload shortens for a product that is not an update.
    EXPECT_EQ(compact(back->toJson()), compact(p->toJson()));
    EXPECT_EQ(compact(back->toRequestJson()), compact(p->toRequestJson()));
    EXPECT_FALSE(back->synced);
    EXPECT_EQ(back->singleDppIncTax, QStringLiteral("2"));
    EXPECT_EQ(back->modifierSet->front()->name, QStringLiteral("Milk"));

    // A record without field 51, or with something else there, cannot be read.
    BinaryWriter noSynced;
    // The id is valid, so the missing flag is the sole reason for the refusal. Other fields may be
    // missing, as the last record below shows, but synced has no default when reading.
    noSynced.beginFields().text(0, QStringLiteral("42"));
    EXPECT_THROW(readStored(ProductModel::kTypeId, noSynced.bytes(), *registry), DecodeError);
    BinaryWriter textSynced;
    // Numbers are converted when a text field is read, but a text is not converted to a flag, even
    // when it says "true".
    textSynced.beginFields().text(0, QStringLiteral("42")).text(51, QStringLiteral("true"));
    EXPECT_THROW(readStored(ProductModel::kTypeId, textSynced.bytes(), *registry), DecodeError);
    // A record field holding a text cannot be read either; a text field holding a number reads
    // as its text.
    BinaryWriter wrongBrand;
    // The synced flag is present here so that the failure can come from field 38 alone.
    wrongBrand.beginFields().text(38, QStringLiteral("House")).flag(51, true);
    EXPECT_THROW(readStored(ProductModel::kTypeId, wrongBrand.bytes(), *registry), DecodeError);
    BinaryWriter numericName;
    // Field 1 is the name and field 9 the tax. The integer 7 becomes "7" and the real 15.5 becomes
    // "15.5", the same texts the back-end reader would give for such numbers under a value key.
    numericName.beginFields().integer(1, 7).real(9, 15.5).flag(51, true);
    const auto lenient = std::dynamic_pointer_cast<ProductModel>(
        readStored(ProductModel::kTypeId, numericName.bytes(), *registry));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->name, QStringLiteral("7"));
    EXPECT_EQ(lenient->tax, QStringLiteral("15.5"));
    // A stored record without an id stays without one, unlike a downloaded product, where the
    // missing id turns into the text "null". The key of an offline product depends on this, since
    // "Tea_Local" is built when the id is absent.
    EXPECT_FALSE(lenient->id);
}

} // namespace
} // namespace quillomar::test
