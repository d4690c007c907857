#include "features/sell/domain/tendered_cash.h"

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/domain/cash_change_policy.h"
#include "features/core/core.h"
#include "runtime/clock.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"

#include <algorithm>

namespace quillomar {

namespace {

constexpr std::size_t kMaxQuickAmounts = 5;
constexpr long long kQuickSteps[] = {5, 10, 20, 50, 100, 200, 500, 1000};
// How many times the total a tender may be before the cashier confirms it.
constexpr long long kFarBeyondTimes = 100;

// The steps are notes and coins of a currency whose unit is split into cents; the unit of a
// currency without decimals is about what a cent is elsewhere (a yen, a won), so its steps are
// a hundred times larger.
long long stepScale(int places)
{
    return places == 0 ? 100 : 1;
}

// Local time as year-month-day hours:minutes:seconds and milliseconds. The clock counts whole
// milliseconds, so the microsecond digits that the form adds when they are not zero never
// appear.
QString paidOnText(const QDateTime &time)
{
    return storedDateTimeText(time, StoredDateTimeForm::Milliseconds);
}

} // namespace

std::optional<QString> TenderedCash::validate(std::optional<Money> tendered, Money total)
{
    if (!(total > Money()))
        return QStringLiteral("payment_invoice_total_invalid");
    if (!tendered || !(*tendered > Money()))
        return QStringLiteral("tendered_amount_invalid");
    if (!CashChangePolicy::staysBelowBound(tendered->rounded(currencyPlaces())))
        return QStringLiteral("payment_amount_too_large");
    if (*tendered < total)
        return QStringLiteral("tendered_less_than_total");
    return std::nullopt;
}

Money TenderedCash::changeFor(std::optional<Money> tendered, Money total)
{
    if (validate(tendered, total))
        return Money();
    return CashChangePolicy::changeFor(paymentLines(*tendered), total);
}

// Cash changes hands in the currency's smallest coin: a tender typed with more places (100.005)
// is paid, stored and given change as the amount it rounds to, never as a figure no coin pays.
std::vector<std::shared_ptr<const PaymentSellLine>> TenderedCash::paymentLines(Money tendered)
{
    auto line = std::make_shared<PaymentSellLine>(tendered.rounded(currencyPlaces()), QStringLiteral("cash"));
    line->paidOn = paidOnText(Clock::current().now());
    return {std::move(line)};
}

std::vector<Money> TenderedCash::quickAmounts(Money total)
{
    std::vector<Money> amounts;
    if (!(total > Money()))
        return amounts;
    const int places = currencyPlaces();
    const Money exact = total.rounded(places);
    amounts.push_back(exact);
    // In a currency without decimals 1452 offers 1500, 2000, 5000 and 10000, not 1455.
    const long long scale = stepScale(places);
    for (const long long step : kQuickSteps) {
        // The next whole multiple of the step at or above the exact amount (which is not
        // negative, so the division rounds up by adding one step less a unit).
        const Money::Rep stepUnits = Money::Rep(step) * scale * Money::kOne;
        const Money candidate((exact.units() + stepUnits - 1) / stepUnits * stepUnits);
        if (candidate > exact && std::find(amounts.begin(), amounts.end(), candidate) == amounts.end())
            amounts.push_back(candidate);
        if (amounts.size() >= kMaxQuickAmounts)
            break;
    }
    return amounts;
}

Money TenderedCash::largestPlausibleNote()
{
    return Money::fromWhole(std::end(kQuickSteps)[-1] * stepScale(currencyPlaces()));
}

bool TenderedCash::isFarBeyond(Money tendered, Money total)
{
    return total > Money() && tendered > Money(total.units() * kFarBeyondTimes) && tendered > largestPlausibleNote();
}

} // namespace quillomar
