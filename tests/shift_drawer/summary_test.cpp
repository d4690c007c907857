/*
 * Feeds hand-built JSON transaction lists to RegisterSummary::fromTransactions and compares the
 * figures of the drawer it returns. Small builders make one transaction, repeat it or join several
 * lists, so a case reads as a short account of a shift. The first test follows one mixed shift
 * through the separate figures and the expected cash, the second covers odd input, and the third
 * checks that sums of decimal fractions come out exact. The tests share no state, so they can run
 * in any order.
 */
#include "features/shift_drawer/domain/register_summary.h"
#include "support/money_literal.h"
#include "utils/money.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using test::operator""_money;

// The amount may be text or a number, as the cases use both. The method defaults to cash, and
// passing nullptr leaves the pay_method key out altogether, which is how a transaction without a
// method is built.
nlohmann::json tx(const char *type, nlohmann::json amount, nlohmann::json method = "cash")
{
    nlohmann::json t = {{"transaction_type", type}, {"amount", amount}};
    if (!method.is_null())
        t["pay_method"] = method;
    return t;
}

TEST(RegisterSummaryFigures, ExpectedCashFollowsEveryKindOfTransaction)
{
    // Cash sales are 50 less the refund of 10, so 40, and with 30 by card the total is 70; the
    // sell_return of 8 does not lower it. Expected cash is 100 + 40 - 8 - 5 + 20 - 7 - 12 + 3 =
    // 131. The cash_in of 40 by card stays out of both cashIn and the expected cash.
    const auto summary = RegisterSummary::fromTransactions(nlohmann::json::array({
        tx("initial", "100"), tx("sell", "50"), tx("sell", 30, "card"), tx("refund", "10"), tx("expense", "5"),
        tx("sell_return", "8"), tx("cash_in", "20"), tx("cash_out", "7"), tx("purchase", "12"),
        tx("purchase_return", "3"), tx("cash_in", "40", "card"),
    }));
    EXPECT_EQ(summary.openingCash, 100_money);
    EXPECT_EQ(RegisterSummary::amountOf(summary.sales, QStringLiteral("cash")), 40_money);
    EXPECT_EQ(RegisterSummary::amountOf(summary.sales, QStringLiteral("card")), 30_money);
    EXPECT_EQ(summary.totalSales(), 70_money);
    EXPECT_EQ(RegisterSummary::amountOf(summary.returns, QStringLiteral("cash")), 8_money);
    EXPECT_EQ(RegisterSummary::amountOf(summary.expenses, QStringLiteral("cash")), 5_money);
    EXPECT_EQ(summary.cashIn, 20_money);
    EXPECT_EQ(summary.cashOut, 7_money);
    EXPECT_EQ(summary.purchases, 12_money);
    EXPECT_EQ(summary.purchaseReturns, 3_money);
    EXPECT_EQ(summary.expectedCash(), 131_money);
    EXPECT_EQ(summary.cardSlips(), 1);
    EXPECT_EQ(summary.cheques(), 0);
    EXPECT_EQ(summary.methods(), (QStringList{QStringLiteral("cash"), QStringLiteral("card")}));
}

