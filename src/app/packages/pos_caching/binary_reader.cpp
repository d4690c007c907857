#include "packages/pos_caching/binary_reader.h"

#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_writer.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace quillomar {

namespace {
constexpr int kMaxDepth = 200;

const BoxValue &absentValue()
{
    static const BoxValue absent;
    return absent;
}
} // namespace

// ---- FieldSet ------------------------------------------------------------------------------

FieldSet::FieldSet()
{
    index_.fill(-1);
}

void FieldSet::set(std::uint8_t number, BoxValue value)
{
    if (index_[number] >= 0) {
        values_[std::size_t(index_[number])] = std::move(value);
        return;
    }
    index_[number] = std::int16_t(values_.size());
    values_.push_back(std::move(value));
}

const BoxValue &FieldSet::value(std::uint8_t number) const
{
    const int at = index_[number];
    return at < 0 ? absentValue() : values_[std::size_t(at)];
}

void FieldSet::fail(std::uint8_t number, const std::string &what)
{
    throw DecodeError("Field " + std::to_string(number) + ": " + what);
}

const BoxValue &FieldSet::required(std::uint8_t number) const
{
    const BoxValue &v = value(number);
    if (v.isAbsent())
        fail(number, contains(number) ? "required but absent" : "required but missing");
    return v;
}

const BoxValue &FieldSet::ofKind(std::uint8_t number, BoxValue::Kind kind) const
{
    const BoxValue &v = required(number);
    if (v.kind() != kind)
        fail(number, std::string("expected ") + boxValueKindName(kind) + ", found "
                         + boxValueKindName(v.kind()));
    return v;
}

std::optional<QString> FieldSet::optText(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return ofKind(number, BoxValue::Kind::Text).text();
}

QString FieldSet::text(std::uint8_t number) const
{
    return ofKind(number, BoxValue::Kind::Text).text();
}

std::optional<std::int64_t> FieldSet::optInteger(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return integer(number);
}

std::int64_t FieldSet::integer(std::uint8_t number) const
{
    return ofKind(number, BoxValue::Kind::Integer).integer();
}

std::optional<double> FieldSet::optReal(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return real(number);
}

double FieldSet::real(std::uint8_t number) const
{
    return ofKind(number, BoxValue::Kind::Real).real();
}

std::optional<double> FieldSet::optNumber(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return this->number(number);
}

double FieldSet::number(std::uint8_t number) const
{
    const BoxValue &v = required(number);
    if (v.kind() == BoxValue::Kind::Integer)
        return double(v.integer());
    if (v.kind() == BoxValue::Kind::Real)
        return v.real();
    fail(number, std::string("expected a number, found ") + boxValueKindName(v.kind()));
}

std::optional<bool> FieldSet::optFlag(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return flag(number);
}

bool FieldSet::flag(std::uint8_t number) const
{
    return ofKind(number, BoxValue::Kind::Boolean).boolean();
}

std::optional<BoxList> FieldSet::optList(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return ofKind(number, BoxValue::Kind::List).list();
}

std::optional<BoxMap> FieldSet::optMap(std::uint8_t number) const
{
    if (value(number).isAbsent())
        return std::nullopt;
    return ofKind(number, BoxValue::Kind::Map).map();
}

std::optional<nlohmann::json> FieldSet::optJson(std::uint8_t number) const
{
    const BoxValue &v = value(number);
    if (v.isAbsent())
        return std::nullopt;
    try {
        return v.toJson();
    } catch (const DecodeError &error) {
        fail(number, error.what());
    }
}

// ---- BinaryReader --------------------------------------------------------------------------

BinaryReader::BinaryReader(const char *data, qsizetype size, const AdapterRegistry *registry)
    : data_(reinterpret_cast<const std::uint8_t *>(data)), size_(size), registry_(registry)
{
}

void BinaryReader::need(qsizetype count) const
{
    if (count < 0 || remaining() < count)
        throw DecodeError("Not enough bytes: " + std::to_string(count) + " needed at offset "
                          + std::to_string(pos_) + ", " + std::to_string(remaining())
                          + " left");
}

void BinaryReader::enter()
{
    if (++depth_ > kMaxDepth) {
        --depth_;
        throw DecodeError("Values nested too deeply");
    }
}

void BinaryReader::expectEnd() const
{
    if (!atEnd())
        throw DecodeError(std::to_string(remaining()) + " bytes left over after the value");
}

std::uint8_t BinaryReader::readByte()
{
    need(1);
    return data_[pos_++];
}

std::uint32_t BinaryReader::readUint32()
{
    need(4);
    std::uint32_t value;
    std::memcpy(&value, data_ + pos_, 4);
    pos_ += 4;
    return qFromLittleEndian(value);
}

