#pragma once

#include "utils/money.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillomar {

// The business's checkout rules, read from its business details: reward points, the points'
// name and value, and the switches that withhold discount, suspend, quotation, credit sale and
// order tax, and the types-of-service module. An immutable value; the business details record
// keeps it in its encoded text form.
class CheckoutSettings {
public:
    bool enableRp = false;
    std::optional<QString> rpName;
    // Money per point: a rate that may keep up to four places, always above 0.
    Money redeemAmountPerUnitRp = Money::fromWhole(1);
    Money minOrderTotalForRedeem;
    std::int64_t minRedeemPoint = 0;
    std::int64_t maxRedeemPoint = 0;
    bool disableDiscount = false;
    bool disableSuspend = false;
    bool disableQuotation = false;
    bool disableCreditSaleButton = false;
    bool disableOrderTax = false;
    bool typesOfServiceEnabled = false;

    // The defaults: everything off, 1.0 per point, no minimums.
    static const CheckoutSettings &defaults();

    // Reads the settings from a business-details object (or from the encoded form, which uses
    // the same keys). Never raises: odd values give the defaults of their fields.
    static CheckoutSettings fromBusinessMap(const nlohmann::json &business);
    // Absent or empty text, or text that is no JSON object, gives the defaults.
    static CheckoutSettings decode(const std::optional<QString> &encoded);

    // "enable_rp", "rp_name", "redeem_amount_per_unit_rp", "min_order_total_for_redeem",
    // "min_redeem_point", "max_redeem_point", "pos_settings" (the five switches) and
    // "enabled_modules", in this order; flags as 1 or 0.
    nlohmann::ordered_json toJson() const;
    // toJson as compact JSON text.
    QString encode() const;

    // Two settings are equal when their encoded texts are.
    bool operator==(const CheckoutSettings &other) const { return encode() == other.encode(); }
    std::size_t hash() const;
};

} // namespace quillomar
