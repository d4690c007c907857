#include "utils/money.h"

#include "features/home/home_left_view/presentation/invoice_summary/invoice_summary_view.h"
#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_formatter.h"
#include "features/sell/data/model/sells_request.h"
#include "features/shift_drawer/domain/register_summary.h"
#include "features/shift_drawer/presentation/register_summary_view.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/data/models/receipt_context.h"
#include "utils/backend_value.h"

#include <QLabel>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace quillomar {
namespace {

// One table of amounts through the one writer: rounded half away from zero on the decimal the
// amount was written as (1.005 is 1.005, not the double just below it), at the asked places.
struct WriterCase {
    double value;
    int places;
    const char *text;
};

const WriterCase kWriterTable[] = {
    {0.005, 2, "0.01"},   {0.015, 2, "0.02"},   {0.025, 2, "0.03"},  {0.035, 2, "0.04"},
    {0.045, 2, "0.05"},   {0.0049, 2, "0.00"},  {1.005, 2, "1.01"},  {2.675, 2, "2.68"},
    {8.995, 2, "9.00"},   {29.748, 2, "29.75"}, {29.745, 2, "29.75"}, {29.7449, 2, "29.74"},
    {-0.005, 2, "-0.01"}, {-1.005, 2, "-1.01"}, {-17.34, 2, "-17.34"}, {-0.004, 2, "0.00"},
    {-0.0, 2, "0.00"},    {0.1 + 0.2, 2, "0.30"}, {12.5, 2, "12.50"}, {2.5, 0, "3"},
    {-2.5, 0, "-3"},      {0.5, 0, "1"},        {99.5, 0, "100"},    {1.0005, 3, "1.001"},
    {2.6745, 3, "2.675"}, {-3.0005, 3, "-3.001"}, {1.125, 3, "1.125"}, {12.34565, 4, "12.3457"},
    {999999999999.995, 2, "1000000000000.00"}, {123456789012.345, 2, "123456789012.35"},
    {154.875, 2, "154.88"},
};

TEST(MoneyWriter, OneTableOfAmounts)
{
    for (const WriterCase &c : kWriterTable)
        EXPECT_EQ(moneyText(c.value, c.places).toStdString(), c.text) << c.value << " at " << c.places;
    // Amounts held as text read the same, whatever form the back-end or a record wrote.
    for (const char *text : {"1.005", " 1.0050 ", "1.005e0", "0.1005e1"})
        EXPECT_EQ(Money::of(QStringView(QString::fromLatin1(text)))->text(2).toStdString(), "1.01") << text;
    // What is no amount is written as 0.
    EXPECT_EQ(moneyText(std::nan(""), 2).toStdString(), "0.00");
    EXPECT_EQ(moneyText(1e30, 2).toStdString(), "0.00");
    EXPECT_EQ(moneyText(1e21, 0).toStdString(), "1000000000000000000000");
    // Places between a least and a most, for unit prices and report figures.
    EXPECT_EQ(moneyText(1.125, 2, 4).toStdString(), "1.125");
    EXPECT_EQ(moneyText(2.5, 2, 4).toStdString(), "2.50");
    EXPECT_EQ(moneyText(2.30434782, 2, 4).toStdString(), "2.3043");
    EXPECT_EQ(Money::orZero(1234567.5).text(0, 2, true).toStdString(), "1,234,567.5");
}

// The same amounts drawn through every place that shows money give the writer's text: the
// receipt's total, the reports at the business's precision, the register's closing summary and
// the invoice panel's payable total.
TEST(MoneyWriter, EveryScreenAndPrintWritesTheSameText)
{
    for (const WriterCase &c : kWriterTable) {
        const std::string expected = moneyText(c.value, c.places).toStdString();
        const std::string where = std::to_string(c.value) + " at " + std::to_string(c.places);

        ReportCurrency currency;
        currency.precision = c.places;
        const QString reported = ReportFormatter(currency, QStringLiteral("en")).money(Money::orZero(c.value));
        EXPECT_EQ(QString(reported).remove(QLatin1Char(',')).replace(ReportFormatter::negativePrefix, QStringLiteral("-")).toStdString(),
                  expected) << where;
        if (c.places != 2)
            continue;

        SellsRequest sale;
        sale.finalTotal = Money::of(numberText(c.value));
        sale.status = QStringLiteral("final");
        const ReceiptModel receipt = ReceiptMapper::fromSale(sale, ReceiptContext(QStringLiteral("Shop"), nullptr, QStringLiteral("Ali")), {}, {});
        EXPECT_EQ(receipt.total.toStdString(), expected) << where;

        RegisterSummary summary;
        summary.sales = {{QStringLiteral("cash"), Money::orZero(c.value)}};
        RegisterSummaryTable table(summary);
        const auto *totalSales = table.findChild<QLabel *>(QStringLiteral("register-total-sales"));
        ASSERT_NE(totalSales, nullptr);
        EXPECT_EQ(totalSales->text().toStdString(), expected) << where;

        InvoiceSummaryFigures figures;
        figures.payable = Money::orZero(c.value);
        InvoiceSummary panel(figures);
        const auto *payable = panel.findChild<QLabel *>(QStringLiteral("summary_total_payable_card_value"));
        ASSERT_NE(payable, nullptr);
        EXPECT_EQ(payable->text().toStdString(), expected) << where;
    }
}

TEST(MoneyWriter, OneRoundingForArithmetic)
{
    const Money hundredFifty = *Money::of(QStringView(u"100.50"));
    EXPECT_EQ(hundredFifty.percent(Money::fromWhole(1), 2).text(2), "1.01");
    EXPECT_EQ((-hundredFifty).percent(Money::fromWhole(1), 2).text(2), "-1.01");
    EXPECT_EQ(Money::orZero(33.33).percent(Money::fromWhole(15), 2).text(2), "5.00"); // 4.9995
    EXPECT_EQ(Money::orZero(0.335).times(Money::fromWhole(3), 2).text(2), "1.01");    // 1.005
    EXPECT_EQ(Money::orZero(2.675).rounded(2), Money::orZero(2.68));
    EXPECT_EQ(Money::orZero(-2.675).rounded(2), Money::orZero(-2.68));
    EXPECT_EQ(roundedMoney(29.748, 2), 29.75);
    EXPECT_EQ(roundedMoney(0.1 + 0.2, 2), 0.3);
    EXPECT_EQ(Money::orZero(29.748, 2).toDouble(), 29.75);
}

TEST(MoneyTolerance, ComparisonsAllowOneMillionth)
{
    EXPECT_FALSE(moneyLess(99.9999995, 100.0)); // a tender of 99.9999995 covers 100
    EXPECT_TRUE(moneyLess(99.99, 100.0));
    EXPECT_TRUE(moneyGreater(100.000002, 100.0));
    EXPECT_FALSE(moneyGreater(100.0000005, 100.0));
}

using Units = Money::Rep;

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
        const std::optional<Money> result = backendDecimal4(QStringView(text));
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
    EXPECT_EQ(nearLimit->text(Money::kPlaces), "999999999999999999.9999");
    // 120 digits are accepted, 121 are not.
    const QString digits120 = QStringLiteral("0.") + QString(119, u'0');
    EXPECT_TRUE(backendDecimal4(QStringView(digits120)).has_value());
    EXPECT_FALSE(backendDecimal4(QStringView(QString(digits120 + u'0'))).has_value());
}

