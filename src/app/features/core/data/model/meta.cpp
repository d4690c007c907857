#include "features/core/data/model/meta.h"

#include "features/core/data/model/record_json.h"

#include <nlohmann/json.hpp>

namespace quillomar {

Meta Meta::fromJson(const nlohmann::json &json)
{
    using namespace recordjson;
    constexpr const char *record = "Meta";
    Meta meta;
    meta.currentPage = strictInteger(json, "current_page", record);
    meta.from = strictInteger(json, "from", record);
    meta.path = strictText(json, "path", record);
    meta.perPage = strictInteger(json, "per_page", record);
    meta.to = strictInteger(json, "to", record);
    meta.total = strictInteger(json, "total", record);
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
