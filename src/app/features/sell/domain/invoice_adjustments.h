#pragma once

#include "features/core/core.h"
#include "features/sell/domain/discount_type.h"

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
    double discountValue = 0;
    DiscountType discountType = DiscountType::fixed;
    double shipping = 0;
    std::int64_t rewardPoints = 0;
    double rewardAmount = 0;
    // The places of the business's currency, read when the adjustments are made.
    int places = currencyPlaces();

    // subtotal - discount - points value + shipping, each part rounded at `places`: the
    // payable total of the sale. The subtotal is the sum of the rounded line values.
    double totalFor(double subtotal) const;
    // The discount in money: a percentage through percentOf, a fixed amount rounded at
    // `places`.
    double discountAmountFor(double subtotal) const;
    // Shipping and the points' value rounded at `places`, as the total counts them.
    double shippingAmount() const;
    double rewardMoney() const;
    // The subtotal less the discount: the order total a redemption is checked against.
    double redeemBaseFor(double subtotal) const;
    // The discount as a percent of the subtotal; a fixed discount above 0 on a subtotal of 0
    // or less is infinitely many percent.
    double discountPercentFor(double subtotal) const;

    // A message key, or nothing when the adjustments fit the subtotal. maxDiscountPercent is
    // the user's limit; absent, negative or non-finite means no limit, 0 forbids any discount.
    std::optional<QString> validate(double subtotal,
                                    std::optional<double> maxDiscountPercent = std::nullopt) const;

    // percent of amount as exact decimals (the amount at four places), rounded at `places` with
    // halves away from zero: 1 percent of 100.50 is 1.01, of -100.50 is -1.01 (2 places).
    // Values that are no amount give their plain product.
    static double percentOf(double amount, double percent, int places);

    bool operator==(const InvoiceAdjustments &) const = default;
};

} // namespace quillomar
