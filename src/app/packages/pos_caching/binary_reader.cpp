/*
 * Decodes the tagged binary form of stored values into BoxValues, JSON or records built by
 * registered adapters. A BinaryReader moves pos_ forward through one buffer, reading a tag byte
 * and then the body that tag calls for. Records take two passes: readFields walks the fields and
 * notes where each value starts, then the adapter asks the FieldSet for fields by number, and a
 * fresh reader opens at the noted offset. These readers share the buffer, registry and cache, and
 * they inherit the nesting depth. Malformed input is reported as a DecodeError.
 */
#include "packages/pos_caching/binary_reader.h"

#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/decode_cache.h"
#include "utils/nesting_limit.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace quillomar {

// ---- FieldSet ------------------------------------------------------------------------------

namespace {
const char *tagKindName(std::uint8_t tag)
{
    switch (tag) {
    case BinaryWriter::AbsentTag: return "absent";
    case BinaryWriter::IntegerTag: return "integer";
    case BinaryWriter::RealTag: return "real";
    case BinaryWriter::BoolTag: return "flag";
    case BinaryWriter::TextTag: return "text";
    case BinaryWriter::ListTag: return "list";
    case BinaryWriter::MapTag: return "map";
    // A record's type id is part of its tag, so the whole range from RecordTagBase up means a
    // record.
    default: return tag >= BinaryWriter::RecordTagBase ? "record" : "unknown value";
    }
}
} // namespace

// Gives a new field number the next free slot in offsets_. A number that comes twice keeps its
// slot and the later offset wins: numbers 7, 2, 7 use slots 0, 1, 0 and leave count_ at 2.
void FieldSet::set(std::uint8_t number, qsizetype offset)
{
    if (slot_[number] == kMissing)
        slot_[number] = std::uint8_t(count_++);
    offsets_[slot_[number]] = offset;
}

// Opens a reader on the field's tag byte at the depth of this set, so nested values keep counting
// towards the nesting limit. The field must be present, because a missing number has no slot to
// look up.
BinaryReader FieldSet::readerAt(std::uint8_t number) const
{
    return BinaryReader(data_, size_, offsets_[slot_[number]], registry_, cache_, depth_);
}

// True for a field stored as absent and also for one that was not stored, so the optional getters
// return nullopt for both.
bool FieldSet::isAbsent(std::uint8_t number) const
{
    return tagOf(number) == BinaryWriter::AbsentTag;
}

bool FieldSet::holdsText(std::uint8_t number) const
{
    return tagOf(number) == BinaryWriter::TextTag;
}

void FieldSet::fail(std::uint8_t number, const std::string &what)
{
    throw DecodeError("Field " + std::to_string(number) + ": " + what);
}

// Checks the tag and returns a reader placed just behind it, ready for the matching body method.
// Absence is tested first so that a required field gets its own message instead of a kind
// mismatch.
BinaryReader FieldSet::expect(std::uint8_t number, std::uint8_t tag, const char *kind) const
{
    const std::uint8_t stored = tagOf(number);
    if (stored == BinaryWriter::AbsentTag)
        fail(number, contains(number) ? "required but absent" : "required but missing");
    if (stored != tag)
        fail(number, std::string("expected ") + kind + ", found " + tagKindName(stored));
    BinaryReader reader = readerAt(number);
    reader.readByte();
    return reader;
}

BoxValue FieldSet::value(std::uint8_t number) const
{
    // A missing field has no offset to read from, so it is answered here; a field stored as absent
    // gives the same empty value through read.
    if (!contains(number))
        return {};
    return readerAt(number).read();
}

std::optional<QString> FieldSet::optText(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    return text(number);
}

QString FieldSet::text(std::uint8_t number) const
{
    return expect(number, BinaryWriter::TextTag, "text").readTextBody();
}

std::optional<std::int64_t> FieldSet::optInteger(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    return integer(number);
}