// What the cashier types is brought to ASCII first, so every keyboard layout gives the same
// amount; text that is no amount gives nothing, and the screens show their refusal for it.
TEST(TypedMoney, EveryKeyboardGivesTheSameAmount)
{
    const DecimalCase cases[] = {
        {u"12.5", 125000},
        {u" 12.50 ", 125000},
        {u"\u0661\u0662\u066b\u0665", 125000},       // Arabic-Indic digits and decimal separator
        {u"\u06f1\u06f2\u066b\u06f5", 125000},       // Persian digits
        {u"\u200f\u0661\u0662\u200e", 120000},       // direction marks pasted with the digits
        {u"12,5", 125000},                              // the comma is a decimal separator
        {u".5", 5000},                                  // amount fields let a bare point begin
        {u"\u066b\u0665", 5000},
        {u"5.", 50000},
        {u"0.1", 1000},
        {u"12.34565", 123457},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u".", std::nullopt},
        {u"abc", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"12a", std::nullopt},
        {u"1e18", std::nullopt},
    };
    for (const DecimalCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<Money> result = typedMoney(text);
        if (c.units) {
            ASSERT_TRUE(result.has_value()) << text.toStdString();
            EXPECT_TRUE(result->units() == Units(*c.units)) << text.toStdString();
        } else {
            EXPECT_FALSE(result.has_value()) << text.toStdString();
        }
    }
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

TEST(Money, TextAndDouble)
{
    EXPECT_EQ(Money(123450).text(Money::kPlaces), "12.3450");
    EXPECT_EQ(Money(5).text(Money::kPlaces), "0.0005");
    EXPECT_EQ(Money(-10001).text(Money::kPlaces), "-1.0001");
    EXPECT_EQ(Money(0).text(Money::kPlaces), "0.0000");
    EXPECT_EQ(Money(-1).text(2), "0.00");
    EXPECT_EQ(Money(123450).toDouble(), 12.345);
    EXPECT_EQ(Money::fromWhole(-3).toDouble(), -3.0);
    EXPECT_TRUE(Money::fromWhole(2).isWhole());
    EXPECT_FALSE(Money(20001).isWhole());
    EXPECT_LT(Money(-1), Money(0));
}

} // namespace
} // namespace quillomar
