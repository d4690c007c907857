#pragma once

// The reader kit for JSON values whose shape someone else decides: the back-end's replies and
// the maps the program keeps as JSON. The record field lists (packages/pos_caching/
// record_fields.h) read through it too; this part needs no stored-form codec, so every layer
// may use it.
//
// Every reader names its error policy, so that a reader says at the call how it treats a value
// it cannot use:
//   Required - a missing, null or unusable value raises RecordParseError naming the key;
//   Optional - a missing or null value gives nothing, an unusable one raises;
//   Lenient  - a missing, null or unusable value gives nothing; it never raises.
// A default for an absent value is the caller's value_or.
//
// A value's text form is backendText's (utils/backend_value.h): a text as it is, a number in
// the back-end's form, a flag as "true"/"false", a list or object as compact JSON.

#include "packages/pos_caching/record_parse_error.h"
#include "utils/backend_value.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::fields {

using Json = nlohmann::json;

enum class Policy { Required, Optional, Lenient };

// Raises RecordParseError "<record>: "<key>" <what>" (without the key part for an empty key).
[[noreturn]] void fail(const char *record, std::string_view key, const std::string &what);

// The value under the key, or nullptr when the key is missing or holds null (or the value is
// no object at all).
const Json *presentMember(const Json &object, std::string_view key);
// The value under the key; a null value when the key is missing or object is no object.
const Json &memberOrNull(const Json &object, std::string_view key);

// The readers of one value. record and key name the value in a raised error. A null value
// counts as missing.

// The value's text form. Unusable: a list or object nested deeper than kMaxValueNesting.
std::optional<QString> textOf(const Json &value, Policy policy, const char *record = "",
                              std::string_view key = {});
// textOf, trimmed; a blank text counts as missing.
std::optional<QString> trimmedTextOf(const Json &value, Policy policy, const char *record = "",
                                     std::string_view key = {});
// A finite number: a JSON number, or a text that reads as one (parseReal: blanks around it
// allowed, no group separators).
std::optional<double> numberOf(const Json &value, Policy policy, const char *record = "",
                               std::string_view key = {});
// A JSON integer as it is; any other numberOf truncated towards zero, when it fits 64 bits.
std::optional<std::int64_t> truncatedOf(const Json &value, Policy policy,
                                        const char *record = "", std::string_view key = {});
// The text form read by the one stored date-time parser (parseStoredDateTime).
std::optional<QDateTime> dateTimeOf(const Json &value, Policy policy, const char *record = "",
                                    std::string_view key = {});
// The calendar date "yyyy-mm-dd" at the start of the trimmed text form. Parts out of range
// roll over as ordinary date arithmetic does (month 13 is January of the next year, day 0 the
// last day of the month before), as the reports' back-end counts them.
std::optional<QDate> dateOf(const Json &value, Policy policy, const char *record = "",
                            std::string_view key = {});

// The same readers for object[key]; object may be any value (no object: the key is missing).
std::optional<QString> textAt(const Json &object, std::string_view key, Policy policy,
                              const char *record = "");
std::optional<double> numberAt(const Json &object, std::string_view key, Policy policy,
                               const char *record = "");
std::optional<QDateTime> dateTimeAt(const Json &object, std::string_view key, Policy policy,
                                    const char *record = "");

// The objects of a JSON list, other elements skipped; none when the value is no list.
std::vector<const Json *> objectsIn(const Json &list);

// A JSON text as it is, or a JSON integer in its decimal digits; nothing for any other value
// (a real such as 5.0 included). For ids and preferences written as either.
std::optional<QString> textOrIntegerOf(const Json &value);

// Which values of a switch the back-end or a stored map writes read as on. The readers of
// switches differ, and the stored files and the back-end's forms fix each one, so every reader
// names its rule. true is on and false off under every rule; null, lists and objects are off
// (AnyNonZero alone reads them by their JSON text).
enum class FlagRule {
    // The number 1 (1 or 1.0) or the text "1".
    One,
    // The integer 1 or the text "1"; a real, 1.0 included, is off.
    WholeOne,
    // The number 1 (1 or 1.0), or the text "1" or "true".
    OneOrTrue,
    // The integer 1, or the text "1" or "true"; a real, 1.0 included, is off.
    WholeOneOrTrue,
    // Any number but 0, or the text "1", "true", "yes" or "on" in any letter case, blanks
    // around it allowed.
    AnyNonZero,
};
bool flagOf(const Json &value, FlagRule rule);
// The switch under the key read by the rule; a missing key (or no object) is off.
bool flagAt(const Json &object, std::string_view key, FlagRule rule);

} // namespace quillomar::fields
