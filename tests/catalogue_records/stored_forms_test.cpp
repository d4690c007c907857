// The stored forms of every catalogue record: registration, round trips, the box database.
#include "catalogue_test_support.h"

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "support/async.h"

#include "features/category/data/category_model.h"
#include "features/products/data/group_prices.h"
#include "features/products/data/media.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/variations.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace quillomar::test {
namespace {

// Checks that the catalogue's records keep their content when they are turned into stored bytes
// and read back, and when a box database is closed and opened again. Each row of the table builds
// one sample record and states the type id and field count its bytes must show. The round-trip
// test takes every row through storedBytes and readStored, while the registration test uses the
// rows for their type ids alone. The fixture's test goes through the static boxes of PosBoxManager
// instead, so the database has to be opened before the boxes are used and closed before the
// fixture ends.
struct RoundTripCase {
    const char *record;
    int typeId;
    // Compared with the first stored byte. It counts unset fields too: the VariationModel sample
    // fills only some of its fields, yet the byte must be 49.
    int fieldCount;
    // A function rather than a ready record, so the table can be built without parsing any JSON;
    // the registration test walks the rows and never calls it.
    std::function<std::shared_ptr<StoredObject>()> make;
    // Everything the record holds, as comparable text (its JSON form, plus what that form
    // leaves out).
    std::function<std::string(const StoredObject &)> content;
};

template <typename R>
std::function<std::string(const StoredObject &)> jsonContent()
{
    // The cast is to a reference, so a record of another type throws std::bad_cast and fails the
    // test instead of being compared as unrelated text.
    return [](const StoredObject &record) {
        return compact(dynamic_cast<const R &>(record).toJson());
    };
}

// A new catalogue type needs a row here and also an entry in both the filter and the expected list
// of RegisteredInTheStartUpOrder, because that test does not take its order from this table.
std::vector<RoundTripCase> roundTripCases()
{
    return {
        {"VariationLocationDetail", 53, 8,
         [] {
             return VariationLocationDetail::fromJson(json(
                 R"({"id": 1, "product_id": 5, "product_variation_id": 8, "variation_id": 7,
                     "location_id": 3, "qty_available": "5.0000", "created_at": "a", "updated_at": "b"})"));
         },
         jsonContent<VariationLocationDetail>()},
        {"Pivot", 51, 2,
         [] { return Pivot::fromJson(json(R"({"product_id": 5, "location_id": "3"})")); },
         jsonContent<Pivot>()},
        {"ProductLocation", 50, 32,
         [] {
             // The nested pivot makes the round trip cover a record inside a record, next to many
             // fields that stay unset.
             return ProductLocation::fromJson(json(
                 R"({"id": 3, "business_id": 1, "location_id": "BL0001", "name": "Main",
                     "zip_code": 12345, "printer_id": "p", "custom_field4": "c",
                     "updated_at": "b", "pivot": {"product_id": 5, "location_id": 3}})"));
         },
         jsonContent<ProductLocation>()},
        {"SellingPriceGroup", 52, 7,
         [] {
             return SellingPriceGroup::fromJson(json(
                 R"({"id": 2, "variation_id": 7, "price_group_id": 1, "price_inc_tax": 13.0,
                     "price_type": "fixed", "created_at": "a", "updated_at": null})"));
         },
         jsonContent<SellingPriceGroup>()},
        {"VariationModel", 49, 49,
         [] {
             // Mixes lists of nested records with any-value fields: weight is a real number,
             // tax_id an integer, media a filled list and discounts an empty one. Each kind has to
             // come back as it went in for the JSON texts to match.
             return VariationModel::fromJson(json(
                 R"({"variation_id": 7, "local_variation_id": "lv-7", "product_name": "Tea",
                     "weight": 2.50, "tax_id": 1,
                     "media": [{"id": 1}], "discounts": [], "default_sell_price": 12.50,
                     "variation_location_details": [{"id": 1, "qty_available": 5}],
                     "selling_price_group": [{"id": 2}], "product_locations": [{"id": 3}]})"));
         },
         jsonContent<VariationModel>()},
        {"TaxModel", 48, 11,
         [] {
             return TaxModel::fromJson(json(
                 R"({"id": 4, "business_id": 7, "name": "VAT", "amount": 12.5, "is_tax_group": 0,
                     "for_tax_group": 0, "created_by": 1, "woocommerce_tax_rate_id": 3,
                     "deleted_at": "d", "created_at": "a", "updated_at": "b"})"));
         },
         jsonContent<TaxModel>()},
        {"CategoryModel", 47, 14,
         [] {
             // A category holds further categories, so the sample goes one level down; the child's
             // own empty list ends the nesting.
             return CategoryModel::fromJson(json(
                 R"({"id": 2, "name": "Drinks", "business_id": 7, "short_code": "D",
                     "parent_id": 0, "created_by": 1, "category_type": "product", "slug": "d",
                     "sub_categories": [{"id": 5, "name": "Hot", "sub_categories": []}]})"));
         },
         jsonContent<CategoryModel>()},
        {"UnitModel", 46, 12,
         [] {
             // The base unit is itself a unit, here one without a base unit of its own, so both
             // the set and the unset case are stored.
             return UnitModel::fromJson(json(
                 R"({"id": 2, "business_id": 7, "actual_name": "Box", "short_name": "bx",
                     "allow_decimal": 0, "base_unit_id": 1, "base_unit_multiplier": 12.0,
                     "created_by": 1, "created_at": "a",
                     "base_unit": {"id": 1, "actual_name": "Piece", "short_name": "pc"}})"));
         },
         jsonContent<UnitModel>()},
        {"ProductModel", 1, 52,
         [] {
             auto p = ProductModel::fromApi(json(
                 R"({"id": 42, "name": "Tea", "tax": 15.5, "sku": "T",
                     "product_variations": [{"id": 8, "variations": [{"id": 11}]}],
                     "brand": {"id": 3}, "category": {"id": 2},
                     "unit": {"id": 1, "actual_name": "Piece", "short_name": "pc"},
                     "product_tax": {"id": 4, "name": "VAT", "created_at": "a", "updated_at": "b"},
                     "product_locations": [{"id": 1}], "modifier_sets": [{"id": 9}],
                     "singleDpp": "1", "singleDsp": "4"})"));
             return p;
         },
         [](const StoredObject &record) {
             // ProductModel is compared by two joined texts, since a value that shows in only one
             // of the two JSON forms would otherwise be lost without a failure.
             const auto &p = dynamic_cast<const ProductModel &>(record);
             return compact(p.toJson()) + compact(p.toRequestJson());
         }},
        {"ProductVariations", 4, 8,
         [] {
             return ProductVariations::fromJson(json(
                 R"({"id": 8, "variation_template_id": 2, "name": "Size", "product_id": 42,
                     "is_dummy": 0, "created_at": "a", "updated_at": "b",
                     "variations": [{"id": 11, "sub_sku": "L"}]})"));
         },
         jsonContent<ProductVariations>()},
        {"GroupPrices", 16, 7,
         [] {
             // Filled by hand, so no parsing can change the texts. Five of the seven fields are
             // set and the other two must still be counted in the first byte.
             auto price = std::make_shared<GroupPrices>();
             price->id = QStringLiteral("1");
             price->variationId = QStringLiteral("11");
             price->priceGroupId = QStringLiteral("2");
             price->priceIncTax = QStringLiteral("13.0");
             price->updatedAt = QStringLiteral("b");
             return price;
         },
         jsonContent<GroupPrices>()},
        {"Media", 17, 13,
         [] {
             auto media = std::make_shared<Media>();
             media->id = QStringLiteral("1");
             media->fileName = QStringLiteral("tea.png");
             media->modelId = QStringLiteral("11");
             media->displayUrl = QStringLiteral("https://example.test/tea.png");
             return media;
         },
         jsonContent<Media>()},
        {"Variations", 13, 20,
         [] {
             auto variation = std::make_shared<Variations>();
             variation->id = QStringLiteral("11");
             variation->sellPriceIncTax = QStringLiteral("14.375");
             // One list with an integer and a text, so the stored form has to keep the kind of
             // each element and not one kind for the whole list.
             variation->comboVariations = BoxList{BoxValue(3), BoxValue(QStringLiteral("x"))};
             auto detail = std::make_shared<VariationLocationDetail>();
             detail->qtyAvailable = QStringLiteral("5");
             variation->variationLocationDetails =
                 std::vector<std::shared_ptr<const VariationLocationDetail>>{detail};
             // The single entry is a Media with nothing set: the list must come back with one
             // empty record, not with none.
             variation->media = std::vector<std::shared_ptr<const Media>>{std::make_shared<Media>()};
             // Set but empty, which is a different state from an unset optional.
             variation->groupPrices = std::vector<std::shared_ptr<const GroupPrices>>{};
             return variation;
         },
         jsonContent<Variations>()},
    };
}

TEST(CatalogueStoredForms, EveryAdapterRoundTrips)
{
    const auto registry = appRegistry();
    for (const auto &c : roundTripCases()) {
        SCOPED_TRACE(c.record);
        const auto record = c.make();
        // An assertion that stops the test, because the same type id picks the reader further down
        // and the later checks would mean nothing with the wrong one.
        ASSERT_EQ(record->recordTypeId(), c.typeId);
        const QByteArray bytes = storedBytes(*record, *registry);
        // QByteArray::at gives a plain char, which may be signed; going through uint8_t keeps a
        // count above 127 from turning negative.
        EXPECT_EQ(int(std::uint8_t(bytes.at(0))), c.fieldCount);

        const auto back = readStored(c.typeId, bytes, *registry);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->recordTypeId(), c.typeId);
        // Compares content, not pointers: the record read back is a new object.
        EXPECT_EQ(c.content(*back), c.content(*record));
        // Written again, the record gives the very same bytes.
        EXPECT_EQ(storedBytes(*back, *registry), bytes);
    }
}

