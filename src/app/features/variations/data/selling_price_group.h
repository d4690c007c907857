#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// The price of a variation row in one selling price group. Every field may be empty.
class SellingPriceGroup final : public StoredObject {
public:
    static constexpr int kTypeId = 52;

    std::optional<std::int64_t> id;
    std::optional<QString> variationId;
    std::optional<QString> priceGroupId;
    std::optional<QString> priceIncTax; // decimal text
    std::optional<QString> priceType;
    std::optional<QString> createdAt; // text only
    std::optional<QString> updatedAt; // text only

    // Raises a RecordParseError when "id" is not a JSON integer (or null) or a date is not
    // a text (or null).
    static std::shared_ptr<SellingPriceGroup> fromJson(const nlohmann::json &json);
    // Every key in table order, empty values as null.
    nlohmann::ordered_json toJson() const;

    int recordTypeId() const override { return kTypeId; }
};

// 7 fields, the odd numbers 1 to 13.
class SellingPriceGroupAdapter final : public RecordAdapter<SellingPriceGroup> {
protected:
    void writeRecord(BinaryWriter &writer, const SellingPriceGroup &record) const override;
    std::shared_ptr<SellingPriceGroup> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
