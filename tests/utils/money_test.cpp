#include "utils/money.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace quillomar {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char *text;
};

// Nearest value of the exact double, an exact half away from zero.
TEST(FixedDecimalText, RoundingTable)
{
    const FixedCase cases[] = {
        {12.5, 2, "12.50"},
        {0.125, 2, "0.13"},   // exact half: away from zero (half-even would give 0.12)
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},        // half-even would give 2
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {99.5, 0, "100"},
        {9.995, 2, "9.99"},   // the double lies below the half
        {1.005, 2, "1.00"},
        {2.675, 2, "2.67"},
        {0.005, 2, "0.01"},   // the double lies just above the half
        {999.995, 2, "1000.00"},
        {-0.004, 2, "0.00"},  // no minus sign on a zero result
        {0.004, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {123.456, 0, "123"},
        {0.1 + 0.2, 8, "0.30000000"},
        {1e21, 2, "1000000000000000000000.00"},
        {5e-324, 2, "0.00"},
        {std::nan(""), 2, "NaN"},
        {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
    };
    for (const FixedCase &c : cases)
        EXPECT_EQ(fixedDecimalText(c.value, c.decimals), QString::fromLatin1(c.text))
            << c.value << " to " << c.decimals;
}

TEST(FixedDecimalText, ValueReadsBack)
{
    EXPECT_DOUBLE_EQ(fixedDecimalValue(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(fixedDecimalValue(-2.5, 0), -3.0);
    EXPECT_DOUBLE_EQ(fixedDecimalValue(10.0 / 3.0, 8), 3.33333333);
}

TEST(MoneyTolerance, ComparisonsAllowOneMillionth)
{
    EXPECT_TRUE(moneyEqual(100.0, 99.9999995));
    EXPECT_FALSE(moneyEqual(100.0, 99.99));
    EXPECT_TRUE(moneyEqual(0.1 + 0.2, 0.3));
    EXPECT_FALSE(moneyLess(99.9999995, 100.0)); // a tender of 99.9999995 covers 100
    EXPECT_TRUE(moneyLess(99.99, 100.0));
    EXPECT_TRUE(moneyGreater(100.000002, 100.0));
    EXPECT_FALSE(moneyGreater(100.0000005, 100.0));
}

using Units = Scaled4::Rep;

struct DecimalCase {
    const char16_t *text;
    std::optional<long long> units;
};

TEST(BackendDecimal4, TextTable)
{
    const DecimalCase cases[] = {
        {u"12.345", 123450},
        {u"12.34565", 123457},
        {u"0.00005", 1},
        {u"-0.00005", -1},   // halves away from zero
        {u"0.000049", 0},
        {u"1e-5", 0},
        {u"5e-5", 1},
        {u"1e3", 10000000},
        {u" 12.00 ", 120000},
        {u"1.2e1", 120000},
        {u"1.2E+1", 120000},
        {u"5.", 50000},
        {u"+5", 50000},
        {u"-0", 0},
        {u"0.99995", 10000},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u".5", std::nullopt},
        {u"1,5", std::nullopt},
        {u"1 000", std::nullopt},
        {u"NaN", std::nullopt},
        {u"Infinity", std::nullopt},
        {u"1e", std::nullopt},
        {u"1e101", std::nullopt},
        {u"1e-101", std::nullopt},
        {u"1e18", std::nullopt},      // 10^22 units
        {u"999999999999999999.99995", std::nullopt},
        {u"abc", std::nullopt},
        {u"\u0661\u0662", std::nullopt}, // Arabic-Indic digits are normalised before, not here
    };
    for (const DecimalCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<Scaled4> result = backendDecimal4(QStringView(text));
        if (c.units) {
            ASSERT_TRUE(result.has_value()) << text.toStdString();
            EXPECT_TRUE(result->units() == Units(*c.units)) << text.toStdString();
        } else {
            EXPECT_FALSE(result.has_value()) << text.toStdString();
        }
    }
    // Just below the limit of 10^22 units, which needs more than 64 bits.
    const auto nearLimit = backendDecimal4(QStringView(u"999999999999999999.99994"));
    ASSERT_TRUE(nearLimit.has_value());
    EXPECT_EQ(nearLimit->toText(), "999999999999999999.9999");
    // 120 digits are accepted, 121 are not.
    const QString digits120 = QStringLiteral("0.") + QString(119, u'0');
    EXPECT_TRUE(backendDecimal4(QStringView(digits120)).has_value());
    EXPECT_FALSE(backendDecimal4(QStringView(QString(digits120 + u'0'))).has_value());
}

// The double is rounded as the decimal it was written from, not as its binary value: the
// double 12.34565 is 12.3456499999..., which naive rounding takes down.
TEST(BackendDecimal4, DoublesRoundAsTheirShortestText)
{
    EXPECT_EQ(std::llround(12.34565 * 10000), 123456); // the trap
    EXPECT_TRUE(backendDecimal4(12.34565)->units() == 123457);
    EXPECT_TRUE(backendDecimal4(2.00005)->units() == 20001);   // double below the half
    EXPECT_TRUE(backendDecimal4(1.00005)->units() == 10001);   // double above the half
    EXPECT_TRUE(backendDecimal4(0.09255)->units() == 926);
    EXPECT_TRUE(backendDecimal4(-1.11475)->units() == -11148);
    EXPECT_TRUE(backendDecimal4(0.1 + 0.2)->units() == 3000);
    EXPECT_TRUE(backendDecimal4(12.0)->units() == 120000);
    EXPECT_TRUE(backendDecimal4(1e-7)->units() == 0);
    EXPECT_FALSE(backendDecimal4(1e18).has_value());
    EXPECT_FALSE(backendDecimal4(std::nan("")).has_value());
    EXPECT_FALSE(backendDecimal4(std::numeric_limits<double>::infinity()).has_value());
}

TEST(BackendDecimal4, JsonValues)
{
    EXPECT_TRUE(backendDecimal4(nlohmann::json(12))->units() == 120000);
    EXPECT_TRUE(backendDecimal4(nlohmann::json(12.0))->units() == 120000);
    EXPECT_TRUE(backendDecimal4(nlohmann::json::parse("12.34565"))->units() == 123457);
    EXPECT_TRUE(backendDecimal4(nlohmann::json("12.00"))->units() == 120000);
    EXPECT_TRUE(backendDecimal4(nlohmann::ordered_json("-3.5"))->units() == -35000);
    EXPECT_FALSE(backendDecimal4(nlohmann::json(true)).has_value());
    EXPECT_FALSE(backendDecimal4(nlohmann::json(nullptr)).has_value());
    EXPECT_FALSE(backendDecimal4(nlohmann::json::array({1})).has_value());
}

TEST(BackendDecimal4, SameAmount)
{
    EXPECT_TRUE(sameBackendAmount(12.0, QStringLiteral(" 12.00 ")));
    EXPECT_TRUE(sameBackendAmount(12.34565, QStringLiteral("12.3457")));
    EXPECT_TRUE(sameBackendAmount(nlohmann::json(45), 45.00001));
    EXPECT_FALSE(sameBackendAmount(12.5, QStringLiteral("12.51")));
    EXPECT_FALSE(sameBackendAmount(std::nan(""), std::nan("")));
    EXPECT_FALSE(sameBackendAmount(QStringLiteral("abc"), QStringLiteral("abc")));
}

TEST(Scaled4, TextAndDouble)
{
    EXPECT_EQ(Scaled4(123450).toText(), "12.3450");
    EXPECT_EQ(Scaled4(5).toText(), "0.0005");
    EXPECT_EQ(Scaled4(-10001).toText(), "-1.0001");
    EXPECT_EQ(Scaled4(0).toText(), "0.0000");
    EXPECT_EQ(Scaled4(123450).toDouble(), 12.345);
    EXPECT_EQ(Scaled4::fromWhole(-3).toDouble(), -3.0);
    EXPECT_TRUE(Scaled4::fromWhole(2).isWhole());
    EXPECT_FALSE(Scaled4(20001).isWhole());
    EXPECT_LT(Scaled4(-1), Scaled4(0));
}

} // namespace
} // namespace quillomar