TEST(RegisterSummaryFigures, OddTransactionsAreReadLeniently)
{
    struct Case {
        const char *what;
        nlohmann::json transactions;
        double expected;
        double totalSales;
        int cardSlips;
        QStringList methods;
    };
    // Sales by a method other than cash leave the expected cash at 0, yet their method is still
    // listed. An initial entry counts as opening cash even when marked card, and adds no method.
    // Of the card sales 10, 0 and 3, two are above zero, so there are 2 slips for a total of 13.
    const std::vector<Case> cases = {
        {"negative card sale", nlohmann::json::array({tx("sell", -5, "card")}), 0, -5, 0, {QStringLiteral("card")}},
        {"no method and a blank one go to other",
         nlohmann::json::array({tx("sell", 4, nullptr), tx("sell", 6, "  ")}), 0, 10, 0, {QStringLiteral("other")}},
        {"amount that is no number counts as 0", nlohmann::json::array({tx("sell", "abc", "card")}), 0, 0, 0,
         {QStringLiteral("card")}},
        {"names of the back-end's own come after other, sorted",
         nlohmann::json::array({tx("sell", 1, "zeta"), tx("sell", 1, "other"), tx("sell", 1, "alpha"),
                                tx("sell", 2, "cheque")}),
         0, 5, 0,
         {QStringLiteral("cheque"), QStringLiteral("other"), QStringLiteral("alpha"), QStringLiteral("zeta")}},
        {"an expense only method", nlohmann::json::array({tx("expense", 9, "bank_transfer")}), 0, 0, 0,
         {QStringLiteral("bank_transfer")}},
        {"not a list", nlohmann::json(), 0, 0, 0, {}},
        {"skipped entries", nlohmann::json::array({1, "x", tx("unknown", 5), tx("initial", 10, "card")}), 10, 0, 0, {}},
        {"card slips count only sales above 0",
         nlohmann::json::array({tx("sell", 10, "card"), tx("sell", 0, "card"), tx("sell", 3, "card")}), 0, 13, 2,
         {QStringLiteral("card")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto summary = RegisterSummary::fromTransactions(c.transactions);
        EXPECT_EQ(summary.expectedCash(), test::moneyOf(c.expected));
        EXPECT_EQ(summary.totalSales(), test::moneyOf(c.totalSales));
        EXPECT_EQ(summary.cardSlips(), c.cardSlips);
        EXPECT_EQ(summary.methods(), c.methods);
    }
}

nlohmann::json repeated(int times, const nlohmann::json &transaction)
{
    // Starting from an explicit array makes zero repeats give an empty list and not a JSON null.
    auto list = nlohmann::json::array();
    for (int i = 0; i < times; ++i)
        list.push_back(transaction);
    return list;
}

nlohmann::json joined(std::initializer_list<nlohmann::json> parts)
{
    // Copies the elements of the parts one after another into one flat list. Each part must itself
    // be an array, as its iterators are inserted into one.
    auto list = nlohmann::json::array();
    for (const auto &part : parts)
        list.insert(list.end(), part.begin(), part.end());
    return list;
}

// Amounts like 0.1 have no exact double: added one by one as doubles they drift off the cent
// (ten times 0.1 is 0.9999999999999999). Every figure must be the exact sum.
TEST(RegisterSummaryFigures, SumsAreExactWhereDoublesWouldDrift)
{
    struct Case {
        const char *what;
        nlohmann::json transactions;
        double cashSales;
        double totalSales;
        double expected;
        const char *expectedText;
    };
    // In the case of tenths, cash sales are 3.0 - 0.7 = 2.3, and the drawer holds 0.3 + 2.3 - 0.6
    // - 1.8 + 1.1 - 0.9 = 0.4. The four decimal case gives 0.9999 - 0.0003 = 0.9996, which must
    // survive in the sum and become 1.00 only when rounded for display.
    const std::vector<Case> cases = {
        {"ten sales of 0.1", repeated(10, tx("sell", "0.1")), 1, 1, 1, "1.00"},
        {"0.1 and 0.2 as text and as numbers",
         joined({repeated(10, tx("sell", "0.1")), repeated(10, tx("sell", 0.2)), repeated(3, tx("sell", 0.7, "card"))}),
         3, 5.1, 3, "3.00"},
        {"refunds, returns and expenses of tenths",
         joined({nlohmann::json::array({tx("initial", "0.3")}), repeated(30, tx("sell", "0.1")),
                 repeated(7, tx("refund", "0.1")), repeated(6, tx("sell_return", "0.1")),
                 repeated(9, tx("expense", "0.2")), repeated(11, tx("cash_in", "0.1")),
                 repeated(3, tx("cash_out", "0.3"))}),
         2.3, 2.3, 0.4, "0.40"},
        {"four decimal amounts", joined({repeated(3, tx("sell", "0.3333")), repeated(3, tx("purchase", "0.0001"))}),
         0.9999, 0.9999, 0.9996, "1.00"},
        {"a session that ends at nothing",
         joined({repeated(10, tx("sell", "0.1")), repeated(5, tx("expense", "0.2"))}), 1, 1, 0, "0.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto summary = RegisterSummary::fromTransactions(c.transactions);
        // EXPECT_EQ on doubles allows no tolerance, so a sum that is off by the last bit fails
        // here. EXPECT_DOUBLE_EQ or EXPECT_NEAR would let through the drift this test looks for.
        EXPECT_EQ(RegisterSummary::amountOf(summary.sales, QStringLiteral("cash")).toDouble(), c.cashSales);
        EXPECT_EQ(summary.totalSales().toDouble(), c.totalSales);
        EXPECT_EQ(summary.expectedCash().toDouble(), c.expected);
        EXPECT_EQ(summary.expectedCash().rounded(2).text(2), QString::fromLatin1(c.expectedText));
    }
}

} // namespace
} // namespace quillomar
