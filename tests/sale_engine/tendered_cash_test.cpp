#include "features/sell/domain/tendered_cash.h"

#include "features/sell/data/model/sell_lines.h"
#include "runtime/clock.h"
#include "sale_engine_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::test {
namespace {

struct TenderCase {
    const char *name;
    std::optional<double> tendered;
    double total;
    std::optional<QString> key;
    const char *change;
};

TEST(TenderedCashTest, ValidateAndChangeOfATender)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<QString> totalInvalid = QStringLiteral("payment_invoice_total_invalid");
    const std::optional<QString> amountInvalid = QStringLiteral("tendered_amount_invalid");
    const std::optional<QString> tooLittle = QStringLiteral("tendered_less_than_total");
    const TenderCase cases[] = {
        {"more than the total", 150, 100, std::nullopt, "50.0"},
        {"exactly the total", 100, 100, std::nullopt, "0.0"},
        {"short within the tolerance", 99.9999995, 100, std::nullopt, "0.0"},
        {"half a cent over", 100.005, 100, std::nullopt, "0.005"},
        {"short by a cent", 99.99, 100, tooLittle, "0.0"},
        {"nothing typed", std::nullopt, 100, amountInvalid, "0.0"},
        {"zero", 0, 100, amountInvalid, "0.0"},
        {"negative", -5, 100, amountInvalid, "0.0"},
        {"not a number", nan, 100, amountInvalid, "0.0"},
        {"infinite", inf, 100, amountInvalid, "0.0"},
        {"the total is checked first", std::nullopt, 0, totalInvalid, "0.0"},
        {"negative total", 50, -1, totalInvalid, "0.0"},
        {"total that is no number", 50, nan, totalInvalid, "0.0"},
    };
    const QJsonObject english = englishTable();
    for (const TenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> key = TenderedCash::validate(c.tendered, c.total);
        EXPECT_EQ(key, c.key);
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
        EXPECT_EQ(numberText(TenderedCash::changeFor(c.tendered, c.total)), QLatin1String(c.change));
    }
}

TEST(TenderedCashTest, PaymentLineCarriesTheTenderPaidNow)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9, 42)));
    Clock::setCurrent(&clock);
    const auto lines = TenderedCash::paymentLines(150);
    Clock::setCurrent(nullptr);

    ASSERT_EQ(lines.size(), 1u);
    PaymentSellLine expected(Money::fromWhole(150), QStringLiteral("cash"));
    expected.paidOn = QStringLiteral("2026-03-04 17:05:09.042");
    // Every other field stays absent.
    EXPECT_EQ(*lines.front(), expected);
}

struct QuickAmountsCase {
    double total;
    QStringList amounts;
};

TEST(TenderedCashTest, QuickAmountsStartWithTheTotalAndStopAtFive)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QuickAmountsCase cases[] = {
        {37.5, {"37.5", "40.0", "50.0", "100.0", "200.0"}},
        {100, {"100.0", "200.0", "500.0", "1000.0"}},
        {1234.56, {"1234.56", "1235.0", "1240.0", "1250.0", "1300.0"}},
        {999.99, {"999.99", "1000.0"}},
        // The total is taken to the cent first, halves away from zero on the amount as written.
        {1.005, {"1.01", "5.0", "10.0", "20.0", "50.0"}},
        {12.345, {"12.35", "15.0", "20.0", "50.0", "100.0"}},
        {0.004, {"0.0"}},
        {4999.999, {"5000.0"}},
        {0, {}},
        {-20, {}},
        {inf, {}},
        {std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const QuickAmountsCase &c : cases) {
        SCOPED_TRACE(c.total);
        QStringList texts;
        for (const double amount : TenderedCash::quickAmounts(c.total))
            texts.append(numberText(amount));
        EXPECT_EQ(texts, c.amounts);
    }
}

} // namespace
} // namespace quillomar::test
