/*
 * Converts a group price record to JSON and to and from its stored form through one shared field
 * list. A changed number affects stored records, and a changed key affects the JSON.
 */
#include "features/products/data/group_prices.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

constexpr auto kGroupPriceFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    v.text(0, "id", m.id, text);
    v.text(1, "variation_id", m.variationId, text);
    v.text(2, "price_group_id", m.priceGroupId, text);
    v.text(3, "price_inc_tax", m.priceIncTax, text);
    v.text(4, "created_at", m.createdAt, text);
    v.text(5, "updated_at", m.updatedAt, text);
};

} // namespace

nlohmann::ordered_json GroupPrices::toJson() const
{
    return writeJsonFields(*this, kGroupPriceFields);
}

void GroupPricesAdapter::writeRecord(BinaryWriter &writer, const GroupPrices &record) const
{
    auto fields = writer.beginFields();
    StoredFieldWriter visitor(fields);
    kGroupPriceFields(record, visitor);
    // Slot 6 is written here and not in the shared list, so it stays out of the JSON and is not
    // read back.
    fields.absent(6);
}

std::shared_ptr<GroupPrices> GroupPricesAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<GroupPrices>(fields, kGroupPriceFields);
}

} // namespace quillomar
