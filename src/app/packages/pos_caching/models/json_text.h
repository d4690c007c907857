#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillomar {

// An optional text as a record's JSON writer gives it: the text, or null when absent.
inline nlohmann::ordered_json optionalTextJson(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return text->toStdString();
}

} // namespace quillomar
