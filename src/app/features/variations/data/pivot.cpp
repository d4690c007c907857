/*
 * Maps the two ids of a product and location link to JSON and to stored fields through one shared
 * table.
 */
#include "features/variations/data/pivot.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

constexpr auto kPivotFields = [](auto &m, auto &v) {
    v.text(1, "product_id", m.productId, TextRule::ValueText);
    // The stored number is 3, not 2. Renumbering it to close the gap would lose the location of
    // records already stored under 3.
    v.text(3, "location_id", m.locationId, TextRule::ValueText);
};

} // namespace

std::shared_ptr<Pivot> Pivot::fromJson(const nlohmann::json &json)
{
    return readJsonFields<Pivot>(json, "Pivot", kPivotFields);
}

nlohmann::ordered_json Pivot::toJson() const
{
    return writeJsonFields(*this, kPivotFields);
}

void PivotAdapter::writeRecord(BinaryWriter &writer, const Pivot &record) const
{
    writeStoredFields(writer, record, kPivotFields);
}

std::shared_ptr<Pivot> PivotAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<Pivot>(fields, kPivotFields);
}

} // namespace quillomar
