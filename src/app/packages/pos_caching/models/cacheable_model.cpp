/*
 * Makes a record's own JSON form its default push body.
 */
#include "packages/pos_caching/models/cacheable_model.h"

#include <nlohmann/json.hpp>

namespace quillomar {

nlohmann::ordered_json OnlineSyncableModel::toRequestJson() const
{
    return toJson();
}

} // namespace quillomar
