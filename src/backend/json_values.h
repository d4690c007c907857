#pragma once

// How the local back-end reads the members of a request or a stored row: a missing member is
// null, and a number may come as a number or as its text.
#include <QString>

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace quillomar::backend {

// The deepest nesting a body the back-end takes, or a row it stores, may have; the body itself is
// the first level.
constexpr int kMaxNesting = 64;

// The member `key` of `object`, or null when `object` is no object or has no such member.
inline const nlohmann::ordered_json &member(const nlohmann::ordered_json &object, const char *key)
{
    static const nlohmann::ordered_json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// A finite number, given as a number or as text; nothing otherwise.
inline std::optional<double> numberOf(const nlohmann::ordered_json &value)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        // Read in place: the whole text, blanks around it aside, is the number.
        std::string_view text = value.get_ref<const std::string &>();
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

// A scalar's text, the one way the back-end reads an id, a code or a flag it was sent: a text as
// it is (a device's local id is its key, kept to the letter), a whole number as a whole number
// whether it came as 7 or 7.0 (so that a branch sent as 1.0 is branch "1"), another number in
// its shortest form, true and false as "true" and "false"; empty for null, a list or an object.
inline QString textOf(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    if (value.is_number()) {
        const double n = value.get<double>();
        return n == std::trunc(n) && std::abs(n) < 9e15 ? QString::number(qint64(n)) : QString::fromStdString(value.dump());
    }
    if (value.is_boolean())
        return QString::fromLatin1(value.get<bool>() ? "true" : "false");
    return QString();
}

// The member `key` as a number (0 when missing or no number) and as text.
inline double number(const nlohmann::ordered_json &object, const char *key)
{
    return numberOf(member(object, key)).value_or(0.0);
}

inline QString text(const nlohmann::ordered_json &object, const char *key)
{
    return textOf(member(object, key));
}

// A switch given as true, 1 or "1".
inline bool isSet(const nlohmann::ordered_json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return numberOf(value).value_or(0) == 1;
}

} // namespace quillomar::backend
