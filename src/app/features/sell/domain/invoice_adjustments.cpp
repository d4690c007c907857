/*
 * Computes the payable total of an invoice from its subtotal and adjustments, and checks whether
 * those adjustments are acceptable. The total and the validation share one discount calculation,
 * so the discount that is checked is the one that is charged.
 */
#include "features/sell/domain/invoice_adjustments.h"

#include <cmath>
#include <limits>

namespace quillomar {

// With a subtotal of 100.00, a 10 % discount, points worth 5.00 and shipping of 7.50, the total is
// 92.50.
Money InvoiceAdjustments::totalFor(Money subtotal) const
{
    // Each part rounded once at the currency's places, so the receipt's and the cart's parts
    // add up to the figure shown, paid, stored, uploaded and printed.
    return subtotal.rounded(places) - discountAmountFor(subtotal) - rewardMoney() + shippingAmount();
}

Money InvoiceAdjustments::discountAmountFor(Money subtotal) const
{
    if (discountType == DiscountType::percentage)
        return subtotal.percent(discountValue, places);
    return discountValue.rounded(places);
}

Money InvoiceAdjustments::shippingAmount() const
{
    return shipping.rounded(places);
}

Money InvoiceAdjustments::rewardMoney() const
{
    return rewardAmount.rounded(places);
}

Money InvoiceAdjustments::redeemBaseFor(Money subtotal) const
{
    return subtotal - discountAmountFor(subtotal);
}

double InvoiceAdjustments::discountPercentFor(Money subtotal) const
{
    if (discountType == DiscountType::percentage)
        return discountValue.toDouble();
    // Both figures are in the same units, so the scale cancels out: 5.00 on 40.00 gives 12.5.
    if (subtotal > Money())
        return double(discountValue.units()) / double(subtotal.units()) * 100;
    return discountValue > Money() ? std::numeric_limits<double>::infinity() : 0;
}

// The first failed check decides the message key, with negative input ruled out before anything is
// computed.
std::optional<QString> InvoiceAdjustments::validate(Money subtotal, std::optional<double> maxDiscountPercent) const
{
    const QString invalid = QStringLiteral("invoice_invalid_adjustment");
    if (subtotal < Money() || discountValue < Money() || shipping < Money() || rewardPoints < 0
        || rewardAmount < Money())
        return invalid;
    if (discountType == DiscountType::percentage && discountValue > Money::fromWhole(100))
        return QStringLiteral("invoice_discount_percent_invalid");
    const Money discount = discountAmountFor(subtotal);
    if (discount > subtotal)
        return QStringLiteral("invoice_discount_exceeds_subtotal");
    // A fixed discount is held to the limit through its percentage: 15.00 on 100.00 counts as 15
    // and fails a limit of 10.
    if (maxDiscountPercent && std::isfinite(*maxDiscountPercent) && *maxDiscountPercent >= 0
        && discountValue > Money() && moneyGreater(discountPercentFor(subtotal), *maxDiscountPercent)) {
        return QStringLiteral("invoice_discount_exceeds_limit");
    }
    // Discount and points together may use up the subtotal but not exceed it: 30.00 plus 80.00 on
    // 100.00 is refused. Shipping does not widen that room.
    if (discount + rewardAmount > subtotal)
        return QStringLiteral("rp_exceeds_order_total");
    return std::nullopt;
}

} // namespace quillomar
