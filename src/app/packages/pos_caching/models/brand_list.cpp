/*
 * Reads and writes a brand as JSON and as a stored record, with one field list driving all four
 * conversions. Each conversion passes that list to a shared helper, so the two forms cannot drift
 * apart.
 */
#include "packages/pos_caching/models/brand_list.h"
#include "utils/backend_value.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>


namespace quillomar {

namespace {

// Every field is any back-end value kept as its text (absent when missing or null), stored
// as text.
constexpr auto kBrandFields = [](auto &m, auto &v) {
    // Each line ties a stored field number to a JSON key and a member, such as 2 to "name".
    // Renumbering would make records already stored read into the wrong members.
    constexpr auto text = fields::TextRule::ValueTextStoredAsText;
    v.text(0, "id", m.id, text);
    v.text(1, "business_id", m.businessId, text);
    v.text(2, "name", m.name, text);
    v.text(3, "description", m.description, text);
};

} // namespace

std::shared_ptr<BrandList> BrandList::fromJson(const nlohmann::json &json)
{
    return fields::readJsonFields<BrandList>(json, "BrandList", kBrandFields);
}

nlohmann::ordered_json BrandList::toJson() const
{
    return fields::writeJsonFields(*this, kBrandFields);
}

void BrandListAdapter::writeRecord(BinaryWriter &writer, const BrandList &record) const
{
    fields::writeStoredFields(writer, record, kBrandFields);
}

std::shared_ptr<BrandList> BrandListAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<BrandList>(stored, kBrandFields);
}

} // namespace quillomar
