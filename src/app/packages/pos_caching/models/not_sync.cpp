/*
 * Writes a server change as JSON and moves it to and from its stored form, all from one field
 * list. There is no reading from JSON here, so the list serves three conversions.
 */
#include "packages/pos_caching/models/not_sync.h"
#include "utils/backend_value.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// Every field is any back-end value kept as its text (absent when missing or null), stored
// as text.
constexpr auto kChangeFields = [](auto &m, auto &v) {
    // The numbers belong to the stored format: swapping 6 and 7 would exchange the created and
    // updated times of records already written. A new field needs a fresh number here, and its
    // member a place in operator==.
    constexpr auto text = fields::TextRule::ValueTextStoredAsText;
    v.text(0, "id", m.id, text);
    v.text(1, "business_id", m.businessId, text);
    v.text(2, "table_name", m.tableName, text);
    v.text(3, "operation", m.operation, text);
    v.text(4, "row_id", m.rowId, text);
    v.text(5, "deleted_at", m.deletedAt, text);
    v.text(6, "created_at", m.createdAt, text);
    v.text(7, "updated_at", m.updatedAt, text);
};

} // namespace

nlohmann::ordered_json NotSync::toJson() const
{
    return fields::writeJsonFields(*this, kChangeFields);
}

void NotSyncAdapter::writeRecord(BinaryWriter &writer, const NotSync &record) const
{
    fields::writeStoredFields(writer, record, kChangeFields);
}

std::shared_ptr<NotSync> NotSyncAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<NotSync>(stored, kChangeFields);
}

} // namespace quillomar
