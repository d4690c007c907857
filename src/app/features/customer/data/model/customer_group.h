#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

// One customer group of the business (box "customer_group"), offered by the add-customer
// dialog.
class CustomerGroupModel final : public CacheableModel {
public:
    static constexpr int kTypeId = 37;

    std::int64_t id = 0;                         // 0
    QString businessId;                          // 1
    QString name;                                // 2
    QString amount;                              // 3
    QString priceCalculationType;                // 4
    std::optional<QString> sellingPriceGroupId;  // 5
    QString createdBy;                           // 6
    std::optional<QString> createdAt;            // 7
    std::optional<QString> updatedAt;            // 8

    // "id" must be a JSON integer (std::invalid_argument otherwise); every other value is
    // its text form, a missing or null one the text "null".
    static std::shared_ptr<CustomerGroupModel> fromMap(const nlohmann::json &json);
    // Camel-case keys in field order, the id as a number.
    nlohmann::ordered_json toJson() const;

    QString modelId() const override { return QString::number(id); }
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const CustomerGroupModel &other) const;
    std::size_t hash() const;
    // "CustomerGroupModel{ id: 1, businessId: 7, ..., updatedAt: null,}"
    QString toString() const;
};

// Fields 0 to 8 in order; 5, 7 and 8 optional.
class CustomerGroupModelAdapter final : public RecordAdapter<CustomerGroupModel> {
protected:
    void writeRecord(BinaryWriter &writer, const CustomerGroupModel &record) const override;
    std::shared_ptr<CustomerGroupModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
