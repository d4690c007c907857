#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace quillomar {

// The paging block of a back-end list reply. Not stored.
class Meta {
public:
    std::optional<std::int64_t> currentPage;
    std::optional<std::int64_t> from;
    std::optional<QString> path;
    std::optional<std::int64_t> perPage;
    std::optional<std::int64_t> to;
    std::optional<std::int64_t> total; // rows of the whole list

    // "current_page", "from", "per_page", "to" and "total" JSON integers, "path" a JSON string,
    // each may be missing or null. Raises std::invalid_argument otherwise.
    static Meta fromJson(const nlohmann::json &json);
    // The six keys in that order, absent values as null.
    nlohmann::ordered_json toJson() const;
};

} // namespace quillomar
