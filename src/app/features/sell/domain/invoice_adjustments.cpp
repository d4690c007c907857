#include "features/sell/domain/invoice_adjustments.h"

#include "utils/money.h"

#include <cmath>
#include <limits>

namespace quillomar {

namespace {

bool isNonNegativeAmount(double value)
{
    return std::isfinite(value) && value >= 0;
}

} // namespace

double InvoiceAdjustments::totalFor(double subtotal) const
{
    const double discount = discountAmountFor(subtotal);
    const std::optional<Money> items = Money::of(subtotal);
    const std::optional<Money> off = Money::of(discount);
    const std::optional<Money> points = Money::of(rewardAmount);
    const std::optional<Money> delivery = Money::of(shipping);
    // Not an amount (validation refuses such a sale): the plain arithmetic shows it.
    if (!items || !off || !points || !delivery)
        return subtotal - discount - rewardAmount + shipping;
    // Each part rounded once at the currency's places, so the receipt's and the cart's parts
    // add up to the figure shown, paid, stored, uploaded and printed.
    return (items->rounded(places) - off->rounded(places) - points->rounded(places) + delivery->rounded(places))
        .toDouble();
}

double InvoiceAdjustments::discountAmountFor(double subtotal) const
{
    if (discountType == DiscountType::percentage)
        return percentOf(subtotal, discountValue, places);
    return roundedMoney(discountValue, places);
}

double InvoiceAdjustments::shippingAmount() const
{
    return roundedMoney(shipping, places);
}

double InvoiceAdjustments::rewardMoney() const
{
    return roundedMoney(rewardAmount, places);
}

double InvoiceAdjustments::redeemBaseFor(double subtotal) const
{
    return subtotal - discountAmountFor(subtotal);
}

double InvoiceAdjustments::discountPercentFor(double subtotal) const
{
    if (discountType == DiscountType::percentage)
        return discountValue;
    if (subtotal > 0)
        return discountValue / subtotal * 100;
    return discountValue > 0 ? std::numeric_limits<double>::infinity() : 0;
}

std::optional<QString> InvoiceAdjustments::validate(double subtotal,
                                                    std::optional<double> maxDiscountPercent) const
{
    const QString invalid = QStringLiteral("invoice_invalid_adjustment");
    if (!isNonNegativeAmount(subtotal) || !isNonNegativeAmount(discountValue))
        return invalid;
    if (!isNonNegativeAmount(shipping) || rewardPoints < 0)
        return invalid;
    if (!isNonNegativeAmount(rewardAmount) || !std::isfinite(totalFor(subtotal)))
        return invalid;
    if (discountType == DiscountType::percentage && discountValue > 100)
        return QStringLiteral("invoice_discount_percent_invalid");
    const double discount = discountAmountFor(subtotal);
    if (moneyGreater(discount, subtotal))
        return QStringLiteral("invoice_discount_exceeds_subtotal");
    if (maxDiscountPercent && isNonNegativeAmount(*maxDiscountPercent) && discountValue > 0
        && moneyGreater(discountPercentFor(subtotal), *maxDiscountPercent)) {
        return QStringLiteral("invoice_discount_exceeds_limit");
    }
    if (moneyGreater(discount + rewardAmount, subtotal))
        return QStringLiteral("rp_exceeds_order_total");
    return std::nullopt;
}

double InvoiceAdjustments::percentOf(double amount, double percent, int places)
{
    const std::optional<Money> base = Money::of(amount);
    const std::optional<Money> rate = Money::of(percent);
    if (!base || !rate)
        return amount * percent / 100;
    return base->percent(*rate, places).toDouble();
}

} // namespace quillomar
