/*
 * Converts box values to and from JSON, compares them and names their kinds. fromJson() and
 * toJson() recurse through lists and maps, and each throws on what it cannot carry over: binary
 * data going in, nested records and non-text map keys going out. The trip can lose detail, since
 * large unsigned numbers are clamped and repeated map keys collapse.
 */
#include "packages/pos_caching/box_value.h"

#include "packages/pos_caching/box_error.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

namespace quillomar {

BoxValue::BoxValue(RecordPtr value)
{
    // A null pointer leaves the value Absent, so a value of Kind::Record made here does hold a
    // record.
    if (value)
        data_ = std::move(value);
}

BoxValue BoxValue::fromJson(const nlohmann::json &json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return {};
    case nlohmann::json::value_t::boolean:
        return BoxValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return BoxValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        // Integers are held signed, so 2^63 and above become 9223372036854775807 instead of
        // wrapping to a negative number.
        return BoxValue(u > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                            ? std::numeric_limits<std::int64_t>::max()
                            : std::int64_t(u));
    }
    case nlohmann::json::value_t::number_float:
        return BoxValue(json.get<double>());
    case nlohmann::json::value_t::string: {
        const auto &s = json.get_ref<const std::string &>();
        // Passing the size keeps the text that follows an embedded zero character.
        return BoxValue(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    case nlohmann::json::value_t::array: {
        BoxList list;
        list.reserve(json.size());
        for (const auto &element : json)
            list.push_back(fromJson(element));
        return BoxValue(std::move(list));
    }
    case nlohmann::json::value_t::object: {
        BoxMap map;
        map.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it)
            map.push_back({BoxValue(QString::fromStdString(it.key())), fromJson(it.value())});
        return BoxValue(std::move(map));
    }
    case nlohmann::json::value_t::binary:
        break;
    }
    throw BoxError("A binary JSON value cannot be stored in a box");
}

nlohmann::json BoxValue::toJson() const
{
    switch (kind()) {
    case Kind::Absent:
        return nullptr;
    case Kind::Integer:
        return integer();
    case Kind::Real:
        return real();
    case Kind::Boolean:
        return boolean();
    case Kind::Text:
        return text().toStdString();
    case Kind::List: {
        // Starting from array() makes an empty list come out as [], where a default json would
        // stay null.
        auto array = nlohmann::json::array();
        for (const auto &element : list())
            array.push_back(element.toJson());
        return array;
    }
    case Kind::Map: {
        auto object = nlohmann::json::object();
        for (const auto &entry : map()) {
            if (entry.key.kind() != Kind::Text)
                throw DecodeError("A stored map with a key that is not text is not JSON");
            // Assigning by key lets the last of repeated entries win: a = 1 followed by a = 2
            // gives {"a": 2}.
            object[entry.key.text().toStdString()] = entry.value.toJson();
        }
        return object;
    }
    case Kind::Record:
        break;
    }
    throw DecodeError("A nested record is not a JSON value");
}

bool BoxValue::operator==(const BoxValue &other) const
{
    if (kind() != other.kind())
        return false;
    if (kind() == Kind::Real) {
        const double a = real(), b = other.real();
        // Comparing bits also sets 0.0 and -0.0 apart. Reals inside lists and maps follow the same
        // rule, since their elements are compared with this operator.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    return data_ == other.data_;
}

const char *boxValueKindName(BoxValue::Kind kind)
{
    switch (kind) {
    case BoxValue::Kind::Absent: return "absent";
    case BoxValue::Kind::Integer: return "integer";
    case BoxValue::Kind::Real: return "real";
    case BoxValue::Kind::Boolean: return "flag";
    case BoxValue::Kind::Text: return "text";
    case BoxValue::Kind::List: return "list";
    case BoxValue::Kind::Map: return "map";
    case BoxValue::Kind::Record: return "record";
    }
    // Reached only by a value outside the enumerators, as the switch returns for each of them.
    return "?";
}

} // namespace quillomar
