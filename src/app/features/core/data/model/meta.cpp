#include "features/core/data/model/meta.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

Meta Meta::fromJson(const nlohmann::json &json)
{
    using namespace recordjson;
    constexpr const char *record = "Meta";
    Meta meta;
    meta.currentPage = fields::readWholeNumber(json, "current_page", record);
    meta.from = fields::readWholeNumber(json, "from", record);
    meta.path = fields::readText(json, "path", fields::TextRule::StringOnly, record);
    meta.perPage = fields::readWholeNumber(json, "per_page", record);
    meta.to = fields::readWholeNumber(json, "to", record);
    meta.total = fields::readWholeNumber(json, "total", record);
    return meta;
}

nlohmann::ordered_json Meta::toJson() const
{
    using namespace recordjson;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["current_page"] = wholeOrNull(currentPage);
    json["from"] = wholeOrNull(from);
    json["path"] = textOrNull(path);
    json["per_page"] = wholeOrNull(perPage);
    json["to"] = wholeOrNull(to);
    json["total"] = wholeOrNull(total);
    return json;
}

} // namespace quillomar
