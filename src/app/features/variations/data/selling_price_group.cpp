/*
 * Carries a price-group record between JSON, its stored fields and memory through one table, which
 * both directions walk. A member added to the class reaches neither form until it has a line
 * there.
 */
#include "features/variations/data/selling_price_group.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

// The numbers identify fields in stored records and the names are JSON keys, so the two can change
// independently; a number in use must stay with its member.
constexpr auto kPriceGroupFields = [](auto &m, auto &v) {
    v.integer(1, "id", m.id);
    v.text(3, "variation_id", m.variationId, TextRule::ValueText);
    v.text(5, "price_group_id", m.priceGroupId, TextRule::ValueText);
    v.text(7, "price_inc_tax", m.priceIncTax, TextRule::ValueText);
    v.text(9, "price_type", m.priceType, TextRule::ValueText);
    // Unlike the value texts above, a date sent as a number is refused.
    v.text(11, "created_at", m.createdAt, TextRule::StringOnly);
    v.text(13, "updated_at", m.updatedAt, TextRule::StringOnly);
};

} // namespace

std::shared_ptr<SellingPriceGroup> SellingPriceGroup::fromJson(const nlohmann::json &json)
{
    return readJsonFields<SellingPriceGroup>(json, "SellingPriceGroup", kPriceGroupFields);
}

nlohmann::ordered_json SellingPriceGroup::toJson() const
{
    return writeJsonFields(*this, kPriceGroupFields);
}

void SellingPriceGroupAdapter::writeRecord(BinaryWriter &writer,
                                           const SellingPriceGroup &record) const
{
    writeStoredFields(writer, record, kPriceGroupFields);
}

std::shared_ptr<SellingPriceGroup> SellingPriceGroupAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<SellingPriceGroup>(fields, kPriceGroupFields);
}

} // namespace quillomar
