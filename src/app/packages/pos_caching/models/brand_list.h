#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// A product brand: the box "brand_list" holds the business's brands, and a product carries its
// brand nested inside it. Every field is text and may be absent.
class BrandList final : public CacheableModel {
public:
    static constexpr int kTypeId = 6;

    std::optional<QString> id;
    std::optional<QString> businessId;
    std::optional<QString> name;
    std::optional<QString> description;

    // From "id", "business_id", "name" and "description": a present value of any kind becomes
    // its text form (the number 7 becomes "7"); a missing or null value stays absent. Raises
    // std::invalid_argument when given something other than an object.
    static std::shared_ptr<BrandList> fromJson(const nlohmann::json &json);
    // The four keys in that order, absent values as null.
    nlohmann::ordered_json toJson() const;

    // The id, or the empty text when it has none.
    QString modelId() const override { return id.value_or(QString()); }
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const BrandList &other) const
    {
        return id == other.id && businessId == other.businessId && name == other.name
            && description == other.description;
    }
};

// Fields 0 id, 1 businessId, 2 name, 3 description, all written (absent ones as absent).
class BrandListAdapter final : public RecordAdapter<BrandList> {
protected:
    void writeRecord(BinaryWriter &writer, const BrandList &record) const override;
    std::shared_ptr<BrandList> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
