/*
 * Converts a product's variation group between JSON, its stored record and the in-memory object. A
 * single field table drives all four conversions, so a field added there is read and written in
 * both forms at once.
 */
#include "features/products/data/product_variations.h"

#include "packages/pos_caching/record_fields.h"
#include "features/variations/variations.h"

namespace quillomar {

using namespace fields;

namespace {

// The parameters are generic because the same table runs over a const group when writing and a
// mutable one when reading. The numbers are storage positions: renumbering them would misread
// groups already stored.
constexpr auto kGroupFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::AlwaysText;
    v.text(0, "id", m.id, text);
    v.text(1, "variation_template_id", m.variationTemplateId, text);
    v.text(2, "name", m.name, text);
    v.text(3, "product_id", m.productId, text);
    v.text(4, "is_dummy", m.isDummy, text);
    v.text(5, "created_at", m.createdAt, text);
    v.text(6, "updated_at", m.updatedAt, text);
    v.records(7, "variations", m.variations);
};

} // namespace

std::shared_ptr<ProductVariations> ProductVariations::fromJson(const nlohmann::json &json)
{
    return readJsonFields<ProductVariations>(json, "ProductVariations", kGroupFields);
}

nlohmann::ordered_json ProductVariations::toJson() const
{
    // An absent row list drops its key, whereas an empty list is still written, which keeps the
    // two cases distinct.
    return writeJsonFields(*this, kGroupFields, /*omitAbsentLists=*/true);
}

void ProductVariationsAdapter::writeRecord(BinaryWriter &writer,
                                           const ProductVariations &record) const
{
    writeStoredFields(writer, record, kGroupFields);
}

std::shared_ptr<ProductVariations> ProductVariationsAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<ProductVariations>(fields, kGroupFields);
}

} // namespace quillomar
