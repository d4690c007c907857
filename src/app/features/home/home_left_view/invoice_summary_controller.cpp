/*
 * Derives the invoice's figures from the subtotal, discount, shipping and reward points, and
 * checks them against the checkout facts. New entries are gathered into a candidate by
 * _adjustments, judged by _validate and only then stored. validationError() sends the stored
 * values down the same path, so entering and rechecking follow the same rules. A completed change
 * ends with changed(), after the new values are in place.
 */
#include "features/home/home_left_view/invoice_summary_controller.h"

#include "features/sell/sell.h"

namespace quillomar {

InvoiceSummaryController::InvoiceSummaryController(Operations readers, QObject *parent)
    : LifecycleController(parent), readers_(std::move(readers))
{
    // Each reader is defaulted on its own, so a caller may supply just some of them. Calling one
    // left empty would throw std::bad_function_call.
    if (!readers_.settings)
        readers_.settings = &CheckoutContext::settings;
    if (!readers_.maxDiscountPercent)
        readers_.maxDiscountPercent = &CheckoutContext::maxDiscountPercent;
    if (!readers_.rewardCustomer)
        readers_.rewardCustomer = &CheckoutContext::rewardCustomer;
    if (!readers_.hasTaxRates)
        readers_.hasTaxRates = &CheckoutContext::hasTaxRates;
}

void InvoiceSummaryController::setItemsCount(int count)
{
    itemsCount_ = count;
    Q_EMIT changed();
}

void InvoiceSummaryController::setSubtotal(Money subtotal)
{
    subTotalValue.set(subtotal);
    Q_EMIT changed();
}

std::optional<QString> InvoiceSummaryController::setAdjustments(DiscountType type, Money value,
                                                                Money shippingCharge, std::int64_t points)
{
    // The candidate is judged against the subtotal held now, so when both change, setSubtotal has
    // to run first. Returning before the first set keeps all four old values on a refusal.
    if (auto key = _validate(_adjustments(type, points, value, shippingCharge)))
        return key;
    discountValue.set(value);
    discountType.set(type);
    shipping.set(shippingCharge);
    rewardPoints.set(points);
    Q_EMIT changed();
    return std::nullopt;
}

void InvoiceSummaryController::resetAdjustments()
{
    discountValue.set(Money());
    discountType.set(DiscountType::fixed);
    shipping.set(Money());
    rewardPoints.set(0);
    Q_EMIT changed();
}

void InvoiceSummaryController::clearRewardPoints()
{
    if (rewardPoints() != 0)
        rewardPoints.set(0);
    Q_EMIT changed();
}

InvoiceAdjustments InvoiceSummaryController::_adjustments(DiscountType type, std::int64_t points, Money value,
                                                          Money shippingCharge) const
{
    InvoiceAdjustments result(currencyPlaces());
    result.discountValue = value;
    result.discountType = type;
    result.shipping = shippingCharge;
    result.rewardPoints = points;
    // Without points the amount is zero and the reward settings are not read.
    result.rewardAmount = points == 0 ? Money() : rewardAmountFor(points);
    return result;
}

InvoiceAdjustments InvoiceSummaryController::adjustments() const
{
    return _adjustments(discountType(), rewardPoints(), discountValue(), shipping());
}

Money InvoiceSummaryController::payableTotal() const
{
    return adjustments().totalFor(subTotal());
}

Money InvoiceSummaryController::discount() const
{
    return adjustments().discountAmountFor(subTotal());
}

Money InvoiceSummaryController::totalBeforeTax() const
{
    // Shipping and redeemed points stay out of this: a subtotal of 100 with a discount amount of
    // 10 gives 90 whatever they are.
    return subTotal() - discount();
}

RewardPointsPolicy InvoiceSummaryController::rewardPolicy() const
{
    return RewardPointsPolicy(readers_.settings());
}

Money InvoiceSummaryController::rewardAmount() const
{
    return rewardAmountFor(rewardPoints());
}

Money InvoiceSummaryController::rewardAmountFor(std::int64_t points) const
{
    return rewardPolicy().amountFor(points);
}

QString InvoiceSummaryController::discountTypeString() const
{
    return DiscountX::discountTypeString(discountType());
}

bool InvoiceSummaryController::showOrderTax() const
{
    if (readers_.settings().disableOrderTax)
        return false;
    return readers_.hasTaxRates();
}

bool InvoiceSummaryController::showPacking() const
{
    return readers_.settings().typesOfServiceEnabled;
}

std::optional<QString> InvoiceSummaryController::validationError() const
{
    return _validate(adjustments());
}

std::optional<QString> InvoiceSummaryController::_validate(const InvoiceAdjustments &candidate) const
{
    const Money subtotal = subTotal();
    // The first refusal wins, so a candidate failing here reports this key even if discounts are
    // also disabled. The points come last.
    if (auto key = candidate.validate(subtotal, readers_.maxDiscountPercent()))
        return key;
    const CheckoutSettings settings = readers_.settings();
    // A zero discount passes, so invoices without one stay valid while discounts are disabled.
    if (candidate.discountValue > Money() && settings.disableDiscount)
        return QStringLiteral("invoice_discount_disabled");
    return RewardPointsPolicy(settings).validate(readers_.rewardCustomer(), candidate.rewardPoints,
                                                 candidate.redeemBaseFor(subtotal));
}

std::int64_t InvoiceSummaryController::maxRedeemablePoints(DiscountType type, Money value) const
{
    const CheckoutSettings settings = readers_.settings();
    const std::int64_t available = readers_.rewardCustomer().availablePoints;
    // Only the discount is filled in, as the points are what is being sought.
    InvoiceAdjustments discountOnly(currencyPlaces());
    discountOnly.discountType = type;
    discountOnly.discountValue = value;
    const Money base = discountOnly.redeemBaseFor(subTotal());
    const Money perPoint = settings.redeemAmountPerUnitRp;
    // Besides ruling out redemption, the last test keeps the division below from dividing by zero.
    if (!settings.enableRp || available <= 0 || base <= Money() || perPoint <= Money())
        return 0;
    // With 500 points available and a maximum of 300 the cap is 300; a base of 25.00 at 0.10 a
    // point covers 250, so 250 is returned. A maximum of 0 or less sets no limit.
    std::int64_t cap = available;
    if (settings.maxRedeemPoint > 0 && settings.maxRedeemPoint < cap)
        cap = settings.maxRedeemPoint;
    // Whole points whose value fits in the base, counted exactly.
    const Money::Rep byMoney = base.units() / perPoint.units();
    // The comparison is made in the wider type, and the quotient is narrowed only once it is known
    // to be below the cap.
    return byMoney < Money::Rep(cap) ? std::int64_t(byMoney) : cap;
}

} // namespace quillomar
