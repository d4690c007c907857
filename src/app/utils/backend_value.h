#pragma once

#include "utils/nesting_limit.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillomar {

// Text forms of back-end JSON values, for records that keep a downloaded value as text.
//
// A real number is written in the shortest decimal form that reads back to the same double,
// with at least one digit after the point in plain notation (12.50 -> "12.5", 25.0 -> "25.0").
// Plain notation is used from 0.000001 up to (not including) 1e21; outside that range the
// exponent form is used ("1e+21", "1.5e-7"). These are the usual shortest-round-trip rules
// of JavaScript-like runtimes, which is what the back-end and the stored data were written with.
// Negative zero is "-0.0"; the non-finite values are "NaN", "Infinity" and "-Infinity".
QString numberText(double value);
QString numberText(std::int64_t value);
QString numberText(std::uint64_t value);

// Whether no list or object inside the value lies more than limit levels deep (a scalar is
// level 0, "[1]" level 1). Walks without recursion, so any value can be asked.
bool nestingWithin(const nlohmann::json &value, int limit = kMaxValueNesting);
bool nestingWithin(const nlohmann::ordered_json &value, int limit = kMaxValueNesting);
// Raises std::invalid_argument ("<what> is nested more than 64 levels deep") when the value is
// deeper than kMaxValueNesting. Readers call it before they copy, print or store a value whose
// shape the back-end decides.
void requireNestingWithin(const nlohmann::json &value, const char *what);
void requireNestingWithin(const nlohmann::ordered_json &value, const char *what);

// A JSON string unchanged; an integer in decimal digits; a real through numberText; a flag as
// "true" or "false"; a list or object as its compact JSON text (raising std::invalid_argument
// when nested deeper than kMaxValueNesting). Null (or a discarded value) gives nothing. Each
// function exists for nlohmann::json and nlohmann::ordered_json.
std::optional<QString> backendText(const nlohmann::json &value);
std::optional<QString> backendText(const nlohmann::ordered_json &value);

// The text form of object[key]; nothing when value is not an object, the key is missing or
// the value is null.
std::optional<QString> backendText(const nlohmann::json &object, std::string_view key);
std::optional<QString> backendText(const nlohmann::ordered_json &object, std::string_view key);

// The same, with a missing or null value read as the empty text...
QString backendTextOrEmpty(const nlohmann::json &object, std::string_view key);
QString backendTextOrEmpty(const nlohmann::ordered_json &object, std::string_view key);
// ...or as the four-letter text "null" (records that keep the back-end's null as text).
QString backendTextOrNullWord(const nlohmann::json &object, std::string_view key);
QString backendTextOrNullWord(const nlohmann::ordered_json &object, std::string_view key);

// A decimal whole number: an optional sign and ASCII digits, nothing else (no blanks, no point,
// no exponent), within 64 bits. The one rule by which a text is read as a whole number.
std::optional<std::int64_t> parseWholeNumber(QStringView text);

// A real number in its usual text forms, surrounding blanks ignored; nothing when the text is
// no number.
std::optional<double> parseReal(QStringView text);
// The text form of object[key] read as a real number; nothing when the value is missing, null
// or no number.
std::optional<double> backendReal(const nlohmann::json &object, std::string_view key);

// A JSON number that is a whole number within 64 bits: an integer, or a real without a
// fraction (501.0 is 501). Nothing for 501.9, 1e22, NaN, any other kind of value, or an
// unsigned integer above the 64-bit signed range.
std::optional<std::int64_t> wholeNumberOf(const nlohmann::json &value);

// The JSON form of an optional text or whole number: the value, or null when absent.
nlohmann::ordered_json textOrNull(const std::optional<QString> &text);
nlohmann::ordered_json wholeOrNull(const std::optional<std::int64_t> &number);

} // namespace quillomar
