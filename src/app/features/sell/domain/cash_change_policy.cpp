/*
 * Adds up the payment lines twice, once all of them and once cash alone, then compares what
 * exceeds the total with the cash part. The two bound checks differ only at the bound itself.
 */
#include "features/sell/domain/cash_change_policy.h"

#include "features/sell/data/model/sell_lines.h"
#include "pricing/line_rule.h"
#include "utils/money.h"

#include <QLatin1String>

#include <stdexcept>

namespace quillomar {

Money CashChangePolicy::changeFor(const std::vector<std::shared_ptr<const PaymentSellLine>> &payments,
                                  Money total)
{
    if (!(total > Money()))
        throw std::invalid_argument("The invoice total must be greater than zero.");
    if (payments.empty())
        throw std::invalid_argument("Each payment must be a positive valid amount.");
    // Amounts beyond this are no amount (Money::of refuses them).
    constexpr Money kBeyond = Money::fromWhole(1000000000000000000LL);
    Money all;
    Money cash;
    for (const auto &payment : payments) {
        if (!payment || !(payment->amount > Money()))
            throw std::invalid_argument("Each payment must be a positive valid amount.");
        all += payment->amount;
        // Checked after each addition, so that the sum is refused before another amount is added
        // on top.
        if (all >= kBeyond)
            throw std::invalid_argument("The payment total is invalid.");
        if (payment->method == QLatin1String("cash"))
            cash += payment->amount;
    }
    if (!isBookable(all))
        throw std::invalid_argument("payment_amount_too_large");
    const Money over = all - total;
    if (over <= Money())
        return Money();
    // For a total of 80, card 50 and cash 40 come to 10 over, which the cash covers, so 10 is the
    // change. Card 90 and cash 5 come to 15 over, more than the 5 in cash, and are refused.
    if (over > cash)
        throw std::invalid_argument("Non-cash payments cannot exceed the invoice total.");
    return over;
}

bool CashChangePolicy::isBookable(Money paid)
{
    return paid <= Money(pricing::kLargestSaleAmount) && paid >= -Money(pricing::kLargestSaleAmount);
}

bool CashChangePolicy::staysBelowBound(Money paid)
{
    return paid < Money(pricing::kLargestSaleAmount) && paid > -Money(pricing::kLargestSaleAmount);
}

} // namespace quillomar
