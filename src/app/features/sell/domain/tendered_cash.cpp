#include "features/sell/domain/tendered_cash.h"

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/domain/cash_change_policy.h"
#include "features/core/core.h"
#include "runtime/clock.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

constexpr std::size_t kMaxQuickAmounts = 5;
constexpr double kQuickSteps[] = {5, 10, 20, 50, 100, 200, 500, 1000};

// Local time as year-month-day hours:minutes:seconds and milliseconds. The clock counts whole
// milliseconds, so the microsecond digits that the form adds when they are not zero never
// appear.
QString paidOnText(const QDateTime &time)
{
    return storedDateTimeText(time, StoredDateTimeForm::Milliseconds);
}

} // namespace

std::optional<QString> TenderedCash::validate(std::optional<double> tendered, double total)
{
    if (!std::isfinite(total) || !(total > 0))
        return QStringLiteral("payment_invoice_total_invalid");
    if (!tendered || !std::isfinite(*tendered) || !(*tendered > 0))
        return QStringLiteral("tendered_amount_invalid");
    if (moneyLess(*tendered, total))
        return QStringLiteral("tendered_less_than_total");
    return std::nullopt;
}

double TenderedCash::changeFor(std::optional<double> tendered, double total)
{
    if (validate(tendered, total))
        return 0;
    return CashChangePolicy::changeFor(paymentLines(*tendered), Money::orZero(total)).toDouble();
}

std::vector<std::shared_ptr<const PaymentSellLine>> TenderedCash::paymentLines(double tendered)
{
    auto line = std::make_shared<PaymentSellLine>(Money::orZero(tendered), QStringLiteral("cash"));
    line->paidOn = paidOnText(Clock::current().now());
    return {std::move(line)};
}

std::vector<double> TenderedCash::quickAmounts(double total)
{
    std::vector<double> amounts;
    if (!std::isfinite(total) || !(total > 0))
        return amounts;
    const double exact = roundedMoney(total, currencyPlaces());
    amounts.push_back(exact);
    for (const double step : kQuickSteps) {
        const double candidate = std::ceil(exact / step) * step;
        if (moneyGreater(candidate, exact)
            && std::find(amounts.begin(), amounts.end(), candidate) == amounts.end()) {
            amounts.push_back(candidate);
        }
        if (amounts.size() >= kMaxQuickAmounts)
            break;
    }
    return amounts;
}

} // namespace quillomar
