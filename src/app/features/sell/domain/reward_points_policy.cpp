/*
 * Converts reward points into money and checks whether a customer may redeem them on an order.
 * Validation uses the same conversion, so the amount checked is the amount given.
 */
#include "features/sell/domain/reward_points_policy.h"

#include "features/core/core.h"
#include "utils/money.h"

namespace quillomar {

Money RewardPointsPolicy::amountFor(std::int64_t points) const
{
    if (points <= 0)
        return Money();
    // Rounding follows the multiplication: at two places, 3 points at 0.014 give 0.04, where
    // rounding the rate first would give 0.03.
    return (settings_.redeemAmountPerUnitRp * points).rounded(currencyPlaces());
}

std::optional<QString> RewardPointsPolicy::validate(const RewardCustomer &customer,
                                                    std::int64_t points, Money orderTotal) const
{
    // Zero points pass before the other checks, so a sale without redemption is accepted even for
    // a walk-in customer or with rewards disabled.
    if (points == 0)
        return std::nullopt;
    if (points < 0)
        return QStringLiteral("rp_points_invalid");
    if (!settings_.enableRp)
        return QStringLiteral("rp_disabled");
    if (customer.isWalkIn)
        return QStringLiteral("rp_walk_in_not_allowed");
    if (points > customer.availablePoints)
        return QStringLiteral("rp_exceeds_available");
    // A minimum or maximum of 0 means no limit.
    if (settings_.minRedeemPoint > 0 && points < settings_.minRedeemPoint)
        return QStringLiteral("rp_below_minimum");
    if (settings_.maxRedeemPoint > 0 && points > settings_.maxRedeemPoint)
        return QStringLiteral("rp_above_maximum");
    if (settings_.minOrderTotalForRedeem > Money() && settings_.minOrderTotalForRedeem > orderTotal)
        return QStringLiteral("rp_order_total_too_low");
    // Points worth exactly the order total are still accepted.
    if (amountFor(points) > orderTotal)
        return QStringLiteral("rp_exceeds_order_total");
    return std::nullopt;
}

} // namespace quillomar
