#pragma once

#include "features/core/data/model/meta.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace quillomar {

// The envelope of a back-end reply: "data" as received and the optional paging block.
class BaseResponse {
public:
    // Present when the reply has the key "data" (even with null).
    std::optional<nlohmann::json> data;
    std::optional<Meta> meta;

    // "version" and "message" must be text and "statusCode" an integer when present and not
    // null; "meta", when its key is present, must be an object (null fails). Raises
    // std::invalid_argument otherwise, and for a reply that is not an object.
    static BaseResponse fromJson(const nlohmann::json &json);
};

} // namespace quillomar
