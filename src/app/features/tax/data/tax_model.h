#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// A tax rate or tax group, kept in the box "tax" under its id and nested in a product as its
// tax. Two taxes are equal only when they are the same object.
class TaxModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 48;

    std::int64_t id = 0;
    QString businessId;
    QString name;
    QString amount; // the rate in percent, as text ("15", "12.5"); "null" when not sent
    QString isTaxGroup;
    QString forTaxGroup;
    QString createdBy; // written as "createdBy"
    std::optional<QString> woocommerceTaxRateId;
    std::optional<QString> deletedAt;
    QString createdAt;
    QString updatedAt;

    // "id" must be a JSON integer and "name", "created_at" and "updated_at" texts; the other
    // texts that are never absent read a missing or null value as "null". Raises a
    // RecordParseError on the first key that breaks its rule.
    static std::shared_ptr<TaxModel> fromJson(const nlohmann::json &json);
    // Every key in table order, absent values as null.
    nlohmann::ordered_json toJson() const;

    // The id in decimal.
    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }
};

// Fields 1 to 11 in table order. The id and the texts that are never absent are required.
class TaxModelAdapter final : public RecordAdapter<TaxModel> {
protected:
    void writeRecord(BinaryWriter &writer, const TaxModel &record) const override;
    std::shared_ptr<TaxModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
