#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// The stock of one variation at one business location, carried by a variation row. The stock
// ledger picks the entry of a location by locationId. Every field may be empty.
class VariationLocationDetail final : public StoredObject {
public:
    static constexpr int kTypeId = 53;

    std::optional<std::int64_t> id;
    std::optional<QString> productId;
    std::optional<QString> productVariationId; // the variation group's id
    std::optional<QString> variationId;        // the variation row's id
    std::optional<QString> locationId;
    std::optional<QString> qtyAvailable; // decimal text, as sent ("5", "5.0000")
    std::optional<QString> createdAt;    // text only
    std::optional<QString> updatedAt;    // text only

    // Raises a RecordParseError when "id" is not a JSON integer (or null) or a date is not
    // a text (or null).
    static std::shared_ptr<VariationLocationDetail> fromJson(const nlohmann::json &json);
    // Every key in table order, empty values as null.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// 8 fields, the odd numbers 1 to 15.
class VariationLocationDetailAdapter final : public RecordAdapter<VariationLocationDetail> {
protected:
    void writeRecord(BinaryWriter &writer, const VariationLocationDetail &record) const override;
    std::shared_ptr<VariationLocationDetail> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