TEST(CatalogueStoredForms, RegisteredInTheStartUpOrder)
{
    const auto registry = appRegistry();
    std::vector<int> order;
    // The order is taken from the table of adapters itself, as looking up an id in the registry
    // says nothing about its position.
    for (const auto &adapter : appBoxTable(test::newProtectedStore()).adapters)
        order.push_back(adapter->typeId());
    for (const auto &c : roundTripCases()) {
        SCOPED_TRACE(c.record);
        // Must stop the test on failure, since the next line dereferences what find returns.
        ASSERT_TRUE(registry->isRegistered(c.typeId));
        EXPECT_EQ(registry->find(c.typeId)->typeId(), c.typeId);
    }
    // The catalogue's types in the order the stored format was first written with.
    std::vector<int> catalogue;
    // Keeps the catalogue's ids and drops the rest, so types of other features may stand between
    // them without failing the test. Only the relative order counts.
    for (int id : order) {
        if (id == 53 || id == 51 || id == 50 || id == 52 || id == 49 || id == 48 || id == 47
            || id == 46 || id == 1 || id == 4 || id == 16 || id == 17 || id == 13)
            catalogue.push_back(id);
    }
    // The whole vector is compared, so a missing id or one registered twice fails as well as a
    // swapped pair.
    EXPECT_EQ(catalogue, (std::vector<int>{53, 51, 50, 52, 49, 48, 47, 46, 1, 4, 16, 17, 13}));
}

class CatalogueBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The storage is a static setting, so it is put in place before the test body opens the
        // database, and each test starts with an empty one.
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the database is closed
        // while its directory still exists.
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    // Called a second time after closeDatabase, this opens the same path again, which is how the
    // test plays a restart.
    void init() { runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), test::newProtectedStore())); }

    // Removes the directory and the database files in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(CatalogueBoxesTest, RecordsSurviveARestartUnderTheirKeys)
{
    init();
    // This product gets no id, so its key is built from its name, as the lookup of "Tea_Local"
    // below shows.
    auto offline = std::make_shared<ProductModel>();
    offline->name = QStringLiteral("Tea");
    offline->singleDsp = QStringLiteral("12.5");
    auto localRow = std::make_shared<VariationModel>();
    localRow->productName = QStringLiteral("Tea");
    localRow->localVariationId = QStringLiteral("lv-1");
    localRow->productVariationId = QStringLiteral("pv-1");
    // Called once the row's two ids are set and before the product is stored. The comparison of
    // the request JSON after the restart covers what it adds to the product.
    offline->attachPendingVariationIdentity(*localRow);
    const auto downloaded = ProductModel::fromApi(json(R"({"id": 42, "name": "Coffee"})"));
    const auto row = VariationModel::fromJson(json(R"({"variation_id": 12, "product_name": "Coffee"})"));
    const auto tax = TaxModel::fromJson(
        json(R"({"id": 5, "name": "VAT", "created_at": "a", "updated_at": "b"})"));
    const auto unit = UnitModel::fromJson(json(R"({"id": 6, "actual_name": "Piece", "short_name": "pc"})"));
    const auto category = CategoryModel::fromJson(json(R"({"id": "7", "name": "Drinks"})"));

    // Every record goes in under its own modelId. The offline product and the offline row both get
    // "Tea_Local", which does not clash because they live in different boxes.
    PosBoxManager::productBox().put(offline->modelId(), offline);
    PosBoxManager::productBox().put(downloaded->modelId(), downloaded);
    PosBoxManager::variationBox().put(localRow->modelId(), localRow);
    PosBoxManager::variationBox().put(row->modelId(), row);
    PosBoxManager::taxBox().put(tax->modelId(), tax);
    PosBoxManager::unitsBox().put(unit->modelId(), unit);
    PosBoxManager::categoryBox().put(category->modelId(), category);

    PosBoxManager::closeDatabase();
    init();
    // The keys are written out here instead of being taken from modelId, so a change in how keys
    // are formed fails the test even if writing and reading change together.
    const auto tea = PosBoxManager::productBox().get<ProductModel>(QStringLiteral("Tea_Local"));
    ASSERT_TRUE(tea);
    EXPECT_FALSE(tea->isSynced());
    EXPECT_EQ(tea->singleDsp, QStringLiteral("12.5"));
    // The upload body must be the same text before and after the restart, so nothing it needs may
    // live in memory only.
    EXPECT_EQ(compact(tea->toRequestJson()), compact(offline->toRequestJson()));
    EXPECT_TRUE(PosBoxManager::productBox().get<ProductModel>(QStringLiteral("42"))->isSynced());
    const auto storedRow = PosBoxManager::variationBox().get<VariationModel>(QStringLiteral("Tea_Local"));
    ASSERT_TRUE(storedRow);
    // The offline row keeps its identity, so the upload after a restart still carries it.
    EXPECT_EQ(storedRow->localVariationId, QStringLiteral("lv-1"));
    EXPECT_EQ(storedRow->productVariationId, QStringLiteral("pv-1"));
    EXPECT_TRUE(PosBoxManager::variationBox().get<VariationModel>(QStringLiteral("12")));
    EXPECT_EQ(PosBoxManager::taxBox().get<TaxModel>(QStringLiteral("5"))->name, QStringLiteral("VAT"));
    EXPECT_EQ(PosBoxManager::unitsBox().get<UnitModel>(QStringLiteral("6"))->shortName, QStringLiteral("pc"));
    EXPECT_EQ(PosBoxManager::categoryBox().get<CategoryModel>(QStringLiteral("7"))->name,
              QStringLiteral("Drinks"));
}

} // namespace
} // namespace quillomar::test
