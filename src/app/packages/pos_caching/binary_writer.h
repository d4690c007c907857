#pragma once

#include "packages/pos_caching/box_value.h"
#include "packages/pos_caching/stored_object.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class FieldsWriter;

// Builds the bytes of tagged values and records. Tags: 0 absent, 1 integer, 2 real, 3 flag,
// 4 text, 10 list, 11 map, 32 + type id for a nested record. Integers and reals are both
// written as IEEE-754 doubles, least significant byte first, so integers are exact up to
// 2^53; counts and text lengths are 4 bytes, least significant first; texts are UTF-8.
// Nested records need the registry that holds their adapters.
class BinaryWriter {
public:
    enum Tag : std::uint8_t {
        AbsentTag = 0,
        IntegerTag = 1,
        RealTag = 2,
        BoolTag = 3,
        TextTag = 4,
        ListTag = 10,
        MapTag = 11,
        RecordTagBase = 32,
    };

    explicit BinaryWriter(const AdapterRegistry *registry = nullptr);

    // Untagged pieces.
    void writeByte(std::uint8_t value);
    void writeUint32(std::uint32_t value);
    void writeDouble(double value);

    // Tagged values.
    void writeAbsent();
    void writeInteger(std::int64_t value);
    void writeReal(double value);
    void writeBool(bool value);
    void writeText(const QString &value);
    void writeUtf8Text(std::string_view utf8);
    // Tag 32 + the record's type id, then its adapter's output. Raises a BoxError when no
    // adapter is registered for the type.
    void writeRecord(const StoredObject &record);
    void write(const BoxValue &value);
    // A JSON value: null absent, integers as integers, reals, flags, texts, arrays as lists and
    // objects as maps with text keys.
    void writeJson(const nlohmann::json &value);
    void writeJson(const nlohmann::ordered_json &value);

    template <typename T>
    void writeRecordList(const std::vector<std::shared_ptr<T>> &records)
    {
        enter();
        listHeader(records.size());
        for (const auto &record : records) {
            if (record)
                writeRecord(*record);
            else
                writeAbsent();
        }
        leave();
    }
    // Tag 10 and the count; the caller then writes that many tagged scalar values. Raises a
    // BoxError when the list would lie deeper than the reader accepts.
    void beginList(std::size_t count);

    // Starts a record's fields: reserves the count byte and keeps it up to date as fields are
    // written through the returned object.
    FieldsWriter beginFields();

    const QByteArray &bytes() const { return bytes_; }
    QByteArray takeBytes() { return std::move(bytes_); }
    const AdapterRegistry *registry() const { return registry_; }

private:
    friend class FieldsWriter;
    template <typename J>
    void writeJsonValue(const J &value);
    void enter();
    void leave() { --depth_; }
    void listHeader(std::size_t count);
    void mapHeader(std::size_t count);
    void writeCount(std::size_t count);

    QByteArray bytes_;
    const AdapterRegistry *registry_;
    int depth_ = 0;
};

// Writes the fields of one record: each call writes the field number and a tagged value and
// raises the record's field count. Optional members that hold nothing are written as absent.
class FieldsWriter {
public:
    FieldsWriter &absent(std::uint8_t number);
    FieldsWriter &text(std::uint8_t number, const QString &value);
    FieldsWriter &text(std::uint8_t number, const std::optional<QString> &value);
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    FieldsWriter &integer(std::uint8_t number, I value)
    {
        field(number).writeInteger(std::int64_t(value));
        return *this;
    }
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    FieldsWriter &integer(std::uint8_t number, const std::optional<I> &value)
    {
        if (value)
            return integer(number, *value);
        return absent(number);
    }
    FieldsWriter &real(std::uint8_t number, double value);
    FieldsWriter &real(std::uint8_t number, const std::optional<double> &value);
    FieldsWriter &flag(std::uint8_t number, bool value);
    FieldsWriter &flag(std::uint8_t number, const std::optional<bool> &value);
    FieldsWriter &value(std::uint8_t number, const BoxValue &value);
    FieldsWriter &json(std::uint8_t number, const nlohmann::json &value);
    // A nested record, or absent for nullptr.
    FieldsWriter &record(std::uint8_t number, const StoredObject *record);
    template <typename T>
    FieldsWriter &record(std::uint8_t number, const std::shared_ptr<T> &value)
    {
        return record(number, static_cast<const StoredObject *>(value.get()));
    }
    template <typename T>
    FieldsWriter &records(std::uint8_t number, const std::vector<std::shared_ptr<T>> &list)
    {
        field(number).writeRecordList(list);
        return *this;
    }
    template <typename T>
    FieldsWriter &records(std::uint8_t number,
                          const std::optional<std::vector<std::shared_ptr<T>>> &list)
    {
        if (list)
            return records(number, *list);
        return absent(number);
    }
    // Writes the field number; the caller then writes exactly one tagged value.
    BinaryWriter &field(std::uint8_t number);

private:
    friend class BinaryWriter;
    FieldsWriter(BinaryWriter &writer, qsizetype countAt) : writer_(writer), countAt_(countAt) {}

    BinaryWriter &writer_;
    qsizetype countAt_;
    int count_ = 0;
};

} // namespace quillomar
