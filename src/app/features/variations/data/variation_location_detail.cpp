/*
 * Moves a variation's stock record for one location between JSON, stored fields and memory. Every
 * conversion walks the same table, so reading and writing agree on keys, numbers and text rules,
 * and the methods add no logic of their own.
 */
#include "features/variations/data/variation_location_detail.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

// Line order sets the order of the JSON keys. A new field needs a number not used here, since
// reading finds a stored value by its number.
constexpr auto kDetailFields = [](auto &m, auto &v) {
    v.integer(1, "id", m.id);
    v.text(3, "product_id", m.productId, TextRule::ValueText);
    v.text(5, "product_variation_id", m.productVariationId, TextRule::ValueText);
    v.text(7, "variation_id", m.variationId, TextRule::ValueText);
    v.text(9, "location_id", m.locationId, TextRule::ValueText);
    // The quantity stays text, so code that calculates with it has to convert it and allow for an
    // empty value.
    v.text(11, "qty_available", m.qtyAvailable, TextRule::ValueText);
    v.text(13, "created_at", m.createdAt, TextRule::StringOnly);
    v.text(15, "updated_at", m.updatedAt, TextRule::StringOnly);
};

} // namespace

std::shared_ptr<VariationLocationDetail> VariationLocationDetail::fromJson(const nlohmann::json &json)
{
    return readJsonFields<VariationLocationDetail>(json, "VariationLocationDetail", kDetailFields);
}

nlohmann::ordered_json VariationLocationDetail::toJson() const
{
    return writeJsonFields(*this, kDetailFields);
}

void VariationLocationDetailAdapter::writeRecord(BinaryWriter &writer,
                                                 const VariationLocationDetail &record) const
{
    writeStoredFields(writer, record, kDetailFields);
}

std::shared_ptr<VariationLocationDetail>
VariationLocationDetailAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<VariationLocationDetail>(fields, kDetailFields);
}

} // namespace quillomar
