/*
 * Pins how numbers and JSON values become text and how text becomes a real again. numberText
 * writes a double or an integer, backendText applies the same forms to a parsed JSON value or to a
 * key of an object, and two variants replace a missing result with an empty text or the word null.
 * For the opposite direction, parseReal is held against Qt's own conversion, first on chosen texts
 * and then on generated decimals that are the same in each run.
 */
#include "utils/backend_value.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillomar {
namespace {

struct NumberCase {
    double value;
    const char *text;
};

// Shortest round trip, ".0" on whole values in plain notation, exponent form from 1e21 up and
// below 0.000001 (the same strings the back-end's own runtime writes).
TEST(NumberText, RealsTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The rows sit on both sides of each switch of notation: 1e20 is written out and 1e21 is not,
    // 0.000001 is plain and 9.99e-7 is not. 9007199254740993 is 2^53 + 1, which no double holds,
    // so the literal itself is already ...992.
    const NumberCase cases[] = {
        {12.5, "12.5"},
        {12.50, "12.5"},
        {25.0, "25.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {-12.5, "-12.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e20, "100000000000000000000.0"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {-2e22, "-2e+22"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {0.000025, "0.000025"},
        {1e-7, "1e-7"},
        {9.99e-7, "9.99e-7"},
        {1.2345e-10, "1.2345e-10"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    // Comparing texts tells -0.0 from 0.0 and lets NaN be checked, which comparing doubles would
    // not.
    for (const NumberCase &c : cases)
        EXPECT_EQ(numberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumberText, TextsReadBackToTheSameDouble)
{
    // NaN has no place in this list, as it never equals itself.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0 * 1e-9, 123.456e15, 5e-324, 1e300, 0.007}) {
        const QString text = numberText(v);
        bool ok = false;
        EXPECT_EQ(text.toDouble(&ok), v) << text.toStdString();
        EXPECT_TRUE(ok);
    }
}

TEST(NumberText, Integers)
{
    EXPECT_EQ(numberText(std::int64_t{0}), "0");
    EXPECT_EQ(numberText(std::int64_t{-7}), "-7");
    EXPECT_EQ(numberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // Integers must not pass through a double on the way: this value would round to
    // 18446744073709551616.
    EXPECT_EQ(numberText(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

// Integers and reals from the wire stay apart: 25 and 25.0 give different texts.
TEST(BackendText, JsonValuesFromTheWire)
{
    // The parser keeps integers and reals as different types, and an exponent makes a real, so 1e2
    // comes out as "100.0" and not "100".
    const auto body = nlohmann::json::parse(R"({
        "price": 12.50, "whole_real": 25.0, "whole": 25, "text": " 12.50 ", "on": true,
        "off": false, "none": null, "negative": -7, "big": 18446744073709551615,
        "exp": 1e2, "tiny": 0.0000001, "list": [1, 2.0, "a"], "object": {"k": 1.50}
    })");
    EXPECT_EQ(backendText(body, "price"), "12.5");
    EXPECT_EQ(backendText(body, "whole_real"), "25.0");
    EXPECT_EQ(backendText(body, "whole"), "25");
    // A string is passed on as it is, without quotes, trimming or number formatting.
    EXPECT_EQ(backendText(body, "text"), " 12.50 ");
    EXPECT_EQ(backendText(body, "on"), "true");
    EXPECT_EQ(backendText(body, "off"), "false");
    EXPECT_EQ(backendText(body, "negative"), "-7");
    EXPECT_EQ(backendText(body, "big"), "18446744073709551615");
    EXPECT_EQ(backendText(body, "exp"), "100.0");
    EXPECT_EQ(backendText(body, "tiny"), "1e-7");
    // Lists and objects become compact JSON, in which 2.0 keeps its point and 1 gains none.
    EXPECT_EQ(backendText(body, "list"), R"([1,2.0,"a"])");
    EXPECT_EQ(backendText(body, "object"), R"({"k":1.5})");

    // A null value, a missing key and a body that is not an object all give nothing, so a caller
    // cannot tell them apart by the result.
    EXPECT_EQ(backendText(body, "none"), std::nullopt);
    EXPECT_EQ(backendText(body, "missing"), std::nullopt);
    EXPECT_EQ(backendText(nlohmann::json::array(), "price"), std::nullopt);
    EXPECT_EQ(backendTextOrEmpty(body, "none"), "");
    EXPECT_EQ(backendTextOrEmpty(body, "missing"), "");
    EXPECT_EQ(backendTextOrNullWord(body, "none"), "null");
    EXPECT_EQ(backendTextOrNullWord(body, "missing"), "null");
    EXPECT_EQ(backendTextOrNullWord(body, "whole"), "25");
}

TEST(BackendText, OrderedJsonGivesTheSameTexts)
{
    // ordered_json is a type of its own, so this also proves that the functions accept both kinds.
    const auto body = nlohmann::ordered_json::parse(R"({"a": 12.50, "b": 25, "c": null})");
    EXPECT_EQ(backendText(body, "a"), "12.5");
    EXPECT_EQ(backendText(body["b"]), "25");
    EXPECT_EQ(backendText(body, "c"), std::nullopt);
}


// The reading of a real: the same double (and sign) as Qt's reading of the trimmed text, or
// nothing where that fails, for the plain forms a catalogue stores and for every other form.
std::optional<double> fullReading(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

void expectSameReading(const QString &text)
{
    const auto read = parseReal(text);
    const auto expected = fullReading(text);
    // Once both sides agree on having a value, reading *expected below is valid whenever read
    // holds one.
    ASSERT_EQ(read.has_value(), expected.has_value()) << text.toStdString();
    if (read && std::isnan(*expected)) {
        EXPECT_TRUE(std::isnan(*read)) << text.toStdString();
    } else if (read) {
        EXPECT_EQ(*read, *expected) << text.toStdString();
        // -0.0 equals 0.0 in the comparison above, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*read), std::signbit(*expected)) << text.toStdString();
    }
}

TEST(RealText, ReadsAsTheFullReadingDoes)
{
    for (const char *text : {"0", "-0", "0.0", "-0.00", "007", "12.5", "-12.50", " 42 ", "\t3.25\n", "0.1", "0.3",
                             "2.675", "1.005", "99999.99999", "123456789012345", "-123456789012345",
                             "1234567890123456", "12345678901234567890", "0.000000000000001",
                             "0.0000000000000001", "1.5e3", "1E-2", "+5", "5.", ".5", "-.5", "1.2.3", "1,5", "-",
                             "", "  ", "abc", "12a", "inf", "nan", "\u0663"}) {
        expectSameReading(QString::fromUtf8(text));
    }
    // Plain decimals of every length and point position, either sign.
    std::uint64_t state = 20261218;
    // A fixed start value repeats the same texts in each run. The upper bits are returned because
    // the low bits of such a generator repeat after short cycles.
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        QString text;
        if (next() % 4 == 0)
            text += u'-';
        const int digits = 1 + int(next() % 18);
        // A point at 0 or at digits is never written, which yields whole numbers: the digits 407
        // with point 1 read "4.07", with point 0 or 3 "407".
        const int point = int(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += u'.';
            text += QChar(u'0' + char16_t(next() % 10));
        }
        expectSameReading(text);
    }
}

} // namespace
} // namespace quillomar
