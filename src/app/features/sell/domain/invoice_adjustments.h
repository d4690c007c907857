#pragma once

#include "features/core/core.h"
#include "features/sell/domain/discount_type.h"
#include "utils/money.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillomar {

// The invoice-level adjustments of an open invoice: a discount (a money amount when fixed, a
// percent when percentage), shipping, and redeemed reward points with their money value
// (RewardPointsPolicy::amountFor). An immutable value. Every money figure it gives is rounded
// once at `places` (half away from zero), so the parts of a total add up to it exactly.
class InvoiceAdjustments {
public:
    // No adjustments yet, their figures to be rounded at `places`: the places of the business's
    // currency (currencyPlaces()), read by whoever makes the adjustments and handed in here.
    explicit InvoiceAdjustments(int places) : places(places) {}

    // The amount when fixed; the percent figure when percentage (12.5 is 12.5 %), exactly as it
    // was typed and as the sale stores it.
    Money discountValue;
    DiscountType discountType = DiscountType::fixed;
    Money shipping;
    std::int64_t rewardPoints = 0;
    Money rewardAmount;
    // The places of the business's currency, given when the adjustments are made.
    int places;

    // subtotal - discount - points value + shipping, each part rounded at `places`: the
    // payable total of the sale. The subtotal is the sum of the rounded line values.
    Money totalFor(Money subtotal) const;
    // The discount in money: a percentage through Money::percent, a fixed amount rounded at
    // `places`.
    Money discountAmountFor(Money subtotal) const;
    // Shipping and the points' value rounded at `places`, as the total counts them.
    Money shippingAmount() const;
    Money rewardMoney() const;
    // The subtotal less the discount: the order total a redemption is checked against.
    Money redeemBaseFor(Money subtotal) const;
    // The discount as a percent of the subtotal; a fixed discount above 0 on a subtotal of 0
    // or less is infinitely many percent.
    double discountPercentFor(Money subtotal) const;

    // A message key, or nothing when the adjustments fit the subtotal. maxDiscountPercent is
    // the user's limit; absent, negative or non-finite means no limit, 0 forbids any discount.
    std::optional<QString> validate(Money subtotal,
                                    std::optional<double> maxDiscountPercent = std::nullopt) const;

    bool operator==(const InvoiceAdjustments &) const = default;
};

} // namespace quillomar
