/*
 * Turns a product between its API JSON, its local JSON, its upload form and its stored form, and
 * defines when two products are equal. Tables of text fields drive the loops, while nested records
 * and lists are handled one by one. The upload depends on isUpdate(): a known product sends its
 * variation rows in full, a new one sends local ids alone. A variation saved before its product is
 * synced can lend the product a placeholder group, which that short form then carries. Equality
 * and hash cover the same members and treat nested records by address.
 */
#include "features/products/data/product_model.h"

#include "features/category/category.h"
#include "packages/pos_caching/record_fields.h"
#include "features/products/data/product_variations.h"
#include "features/tax/tax.h"
#include "features/units/units.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/models/brand_list.h"

#include <QHash>

#include <functional>

namespace quillomar {

using namespace fields;

namespace {

constexpr const char *kRecord = "ProductModel";

// One row describes a text member for all the loops. The two keys differ where the API and the
// written form disagree: field 19 is read from "product_custom_field_1" and written as
// "product_custom_field1".
struct TextField {
    std::uint8_t number;
    const char *readKey;
    const char *writeKey;
    TextRule rule;
    std::optional<QString> ProductModel::*member;
};

constexpr auto kValue = TextRule::ValueText;
constexpr auto kString = TextRule::StringOnly;

// Fields 0 to 36: read and written in both forms, compared by equality.
const TextField kCoreTexts[] = {
    {0, "id", "id", TextRule::AlwaysText, &ProductModel::id},
    {1, "name", "name", kString, &ProductModel::name},
    {2, "business_id", "business_id", kValue, &ProductModel::businessId},
    {3, "type", "type", kValue, &ProductModel::type},
    {4, "unit_id", "unit_id", kValue, &ProductModel::unitId},
    {5, "sub_unit_ids", "sub_unit_ids", kValue, &ProductModel::subUnitIds},
    {6, "brand_id", "brand_id", kValue, &ProductModel::brandId},
    {7, "category_id", "category_id", kValue, &ProductModel::categoryId},
    {8, "sub_category_id", "sub_category_id", kValue, &ProductModel::subCategoryId},
    {9, "tax", "tax", kValue, &ProductModel::tax},
    {10, "tax_type", "tax_type", kValue, &ProductModel::taxType},
    {11, "enable_stock", "enable_stock", kValue, &ProductModel::enableStock},
    {12, "alert_quantity", "alert_quantity", kString, &ProductModel::alertQuantity},
    {13, "sku", "sku", kString, &ProductModel::sku},
    {14, "barcode_type", "barcode_type", kString, &ProductModel::barcodeType},
    {15, "expiry_period", "expiry_period", kString, &ProductModel::expiryPeriod},
    {16, "expiry_period_type", "expiry_period_type", kString, &ProductModel::expiryPeriodType},
    {17, "enable_sr_no", "enable_sr_no", kValue, &ProductModel::enableSrNo},
    {18, "weight", "weight", kValue, &ProductModel::weight},
    {19, "product_custom_field_1", "product_custom_field1", kString,
     &ProductModel::productCustomField1},
    {20, "product_custom_field_2", "product_custom_field2", kString,
     &ProductModel::productCustomField2},
    {21, "product_custom_field_3", "product_custom_field3", kString,
     &ProductModel::productCustomField3},
    {22, "product_custom_field_4", "product_custom_field4", kString,
     &ProductModel::productCustomField4},
    {23, "image", "image", kString, &ProductModel::image},
    {24, "woocommerce_media_id", "woocommerce_media_id", kValue, &ProductModel::woocommerceMediaId},
    {25, "product_description", "product_description", kValue, &ProductModel::productDescription},
    {26, "created_by", "created_by", kValue, &ProductModel::createdBy},
    {27, "woocommerce_product_id", "woocommerce_product_id", kValue,
     &ProductModel::woocommerceProductId},
    {28, "woocommerce_disable_sync", "woocommerce_disable_sync", kValue,
     &ProductModel::woocommerceDisableSync},
    {29, "warranty_id", "warranty_id", kValue, &ProductModel::warrantyId},
    {30, "is_inactive", "is_inactive", kValue, &ProductModel::isInactive},
    {31, "default_location_quantity", "default_location_quantity", kValue,
     &ProductModel::defaultLocationQuantity},
    {32, "not_for_selling", "not_for_selling", kValue, &ProductModel::notForSelling},
    {33, "product_buy_note", "product_buy_note", kString, &ProductModel::productBuyNote},
    {34, "created_at", "created_at", kValue, &ProductModel::createdAt},
    {35, "updated_at", "updated_at", kValue, &ProductModel::updatedAt},
    {36, "image_url", "image_url", kString, &ProductModel::imageUrl},
};

// Kept out of the core table because its number is 41 and its key is written later, between the
// category and the tax. It still takes part in equality.
const TextField kSubCategory = {41, "sub_category", "sub_category", kString,
                                &ProductModel::subCategory};

// Fields 46 to 50: read in lower camel case, uploaded in snake case, not in the JSON form.
const TextField kPrices[] = {
    {46, "singleDpp", "single_dpp", kString, &ProductModel::singleDpp},
    {47, "singleDppIncTax", "single_dpp_inc_tax", kString, &ProductModel::singleDppIncTax},
    {48, "profitPercent", "profit_percent", kString, &ProductModel::profitPercent},
    {49, "singleDsp", "single_dsp", kString, &ProductModel::singleDsp},
    {50, "singleDspIncTax", "single_dsp_inc_tax", kString, &ProductModel::singleDspIncTax},
};

// Field numbers of the nested parts and the flag in the stored form. With the core texts at 0 to
// 36, sub_category at 41 and the prices at 46 to 50 they fill 0 to 51 without gaps, and changing
// one would make existing stored records read wrongly.
constexpr std::uint8_t kGroupsField = 37;
constexpr std::uint8_t kBrandField = 38;
constexpr std::uint8_t kUnitField = 39;
constexpr std::uint8_t kCategoryField = 40;
constexpr std::uint8_t kTaxField = 42;
constexpr std::uint8_t kLocationsField = 43;
constexpr std::uint8_t kModifierSetsField = 44;
constexpr std::uint8_t kStockField = 45;
constexpr std::uint8_t kSyncedField = 51;

template <typename R>
OrderedJson recordJson(const std::shared_ptr<const R> &record)
{
    // A missing record becomes JSON null, so the key written by the caller is still present.
    return record ? record->toJson() : OrderedJson();
}

// The parts that both written forms share after their own beginning.
void writeCoreTexts(const ProductModel &p, OrderedJson &out)
{
    // The output is ordered JSON, so the order of the table rows is also the order of the keys.
    for (const auto &field : kCoreTexts)
        out[field.writeKey] = textOrNull(p.*field.member);
}

void writeRecordsTail(const ProductModel &p, OrderedJson &out)
{
    // An absent brand, unit or category leaves its key out, whereas sub_category and product_tax
    // are always written, as null when absent.
    if (p.brand)
        out["brand"] = p.brand->toJson();
    if (p.unit)
        out["unit"] = p.unit->toJson();
    if (p.category)
        out["category"] = p.category->toJson();
    out["sub_category"] = textOrNull(p.subCategory);
    out["product_tax"] = recordJson(p.productTax);
}

template <typename T>
std::size_t identityHash(const std::shared_ptr<const T> &pointer)
{
    // Hashes the address and not the contents, to agree with the shared_ptr comparison used by
    // operator==.
    return std::hash<const void *>()(pointer.get());
}

template <typename T>
std::size_t identityHash(const std::optional<std::vector<std::shared_ptr<const T>>> &list)
{
    // An absent list gets a constant of its own, because an empty list hashes to its size, 0, and
    // the two compare as unequal. For two elements with hashes a and b the result is (2 * 31 + a)
    // * 31 + b, so order counts.
    if (!list)
        return 0x9e3779b9u;
    std::size_t h = list->size();
    for (const auto &element : *list)
        h = h * 31u + identityHash(element);
    return h;
}

template <typename T>
bool sameRecords(const std::optional<std::vector<std::shared_ptr<const T>>> &a,
                 const std::optional<std::vector<std::shared_ptr<const T>>> &b)
{
    // Two absent lists are equal, but an absent list differs from an empty one. The check of a
    // keeps the comparison from dereferencing an empty optional.
    return a.has_value() == b.has_value() && (!a || *a == *b); // shared_ptr == compares addresses
}

} // namespace

std::shared_ptr<ProductModel> ProductModel::fromApi(const nlohmann::json &json)
{
    // Held for the whole call, because modifier sets are products themselves and are parsed by
    // calling fromApi again inside it.
    const NestingGuard guard(kRecord);
    JsonFieldReader reader(json, kRecord);
    auto p = std::make_shared<ProductModel>();
    for (const auto &field : kCoreTexts)
        (*p).*field.member = readText(json, field.readKey, field.rule, kRecord);
    (*p).*kSubCategory.member = readText(json, kSubCategory.readKey, kSubCategory.rule, kRecord);

    reader.records(kGroupsField, "product_variations", p->productVariations);
    reader.record(kBrandField, "brand", p->brand);
    reader.record(kUnitField, "unit", p->unit);
    reader.record(kTaxField, "product_tax", p->productTax);
    reader.record(kCategoryField, "category", p->category);
    reader.records(kLocationsField, "product_locations", p->productLocations);

    // Read by hand because the elements are of this same type. A missing member leaves modifierSet
    // unset, while an empty list is kept as an empty list, so toJson() later writes an empty array
    // instead of dropping the key.
    if (const Json *sets = presentMember(json, "modifier_sets")) {
        if (!sets->is_array())
            fail(kRecord, "modifier_sets", "must be a list");
        Products products;
        products.reserve(sets->size());
        for (const auto &element : *sets)
            products.push_back(fromApi(element));
        p->modifierSet = std::move(products);
    }

    for (const auto &field : kPrices)
        (*p).*field.member = readText(json, field.readKey, field.rule, kRecord);
    // Set whatever the JSON says, since a product read from the API is known to the back-end;
    // isUpdate() relies on this flag.
    p->synced = true;
    return p;
}

nlohmann::ordered_json ProductModel::toJson() const
{
    OrderedJson out = OrderedJson::object();
    // Falls back to the name-based key when the product has no id, so model_id is always a text.
    out["model_id"] = modelId().toStdString();
    out["isSynced"] = synced;
    writeCoreTexts(*this, out);
    if (modifierSet)
        out["modifier_sets"] = recordListJson(*modifierSet);
    if (productVariations)
        out["product_variations"] = recordListJson(*productVariations);
    writeRecordsTail(*this, out);
    if (productLocations)
        out["product_locations"] = recordListJson(*productLocations);
    return out;
}

bool ProductModel::isUpdate() const
{
    // Both conditions are needed before the id is looked at: a product that is not synced may
    // carry an id that was made on the device.
    if (!synced || !id)
        return false;
    const auto number = parseWholeNumber(*id);
    // An id of "17" makes an update; "0" or a text that is not a whole number makes a new product.
    return number && *number >= 1;
}

nlohmann::ordered_json ProductModel::toRequestJson() const
{
    const bool update = isUpdate();
    OrderedJson out = OrderedJson::object();
    // Without an id the name-based key is sent, so local_id is never null.
    out["local_id"] = id.value_or(unSyncedModelId()).toStdString();
    out["is_update"] = update;
    for (const auto &field : kPrices)
        out[field.writeKey] = textOrNull(this->*field.member);
    writeCoreTexts(*this, out);
    if (modifierSet)
        out["modifier_sets"] = recordListJson(*modifierSet);
    if (productVariations) {
        // An existing product has rows the back-end already knows, so they are sent with all their
        // fields.
        if (update) {
            out["product_variations"] = recordListJson(*productVariations);
        } else {
            // A new product's groups travel as identities only: the back-end creates the
            // rows and matches them to the local ones by these ids.
            OrderedJson groups = OrderedJson::array();
            // The group and row positions are kept even for null pointers: a null group gives a
            // null local_id with an empty variations array, and a null row gives an entry with a
            // null local_id.
            for (const auto &group : *productVariations) {
                OrderedJson rows = OrderedJson::array();
                if (group && group->variations) {
                    for (const auto &row : *group->variations) {
                        OrderedJson entry = OrderedJson::object();
                        entry["local_id"] =
                            row ? textOrNull(row->localVariationId) : OrderedJson();
                        rows.push_back(std::move(entry));
                    }
                }
                OrderedJson shortGroup = OrderedJson::object();
                shortGroup["local_id"] = group ? textOrNull(group->id) : OrderedJson();
                shortGroup["variations"] = std::move(rows);
                groups.push_back(std::move(shortGroup));
            }
            out["product_variations"] = std::move(groups);
        }
    }
    writeRecordsTail(*this, out);
    if (productLocations) {
        OrderedJson ids = OrderedJson::array();
        // The upload lists locations by their API text instead of as records. A null pointer
        // becomes the text "null", not a JSON null.
        for (const auto &location : *productLocations)
            ids.push_back(location ? location->toApi().toStdString() : std::string("null"));
        out["product_locations"] = std::move(ids);
    }
    // The key is always sent, and always as null.
    out["stock"] = nullptr;
    return out;
}

QString ProductModel::modelId() const
{
    return id ? *id : unSyncedModelId();
}

QString ProductModel::unSyncedModelId() const
{
    // A product named "Tea" gives "Tea_Local"; one without a name gives "null_Local". The result
    // follows the current name, so renaming a product without an id changes its modelId().
    return name.value_or(QStringLiteral("null")) + QStringLiteral("_Local");
}

void ProductModel::attachPendingVariationIdentity(const VariationModel &row)
{
    // An existing list is never replaced, not even an empty one, and a synced product is left as
    // it is.
    if (synced || productVariations)
        return;
    auto placeholderRow = std::make_shared<VariationModel>();
    // These are the ids toRequestJson() sends for a new product. With localVariationId "v1" and
    // productVariationId "g1" the upload holds one group with local_id "g1" and one row with
    // local_id "v1".
    placeholderRow->localVariationId = row.localVariationId;
    placeholderRow->variationName = QStringLiteral("DUMMY");
    placeholderRow->productId = id;
    placeholderRow->productName = name;
    placeholderRow->productVariationId = row.productVariationId;

    auto group = std::make_shared<ProductVariations>();
    // The group takes the same id that the row names as its parent, so the link between them holds
    // in the placeholder too.
    group->id = row.productVariationId;
    group->name = QStringLiteral("DUMMY");
    group->productId = id;
    group->isDummy = QStringLiteral("1");
    group->variations = ProductVariations::Rows{placeholderRow};

    productVariations = Groups{group};
}

bool ProductModel::operator==(const ProductModel &other) const
{
    if (this == &other)
        return true;
    // Covers the core texts alone; the prices, the modifier sets and the synced flag do not affect
    // equality.
    for (const auto &field : kCoreTexts) {
        if (this->*field.member != other.*field.member)
            return false;
    }
    // Nested records are compared by address, so two products with separate brand objects are
    // unequal even when the brands hold the same values.
    return subCategory == other.subCategory
        && sameRecords(productVariations, other.productVariations) && brand == other.brand
        && unit == other.unit && category == other.category && productTax == other.productTax
        && sameRecords(productLocations, other.productLocations);
}

std::size_t ProductModel::hash() const
{
    const auto textHash = [](const std::optional<QString> &text) -> std::size_t {
        // A fixed value for absent text, so that an absent field and an empty text normally hash
        // differently, as they also compare unequal.
        return text ? std::size_t(qHash(*text)) : 0x51ed270bu;
    };
    std::size_t h = 0;
    for (const auto &field : kCoreTexts)
        h ^= textHash(this->*field.member) + field.number;
    h ^= textHash(subCategory) + 41u;
    // Addresses go into the result, so it holds within one run of the program and must not be
    // saved. It takes in nothing that operator== ignores, which keeps equal products at equal
    // hashes.
    h ^= identityHash(productVariations) ^ identityHash(brand) ^ identityHash(unit)
        ^ identityHash(category) ^ identityHash(productTax) ^ identityHash(productLocations);
    return h;
}

namespace {

// The stored form. Every text reads back as the text form of whatever scalar was stored, so
// nothing is lost.
constexpr auto kStoredFields = [](auto &m, auto &v) {
    // The rule of the table row is replaced by kValue here, because the strict rules belong to
    // reading the API.
    for (const auto &field : kCoreTexts)
        v.text(field.number, field.writeKey, m.*field.member, kValue);
    v.records(kGroupsField, "product_variations", m.productVariations);
    v.record(kBrandField, "brand", m.brand);
    v.record(kUnitField, "unit", m.unit);
    v.record(kCategoryField, "category", m.category);
    v.text(kSubCategory.number, kSubCategory.writeKey, m.subCategory, kValue);
    v.record(kTaxField, "product_tax", m.productTax);
    v.records(kLocationsField, "product_locations", m.productLocations);
    // Modifier sets are products, so storing one product also stores the products nested in it.
    v.records(kModifierSetsField, "modifier_sets", m.modifierSet);
    v.unusedMap(kStockField, "stock");
    for (const auto &field : kPrices)
        v.text(field.number, field.writeKey, m.*field.member, kValue);
    // Storing the flag lets isUpdate() give the same answer after the product is read back from
    // the box.
    v.flag(kSyncedField, "synced", m.synced);
};

} // namespace

void ProductModelAdapter::writeRecord(BinaryWriter &writer, const ProductModel &record) const
{
    // Uses the same list as readRecord(), so a field added there is both saved and restored.
    writeStoredFields(writer, record, kStoredFields);
}

std::shared_ptr<ProductModel> ProductModelAdapter::readRecord(const FieldSet &stored) const
{
    return readStoredFields<ProductModel>(stored, kStoredFields);
}

} // namespace quillomar
