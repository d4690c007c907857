#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BrandList;
class CategoryModel;
class ProductLocation;
class ProductVariations;
class TaxModel;
class UnitModel;
class VariationModel;

// One catalogue product as the back-end describes it. Downloaded products are synced; a
// product created on this device is not, until the push has uploaded it (toRequestJson) and
// stored the server's copy in its place. Kept in the box "products" under modelId.
//
// Every scalar is text, held as the back-end sent it (numbers and flags as their text form).
// Read rules per key: "value text" keys take any value's text form, "string only" keys must be
// a JSON string or null, and "id" reads a missing or null value as the text "null".
class ProductModel final : public OnlineSyncableModel {
public:
    static constexpr int kTypeId = 1;
    using Groups = std::vector<std::shared_ptr<const ProductVariations>>;
    using Locations = std::vector<std::shared_ptr<const ProductLocation>>;
    using Products = std::vector<std::shared_ptr<const ProductModel>>;

    // Stored fields 0 to 36, in stored order.
    std::optional<QString> id; // a product created offline carries its local identifier here
    std::optional<QString> name;
    std::optional<QString> businessId;
    std::optional<QString> type;
    std::optional<QString> unitId;
    std::optional<QString> subUnitIds;
    std::optional<QString> brandId;
    std::optional<QString> categoryId;
    std::optional<QString> subCategoryId;
    std::optional<QString> tax; // the id of the product's tax
    std::optional<QString> taxType;
    std::optional<QString> enableStock; // "1" or "0" when created offline
    std::optional<QString> alertQuantity;
    std::optional<QString> sku;
    std::optional<QString> barcodeType; // a BarcodeType code when created offline
    std::optional<QString> expiryPeriod;
    std::optional<QString> expiryPeriodType;
    std::optional<QString> enableSrNo;
    std::optional<QString> weight;
    std::optional<QString> productCustomField1; // read from "product_custom_field_1", written
    std::optional<QString> productCustomField2; // as "product_custom_field1"; likewise 2 to 4
    std::optional<QString> productCustomField3;
    std::optional<QString> productCustomField4;
    std::optional<QString> image;
    std::optional<QString> woocommerceMediaId;
    std::optional<QString> productDescription;
    std::optional<QString> createdBy;
    std::optional<QString> woocommerceProductId;
    std::optional<QString> woocommerceDisableSync;
    std::optional<QString> warrantyId;
    std::optional<QString> isInactive;
    std::optional<QString> defaultLocationQuantity;
    std::optional<QString> notForSelling; // "1" or "0" when created offline
    std::optional<QString> productBuyNote;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> imageUrl;
    // Stored fields 37 to 44.
    std::optional<Groups> productVariations; // absent when the back-end sent none
    std::shared_ptr<const BrandList> brand;
    std::shared_ptr<const UnitModel> unit;
    std::shared_ptr<const CategoryModel> category;
    std::optional<QString> subCategory; // a text, not a record
    std::shared_ptr<const TaxModel> productTax;
    std::optional<Locations> productLocations;
    std::optional<Products> modifierSet; // modifier-set products, each a synced product
    // Stored field 45 is the product's stock map, which nothing fills: always stored absent
    // and uploaded as "stock": null.
    // Stored fields 46 to 50: the prices the add-product dialog fills in, read from
    // "singleDpp" etc. and uploaded as "single_dpp" etc.; the JSON form leaves them out.
    std::optional<QString> singleDpp;       // purchase price without tax
    std::optional<QString> singleDppIncTax; // purchase price with tax
    std::optional<QString> profitPercent;   // margin percent
    std::optional<QString> singleDsp;       // selling price without tax
    std::optional<QString> singleDspIncTax; // selling price with tax
    // Stored field 51.
    bool synced = false;

    // A synced product from one back-end product object. Raises a RecordParseError, building
    // nothing, for a value of the wrong JSON type (a string-only key holding a number, a list
    // key that is not a list of objects, a record key that is not an object); the nested
    // records' own errors pass through.
    static std::shared_ptr<ProductModel> fromApi(const nlohmann::json &json);

    // The JSON form: "model_id", "isSynced", fields 0 to 36, then the modifier sets, variation
    // groups, brand, unit and category when present, "sub_category" and "product_tax" always,
    // and the locations when present.
    nlohmann::ordered_json toJson() const override;
    // The upload form: "local_id", "is_update", the five prices, fields 0 to 36, the nested
    // records (variation groups in full for an update, else in the short form that carries
    // the rows' local variation ids), location ids as texts, and "stock": null.
    nlohmann::ordered_json toRequestJson() const override;
    // "is_update" of the upload: synced and the id is a whole number of at least 1.
    bool isUpdate() const;

    // id when present, else unSyncedModelId.
    QString modelId() const override;
    // The name followed by "_Local" ("null_Local" without a name).
    QString unSyncedModelId() const;
    bool isSynced() const override { return synced; }
    int recordTypeId() const override { return kTypeId; }

    // Gives an unsynced product without variation groups the placeholder group "DUMMY" that
    // carries its offline variation row's identity, so that the back-end can match the row
    // when the product is uploaded. Does nothing for a synced product or one that has groups
    // (even an empty list).
    void attachPendingVariationIdentity(const VariationModel &row);

    // Equal when the texts of fields 0 to 36 and subCategory are equal and the variation
    // groups, brand, unit, category, tax and locations are the very same objects. Modifier
    // sets, prices and synced are not compared.
    bool operator==(const ProductModel &other) const;
    // Consistent with operator==.
    std::size_t hash() const;
};

// Fields 0 to 51 in table order; field 51 (synced) is required.
class ProductModelAdapter final : public RecordAdapter<ProductModel> {
protected:
    void writeRecord(BinaryWriter &writer, const ProductModel &record) const override;
    std::shared_ptr<ProductModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
