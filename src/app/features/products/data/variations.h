#pragma once

#include "packages/pos_caching/box_value.h"
#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class GroupPrices;
class Media;
class VariationLocationDetail;

// A full variation record with its location stock, media files and group prices. Only ever
// read from the box database (it has no JSON reader).
class Variations final : public StoredObject {
public:
    static constexpr int kTypeId = 13;

    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> productId;
    std::optional<QString> subSku;
    std::optional<QString> productVariationId;
    std::optional<QString> woocommerceVariationId;
    std::optional<QString> variationValueId;
    std::optional<QString> defaultPurchasePrice;
    std::optional<QString> dppIncTax;
    std::optional<QString> profitPercent;
    std::optional<QString> defaultSellPrice;
    std::optional<QString> sellPriceIncTax;
    std::optional<QString> lastPostDate;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> deletedAt;
    std::optional<BoxList> comboVariations; // values of any stored kind, kept as stored
    std::optional<std::vector<std::shared_ptr<const VariationLocationDetail>>>
        variationLocationDetails;
    std::optional<std::vector<std::shared_ptr<const Media>>> media;
    std::optional<std::vector<std::shared_ptr<const GroupPrices>>> groupPrices;

    // The sixteen texts in table order (absent as null), then each of the four lists only
    // when present, every element in its own JSON form.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 19 in table order.
class VariationsAdapter final : public RecordAdapter<Variations> {
protected:
    void writeRecord(BinaryWriter &writer, const Variations &record) const override;
    std::shared_ptr<Variations> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
