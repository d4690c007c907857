#pragma once

#include "features/core/core.h"
#include "utils/money.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillomar {

// What a redemption needs to know of the customer.
struct RewardCustomer {
    std::int64_t availablePoints = 0; // points the customer may still redeem
    bool isWalkIn = false;

    bool operator==(const RewardCustomer &) const = default;
};

// Redeeming reward points under the business's checkout settings.
class RewardPointsPolicy {
public:
    explicit RewardPointsPolicy(CheckoutSettings settings) : settings_(std::move(settings)) {}

    // points x money per point, rounded once at the currency's places (halves away from
    // zero); 0 for no or negative points.
    Money amountFor(std::int64_t points) const;

    // A message key, or nothing when the customer may redeem the points on an order of this
    // total (the subtotal less the invoice discount). Redeeming no points is always allowed.
    std::optional<QString> validate(const RewardCustomer &customer, std::int64_t points,
                                    Money orderTotal) const;

    const CheckoutSettings &settings() const { return settings_; }

private:
    CheckoutSettings settings_;
};

} // namespace quillomar
