#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class VariationModel;

// A variation group of a product, holding the group's sellable rows. Read from a product's
// "product_variations", or built by ProductModel::attachPendingVariationIdentity as the
// placeholder group of a product created offline.
class ProductVariations final : public StoredObject {
public:
    static constexpr int kTypeId = 4;
    using Rows = std::vector<std::shared_ptr<const VariationModel>>;

    // Read from JSON, the texts are never empty: a missing or null value is the text "null".
    std::optional<QString> id;
    std::optional<QString> variationTemplateId;
    std::optional<QString> name; // "DUMMY" for the placeholder group
    std::optional<QString> productId;
    std::optional<QString> isDummy; // "1" for the placeholder group
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<Rows> variations; // absent when the back-end sent none, distinct from empty

    // Raises a RecordParseError when "variations" is neither a list of objects nor null,
    // and passes on the rows' own errors.
    static std::shared_ptr<ProductVariations> fromJson(const nlohmann::json &json);
    // The seven texts in table order (absent as null), then "variations" only when present.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 7 in table order; the rows nested, each as a VariationModel.
class ProductVariationsAdapter final : public RecordAdapter<ProductVariations> {
protected:
    void writeRecord(BinaryWriter &writer, const ProductVariations &record) const override;
    std::shared_ptr<ProductVariations> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
