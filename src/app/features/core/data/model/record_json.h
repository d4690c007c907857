#pragma once

// What the business, party and payment records share beyond the reader kit: the JSON writer of
// an optional flag, their text forms and their hashes. Values are read out of back-end objects
// with the field-list readers (packages/pos_caching/record_fields.h), which raise
// RecordParseError, an std::invalid_argument naming the record and the key.

#include "utils/backend_value.h"
#include "utils/hashing.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillomar::recordjson {

// The JSON form of an optional flag: absent is null.
nlohmann::ordered_json flagOrNull(const std::optional<bool> &value);

// Text forms of records ("Name{ id: 1, name: x,}"): a value as its text, absent as "null".
QString valueText(const std::optional<QString> &value);
QString valueText(const QString &value);
QString valueText(const std::optional<std::int64_t> &value);
QString valueText(std::int64_t value);
QString valueText(const std::optional<bool> &value);
QString valueText(bool value);

using quillomar::hashCombine;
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