std::int64_t FieldSet::integer(std::uint8_t number) const
{
    return expect(number, BinaryWriter::IntegerTag, "integer").readIntegerBody();
}

std::optional<double> FieldSet::optReal(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    return real(number);
}

double FieldSet::real(std::uint8_t number) const
{
    return expect(number, BinaryWriter::RealTag, "real").readDouble();
}

std::optional<double> FieldSet::optNumber(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    // The parameter hides the method of the same name, hence this->.
    return this->number(number);
}

double FieldSet::number(std::uint8_t number) const
{
    if (tagOf(number) == BinaryWriter::IntegerTag)
        return double(integer(number));
    // An absent field goes to real too, because expect raises the error for a required field
    // there.
    if (tagOf(number) == BinaryWriter::RealTag || tagOf(number) == BinaryWriter::AbsentTag)
        return real(number);
    fail(number, std::string("expected a number, found ") + tagKindName(tagOf(number)));
}

std::optional<bool> FieldSet::optFlag(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    return flag(number);
}

bool FieldSet::flag(std::uint8_t number) const
{
    BinaryReader reader = expect(number, BinaryWriter::BoolTag, "flag");
    // While readFields walked the record, skip already refused flag bytes above 1, so a byte other
    // than 1 is 0 here.
    return reader.readByte() == 1;
}

std::optional<BoxList> FieldSet::optList(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    // Called only for its tag check. The reader it returns is already behind the tag, while read
    // must start on it, so a second reader is opened.
    expect(number, BinaryWriter::ListTag, "list");
    return readerAt(number).read().list();
}

std::optional<BoxMap> FieldSet::optMap(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    expect(number, BinaryWriter::MapTag, "map");
    return readerAt(number).read().map();
}

std::optional<nlohmann::json> FieldSet::optJson(std::uint8_t number) const
{
    if (isAbsent(number))
        return std::nullopt;
    // An error inside the value is raised again with the field number in front of it.
    try {
        return readerAt(number).readJson();
    } catch (const DecodeError &error) {
        fail(number, error.what());
    }
}

RecordPtr FieldSet::recordAt(std::uint8_t number, bool required) const
{
    const std::uint8_t tag = tagOf(number);
    if (tag == BinaryWriter::AbsentTag) {
        if (required)
            fail(number, contains(number) ? "required but absent" : "required but missing");
        return nullptr;
    }
    if (tag < BinaryWriter::RecordTagBase)
        fail(number, std::string("expected a record, found ") + tagKindName(tag));
    BinaryReader reader = readerAt(number);
    reader.readByte();
    // The tag holds the type id as its distance from RecordTagBase: RecordTagBase + 5 is type 5.
    return reader.readRecordBody(tag - BinaryWriter::RecordTagBase);
}

// Hands each record to f as soon as it is decoded, so f has already received the earlier elements
// when a later one fails.
void FieldSet::forEachListRecord(std::uint8_t number,
                                 const std::function<void(RecordPtr)> &f) const
{
    BinaryReader reader = expect(number, BinaryWriter::ListTag, "list");
    const std::uint32_t count = reader.readCount(1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t tag = reader.readByte();
        if (tag < BinaryWriter::RecordTagBase)
            fail(number, std::string("a list element is ") + tagKindName(tag) + ", not a record");
        f(reader.readRecordBody(tag - BinaryWriter::RecordTagBase));
    }
}

// ---- BinaryReader --------------------------------------------------------------------------

BinaryReader::BinaryReader(const char *data, qsizetype size, const AdapterRegistry *registry)
    : data_(reinterpret_cast<const std::uint8_t *>(data)), size_(size), registry_(registry)
{
}

void BinaryReader::failShort(qsizetype count) const
{
    throw DecodeError("Not enough bytes: " + std::to_string(count) + " needed at offset "
                          + std::to_string(pos_) + ", " + std::to_string(remaining())
                          + " left");
}

