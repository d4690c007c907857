#pragma once

#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/box_value.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

class AdapterRegistry;

// The (field number, value) pairs of one stored record, with typed look-ups for adapters.
// A number that was never written reads as absent; a later pair with the same number replaces
// an earlier one. The opt* look-ups give nothing for absent; the others require the field and
// raise a DecodeError when it is missing or absent. Every look-up raises a DecodeError when the
// stored value is of another kind.
class FieldSet {
public:
    FieldSet();

    void set(std::uint8_t number, BoxValue value);
    // The number was written (its value may still be absent).
    bool contains(std::uint8_t number) const { return index_[number] >= 0; }
    // The stored value, or absent when the number was never written.
    const BoxValue &value(std::uint8_t number) const;
    int size() const { return int(values_.size()); }

    std::optional<QString> optText(std::uint8_t number) const;
    QString text(std::uint8_t number) const;
    std::optional<std::int64_t> optInteger(std::uint8_t number) const;
    std::int64_t integer(std::uint8_t number) const;
    // Reals only.
    std::optional<double> optReal(std::uint8_t number) const;
    double real(std::uint8_t number) const;
    // An integer or a real, as a real.
    std::optional<double> optNumber(std::uint8_t number) const;
    double number(std::uint8_t number) const;
    std::optional<bool> optFlag(std::uint8_t number) const;
    bool flag(std::uint8_t number) const;
    std::optional<BoxList> optList(std::uint8_t number) const;
    std::optional<BoxMap> optMap(std::uint8_t number) const;
    // Any stored value but a record, as JSON (absent gives nothing).
    std::optional<nlohmann::json> optJson(std::uint8_t number) const;

    template <typename T>
    std::shared_ptr<const T> optRecord(std::uint8_t number) const
    {
        const BoxValue &v = value(number);
        if (v.isAbsent())
            return nullptr;
        return castRecord<T>(number, v);
    }
    template <typename T>
    std::shared_ptr<const T> record(std::uint8_t number) const
    {
        return castRecord<T>(number, required(number));
    }
    // A list whose elements are all records of T (no absent element).
    template <typename T>
    std::optional<std::vector<std::shared_ptr<const T>>> optRecordList(std::uint8_t number) const
    {
        const BoxValue &v = value(number);
        if (v.isAbsent())
            return std::nullopt;
        return castRecordList<T>(number, v);
    }
    template <typename T>
    std::vector<std::shared_ptr<const T>> recordList(std::uint8_t number) const
    {
        return castRecordList<T>(number, required(number));
    }

    [[noreturn]] static void fail(std::uint8_t number, const std::string &what);

private:
    const BoxValue &required(std::uint8_t number) const;
    const BoxValue &ofKind(std::uint8_t number, BoxValue::Kind kind) const;

    template <typename T>
    static std::shared_ptr<const T> castRecord(std::uint8_t number, const BoxValue &v)
    {
        if (v.kind() != BoxValue::Kind::Record)
            fail(number, std::string("expected a record, found ") + boxValueKindName(v.kind()));
        auto typed = std::dynamic_pointer_cast<const T>(v.record());
        if (!typed)
            fail(number, "holds a record of type " + std::to_string(v.record()->recordTypeId()));
        return typed;
    }
    template <typename T>
    static std::vector<std::shared_ptr<const T>> castRecordList(std::uint8_t number,
                                                               const BoxValue &v)
    {
        if (v.kind() != BoxValue::Kind::List)
            fail(number, std::string("expected a list, found ") + boxValueKindName(v.kind()));
        std::vector<std::shared_ptr<const T>> out;
        out.reserve(v.list().size());
        for (const auto &element : v.list())
            out.push_back(castRecord<T>(number, element));
        return out;
    }

    std::array<std::int16_t, 256> index_;
    std::vector<BoxValue> values_;
};

// Reads tagged values and records from bytes (see BinaryWriter for the form). Every read
// checks the bytes that remain; damaged or short input raises a DecodeError, never reads past
// the end and never nests deeper than the writer allows. Nested records need the registry
// that holds their adapters; a record tag without an adapter is a DecodeError.
class BinaryReader {
public:
    BinaryReader(const char *data, qsizetype size, const AdapterRegistry *registry = nullptr);
    explicit BinaryReader(const QByteArray &bytes, const AdapterRegistry *registry = nullptr)
        : BinaryReader(bytes.constData(), bytes.size(), registry)
    {
    }

    std::uint8_t readByte();
    std::uint32_t readUint32();
    double readDouble();

    // One tagged value.
    BoxValue read();
    // One tagged value as JSON: texts, numbers, flags, lists and maps with text keys; a
    // record or a map key of another kind is a DecodeError.
    nlohmann::json readJson();
    // One record's fields: the count byte, then the (number, tagged value) pairs.
    FieldSet readFields();

    qsizetype position() const { return pos_; }
    qsizetype remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    // Raises a DecodeError when bytes are left over.
    void expectEnd() const;

private:
    void need(qsizetype count) const;
    void enter();
    void leave() { --depth_; }
    std::uint32_t readCount(qsizetype minimumElementSize);
    std::int64_t readIntegerBody();
    QString readTextBody();
    BoxValue readRecordBody(int typeId);

    const std::uint8_t *data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    const AdapterRegistry *registry_;
    int depth_ = 0;
};

} // namespace quillomar