double BinaryReader::readDouble()
{
    need(8);
    std::uint64_t bits;
    std::memcpy(&bits, data_ + pos_, 8);
    pos_ += 8;
    bits = qFromLittleEndian(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::uint32_t BinaryReader::readCount(qsizetype minimumElementSize)
{
    const std::uint32_t count = readUint32();
    // Every element takes at least minimumElementSize bytes: a count that the remaining bytes
    // cannot hold is damage, refused before anything is allocated for it.
    if (qsizetype(count) > remaining() / minimumElementSize)
        throw DecodeError("A count of " + std::to_string(count) + " exceeds the "
                          + std::to_string(remaining()) + " bytes left");
    return count;
}

std::int64_t BinaryReader::readIntegerBody()
{
    const double value = readDouble();
    if (!std::isfinite(value) || std::trunc(value) != value)
        throw DecodeError("An integer that is not a whole number");
    // Integers travel as doubles; the largest ones saturate instead of overflowing.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

QString BinaryReader::readTextBody()
{
    const std::uint32_t length = readCount(1);
    const char *start = reinterpret_cast<const char *>(data_ + pos_);
    pos_ += length;
    return QString::fromUtf8(start, qsizetype(length));
}

BoxValue BinaryReader::readRecordBody(int typeId)
{
    const TypeAdapter *adapter = registry_ ? registry_->find(typeId) : nullptr;
    if (!adapter)
        throw DecodeError("No adapter is registered for the stored type id "
                          + std::to_string(typeId));
    enter();
    RecordPtr record = adapter->read(*this);
    leave();
    if (record->recordTypeId() != typeId)
        throw DecodeError("The adapter of type " + std::to_string(typeId)
                          + " built a record of type " + std::to_string(record->recordTypeId()));
    return BoxValue(std::move(record));
}

BoxValue BinaryReader::read()
{
    const std::uint8_t tag = readByte();
    switch (tag) {
    case BinaryWriter::AbsentTag:
        return {};
    case BinaryWriter::IntegerTag:
        return BoxValue(readIntegerBody());
    case BinaryWriter::RealTag:
        return BoxValue(readDouble());
    case BinaryWriter::BoolTag: {
        const std::uint8_t b = readByte();
        if (b > 1)
            throw DecodeError("A flag byte other than 0 or 1");
        return BoxValue(b == 1);
    }
    case BinaryWriter::TextTag:
        return BoxValue(readTextBody());
    case BinaryWriter::ListTag: {
        const std::uint32_t count = readCount(1);
        enter();
        BoxList list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(read());
        leave();
        return BoxValue(std::move(list));
    }
    case BinaryWriter::MapTag: {
        const std::uint32_t count = readCount(2);
        enter();
        BoxMap map;
        map.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            BoxValue key = read();
            BoxValue value = read();
            map.push_back({std::move(key), std::move(value)});
        }
        leave();
        return BoxValue(std::move(map));
    }
    default:
        if (tag >= BinaryWriter::RecordTagBase)
            return readRecordBody(tag - BinaryWriter::RecordTagBase);
        throw DecodeError("Unknown value tag " + std::to_string(tag));
    }
}

nlohmann::json BinaryReader::readJson()
{
    const std::uint8_t tag = readByte();
    switch (tag) {
    case BinaryWriter::AbsentTag:
        return nullptr;
    case BinaryWriter::IntegerTag:
        return readIntegerBody();
    case BinaryWriter::RealTag:
        return readDouble();
    case BinaryWriter::BoolTag: {
        const std::uint8_t b = readByte();
        if (b > 1)
            throw DecodeError("A flag byte other than 0 or 1");
        return b == 1;
    }
    case BinaryWriter::TextTag:
        // Through QString, so that damaged UTF-8 becomes replacement characters and the JSON
        // value can always be written out again.
        return readTextBody().toStdString();
    case BinaryWriter::ListTag: {
        const std::uint32_t count = readCount(1);
        enter();
        auto array = nlohmann::json::array();
        for (std::uint32_t i = 0; i < count; ++i)
            array.push_back(readJson());
        leave();
        return array;
    }
    case BinaryWriter::MapTag: {
        const std::uint32_t count = readCount(2);
        enter();
        auto object = nlohmann::json::object();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (readByte() != BinaryWriter::TextTag)
                throw DecodeError("A stored map key that is not text");
            std::string key = readTextBody().toStdString();
            object[std::move(key)] = readJson();
        }
        leave();
        return object;
    }
    default:
        throw DecodeError("Tag " + std::to_string(tag) + " is not a JSON value");
    }
}

FieldSet BinaryReader::readFields()
{
    const std::uint8_t count = readByte();
    FieldSet fields;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t number = readByte();
        fields.set(number, read());
    }
    return fields;
}

} // namespace quillomar
