#include "packages/pos_caching/models/brand_list.h"
#include "utils/backend_value.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quillomar {

std::shared_ptr<BrandList> BrandList::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("A brand must be a JSON object");
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        return it == json.end() ? std::nullopt : backendText(*it);
    };
    auto brand = std::make_shared<BrandList>();
    brand->id = text("id");
    brand->businessId = text("business_id");
    brand->name = text("name");
    brand->description = text("description");
    return brand;
}

nlohmann::ordered_json BrandList::toJson() const
{
    const auto value = [](const std::optional<QString> &text) { return textOrNull(text); };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = value(id);
    json["business_id"] = value(businessId);
    json["name"] = value(name);
    json["description"] = value(description);
    return json;
}

void BrandListAdapter::writeRecord(BinaryWriter &writer, const BrandList &record) const
{
    writer.beginFields()
        .text(0, record.id)
        .text(1, record.businessId)
        .text(2, record.name)
        .text(3, record.description);
}

std::shared_ptr<BrandList> BrandListAdapter::readRecord(const FieldSet &fields) const
{
    auto brand = std::make_shared<BrandList>();
    brand->id = fields.optText(0);
    brand->businessId = fields.optText(1);
    brand->name = fields.optText(2);
    brand->description = fields.optText(3);
    return brand;
}

} // namespace quillomar
