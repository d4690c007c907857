/*
 * Checks the envelope of a back-end reply and keeps the two parts that callers use, the payload
 * and the paging block.
 */
#include "features/core/data/model/base_response.h"

#include "features/core/data/model/record_json.h"
#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

BaseResponse BaseResponse::fromJson(const nlohmann::json &json)
{
    constexpr const char *record = "BaseResponse";
    // The results of these three reads are dropped on purpose: they are made for the errors they
    // raise on a wrong type.
    fields::readText(json, "version", fields::TextRule::StringOnly, record);
    fields::readWholeNumber(json, "statusCode", record);
    fields::readText(json, "message", fields::TextRule::StringOnly, record);

    BaseResponse response;
    if (const nlohmann::json *meta = fields::member(json, "meta", record)) {
        if (!meta->is_object())
            fields::fail(record, "meta", "must be an object");
        response.meta = Meta::fromJson(*meta);
    }
    if (const nlohmann::json *data = fields::member(json, "data", record)) {
        // The nesting check comes before the copy, so a payload it refuses is never copied.
        fields::requireShallow(*data, record, "data");
        response.data = *data;
    }
    return response;
}

} // namespace quillomar
