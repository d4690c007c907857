#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// A unit of measure, kept in the box "unit" under its id and nested in a product as its unit.
// A sub-unit names its base unit. Two units are equal only when they are the same object.
class UnitModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 46;

    std::int64_t id = 0;
    QString businessId;
    QString actualName;
    QString shortName;
    QString allowDecimal;
    std::optional<QString> baseUnitId; // absent for a base unit
    std::optional<QString> baseUnitMultiplier;
    std::optional<QString> createdBy;
    std::optional<QString> deletedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::shared_ptr<const UnitModel> baseUnit;

    // "id" must be a JSON integer and "actual_name" and "short_name" texts; "base_unit", when
    // present and not null, an object read as a unit. Raises a RecordParseError on the
    // first key that breaks its rule.
    static std::shared_ptr<UnitModel> fromJson(const nlohmann::json &json);
    // Every key in table order, absent values as null; the base unit as its own JSON.
    nlohmann::ordered_json toJson() const;

    // The id in decimal.
    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }
};

// Fields 1 to 12 in table order. The id and the texts that are never absent are required.
class UnitModelAdapter final : public RecordAdapter<UnitModel> {
protected:
    void writeRecord(BinaryWriter &writer, const UnitModel &record) const override;
    std::shared_ptr<UnitModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
