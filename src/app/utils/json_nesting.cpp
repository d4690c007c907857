#include "utils/json_nesting.h"

#include <nlohmann/json.hpp>

namespace quillomar {

bool jsonTextNestingExceeds(std::string_view text, int limit)
{
    int depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i; // the escaped character, whatever it is, cannot end the text
            else if (c == '"')
                inText = false;
            continue;
        }
        switch (c) {
        case '"':
            inText = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

bool deeperThan(const nlohmann::json &value, int remaining)
{
    if (!value.is_structured())
        return false;
    if (remaining <= 0)
        return true;
    for (const auto &item : value)
        if (deeperThan(item, remaining - 1))
            return true;
    return false;
}

} // namespace

bool jsonNestingExceeds(const nlohmann::json &value, int limit)
{
    return deeperThan(value, limit);
}

} // namespace quillomar
