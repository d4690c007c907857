#pragma once

#include "packages/pos_caching/stored_object.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillomar {

class BoxValue;
struct BoxMapEntry;
using BoxList = std::vector<BoxValue>;
// A stored map keeps its entries in the order they were written; keys may be any value.
using BoxMap = std::vector<BoxMapEntry>;

// One value of the database's tagged encoding: absent, integer, real, flag, text, list, map or
// a nested record. This is what a record's field holds on disk before its adapter turns it
// into the record's own member.
class BoxValue {
public:
    enum class Kind { Absent, Integer, Real, Boolean, Text, List, Map, Record };

    BoxValue() = default;
    BoxValue(std::nullptr_t) {}
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    BoxValue(I value) : data_(std::int64_t(value))
    {
    }
    BoxValue(double value) : data_(value) {}
    BoxValue(bool value) : data_(value) {}
    BoxValue(QString value) : data_(std::move(value)) {}
    BoxValue(const char *utf8) : data_(QString::fromUtf8(utf8)) {}
    BoxValue(BoxList value) : data_(std::move(value)) {}
    BoxValue(BoxMap value) : data_(std::move(value)) {}
    BoxValue(RecordPtr value);

    // A JSON value as a box value: null is absent, integers stay integers (and are stored as
    // reals, exact up to 2^53), objects become maps with text keys.
    static BoxValue fromJson(const nlohmann::json &json);
    // The value as JSON. Raises a DecodeError for a nested record or a map key that is not text.
    nlohmann::json toJson() const;

    Kind kind() const { return Kind(data_.index()); }
    bool isAbsent() const { return kind() == Kind::Absent; }

    // The accessors below expect the value to be of their kind (check kind() first).
    std::int64_t integer() const { return std::get<std::int64_t>(data_); }
    double real() const { return std::get<double>(data_); }
    bool boolean() const { return std::get<bool>(data_); }
    const QString &text() const { return std::get<QString>(data_); }
    const BoxList &list() const { return std::get<BoxList>(data_); }
    const BoxMap &map() const { return std::get<BoxMap>(data_); }
    const RecordPtr &record() const { return std::get<RecordPtr>(data_); }

    QString &mutableText() { return std::get<QString>(data_); }
    BoxList &mutableList() { return std::get<BoxList>(data_); }

    // Same kind and same content; reals by their bit pattern (so a stored NaN equals itself),
    // nested records by identity.
    bool operator==(const BoxValue &other) const;

private:
    std::variant<std::monostate, std::int64_t, double, bool, QString, BoxList, BoxMap, RecordPtr>
        data_;
};

struct BoxMapEntry {
    BoxValue key;
    BoxValue value;
    bool operator==(const BoxMapEntry &other) const
    {
        return key == other.key && value == other.value;
    }
};

const char *boxValueKindName(BoxValue::Kind kind);

} // namespace quillomar
