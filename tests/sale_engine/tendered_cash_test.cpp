/*
 * Checks the rules for cash handed over at checkout: whether a tender is accepted, what change it
 * gives, which payment line it becomes, when it is suspiciously large and which amounts are
 * offered as shortcuts. Most tests walk a table of amounts and name the failing row through
 * SCOPED_TRACE. The payment line is stamped with the current time, so that test alone installs a
 * fake clock and removes it again.
 */
#include "features/sell/domain/tendered_cash.h"

#include "features/sell/data/model/sell_lines.h"
#include "runtime/clock.h"
#include "sale_engine_support.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillomar::test {
namespace {

// One row of the table; an absent key means that the tender is accepted.
struct TenderCase {
    const char *name;
    const char *tendered; // as typed; nullptr for nothing typed
    Money total;
    std::optional<QString> key;
    Money change;
};

TEST(TenderedCashTest, ValidateAndChangeOfATender)
{
    const std::optional<QString> totalInvalid = QStringLiteral("payment_invoice_total_invalid");
    const std::optional<QString> amountInvalid = QStringLiteral("tendered_amount_invalid");
    const std::optional<QString> tooLittle = QStringLiteral("tendered_less_than_total");
    const std::optional<QString> tooLarge = QStringLiteral("payment_amount_too_large");
    // A shortfall counts before rounding to the cent: 99.9999 is refused against 100 although it
    // would round to 100.00. The upper bound counts after it: 999999999999.995 becomes
    // 1000000000000.00 and is refused, while 999999999999.99 passes and gives 999999999957.22 back
    // on 42.77.
    const TenderCase cases[] = {
        {"more than the total", "150", 100_money, std::nullopt, 50_money},
        {"exactly the total", "100", 100_money, std::nullopt, 0_money},
        // Typed with more places than an amount keeps: the amount it rounds to.
        {"short within the tolerance", "99.9999995", 100_money, std::nullopt, 0_money},
        {"half a cent over: paid as the cent it rounds to", "100.005", 100_money, std::nullopt, 0.01_money},
        {"short by a cent", "99.99", 100_money, tooLittle, 0_money},
        {"short by the least amount", "99.9999", 100_money, tooLittle, 0_money},
        {"nothing typed", nullptr, 100_money, amountInvalid, 0_money},
        {"zero", "0", 100_money, amountInvalid, 0_money},
        {"negative", "-5", 100_money, amountInvalid, 0_money},
        {"not a number", "NaN", 100_money, amountInvalid, 0_money},
        {"infinite", "inf", 100_money, amountInvalid, 0_money},
        // The back-end books no sale whose payments reach what a sale may carry.
        {"a scanned code taken for the cash", "6290000001051", 16.92_money, tooLarge, 0_money},
        {"at what a sale may carry", "1000000000000", 42.77_money, tooLarge, 0_money},
        {"paid as the cent it rounds to, at the bound", "999999999999.995", 42.77_money, tooLarge, 0_money},
        {"a cent below the bound", "999999999999.99", 42.77_money, std::nullopt, 999999999957.22_money},
        {"the total is checked first", nullptr, 0_money, totalInvalid, 0_money},
        {"negative total", "50", -1_money, totalInvalid, 0_money},
    };
    const QJsonObject english = englishTable();
    for (const TenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for an empty field and skips the parsing, so validate gets no
        // amount at all.
        const std::optional<Money> tendered =
            c.tendered ? typedMoney(QString::fromLatin1(c.tendered)) : std::nullopt;
        const std::optional<QString> key = TenderedCash::validate(tendered, c.total);
        EXPECT_EQ(key, c.key);
        // A refusal is a key into the text table, so each key produced here must have an English
        // entry.
        if (key)
            EXPECT_TRUE(english.contains(*key)) << key->toStdString();
        // Asked for refused tenders too: the change is then zero, never negative and never the
        // surplus of an oversized amount.
        EXPECT_EQ(TenderedCash::changeFor(tendered, c.total), c.change);
    }
}

TEST(TenderedCashTest, PaymentLineCarriesTheTenderPaidNow)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9, 42)));
    Clock::setCurrent(&clock);
    const auto lines = TenderedCash::paymentLines(150_money);
    // The clock is a local object known to Clock by pointer, so it is unset before the assertions,
    // one of which can leave the test early.
    Clock::setCurrent(nullptr);

    ASSERT_EQ(lines.size(), 1u);
    PaymentSellLine expected(Money::fromWhole(150), QStringLiteral("cash"));
    expected.paidOn = QStringLiteral("2026-03-04 17:05:09.042");
    // Every other field stays absent.
    EXPECT_EQ(*lines.front(), expected);
}

// A tender far beyond the total is confirmed before the sale: more than a hundred times the
// total and more than the largest note offered (1000 where the currency has cents).
TEST(TenderedCashTest, ATenderFarBeyondTheTotalIsToBeConfirmed)
{
    struct Case {
        const char *name;
        Money tendered;
        Money total;
        bool farBeyond;
    };
    // For 16.92 the hundredfold is 1692, which still passes; 1692.01 does not. For 2.50 the note
    // decides: 1000 is 400 times the total and passes. 5000 for 4312.40 is above the note but
    // nowhere near a hundred times. A zero total never asks, although 5000 exceeds both limits.
    const Case cases[] = {
        {"a scanned code for a small sale", 6290000001051_money, 16.92_money, true},
        {"a hundred times the total exactly", 1692_money, 16.92_money, false},
        {"just past a hundred times", 1692.01_money, 16.92_money, true},
        {"the largest note for a coffee", 1000_money, 2.5_money, false},
        {"past the largest note for a coffee", 1000.01_money, 2.5_money, true},
        {"round change for a large sale", 5000_money, 4312.4_money, false},
        {"no total to compare with", 5000_money, 0_money, false},
    };
    EXPECT_EQ(TenderedCash::largestPlausibleNote(), 1000_money);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TenderedCash::isFarBeyond(c.tendered, c.total), c.farBeyond);
    }
}

// A total and the exact list expected for it, order included.
struct QuickAmountsCase {
    Money total;
    std::vector<Money> amounts;
};

TEST(TenderedCashTest, QuickAmountsStartWithTheTotalAndStopAtFive)
{
    // After the total the rows follow the next multiples of 5, 10, 20, 50, 100, 200, 500 and 1000,
    // with repeats dropped. 37.50 goes up to 40 for the first three, then to 50, 100 and 200,
    // which makes five. 999.99 reaches 1000 for every step, so only two remain. 0.004 is positive
    // but rounds to a single zero, whereas zero and negative totals offer nothing.
    const QuickAmountsCase cases[] = {
        {37.5_money, {37.5_money, 40_money, 50_money, 100_money, 200_money}},
        {100_money, {100_money, 200_money, 500_money, 1000_money}},
        {1234.56_money, {1234.56_money, 1235_money, 1240_money, 1250_money, 1300_money}},
        {999.99_money, {999.99_money, 1000_money}},
        // The total is taken to the cent first, halves away from zero on the amount as written.
        {1.005_money, {1.01_money, 5_money, 10_money, 20_money, 50_money}},
        {12.345_money, {12.35_money, 15_money, 20_money, 50_money, 100_money}},
        {0.004_money, {0_money}},
        {4999.999_money, {5000_money}},
        {0_money, {}},
        {-20_money, {}},
    };
    for (const QuickAmountsCase &c : cases) {
        SCOPED_TRACE(c.total.text(4).toStdString());
        EXPECT_EQ(TenderedCash::quickAmounts(c.total), c.amounts);
    }
}

} // namespace
} // namespace quillomar::test
