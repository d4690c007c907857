/*
 * Converts a media record to JSON and to and from its stored form. One field list drives all three
 * directions: the visitor passed to it decides whether a member is written or filled. A new field
 * therefore needs a single new row with an unused number.
 */
#include "features/products/data/media.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {

using namespace fields;

namespace {

// Both parameters are generic because the record is const when written and mutable when read.
constexpr auto kMediaFields = [](auto &m, auto &v) {
    constexpr auto text = TextRule::ValueText;
    v.text(0, "id", m.id, text);
    v.text(1, "business_id", m.businessId, text);
    v.text(2, "file_name", m.fileName, text);
    v.text(3, "description", m.description, text);
    v.text(4, "uploaded_by", m.uploadedBy, text);
    v.text(5, "model_type", m.modelType, text);
    v.text(6, "model_media_type", m.modelMediaType, text);
    v.text(7, "woocommerce_media_id", m.woocommerceMediaId, text);
    v.text(8, "model_id", m.modelId, text);
    v.text(9, "created_at", m.createdAt, text);
    v.text(10, "updated_at", m.updatedAt, text);
    v.text(11, "display_name", m.displayName, text);
    v.text(12, "display_url", m.displayUrl, text);
};

} // namespace

nlohmann::ordered_json Media::toJson() const
{
    return writeJsonFields(*this, kMediaFields);
}

void MediaAdapter::writeRecord(BinaryWriter &writer, const Media &record) const
{
    writeStoredFields(writer, record, kMediaFields);
}

std::shared_ptr<Media> MediaAdapter::readRecord(const FieldSet &fields) const
{
    return readStoredFields<Media>(fields, kMediaFields);
}

} // namespace quillomar
