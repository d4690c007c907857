#include "features/sell/domain/cash_change_policy.h"

#include "features/sell/data/model/sell_lines.h"
#include "utils/money.h"

#include <QLatin1String>

#include <cmath>
#include <stdexcept>

namespace quillomar {

double CashChangePolicy::changeFor(const std::vector<std::shared_ptr<const PaymentSellLine>> &payments,
                                   double total)
{
    if (!std::isfinite(total) || !(total > 0))
        throw std::invalid_argument("The invoice total must be greater than zero.");
    if (payments.empty())
        throw std::invalid_argument("Each payment must be a positive valid amount.");
    // Exact amounts: 0.1 + 0.2 paid for 0.3 leaves no change, whatever the doubles hold.
    Money all;
    Money cash;
    for (const auto &payment : payments) {
        if (!payment || !std::isfinite(payment->amount) || !(payment->amount > 0))
            throw std::invalid_argument("Each payment must be a positive valid amount.");
        const std::optional<Money> amount = Money::of(payment->amount);
        if (!amount)
            throw std::invalid_argument("The payment total is invalid.");
        all += *amount;
        if (payment->method == QLatin1String("cash"))
            cash += *amount;
    }
    const std::optional<Money> payable = Money::of(total);
    if (!payable)
        throw std::invalid_argument("The invoice total must be greater than zero.");

    const Money over = all - *payable;
    if (over <= Money())
        return 0;
    if (over > cash)
        throw std::invalid_argument("Non-cash payments cannot exceed the invoice total.");
    return over.toDouble();
}

} // namespace quillomar
