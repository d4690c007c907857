#include "features/core/data/model/base_response.h"

#include "features/core/data/model/record_json.h"

namespace quillomar {

BaseResponse BaseResponse::fromJson(const nlohmann::json &json)
{
    using namespace recordjson;
    constexpr const char *record = "BaseResponse";
    strictText(json, "version", record);
    strictInteger(json, "statusCode", record);
    strictText(json, "message", record);

    BaseResponse response;
    if (const nlohmann::json *meta = member(json, "meta", record)) {
        if (!meta->is_object())
            fail(record, "meta", "must be an object");
        response.meta = Meta::fromJson(*meta);
    }
    if (const nlohmann::json *data = member(json, "data", record))
        response.data = *data;
    return response;
}

} // namespace quillomar
