#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// The price with tax of a full variation record in one selling price group. Only ever read
// from the box database (it has no JSON reader).
class GroupPrices final : public StoredObject {
public:
    static constexpr int kTypeId = 16;

    std::optional<QString> id;
    std::optional<QString> variationId;
    std::optional<QString> priceGroupId;
    std::optional<QString> priceIncTax;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Six keys in table order, absent values as null.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// Fields 0 to 5, and field 6, a slot that is always written empty and ignored on reading.
class GroupPricesAdapter final : public RecordAdapter<GroupPrices> {
protected:
    void writeRecord(BinaryWriter &writer, const GroupPrices &record) const override;
    std::shared_ptr<GroupPrices> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
