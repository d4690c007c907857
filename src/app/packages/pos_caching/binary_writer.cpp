#include "packages/pos_caching/binary_writer.h"

#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_error.h"
#include "utils/nesting_limit.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <string>

namespace quillomar {

BinaryWriter::BinaryWriter(const AdapterRegistry *registry) : registry_(registry) {}

void BinaryWriter::writeByte(std::uint8_t value)
{
    bytes_.append(char(value));
}

void BinaryWriter::writeUint32(std::uint32_t value)
{
    const std::uint32_t le = qToLittleEndian(value);
    bytes_.append(reinterpret_cast<const char *>(&le), 4);
}

void BinaryWriter::writeDouble(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bits = qToLittleEndian(bits);
    bytes_.append(reinterpret_cast<const char *>(&bits), 8);
}

void BinaryWriter::writeCount(std::size_t count)
{
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw BoxError("Too many elements to store");
    writeUint32(std::uint32_t(count));
}

void BinaryWriter::enter()
{
    // The reader refuses anything deeper, so writing it would store what cannot be read.
    if (++depth_ > kMaxValueNesting) {
        --depth_;
        throw BoxError("A value nested more than " + std::to_string(kMaxValueNesting)
                       + " levels deep cannot be stored");
    }
}

void BinaryWriter::writeAbsent()
{
    writeByte(AbsentTag);
}

void BinaryWriter::writeInteger(std::int64_t value)
{
    writeByte(IntegerTag);
    writeDouble(double(value));
}

void BinaryWriter::writeReal(double value)
{
    writeByte(RealTag);
    writeDouble(value);
}

void BinaryWriter::writeBool(bool value)
{
    writeByte(BoolTag);
    writeByte(value ? 1 : 0);
}

void BinaryWriter::writeText(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    writeUtf8Text(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void BinaryWriter::writeUtf8Text(std::string_view utf8)
{
    writeByte(TextTag);
    writeCount(utf8.size());
    bytes_.append(utf8.data(), qsizetype(utf8.size()));
}

void BinaryWriter::writeRecord(const StoredObject &record)
{
    const int typeId = record.recordTypeId();
    const TypeAdapter *adapter = registry_ ? registry_->find(typeId) : nullptr;
    if (!adapter)
        throw BoxError("No adapter is registered for type id " + std::to_string(typeId));
    enter();
    writeByte(std::uint8_t(RecordTagBase + typeId));
    adapter->write(*this, record);
    leave();
}

void BinaryWriter::listHeader(std::size_t count)
{
    writeByte(ListTag);
    writeCount(count);
}

void BinaryWriter::mapHeader(std::size_t count)
{
    writeByte(MapTag);
    writeCount(count);
}

void BinaryWriter::beginList(std::size_t count)
{
    // The caller's elements are scalars: the list is one level deeper than where it stands.
    enter();
    leave();
    listHeader(count);
}

void BinaryWriter::write(const BoxValue &value)
{
    switch (value.kind()) {
    case BoxValue::Kind::Absent:
        writeAbsent();
        return;
    case BoxValue::Kind::Integer:
        writeInteger(value.integer());
        return;
    case BoxValue::Kind::Real:
        writeReal(value.real());
        return;
    case BoxValue::Kind::Boolean:
        writeBool(value.boolean());
        return;
    case BoxValue::Kind::Text:
        writeText(value.text());
        return;
    case BoxValue::Kind::List:
        enter();
        listHeader(value.list().size());
        for (const auto &element : value.list())
            write(element);
        leave();
        return;
    case BoxValue::Kind::Map:
        enter();
        mapHeader(value.map().size());
        for (const auto &entry : value.map()) {
            write(entry.key);
            write(entry.value);
        }
        leave();
        return;
    case BoxValue::Kind::Record:
        writeRecord(*value.record());
        return;
    }
}

template <typename J>
void BinaryWriter::writeJsonValue(const J &value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        writeAbsent();
        return;
    case Type::boolean:
        writeBool(value.template get<bool>());
        return;
    case Type::number_integer:
        writeInteger(value.template get<std::int64_t>());
        return;
    case Type::number_unsigned:
        // Written as the integer's real value; above 2^53 it is rounded like any integer.
        writeByte(IntegerTag);
        writeDouble(double(value.template get<std::uint64_t>()));
        return;
    case Type::number_float:
        writeReal(value.template get<double>());
        return;
    case Type::string:
        writeUtf8Text(value.template get_ref<const std::string &>());
        return;
    case Type::array:
        enter();
        listHeader(value.size());
        for (const auto &element : value)
            writeJsonValue(element);
        leave();
        return;
    case Type::object:
        enter();
        mapHeader(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            writeUtf8Text(it.key());
            writeJsonValue(it.value());
        }
        leave();
        return;
    case Type::binary:
        break;
    }
    throw BoxError("A binary JSON value cannot be stored");
}

void BinaryWriter::writeJson(const nlohmann::json &value)
{
    writeJsonValue(value);
}

void BinaryWriter::writeJson(const nlohmann::ordered_json &value)
{
    writeJsonValue(value);
}

FieldsWriter BinaryWriter::beginFields()
{
    const qsizetype at = bytes_.size();
    writeByte(0);
    return FieldsWriter(*this, at);
}

BinaryWriter &FieldsWriter::field(std::uint8_t number)
{
    if (count_ == 255)
        throw BoxError("A record cannot hold more than 255 fields");
    ++count_;
    writer_.bytes_[countAt_] = char(std::uint8_t(count_));
    writer_.writeByte(number);
    return writer_;
}

FieldsWriter &FieldsWriter::absent(std::uint8_t number)
{
    field(number).writeAbsent();
    return *this;
}

FieldsWriter &FieldsWriter::text(std::uint8_t number, const QString &value)
{
    field(number).writeText(value);
    return *this;
}

FieldsWriter &FieldsWriter::text(std::uint8_t number, const std::optional<QString> &value)
{
    return value ? text(number, *value) : absent(number);
}

FieldsWriter &FieldsWriter::real(std::uint8_t number, double value)
{
    field(number).writeReal(value);
    return *this;
}

FieldsWriter &FieldsWriter::real(std::uint8_t number, const std::optional<double> &value)
{
    return value ? real(number, *value) : absent(number);
}

FieldsWriter &FieldsWriter::flag(std::uint8_t number, bool value)
{
    field(number).writeBool(value);
    return *this;
}

FieldsWriter &FieldsWriter::flag(std::uint8_t number, const std::optional<bool> &value)
{
    return value ? flag(number, *value) : absent(number);
}

FieldsWriter &FieldsWriter::value(std::uint8_t number, const BoxValue &value)
{
    field(number).write(value);
    return *this;
}

FieldsWriter &FieldsWriter::json(std::uint8_t number, const nlohmann::json &value)
{
    field(number).writeJson(value);
    return *this;
}

FieldsWriter &FieldsWriter::record(std::uint8_t number, const StoredObject *value)
{
    if (value)
        field(number).writeRecord(*value);
    else
        field(number).writeAbsent();
    return *this;
}

} // namespace quillomar
