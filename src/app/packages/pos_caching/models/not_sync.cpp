#include "packages/pos_caching/models/not_sync.h"
#include "utils/backend_value.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

namespace quillomar {

nlohmann::ordered_json NotSync::toJson() const
{
    const auto value = [](const std::optional<QString> &text) { return textOrNull(text); };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = value(id);
    json["business_id"] = value(businessId);
    json["table_name"] = value(tableName);
    json["operation"] = value(operation);
    json["row_id"] = value(rowId);
    json["deleted_at"] = value(deletedAt);
    json["created_at"] = value(createdAt);
    json["updated_at"] = value(updatedAt);
    return json;
}

void NotSyncAdapter::writeRecord(BinaryWriter &writer, const NotSync &record) const
{
    writer.beginFields()
        .text(0, record.id)
        .text(1, record.businessId)
        .text(2, record.tableName)
        .text(3, record.operation)
        .text(4, record.rowId)
        .text(5, record.deletedAt)
        .text(6, record.createdAt)
        .text(7, record.updatedAt);
}

std::shared_ptr<NotSync> NotSyncAdapter::readRecord(const FieldSet &fields) const
{
    auto change = std::make_shared<NotSync>();
    change->id = fields.optText(0);
    change->businessId = fields.optText(1);
    change->tableName = fields.optText(2);
    change->operation = fields.optText(3);
    change->rowId = fields.optText(4);
    change->deletedAt = fields.optText(5);
    change->createdAt = fields.optText(6);
    change->updatedAt = fields.optText(7);
    return change;
}

} // namespace quillomar
