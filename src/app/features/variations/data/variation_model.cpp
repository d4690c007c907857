/*
 * Converts a catalogue row between its object, JSON and stored forms from one table,
 * kVariationFields. fromJson walks the table with VariationJsonReader, toJson hands it to
 * writeJsonFields, and the adapter passes it to writeStoredFields and readStoredFields, so a field
 * added to the table takes part in all four directions. The number in a table line belongs to the
 * stored form and the key to the JSON form. modelId and unSyncedModelId derive the row's key from
 * the fields thus filled.
 */
#include "features/variations/data/variation_model.h"

#include "packages/pos_caching/record_fields.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"

namespace quillomar {

using namespace fields;

namespace {

constexpr const char *kRecord = "VariationModel";

// The local variation id is stored under a number of its own beyond the back-end's fields,
// so that a product created offline still carries its row's identity in its upload after the
// application has been restarted. Stored data without it reads as before.
constexpr int kLocalVariationIdField = 97;

// Each line ties a stored number and a JSON key to one member; m is the row, const when writing,
// and v is the visitor that reads or writes. The numbers identify fields in data already stored,
// so a number must not be changed or given to another member. The order of the lines sets the
// order of the keys in toJson.
constexpr auto kVariationFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    // First in the table although its number is the highest, so "local_variation_id" is the first
    // key of the JSON.
    v.text(kLocalVariationIdField, "local_variation_id", m.localVariationId, text);
    v.integer(1, "variation_id", m.variationId);
    v.text(3, "variation_name", m.variationName, text);
    v.text(5, "sub_sku", m.subSku, text);
    v.text(7, "product_id", m.productId, text);
    v.text(9, "product_name", m.productName, text);
    v.text(11, "sku", m.sku, text);
    v.text(13, "type", m.type, text);
    v.text(15, "business_id", m.businessId, text);
    v.text(17, "barcode_type", m.barcodeType, text);
    v.any(19, "expiry_period", m.expiryPeriod);
    v.any(21, "expiry_period_type", m.expiryPeriodType);
    v.text(23, "enable_sr_no", m.enableSrNo, text);
    v.any(25, "weight", m.weight);
    v.text(27, "product_custom_field1", m.productCustomField1, text);
    v.text(29, "product_custom_field2", m.productCustomField2, text);
    v.text(31, "product_custom_field3", m.productCustomField3, text);
    v.text(33, "product_custom_field4", m.productCustomField4, text);
    v.any(35, "product_image", m.productImage);
    v.any(37, "product_description", m.productDescription);
    v.any(39, "warranty_id", m.warrantyId);
    v.any(41, "brand_id", m.brandId);
    v.any(43, "brand_name", m.brandName);
    v.text(45, "unit_id", m.unitId, text);
    v.text(47, "enable_stock", m.enableStock, text);
    v.text(49, "not_for_selling", m.notForSelling, text);
    v.text(51, "unit_name", m.unitName, text);
    v.text(53, "unit_allow_decimal", m.unitAllowDecimal, text);
    v.text(55, "category_id", m.categoryId, text);
    v.text(57, "category", m.category, text);
    v.any(59, "sub_category_id", m.subCategoryId);
    v.any(61, "sub_category", m.subCategory);
    v.any(63, "tax_id", m.taxId);
    v.text(65, "tax_type", m.taxType, text);
    v.any(67, "tax_name", m.taxName);
    v.any(69, "tax_amount", m.taxAmount);
    v.text(71, "product_variation_id", m.productVariationId, text);
    v.text(73, "default_purchase_price", m.defaultPurchasePrice, text);
    v.text(75, "dpp_inc_tax", m.dppIncTax, text);
    v.text(77, "profit_percent", m.profitPercent, text);
    v.text(79, "default_sell_price", m.defaultSellPrice, text);
    v.text(81, "sell_price_inc_tax", m.sellPriceIncTax, text);
    v.text(83, "product_variation_name", m.productVariationName, text);
    v.records(85, "variation_location_details", m.variationLocationDetails);
    v.values(87, "media", m.media);
    v.records(89, "selling_price_group", m.sellingPriceGroup);
    v.text(91, "product_image_url", m.productImageUrl, text);
    v.records(93, "product_locations", m.productLocations);
    v.values(95, "discounts", m.discounts);
};

// The back-end names the row's id "variation_id" in the variation list and "id" inside a
// product's variation group; the first present one is taken.
class VariationJsonReader : public JsonFieldReader {
public:
    VariationJsonReader(const Json &object) : JsonFieldReader(object, kRecord), object_(object) {}
    using JsonFieldReader::any;
    using JsonFieldReader::records;
    using JsonFieldReader::text;
    using JsonFieldReader::values;
    // Hides the base's integer and ignores the number and key it is given, because the id's key
    // depends on the object. This fits a table with a single integer line, the id; another integer
    // line would be read from the id's key too.
    void integer(int, const char *, std::optional<std::int64_t> &member)
    {
        // {"variation_id": null, "id": 7} gives 7, and {"variation_id": 5, "id": 7} gives 5.
        const char *key = presentMember(object_, "variation_id") ? "variation_id" : "id";
        member = readWholeNumber(object_, key, kRecord);
    }

private:
    const Json &object_;
};

} // namespace

std::shared_ptr<VariationModel> VariationModel::fromJson(const nlohmann::json &json)
{
    auto row = std::make_shared<VariationModel>();
    VariationJsonReader reader(json);
    // An exception from the reader leaves through here and drops the half-filled row, so the
    // caller gets a complete row or none.
    kVariationFields(*row, reader);
    return row;
}

nlohmann::ordered_json VariationModel::toJson() const
{
    return writeJsonFields(*this, kVariationFields);
}

// Id 12 gives "12"; a row without an id and named "Tea" gives "Tea_Local". The result therefore
// changes once a local row receives its id, and an entry kept under the old key is not found under
// the new one.
QString VariationModel::modelId() const
{
    return variationId ? QString::number(*variationId) : unSyncedModelId();
}

// Only an absent name becomes "null"; a name that is present but empty gives "_Local".
QString VariationModel::unSyncedModelId() const
{
    return productName.value_or(QStringLiteral("null")) + QStringLiteral("_Local");
}

void VariationModelAdapter::writeRecord(BinaryWriter &writer, const VariationModel &record) const
{
    writeStoredFields(writer, record, kVariationFields);
}

std::shared_ptr<VariationModel> VariationModelAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<VariationModel>(fields, kVariationFields);
}

} // namespace quillomar
