// The stored record form: golden bytes, every tag, field rules, damaged input.
#include "box_test_support.h"

#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/record_fields.h"

#include "utils/backend_value.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillomar::test {
namespace {

// Gives what the adapter writes by itself: the field count and the fields, without the type tag
// that BinaryWriter::writeRecord() puts in front. The registry must hold an adapter for the
// record's type.
QByteArray adapterOutput(const StoredObject &record, const AdapterRegistry &registry)
{
    BinaryWriter writer(&registry);
    registry.find(record.recordTypeId())->write(writer, record);
    return writer.bytes();
}

// Pins the exact stored form, because databases already on devices hold these bytes and must stay
// readable.
TEST(RecordCodec, BrandListGoldenBytes)
{
    const auto registry = testRegistry();
    const auto tea = brand(QStringLiteral("7"), QStringLiteral("Tea"));
    const QByteArray bytes = adapterOutput(*tea, *registry);
    // 04 is the number of fields. Then 00 is field 0, 04 the text tag, 01 00 00 00 the
    // little-endian length and 37 the character "7". Field 1 follows with tag 00, absent, then
    // field 2 with "Tea" and field 3, absent. Absent fields are written out, not left out.
    EXPECT_EQ(hexOf(bytes), "04 00 04 01 00 00 00 37 01 00 02 04 03 00 00 00 54 65 61 03 00");

    // Nested (as in a product or a box entry) the record carries its tag, 32 + 6.
    BinaryWriter nested(registry.get());
    nested.writeRecord(*tea);
    EXPECT_EQ(hexOf(nested.bytes()), "26 " + hexOf(bytes));

    BinaryReader reader(nested.bytes(), registry.get());
    const BoxValue back = reader.read();
    // Throws if bytes are left over, so read() must have consumed exactly one record.
    reader.expectEnd();
    ASSERT_EQ(back.kind(), BoxValue::Kind::Record);
    const auto read = std::dynamic_pointer_cast<const BrandList>(back.record());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *tea);
    EXPECT_FALSE(read->businessId.has_value());
    EXPECT_FALSE(read->description.has_value());
}

struct TagCase {
    const char *name;
    BoxValue value;
    const char *hex; // the exact encoding, or nullptr where only the round trip is checked
};

