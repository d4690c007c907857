#pragma once

#include "utils/backend_value.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Readers of back-end sale rows shared by the sale and its lines.
namespace quillomar::sell_json {

// The text form of a back-end value, or absent when the key is missing.
inline std::optional<QString> textOf(const nlohmann::json &row, const char *key)
{
    if (!row.contains(key))
        return std::nullopt;
    return backendText(row.at(key));
}

// A JSON string, or absent; any other kind is a type error.
inline std::optional<QString> stringOf(const nlohmann::json &row, const char *key)
{
    if (!row.contains(key) || row.at(key).is_null())
        return std::nullopt;
    return QString::fromStdString(row.at(key).get<std::string>());
}

} // namespace quillomar::sell_json
