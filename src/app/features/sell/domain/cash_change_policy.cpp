#include "features/sell/domain/cash_change_policy.h"

#include "features/sell/data/model/sell_lines.h"
#include "utils/money.h"

#include <QLatin1String>

#include <cmath>
#include <stdexcept>

namespace quillomar {

namespace {

// Payments may exceed the total by this much beyond the cash before a non-cash line counts as
// overpaid.
constexpr double kNonCashOverpaymentTolerance = 0.00000001;

} // namespace

double CashChangePolicy::changeFor(const std::vector<std::shared_ptr<const PaymentSellLine>> &payments,
                                   double total)
{
    if (!std::isfinite(total) || !(total > 0))
        throw std::invalid_argument("The invoice total must be greater than zero.");
    if (payments.empty())
        throw std::invalid_argument("Each payment must be a positive valid amount.");
    double all = 0;
    double cash = 0;
    for (const auto &payment : payments) {
        if (!payment || !std::isfinite(payment->amount) || !(payment->amount > 0))
            throw std::invalid_argument("Each payment must be a positive valid amount.");
        all += payment->amount;
        if (payment->method == QLatin1String("cash"))
            cash += payment->amount;
    }
    if (!std::isfinite(all) || !std::isfinite(cash))
        throw std::invalid_argument("The payment total is invalid.");

    const double over = all - total;
    if (!(over > 0))
        return 0;
    if (over - cash > kNonCashOverpaymentTolerance)
        throw std::invalid_argument("Non-cash payments cannot exceed the invoice total.");
    return fixedDecimalValue(over, 8);
}

} // namespace quillomar