// Bounds the recursion of read, readJson and skip, which could otherwise exhaust the stack on
// deeply nested input. The depth is put back before throwing, so a refused level is not counted.
void BinaryReader::enter()
{
    if (++depth_ > kMaxValueNesting) {
        --depth_;
        throw DecodeError("Values nested too deeply");
    }
}

// Belongs after the last value: read stops at the end of its value and does not look at what
// follows.
void BinaryReader::expectEnd() const
{
    if (!atEnd())
        throw DecodeError(std::to_string(remaining()) + " bytes left over after the value");
}

double BinaryReader::readDouble()
{
    need(8);
    // The eight bytes can start at any offset, where direct access to a double could be
    // misaligned, so they are copied. They are stored in little-endian order and swapped on
    // big-endian machines.
    std::uint64_t bits;
    std::memcpy(&bits, data_ + pos_, 8);
    pos_ += 8;
    bits = qFromLittleEndian(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

void BinaryReader::failCount(std::uint32_t count) const
{
    throw DecodeError("A count of " + std::to_string(count) + " exceeds the "
                      + std::to_string(remaining()) + " bytes left");
}

std::int64_t BinaryReader::readIntegerBody()
{
    const double value = readDouble();
    // NaN and the infinities are refused here, before the range checks, and so is 2.5, which trunc
    // turns into 2.
    if (!std::isfinite(value) || std::trunc(value) != value)
        throw DecodeError("An integer that is not a whole number");
    // Integers travel as doubles; the largest ones saturate instead of overflowing.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // Here the limit itself is allowed through, since -2^63 fits an int64, while 2^63 above is one
    // past its maximum. So 1e19 becomes the maximum and -1e19 the minimum.
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

QString BinaryReader::readTextBody()
{
    // A length beyond the bytes left is refused as a bad count, so the span taken below lies
    // inside the buffer.
    const std::uint32_t length = readCount(1);
    const std::uint8_t *start = data_ + pos_;
    pos_ += length;
    return cache_ ? cache_->text(start, length) : decodeUtf8Text(start, length);
}

// Starts behind the record's tag, on the field count, and leaves pos_ behind the last field, also
// when the cache supplies the record. The adapter reads through readers of its own, so fields it
// ignores do not shift this position.
RecordPtr BinaryReader::readRecordBody(int typeId)
{
    const TypeAdapter *adapter = registry_ ? registry_->find(typeId) : nullptr;
    if (!adapter)
        throw DecodeError("No adapter is registered for the stored type id "
                          + std::to_string(typeId));
    // A record stores no length, so its fields are walked to find its end even if the cache then
    // has it. The walk runs inside enter, so the set carries the raised depth and records nested
    // in it count as shareable.
    const qsizetype start = pos_;
    enter();
    const FieldSet fields = readFields();
    leave();
    // A record at the top (depth 0) is the value of one key and is never shared.
    const bool shareable = cache_ && depth_ > 0;
    // The cache is asked with the type id and the exact encoded body, nested records included, so
    // a hit spares building everything below this record.
    const auto size = std::size_t(pos_ - start);
    std::uint64_t hash = 0;
    if (shareable) {
        if (RecordPtr shared = cache_->findRecord(typeId, data_ + start, size, hash))
            return shared;
    }
    RecordPtr record = adapter->fromFields(fields);
    // Checked before keepRecord, so a record of the wrong type does not reach the cache.
    if (record->recordTypeId() != typeId)
        throw DecodeError("The adapter of type " + std::to_string(typeId)
                          + " built a record of type " + std::to_string(record->recordTypeId()));
    if (shareable)
        cache_->keepRecord(hash, typeId, data_ + start, size, record);
    return record;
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
        // An element takes at least its tag byte, so a count above the bytes left is refused
        // before reserve asks for memory.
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
        // An entry is a key and a value of at least one byte each, hence the 2: ten bytes can hold
        // five entries at most.
        const std::uint32_t count = readCount(2);
        enter();
        BoxMap map;
        map.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Read in separate statements to keep the stored order, key before value. A key may be
            // of any kind, and repeated keys stay as separate entries.
            BoxValue key = read();
            BoxValue value = read();
            map.push_back({std::move(key), std::move(value)});
        }
        leave();
        return BoxValue(std::move(map));
    }
    default:
        if (tag >= BinaryWriter::RecordTagBase)
            return BoxValue(readRecordBody(tag - BinaryWriter::RecordTagBase));
        throw DecodeError("Unknown value tag " + std::to_string(tag));
    }
}

