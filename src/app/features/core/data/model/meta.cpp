/*
 * Runs one field list for both JSON directions of the paging block: fromJson gives it a reader
 * that fills the members, toJson a writer that adds them to an object, so a change to the list
 * reaches both.
 */
#include "features/core/data/model/meta.h"

#include "packages/pos_caching/record_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

constexpr auto kMetaFields = [](auto &m, auto &v) {
    v.integer(0, "current_page", m.currentPage);
    v.integer(1, "from", m.from);
    v.text(2, "path", m.path);
    v.integer(3, "per_page", m.perPage);
    v.integer(4, "to", m.to);
    v.integer(5, "total", m.total);
};

} // namespace

Meta Meta::fromJson(const nlohmann::json &json)
{
    Meta meta;
    fields::JsonFieldReader reader(json, "Meta");
    kMetaFields(meta, reader);
    return meta;
}

nlohmann::ordered_json Meta::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    fields::JsonFieldWriter writer(json);
    kMetaFields(*this, writer);
    return json;
}

} // namespace quillomar
