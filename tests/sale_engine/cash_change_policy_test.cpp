/*
 * Runs a table of payment sets and invoice totals through the change policy and compares each
 * result with one expected text. That text is either the change as a decimal number or the message
 * of the exception that refused the payments, so a single column covers both outcomes. Amounts are
 * written as doubles and turned into exact money before the policy sees them.
 */
#include "features/sell/domain/cash_change_policy.h"

#include "features/sell/data/model/sell_lines.h"
#include "sale_engine_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillomar::test {
namespace {

using Payments = std::vector<std::shared_ptr<const PaymentSellLine>>;

// An amount that Money::of does not accept becomes a null line, so the cases with NaN and infinity
// reach the policy as missing payments and expect the same refusal as a null entry.
Payments paymentsOf(std::initializer_list<std::pair<double, const char *>> lines)
{
    Payments payments;
    for (const auto &[amount, method] : lines)
        payments.push_back(Money::of(amount) ? std::make_shared<PaymentSellLine>(*Money::of(amount), QString::fromLatin1(method))
                                             : nullptr);
    return payments;
}

struct ChangeCase {
    const char *name;
    Payments payments;
    double total;
    std::string outcome; // the change as shortest decimal text, or the refusal's sentence
};

// Folds result and refusal into one string. A total that is no number or infinite becomes zero
// through orZero, and is then refused like a total of 0. Only invalid_argument counts as a
// refusal; another exception fails the test.
std::string changeOutcome(const Payments &payments, double total)
{
    try {
        return numberText(CashChangePolicy::changeFor(payments, Money::orZero(total)).toDouble()).toStdString();
    } catch (const std::invalid_argument &refusal) {
        return refusal.what();
    }
}

// Some cases break several rules at once and so pin the order of the checks. An empty list with
// total 0 reports the total, not the payments. Two lines of 9e17 are far past the 10^12 limit but
// report the invalid sum. The 400000000000.01 by card exceeds the invoice of 100, yet the size
// limit is reported before the non-cash rule.
TEST(CashChangePolicyTest, ChangeOrTheRefusalOfASetOfPayments)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string totalNotPositive = "The invoice total must be greater than zero.";
    const std::string badPayment = "Each payment must be a positive valid amount.";
    const std::string badSum = "The payment total is invalid.";
    const std::string nonCashOver = "Non-cash payments cannot exceed the invoice total.";
    const std::string tooLarge = "payment_amount_too_large";
    // The change is the sum less the total: 60 cash and 50 card against 100 give 10. A card may
    // not exceed the total even by 0.0001. As doubles 0.1 + 0.2 is slightly more than 0.3, so a
    // change of exactly 0.0 needs exact money. 10.12345 is rounded to 10.1235 first, which leaves
    // 0.1235. 6e11 and 400000000000.01 make 1000000000000.01, one cent past the limit, so card
    // lines count towards it too.
    const ChangeCase cases[] = {
        {"cash over the total", paymentsOf({{150, "cash"}}), 100, "50.0"},
        {"cash and card", paymentsOf({{60, "cash"}, {50, "card"}}), 100, "10.0"},
        {"two cash lines", paymentsOf({{50, "cash"}, {80, "cash"}}), 100, "30.0"},
        {"card alone over the total", paymentsOf({{120, "card"}}), 100, nonCashOver},
        {"card over by the least amount", paymentsOf({{100.0001, "card"}}), 100, nonCashOver},
        {"only the wire name cash is cash", paymentsOf({{120, "Cash"}}), 100, nonCashOver},
        {"card paying exactly", paymentsOf({{100, "card"}}), 100, "0.0"},
        {"short payments pass", paymentsOf({{40, "cash"}, {40, "card"}}), 100, "0.0"},
        {"amounts add up exactly", paymentsOf({{0.1, "cash"}, {0.2, "cash"}}), 0.3, "0.0"},
        {"amounts are taken at four places", paymentsOf({{10.12345, "cash"}}), 10, "0.1235"},
        {"a payment of 0", paymentsOf({{150, "cash"}, {0, "card"}}), 100, badPayment},
        {"a negative payment", paymentsOf({{150, "cash"}, {-5, "card"}}), 100, badPayment},
        {"a payment that is no number", paymentsOf({{nan, "cash"}}), 100, badPayment},
        {"an infinite payment", paymentsOf({{inf, "cash"}}), 100, badPayment},
        {"no payment", {}, 100, badPayment},
        {"a missing line", {nullptr}, 100, badPayment},
        {"payments whose sum leaves the exact range", paymentsOf({{9e17, "cash"}, {9e17, "cash"}}), 100, badSum},
        // The back-end books a sale's payments up to what a sale may carry (10^12), no further.
        {"a cash line at what a sale may carry", paymentsOf({{1e12, "cash"}}), 100, "999999999900.0"},
        {"a cash line a cent past it", paymentsOf({{1000000000000.01, "cash"}}), 100, tooLarge},
        {"lines that add up to past it", paymentsOf({{6e11, "cash"}, {400000000000.01, "card"}}), 100, tooLarge},
        {"total 0 before any payment is looked at", {}, 0, totalNotPositive},
        {"negative total", paymentsOf({{10, "cash"}}), -10, totalNotPositive},
        {"total that is no number", paymentsOf({{10, "cash"}}), nan, totalNotPositive},
        {"infinite total", paymentsOf({{10, "cash"}}), inf, totalNotPositive},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changeOutcome(c.payments, c.total), c.outcome);
    }
}

} // namespace
} // namespace quillomar::test