// Takes each value through three checks: the exact bytes where the case gives them, the kind and
// value after reading, and the same bytes when written again.
TEST(RecordCodec, EveryTagRoundTrips)
{
    const auto registry = testRegistry();
    const auto tea = brand(QStringLiteral("7"), QStringLiteral("Tea"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Integers and reals both carry an eight-byte little-endian double; only the tag, 01 or 02,
    // tells them apart. Text length counts UTF-8 bytes, so three Arabic letters have length 6. In
    // the mixed list, 0a is followed by the count 4, then 1, "a", an absent value (00) and an
    // inner list with one flag. NaN also goes through the == check below, so BoxValue has to count
    // two NaNs as equal.
    const std::vector<TagCase> cases = {
        {"absent", BoxValue(), "00"},
        {"integer 1", BoxValue(1), "01 00 00 00 00 00 00 f0 3f"},
        {"integer 0", BoxValue(0), "01 00 00 00 00 00 00 00 00"},
        {"integer -42", BoxValue(-42), "01 00 00 00 00 00 00 45 c0"},
        {"integer 2^53", BoxValue(std::int64_t(1) << 53), "01 00 00 00 00 00 00 40 43"},
        {"real 1.5", BoxValue(1.5), "02 00 00 00 00 00 00 f8 3f"},
        {"real -0.0", BoxValue(-0.0), "02 00 00 00 00 00 00 00 80"},
        {"real whole 25.0", BoxValue(25.0), "02 00 00 00 00 00 00 39 40"},
        {"real NaN", BoxValue(nan), nullptr},
        {"real infinity", BoxValue(-inf), "02 00 00 00 00 00 00 f0 ff"},
        {"flag true", BoxValue(true), "03 01"},
        {"flag false", BoxValue(false), "03 00"},
        {"empty text", BoxValue(QString()), "04 00 00 00 00"},
        {"text", BoxValue(QStringLiteral("Tea")), "04 03 00 00 00 54 65 61"},
        {"arabic text", BoxValue(QString::fromUtf8("شاي")), "04 06 00 00 00 d8 b4 d8 a7 d9 8a"},
        {"text outside the BMP", BoxValue(QString::fromUtf8("☕😀")), nullptr},
        {"empty list", BoxValue(BoxList{}), "0a 00 00 00 00"},
        {"mixed list", BoxValue(BoxList{1, "a", BoxValue(), BoxList{true}}),
         "0a 04 00 00 00 01 00 00 00 00 00 00 f0 3f 04 01 00 00 00 61 00"
         " 0a 01 00 00 00 03 01"},
        {"empty map", BoxValue(BoxMap{}), "0b 00 00 00 00"},
        {"map with text and number keys",
         BoxValue(BoxMap{{"a", 1}, {2, "b"}, {"nested", BoxMap{{"x", 1.5}}}}), nullptr},
        {"nested record", BoxValue(RecordPtr(tea)),
         "26 04 00 04 01 00 00 00 37 01 00 02 04 03 00 00 00 54 65 61 03 00"},
        {"list of records", BoxValue(BoxList{RecordPtr(tea), RecordPtr(tea)}), nullptr},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BinaryWriter writer(registry.get());
        writer.write(c.value);
        // Both sides are formatted by hexOf(), so the spacing in the table does not matter.
        if (c.hex)
            EXPECT_EQ(hexOf(writer.bytes()), hexOf(hexBytes(c.hex)));

        BinaryReader reader(writer.bytes(), registry.get());
        const BoxValue back = reader.read();
        EXPECT_TRUE(reader.atEnd());
        // Checked apart from the value, so that 25 coming back as 25.0 is a failure.
        EXPECT_EQ(back.kind(), c.value.kind());
        // Records come back as new instances; everything else compares by value.
        if (c.value.kind() != BoxValue::Kind::Record && c.value.kind() != BoxValue::Kind::List)
            EXPECT_TRUE(back == c.value);
        // Written again, the value gives the very same bytes.
        BinaryWriter again(registry.get());
        // This also covers the lists and records that the == check leaves out: equal bytes mean
        // equal stored content, nested records included.
        again.write(back);
        EXPECT_EQ(hexOf(again.bytes()), hexOf(writer.bytes()));
    }
}

TEST(RecordCodec, IntegersAreExactOnlyUpToTwoToThe53)
{
    BinaryWriter writer;
    // A double has no 2^53 + 1; the nearest even neighbour is 2^53, so 9007199254740993 comes back
    // as 9007199254740992.
    writer.writeInteger(9007199254740993); // 2^53 + 1
    BinaryReader reader(writer.bytes());
    const BoxValue back = reader.read();
    ASSERT_EQ(back.kind(), BoxValue::Kind::Integer);
    EXPECT_EQ(back.integer(), 9007199254740992);

    // The extremes saturate instead of overflowing.
    BinaryWriter extreme;
    // The largest value, 2^63 - 1, becomes 2^63 as a double, one more than std::int64_t holds.
    // Casting that back would be undefined behaviour, so the reader has to clamp it to the
    // maximum.
    extreme.writeInteger(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(BinaryReader(extreme.bytes()).read().integer(),
              std::numeric_limits<std::int64_t>::max());
}

// Sends a JSON document through writeJson() and readJson(), which use the same tags as BoxValue
// but need no registry.
TEST(RecordCodec, JsonValuesKeepIntegersAndRealsApart)
{
    const auto json = nlohmann::json::parse(
        R"({"entries":[{"qty":25,"price":25.0,"name":"شاي","held":true,"note":null}],
            "big":9007199254740993,"empty":{},"list":[]})");
    BinaryWriter writer;
    writer.writeJson(json);
    BinaryReader reader(writer.bytes());
    const nlohmann::json back = reader.readJson();
    reader.expectEnd();

    const auto &entry = back["entries"][0];
    // The kinds need checks of their own, because nlohmann::json counts 25 and 25.0 as equal and
    // the comparison at the end would not notice a change.
    EXPECT_TRUE(entry["qty"].is_number_integer());
    EXPECT_TRUE(entry["price"].is_number_float());
    EXPECT_EQ(entry["name"], "شاي");
    EXPECT_TRUE(entry["note"].is_null());
    EXPECT_EQ(back["big"].get<std::int64_t>(), 9007199254740992);
    EXPECT_EQ(back["empty"], nlohmann::json::object());
    EXPECT_EQ(back["list"], nlohmann::json::array());
    // Apart from the big integer, the value comes back as it went in.
    auto expected = json;
    // The one value that may differ: it is past 2^53 and loses its last digit in the stored
    // double.
    expected["big"] = 9007199254740992;
    EXPECT_EQ(back, expected);
}

// A number keeps the kind it came as, whole or real, through the stored form and JSON, whether
// its real kind is held as a double or as an amount.
TEST(RecordCodec, WholeOrRealKeepsItsKind)
{
    // A record-like struct with one field of each real kind, so that both go through the same
    // cases.
    struct Numbers {
        std::optional<WholeOrReal<double>> count;
        std::optional<WholeOrReal<Money>> amount;
    };
    // One description of the fields serves both writing and reading, so the two directions cannot
    // drift apart. It is generic because the visitor is a different type in each direction.
    constexpr auto kFields = [](auto &m, auto &v) {
        v.wholeOrReal(0, "count", m.count);
        v.wholeOrReal(1, "amount", m.amount);
    };
    using Kind = BoxValue::Kind;
    struct Case {
        const char *what;
        Numbers numbers;
        Kind kind;
        const char *json;
    };
    // The type of the initialiser decides the kind: std::int64_t(7) is whole, while 7.0 is real
    // although it has no fraction. Both fields of a case must give the same stored kind and the
    // same JSON text.
    const Case cases[] = {
        {"whole", {std::int64_t(7), WholeOrReal<Money>::ofWhole(7)}, Kind::Integer, "7"},
        {"real without a fraction", {7.0, Money::fromWhole(7)}, Kind::Real, "7.0"},
        {"a tenth", {0.1, *Money::of(0.1)}, Kind::Real, "0.1"},
        {"negative whole", {std::int64_t(-12), WholeOrReal<Money>::ofWhole(-12)}, Kind::Integer, "-12"},
        {"absent", {std::nullopt, std::nullopt}, Kind::Absent, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BinaryWriter writer;
        fields::writeStoredFields(writer, c.numbers, kFields);
        BinaryReader reader(writer.bytes());
        const FieldSet stored = reader.readFields();
        // The stored tag must not depend on whether the real kind is a double or a Money.
        EXPECT_EQ(stored.value(0).kind(), c.kind);
        EXPECT_EQ(stored.value(1).kind(), c.kind);
        const auto back = fields::readStoredFields<Numbers>(stored, kFields);
        EXPECT_EQ(back->count, c.numbers.count);
        EXPECT_EQ(back->amount, c.numbers.amount);
        // In JSON text the kind shows as well: a whole 7 is written "7" and a real one "7.0".
        EXPECT_EQ(fields::wholeOrRealJson(c.numbers.count).dump(), c.json);
        EXPECT_EQ(fields::wholeOrRealJson(c.numbers.amount).dump(), c.json);
    }

    // 7 and 7.0 stay apart; a worked-out amount is whole exactly when it has no fraction.
    EXPECT_NE(WholeOrReal<double>(std::int64_t(7)), WholeOrReal<double>(7.0));
    // worked() chooses the kind from the amount: 7 has no fraction and becomes whole, 7.5 stays
    // real.
    EXPECT_EQ(WholeOrReal<Money>::worked(Money::fromWhole(7)), WholeOrReal<Money>::ofWhole(7));
    EXPECT_FALSE(WholeOrReal<Money>::worked(*Money::of(7.5)).isWhole());
    EXPECT_EQ(WholeOrReal<Money>::ofWhole(-3).value(), Money::fromWhole(-3));
    EXPECT_EQ(WholeOrReal<double>(std::int64_t(100)).text(), QStringLiteral("100"));
    EXPECT_EQ(WholeOrReal<double>(0.0).text(), QStringLiteral("0.0"));

    // A stored real no amount can hold is refused as an amount, read as a count.
    BinaryWriter huge;
    huge.beginFields().real(0, 1e30).real(1, 1e30);
    BinaryReader hugeReader(huge.bytes());
    const FieldSet hugeFields = hugeReader.readFields();
    EXPECT_EQ(fields::storedWholeOrReal<double>(hugeFields, 0), WholeOrReal<double>(1e30));
    EXPECT_THROW(fields::storedWholeOrReal<Money>(hugeFields, 1), DecodeError);
}

TEST(RecordCodec, FieldRules)
{
    const auto registry = testRegistry();
    // Decodes a brand from hex without the type tag, so it calls the adapter directly and not
    // reader.read(). The first byte is the field count. expectEnd() makes a count that does not
    // match the pairs fail.
    const auto readBrand = [&](const char *hex) {
        const QByteArray bytes = hexBytes(hex);
        BinaryReader reader(bytes, registry.get());
        auto record = registry->find(BrandList::kTypeId)->read(reader);
        reader.expectEnd();
        return std::dynamic_pointer_cast<const BrandList>(RecordPtr(record));
    };

    // Only fields 0 and 2, plus an unknown field 9 holding a number: 9 is ignored, 1 and 3
    // read as absent.
    auto b = readBrand("03 00 04 01 00 00 00 37 09 01 00 00 00 00 00 00 14 40"
                       " 02 04 03 00 00 00 54 65 61");
    ASSERT_TRUE(b);
    // Field 9 stands before field 2, so it has to be skipped by its full size, tag 01 and eight
    // bytes (the number 5), or the name after it would be misread. The order of the fields does
    // not matter.
    EXPECT_EQ(b->id, QStringLiteral("7"));
    EXPECT_EQ(b->name, QStringLiteral("Tea"));
    EXPECT_FALSE(b->businessId.has_value());
    EXPECT_FALSE(b->description.has_value());

    // A later pair with the same number replaces an earlier one.
    b = readBrand("02 00 04 01 00 00 00 31 00 04 01 00 00 00 32");
    // The count 02 counts pairs, not different fields: both are field 0, first "1", then "2".
    EXPECT_EQ(b->id, QStringLiteral("2"));

    // No fields at all: a brand with nothing.
    b = readBrand("00");
    EXPECT_EQ(b->modelId(), QString());

    // A brand field holding a number is not a brand.
    EXPECT_THROW(readBrand("01 00 01 00 00 00 00 00 00 1c 40"), DecodeError);
}

// Uses TicketRecord because BrandList has neither required fields nor a list of records.
TEST(RecordCodec, RequiredFieldsAndNestedLists)
{
    const auto registry = testRegistry();
    TicketRecord ticket;
    ticket.number = QStringLiteral("INV-1");
    ticket.total = 12.5;
    // The second brand has no id, so an absent field inside a nested record is covered too.
    ticket.brands = {brand(QStringLiteral("1"), QStringLiteral("A")),
                     brand(std::nullopt, QStringLiteral("B"))};
    ticket.count = 3;
    ticket.paid = true;
    BinaryWriter writer(registry.get());
    writer.writeRecord(ticket);

    BinaryReader reader(writer.bytes(), registry.get());
    // read() meets the tag e8, which is 32 + 200, and finds the ticket adapter through the
    // registry.
    const auto back = std::dynamic_pointer_cast<const TicketRecord>(reader.read().record());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->number, QStringLiteral("INV-1"));
    EXPECT_EQ(back->total, 12.5);
    ASSERT_EQ(back->brands.size(), 2u);
    EXPECT_EQ(*back->brands[1], *ticket.brands[1]);
    EXPECT_EQ(back->count, 3);
    EXPECT_TRUE(back->paid);

    // The same record without field 0, and with field 0 absent: both fail.
    const struct {
        // The rows vary one valid shape: e8, the field count, field 0 with the text "A", field 2
        // with an empty list and field 4 with true. "Missing" means that the pair is not there,
        // "absent" that it is there with tag 00. The element of another type is 35, which is 32 +
        // 21, an empty NotSync where a brand belongs. The last row gives the optional total as an
        // integer, which is not widened to a real.
        const char *name;
        const char *hex;
    } broken[] = {
        {"required text missing", "e8 02 02 0a 00 00 00 00 04 03 01"},
        {"required text absent", "e8 03 00 00 02 0a 00 00 00 00 04 03 01"},
        {"required flag missing", "e8 02 00 04 01 00 00 00 41 02 0a 00 00 00 00"},
        {"list element absent", "e8 03 00 04 01 00 00 00 41 02 0a 01 00 00 00 00 04 03 01"},
        {"list element of another type",
         "e8 03 00 04 01 00 00 00 41 02 0a 01 00 00 00 35 00 04 03 01"},
        {"integer where a real stands",
         "e8 04 00 04 01 00 00 00 41 01 01 00 00 00 00 00 00 f0 3f 02 0a 00 00 00 00 04 03 01"},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.name);
        BinaryReader bad(hexBytes(c.hex), registry.get());
        EXPECT_THROW(bad.read(), DecodeError);
    }
}

// Whatever the damage, read() must end in a DecodeError: not in a crash, a huge allocation or a
// made-up value.
TEST(RecordCodec, DamagedBytesAreRefusedNeverOverread)
{
    const auto registry = testRegistry();
    // Builds 300 lists, each the only element of the one around it, with an absent value at the
    // centre. The bytes are well formed, so only the limit on depth can refuse them; without it
    // each level would use more of the stack.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += hexBytes("0a 01 00 00 00");
    deep += hexBytes("00");

    const struct {
        // The list claims 4294967295 elements with one byte left. The map claims two entries, at
        // least four tags, with two bytes left. Tag 63 is 99, so type 67, which testRegistry()
        // does not hold. The two bad integers are a NaN and 0.5, neither of which is a whole
        // number.
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"text shorter than its length", hexBytes("04 05 00 00 00 41 42")},
        {"short real", hexBytes("02 00 00 f0")},
        {"tag 7 (not written by this database)", hexBytes("07 00 00 00 00")},
        {"list count beyond the bytes", hexBytes("0a ff ff ff ff 00")},
        {"map count beyond the bytes", hexBytes("0b 02 00 00 00 00 00")},
        {"flag byte 2", hexBytes("03 02")},
        {"record type without adapter", hexBytes("63 00")},
        {"record cut short", hexBytes("26 04 00 04 01 00 00 00")},
        {"integer NaN", hexBytes("01 00 00 00 00 00 00 f8 7f")},
        {"integer with a fraction", hexBytes("01 00 00 00 00 00 00 e0 3f")},
        {"nested too deep", deep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader reader(c.bytes, registry.get());
        EXPECT_THROW(reader.read(), DecodeError);
    }

    // Left-over bytes after a complete value are damage too.
    BinaryReader trailing(hexBytes("03 01 00"));
    // read() takes the flag 03 01 and stops without complaint at the remaining 00. Only
    // expectEnd() notices it, so whoever expects a single value has to call it.
    trailing.read();
    EXPECT_THROW(trailing.expectEnd(), DecodeError);
    // JSON reading refuses records and non-text map keys.
    BinaryReader record(hexBytes("26 00"), registry.get());
    EXPECT_THROW(record.readJson(), DecodeError);
    // One entry whose key is the integer 1. A BoxMap may have such a key, but a JSON object
    // cannot.
    BinaryReader numberKey(hexBytes("0b 01 00 00 00 01 00 00 00 00 00 00 f0 3f 00"));
    EXPECT_THROW(numberKey.readJson(), DecodeError);
}

TEST(RecordCodec, SecondAdapterForAnIdIsRefused)
{
    AdapterRegistry registry;
    registry.registerAdapter<BrandListAdapter>();
    // The id is what counts: even the same adapter class a second time is refused.
    EXPECT_THROW(registry.registerAdapter<BrandListAdapter>(), BoxError);
    EXPECT_TRUE(registry.isRegistered(BrandList::kTypeId));
    EXPECT_FALSE(registry.isRegistered(NotSync::kTypeId));

    // A record of a type without an adapter cannot be written.
    BinaryWriter writer(&registry);
    NotSync change;
    // Writing fails at once, so no record gets into a database that could not decode it again.
    EXPECT_THROW(writer.writeRecord(change), BoxError);
}

TEST(RecordCodec, NotSyncRoundTripAndJson)
{
    const auto registry = testRegistry();
    NotSync change;
    change.id = QStringLiteral("1");
    change.tableName = QStringLiteral("products");
    change.operation = QStringLiteral("delete");
    change.rowId = QStringLiteral("55");
    const QByteArray bytes = adapterOutput(change, *registry);
    // The first byte is the field count. Only four fields are set here, yet all eight are written.
    EXPECT_EQ(std::uint8_t(bytes[0]), 8);
    BinaryReader reader(bytes, registry.get());
    const auto back =
        std::dynamic_pointer_cast<const NotSync>(RecordPtr(registry->find(21)->read(reader)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, change);
    // The dump fixes the names and order of the keys, and that unset fields appear as null.
    EXPECT_EQ(change.toJson().dump(),
              R"({"id":"1","business_id":null,"table_name":"products","operation":"delete",)"
              R"("row_id":"55","deleted_at":null,"created_at":null,"updated_at":null})");
}

TEST(BrandListJson, ValuesBecomeTextAndNullStaysAbsent)
{
    const auto b = BrandList::fromJson(nlohmann::json::parse(
        R"({"id":7,"business_id":"3","name":"Tea","description":null,"extra":1})"));
    // Numbers become text, so a backend that sends 7 in one answer and "7" in another leads to the
    // same key. The unknown "extra" is dropped and does not return in toJson().
    EXPECT_EQ(b->id, QStringLiteral("7"));
    EXPECT_EQ(b->modelId(), QStringLiteral("7"));
    EXPECT_EQ(b->businessId, QStringLiteral("3"));
    EXPECT_FALSE(b->description.has_value());
    EXPECT_EQ(b->toJson().dump(),
              R"({"id":"7","business_id":"3","name":"Tea","description":null})");

    const auto noId = BrandList::fromJson(nlohmann::json::parse(R"({"name":"X"})"));
    // A key that is not there reads like null, and modelId() turns the absent id into the empty
    // text.
    EXPECT_EQ(noId->modelId(), QString());
    EXPECT_THROW(BrandList::fromJson(nlohmann::json::array()), std::invalid_argument);

    const struct {
        // The text follows the kind of the JSON number: 25.0 keeps its ".0", 1e21 gains a plus
        // sign, and 1.5e-7 gets no padded exponent. A string loses its quotes.
        // 18446744073709551615 is 2^64 - 1, too large for a signed integer and rounded by a
        // double, so it has to pass as unsigned.
        const char *json;
        const char *text;
    } texts[] = {
        {"7", "7"},          {"-3", "-3"},           {"12.5", "12.5"},    {"25.0", "25.0"},
        {"1e21", "1e+21"},   {"1.5e-7", "1.5e-7"},   {"0.000001", "0.000001"},
        {"true", "true"},    {"\"a b\"", "a b"},     {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.json);
        EXPECT_EQ(backendText(nlohmann::json::parse(t.json)), QString::fromUtf8(t.text));
    }
    // Null gives no text at all, neither "null" nor an empty one, which is how a null description
    // stays absent in a brand.
    EXPECT_FALSE(backendText(nlohmann::json(nullptr)).has_value());
}

} // namespace
} // namespace quillomar::test
