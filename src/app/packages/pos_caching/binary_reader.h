#pragma once

#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/box_value.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

class AdapterRegistry;
class DecodeCache;

class BinaryReader;

// The (field number, value) pairs of one stored record, with typed look-ups for adapters.
// The set only notes where each field's value starts; a look-up decodes the value when asked,
// so unknown fields cost nothing but a walk over their bytes. A number that was never written
// reads as absent; a later pair with the same number replaces an earlier one. The opt* look-ups
// give nothing for absent; the others require the field and raise a DecodeError when it is
// missing or absent. Every look-up raises a DecodeError when the stored value is of another
// kind.
class FieldSet {
public:
    // The number was written (its value may still be absent).
    bool contains(std::uint8_t number) const { return slot_[number] != kMissing; }
    int size() const { return count_; }
    // The stored value, decoded; absent when the number was never written.
    BoxValue value(std::uint8_t number) const;
    // Never written, or written as absent.
    bool isAbsent(std::uint8_t number) const;
    // Holds a text.
    bool holdsText(std::uint8_t number) const;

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
        return castRecord<T>(number, recordAt(number, false));
    }
    template <typename T>
    std::shared_ptr<const T> record(std::uint8_t number) const
    {
        return castRecord<T>(number, recordAt(number, true));
    }
    // A list whose elements are all records of T (no absent element).
    template <typename T>
    std::optional<std::vector<std::shared_ptr<const T>>> optRecordList(std::uint8_t number) const
    {
        if (isAbsent(number))
            return std::nullopt;
        return recordList<T>(number);
    }
    template <typename T>
    std::vector<std::shared_ptr<const T>> recordList(std::uint8_t number) const
    {
        std::vector<std::shared_ptr<const T>> out;
        forEachListRecord(number, [&](RecordPtr element) {
            out.push_back(castRecord<T>(number, std::move(element)));
        });
        return out;
    }

    [[noreturn]] static void fail(std::uint8_t number, const std::string &what);

private:
    friend class BinaryReader;
    static constexpr std::uint8_t kMissing = 0xFF;

    FieldSet(const std::uint8_t *data, qsizetype size, const AdapterRegistry *registry,
             DecodeCache *cache, int depth)
        : data_(data), size_(size), registry_(registry), cache_(cache), depth_(depth)
    {
        slot_.fill(kMissing);
    }
    void set(std::uint8_t number, qsizetype offset);
    // A reader at the field's tagged value, and that value's tag (0 when never written).
    BinaryReader readerAt(std::uint8_t number) const;
    std::uint8_t tagOf(std::uint8_t number) const
    {
        // The tag byte was checked to be there when the fields were collected.
        return contains(number) ? data_[offsets_[slot_[number]]] : std::uint8_t(0);
    }
    // Checks the field holds the tag; raises for missing or absent, and for another kind.
    BinaryReader expect(std::uint8_t number, std::uint8_t tag, const char *kind) const;
    RecordPtr recordAt(std::uint8_t number, bool required) const;
    void forEachListRecord(std::uint8_t number, const std::function<void(RecordPtr)> &f) const;

    template <typename T>
    static std::shared_ptr<const T> castRecord(std::uint8_t number, RecordPtr record)
    {
        if (!record)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<const T>(std::move(record));
        if (!typed)
            fail(number, "holds a record of another type");
        return typed;
    }

    const std::uint8_t *data_;
    qsizetype size_;
    const AdapterRegistry *registry_;
    DecodeCache *cache_;
    int depth_;
    int count_ = 0;
    std::array<std::uint8_t, 256> slot_;
    std::array<qsizetype, 256> offsets_;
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

    std::uint8_t readByte()
    {
        need(1);
        return data_[pos_++];
    }
    std::uint32_t readUint32()
    {
        need(4);
        std::uint32_t value;
        std::memcpy(&value, data_ + pos_, 4);
        pos_ += 4;
        return qFromLittleEndian(value);
    }
    double readDouble();

    // One tagged value.
    BoxValue read();
    // One tagged value as JSON: texts, numbers, flags, lists and maps with text keys; a
    // record or a map key of another kind is a DecodeError.
    nlohmann::json readJson();
    // One record's fields: the count byte, then the (number, tagged value) pairs.
    FieldSet readFields();

    // Passes over one tagged value, checking its structure but building nothing.
    void skip();

    // Shares repeated short texts and repeated nested records through the cache while reading
    // (see DecodeCache); nullptr (the default) decodes every value anew.
    void setCache(DecodeCache *cache) { cache_ = cache; }

    qsizetype position() const { return pos_; }
    qsizetype remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    // Raises a DecodeError when bytes are left over.
    void expectEnd() const;

private:
    friend class FieldSet;
    BinaryReader(const std::uint8_t *data, qsizetype size, qsizetype pos,
                 const AdapterRegistry *registry, DecodeCache *cache, int depth)
        : data_(data), size_(size), pos_(pos), registry_(registry), cache_(cache), depth_(depth)
    {
    }
    void need(qsizetype count) const
    {
        if (count < 0 || size_ - pos_ < count) [[unlikely]]
            failShort(count);
    }
    [[noreturn]] void failShort(qsizetype count) const;
    void enter();
    void leave() { --depth_; }
    // A count of elements that take at least minimumElementSize bytes each: a count that the
    // remaining bytes cannot hold is damage, refused before anything is allocated for it.
    std::uint32_t readCount(qsizetype minimumElementSize)
    {
        const std::uint32_t count = readUint32();
        if (qsizetype(count) * minimumElementSize > remaining()) [[unlikely]]
            failCount(count);
        return count;
    }
    [[noreturn]] void failCount(std::uint32_t count) const;
    std::int64_t readIntegerBody();
    QString readTextBody();
    RecordPtr readRecordBody(int typeId);
    void skipFields();
    void skipFieldValue();

    const std::uint8_t *data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    const AdapterRegistry *registry_;
    DecodeCache *cache_ = nullptr;
    int depth_ = 0;
};

} // namespace quillomar
