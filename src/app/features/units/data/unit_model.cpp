/*
 * Keeps one field table for units and uses it for JSON and for the stored form, in both
 * directions. A unit can hold its base unit, so the table is recursive and reading JSON is guarded
 * against nesting.
 */
#include "features/units/data/unit_model.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

constexpr const char *kRecord = "UnitModel";

// Field numbers tie the members to records already stored, so an existing number must keep its
// member. The rules fit the member types: always and required go to plain texts, text and
// stringOnly to optional ones.
constexpr auto kUnitFields = [](auto &m, auto &v) {
    constexpr auto always = TextRule::AlwaysText;
    constexpr auto required = TextRule::StringRequired;
    constexpr auto text = TextRule::ValueText;
    constexpr auto stringOnly = TextRule::StringOnly;
    v.integer(1, "id", m.id);
    v.text(2, "business_id", m.businessId, always);
    v.text(3, "actual_name", m.actualName, required);
    v.text(4, "short_name", m.shortName, required);
    v.text(5, "allow_decimal", m.allowDecimal, always);
    v.text(6, "base_unit_id", m.baseUnitId, text);
    v.text(7, "base_unit_multiplier", m.baseUnitMultiplier, text);
    v.text(8, "created_by", m.createdBy, text);
    v.text(9, "deleted_at", m.deletedAt, stringOnly);
    v.text(10, "created_at", m.createdAt, stringOnly);
    v.text(11, "updated_at", m.updatedAt, stringOnly);
    // The one field that is a whole unit rather than a value; it brings a further pass through
    // this table.
    v.record(12, "base_unit", m.baseUnit);
};

} // namespace

std::shared_ptr<UnitModel> UnitModel::fromJson(const nlohmann::json &json)
{
    // Needs its name: an unnamed guard would be destroyed at the end of its own statement, before
    // the fields and any nested base unit are read.
    const NestingGuard guard(kRecord);
    return readJsonFields<UnitModel>(json, kRecord, kUnitFields);
}

nlohmann::ordered_json UnitModel::toJson() const
{
    return writeJsonFields(*this, kUnitFields);
}

void UnitModelAdapter::writeRecord(BinaryWriter &writer, const UnitModel &record) const
{
    writeStoredFields(writer, record, kUnitFields);
}

std::shared_ptr<UnitModel> UnitModelAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<UnitModel>(fields, kUnitFields);
}

} // namespace quillomar
