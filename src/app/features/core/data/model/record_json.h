#pragma once

// Small readers and writers shared by the business, party and payment records: how a record
// takes a value out of a back-end object (strictly or as text) and how it writes optional
// members into its JSON form. Readers raise std::invalid_argument naming the record and the
// key, so that the start-up download can count the reply as incomplete.

#include "utils/backend_value.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillomar::recordjson {

// The value under key, or nullptr when the key is missing. Raises when object is not a JSON
// object.
const nlohmann::json *member(const nlohmann::json &object, std::string_view key,
                             const char *record);
// The value under key when present and not null.
const nlohmann::json *presentMember(const nlohmann::json &object, std::string_view key,
                                    const char *record);

// Raises "<record>: <what>" as std::invalid_argument.
[[noreturn]] void fail(const char *record, std::string_view key, const char *what);

// The text form of a present value (backendText); nothing when missing or null.
std::optional<QString> text(const nlohmann::json &object, std::string_view key,
                            const char *record);
// A JSON string taken as it is; nothing when missing or null; any other kind raises.
std::optional<QString> strictText(const nlohmann::json &object, std::string_view key,
                                  const char *record);
// A JSON string that must be there.
QString requiredText(const nlohmann::json &object, std::string_view key, const char *record);
// A JSON integer (never a real, so 9.0 is refused); nothing when missing or null; any other
// kind raises.
std::optional<std::int64_t> strictInteger(const nlohmann::json &object, std::string_view key,
                                          const char *record);
// A JSON number with a whole value within 64 bits (7 and 7.0, never 7.5 or 1e22); nothing when
// missing or null; anything else raises.
std::optional<std::int64_t> wholeNumber(const nlohmann::json &object, std::string_view key,
                                        const char *record);
// A JSON integer that must be there.
std::int64_t requiredInteger(const nlohmann::json &object, std::string_view key,
                             const char *record);

// The value is the number 1 (1 or 1.0).
bool isNumberOne(const nlohmann::json &value);

// A real number in its usual text forms, surrounding blanks ignored; nothing when the text
// is no number.
std::optional<double> parseReal(QStringView text);

// JSON writers of optional members: absent is null.
using quillomar::textOrNull;
using quillomar::wholeOrNull;
nlohmann::ordered_json flagOrNull(const std::optional<bool> &value);

// Local date and time in the ISO form "yyyy-MM-ddTHH:mm:ss.zzz", for JSON forms that carry a
// date; and the box database's form of a date and time (milliseconds since the Unix epoch).
QString isoLocalText(const QDateTime &value);
std::int64_t storedDateTime(const QDateTime &value);
QDateTime dateTimeFromStored(std::int64_t milliseconds);

// Text forms of records ("Name{ id: 1, name: x,}"): a value as its text, absent as "null".
QString valueText(const std::optional<QString> &value);
QString valueText(const QString &value);
QString valueText(const std::optional<std::int64_t> &value);
QString valueText(std::int64_t value);
QString valueText(const std::optional<bool> &value);
QString valueText(bool value);

// Combines hashes as boost::hash_combine does.
inline void hashCombine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
std::size_t hashOf(const std::optional<QString> &value);
std::size_t hashOf(const QString &value);
std::size_t hashOf(const std::optional<std::int64_t> &value);
std::size_t hashOf(std::int64_t value);
std::size_t hashOf(const std::optional<bool> &value);
std::size_t hashOf(bool value);

// The hashes of the values combined in order.
template <typename... T>
std::size_t hashAll(const T &...values)
{
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(values)), ...);
    return seed;
}
// The same for a record's fields gathered with std::tie, so that equality and hash read one
// list of fields.
template <typename... T>
std::size_t hashFields(const std::tuple<T...> &fields)
{
    return std::apply([](const auto &...values) { return hashAll(values...); }, fields);
}

} // namespace quillomar::recordjson