// Walks values as read does but accepts only the kinds JSON has; a record at any depth fails the
// whole value.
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
            // A repeated key replaces the earlier value, whereas read keeps both entries.
            object[std::move(key)] = readJson();
        }
        leave();
        return object;
    }
    default:
        throw DecodeError("Tag " + std::to_string(tag) + " is not a JSON value");
    }
}

// Notes where each field's value starts without decoding it. The walk passes over every value, so
// a truncated field or an unknown tag fails here, before an adapter sees the record.
FieldSet BinaryReader::readFields()
{
    FieldSet fields(data_, size_, registry_, cache_, depth_);
    const std::uint8_t count = readByte();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t number = readByte();
        // Must come before the skip, while pos_ stands on the value's tag. With the count at
        // offset 10 and two fields, an absent one and a flag, the numbers are at 11 and 13, the
        // noted offsets are 12 and 14, and pos_ ends at 16.
        fields.set(number, pos_);
        skipFieldValue();
    }
    return fields;
}

// Follows the same layout as readFields, so a change to one must be made in the other.
void BinaryReader::skipFields()
{
    const std::uint8_t count = readByte();
    for (int i = 0; i < count; ++i) {
        readByte();
        skipFieldValue();
    }
}

void BinaryReader::skipFieldValue()
{
    // Texts and absent values are most fields: passed over here, the rest by skip.
    need(1);
    // Only looked at, not consumed, because skip reads the tag itself.
    const std::uint8_t tag = data_[pos_];
    if (tag == BinaryWriter::TextTag) {
        ++pos_;
        // readCount moves pos_ past the count first. Since C++17 the right side of += is evaluated
        // before the left, so the length is added to the moved position.
        pos_ += readCount(1);
    } else if (tag == BinaryWriter::AbsentTag) {
        ++pos_;
    } else {
        skip();
    }
}

// Must consume exactly the bytes that read does for each tag, because the field numbers and
// offsets that follow depend on it. A new tag needs a case in both.
void BinaryReader::skip()
{
    const std::uint8_t tag = readByte();
    switch (tag) {
    case BinaryWriter::AbsentTag:
        return;
    case BinaryWriter::IntegerTag:
    case BinaryWriter::RealTag:
        // Both kinds are stored as eight-byte doubles. Whether an integer is whole is checked only
        // when it is read.
        need(8);
        pos_ += 8;
        return;
    case BinaryWriter::BoolTag:
        if (readByte() > 1)
            throw DecodeError("A flag byte other than 0 or 1");
        return;
    case BinaryWriter::TextTag:
        pos_ += readCount(1);
        return;
    case BinaryWriter::ListTag: {
        const std::uint32_t count = readCount(1);
        // Depth is counted here as in decoding, so values nested too deeply fail during the field
        // walk already.
        enter();
        for (std::uint32_t i = 0; i < count; ++i)
            skip();
        leave();
        return;
    }
    case BinaryWriter::MapTag: {
        const std::uint32_t count = readCount(2);
        enter();
        for (std::uint32_t i = 0; i < count; ++i) {
            // One call for the key and one for the value.
            skip();
            skip();
        }
        leave();
        return;
    }
    default:
        // The type id is not looked up, so a nested record without an adapter passes here and
        // raises an error only when its field is decoded.
        if (tag < BinaryWriter::RecordTagBase)
            throw DecodeError("Unknown value tag " + std::to_string(tag));
        // Every adapter writes the field form, so a record is passed over without its adapter.
        enter();
        skipFields();
        leave();
        return;
    }
}

} // namespace quillomar
