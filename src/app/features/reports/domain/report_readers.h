#pragma once

// The tolerant readers of report replies: numbers may arrive as numeric texts, lists may hold
// junk and members may be missing, so every value is read defensively and never raises.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillomar {

// A copy of a JSON object; nothing for any other value.
std::optional<nlohmann::json> readMap(const nlohmann::json &value);
// Copies of the objects of a JSON list, other elements skipped; empty when not a list.
std::vector<nlohmann::json> readMapList(const nlohmann::json &value);
// A finite number, or a trimmed text that parses as one; nothing otherwise.
std::optional<double> readNum(const nlohmann::json &value);
// readNum truncated towards zero, or nothing (also when it does not fit 64 bits).
std::optional<std::int64_t> readInt(const nlohmann::json &value);
// The value's text form, trimmed; nothing for null (a missing value) and for a blank text.
std::optional<QString> readText(const nlohmann::json &value);
// The calendar date "yyyy-mm-dd" at the start of readText; out-of-range parts roll over.
std::optional<QDate> parseReportDate(const nlohmann::json &value);
// readText with its first blank read as "T", as an ISO 8601 date and time in local time.
std::optional<QDateTime> parseReportDateTime(const nlohmann::json &value);

// The member of an object, or null when the value is no object or lacks it.
const nlohmann::json &memberOf(const nlohmann::json &object, const char *key);

} // namespace quillomar
