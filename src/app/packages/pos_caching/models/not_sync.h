#pragma once

#include "packages/pos_caching/stored_object.h"
#include "packages/pos_caching/type_adapter.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

// One change made on the server (table, operation, row). Its adapter is registered so the
// type id stays taken; no box holds it. Every field is text and may be absent.
class NotSync final : public StoredObject {
public:
    static constexpr int kTypeId = 21;

    std::optional<QString> id;
    std::optional<QString> businessId;
    std::optional<QString> tableName;
    std::optional<QString> operation;
    std::optional<QString> rowId;
    std::optional<QString> deletedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // "id", "business_id", "table_name", "operation", "row_id", "deleted_at", "created_at",
    // "updated_at", with the values as held (absent as null).
    nlohmann::ordered_json toJson() const;
    int recordTypeId() const override { return kTypeId; }

    bool operator==(const NotSync &other) const
    {
        return id == other.id && businessId == other.businessId && tableName == other.tableName
            && operation == other.operation && rowId == other.rowId
            && deletedAt == other.deletedAt && createdAt == other.createdAt
            && updatedAt == other.updatedAt;
    }
};

// Fields 0 to 7 in the order of the members above.
class NotSyncAdapter final : public RecordAdapter<NotSync> {
protected:
    void writeRecord(BinaryWriter &writer, const NotSync &record) const override;
    std::shared_ptr<NotSync> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
