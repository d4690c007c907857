#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// The link between a product and a business location, inside a ProductLocation.
class Pivot final : public StoredObject {
public:
    static constexpr int kTypeId = 51;

    std::optional<QString> productId;  // "product_id"
    std::optional<QString> locationId; // "location_id"

    // Both keys as text (numbers as their text form); missing or null stays empty. Raises a
    // RecordParseError when given something other than an object.
    static std::shared_ptr<Pivot> fromJson(const nlohmann::json &json);
    // "product_id", "location_id"; empty values as null.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 1 productId, 3 locationId.
class PivotAdapter final : public RecordAdapter<Pivot> {
protected:
    void writeRecord(BinaryWriter &writer, const Pivot &record) const override;
    std::shared_ptr<Pivot> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
