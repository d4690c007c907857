#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

// The row keeps some back-end values exactly as received (any JSON value), so it needs the
// complete JSON type.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ProductLocation;
class SellingPriceGroup;
class VariationLocationDetail;

// The flat, sellable row of the catalogue: one variation of one product with the product's own
// data, its prices, its stock per location, its prices per selling price group and the
// locations that carry it. Kept in the box "variations" under modelId, and the row type of a
// product's variation groups.
//
// Every field may be empty. Texts hold the back-end value's text form (12.50 arrives as
// "12.5", 5.0 as "5.0", a string keeps its exact characters); "any value" fields hold the JSON
// value as received (null when empty) and write it back unchanged.
class VariationModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 49;
    using LocationDetails = std::vector<std::shared_ptr<const VariationLocationDetail>>;
    using PriceGroups = std::vector<std::shared_ptr<const SellingPriceGroup>>;
    using Locations = std::vector<std::shared_ptr<const ProductLocation>>;

    // Identity of a row created offline, sent with its product's upload (stored as field 97).
    std::optional<QString> localVariationId;
    std::optional<std::int64_t> variationId; // the back-end's id; rows are matched by it
    std::optional<QString> variationName;
    std::optional<QString> subSku;
    std::optional<QString> productId;
    std::optional<QString> productName;
    std::optional<QString> sku;
    std::optional<QString> type; // "modifier" marks an add-on row; local rows carry "single"
    std::optional<QString> businessId;
    std::optional<QString> barcodeType;
    nlohmann::json expiryPeriod;     // any value
    nlohmann::json expiryPeriodType; // any value
    std::optional<QString> enableSrNo;
    nlohmann::json weight; // any value
    std::optional<QString> productCustomField1;
    std::optional<QString> productCustomField2;
    std::optional<QString> productCustomField3;
    std::optional<QString> productCustomField4;
    nlohmann::json productImage;       // any value
    nlohmann::json productDescription; // any value
    nlohmann::json warrantyId;         // any value
    nlohmann::json brandId;            // any value
    nlohmann::json brandName;          // any value
    std::optional<QString> unitId;
    std::optional<QString> enableStock;
    std::optional<QString> notForSelling; // "1" or "true" keeps the row out of sale
    std::optional<QString> unitName;
    std::optional<QString> unitAllowDecimal;
    std::optional<QString> categoryId;
    std::optional<QString> category; // the category's name
    nlohmann::json subCategoryId;    // any value
    nlohmann::json subCategory;      // any value
    nlohmann::json taxId;            // any value
    std::optional<QString> taxType;
    nlohmann::json taxName;   // any value
    nlohmann::json taxAmount; // any value
    std::optional<QString> productVariationId; // the variation group's id
    std::optional<QString> defaultPurchasePrice;
    std::optional<QString> dppIncTax;
    std::optional<QString> profitPercent;
    std::optional<QString> defaultSellPrice;
    std::optional<QString> sellPriceIncTax;
    std::optional<QString> productVariationName;
    std::optional<LocationDetails> variationLocationDetails;
    nlohmann::json media; // a JSON array as received, or null
    std::optional<PriceGroups> sellingPriceGroup;
    std::optional<QString> productImageUrl;
    std::optional<Locations> productLocations;
    nlohmann::json discounts; // a JSON array as received, or null

    // The id is "variation_id", or "id" when that is missing or null; it must be a JSON
    // integer or null. Raises a RecordParseError, building nothing, for an id that is not
    // (9.0 and "9" included), "media" or "discounts" that is not a list, or a record list that
    // is not a list of objects (or breaks its own record's rules).
    static std::shared_ptr<VariationModel> fromJson(const nlohmann::json &json);
    // All 49 keys in table order, empty values as null.
    nlohmann::ordered_json toJson() const;

    // The id in decimal when the row has one, else unSyncedModelId.
    QString modelId() const override;
    // The product name followed by "_Local" ("null_Local" without a name).
    QString unSyncedModelId() const;
    int recordTypeId() const override { return kTypeId; }
};

// 49 fields: the back-end's fields under the odd numbers 1 to 95, and 97 for the local
// variation id.
class VariationModelAdapter final : public RecordAdapter<VariationModel> {
protected:
    void writeRecord(BinaryWriter &writer, const VariationModel &record) const override;
    std::shared_ptr<VariationModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
