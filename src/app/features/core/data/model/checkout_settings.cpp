/*
 * Turns the business-details JSON into checkout rules and back into text. The helpers in the
 * unnamed namespace bring loosely typed back-end values to one form, and fromBusinessMap replaces
 * a value they cannot use with its field's default. toJson writes the same keys that
 * fromBusinessMap reads, so encode and decode form a round trip. Equality and hash both work on
 * the encoded text, which makes toJson the place that decides what counts as a difference between
 * two settings.
 */
#include "features/core/data/model/checkout_settings.h"

#include "utils/json_fields.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>

namespace quillomar {

using fields::memberOrNull;
using fields::moneyJson;

namespace {

// The text form of the value parsed as a real; nothing when it is no finite number.
std::optional<double> finiteReal(const nlohmann::json &value)
{
    const auto text = backendText(value);
    if (!text)
        return std::nullopt;
    // Text that parses to infinity or NaN is refused here, so callers can compare and round the
    // result without checking again.
    const auto number = parseReal(*text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Points are rounded down and kept between 0 and the largest 64-bit value: 12.9 gives 12, while -3
// or a text such as abc gives 0.
std::int64_t wholePoints(const nlohmann::json &value)
{
    const auto number = finiteReal(value);
    if (!number || *number < 0)
        return 0;
    const double floored = std::floor(*number);
    // As a double this bound rounds up to 2^63, one more than a 64-bit integer can hold.
    // Converting that or anything larger would be undefined, so such values stop at the maximum
    // before the cast.
    if (floored >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(floored);
}

// A JSON value, or a text that decodes to one; null otherwise.
nlohmann::json decodedIfText(const nlohmann::json &value)
{
    if (!value.is_string()) {
        requireNestingWithin(value, "A business setting");
        return value;
    }
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is neither object nor array, so the type checks in the callers turn it away.
    nlohmann::json decoded =
        nlohmann::json::parse(value.get_ref<const std::string &>(), nullptr, false);
    requireNestingWithin(decoded, "A business setting");
    return decoded;
}

// The business's settings write a switch as true, 1 (or 1.0), "1" or "true".
bool flagOf(const nlohmann::json &settings, const char *key)
{
    return fields::flagAt(settings, key, fields::FlagRule::OneOrTrue);
}

} // namespace

const CheckoutSettings &CheckoutSettings::defaults()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const CheckoutSettings settings;
    return settings;
}

CheckoutSettings CheckoutSettings::fromBusinessMap(const nlohmann::json &business)
{
    CheckoutSettings s;
    // The switches may arrive as a nested object or as JSON text. Anything else is replaced by an
    // empty object, so the flag reads below still have an object to look in.
    nlohmann::json posSettings = decodedIfText(memberOrNull(business, "pos_settings"));
    if (!posSettings.is_object())
        posSettings = nlohmann::json::object();

    // A rate that is missing, unreadable, 0 or negative becomes 1, which keeps the rule that a
    // point is worth more than 0.
    const std::optional<Money> perPoint = backendDecimal4(fields::memberOrNull(business, "redeem_amount_per_unit_rp"));
    s.redeemAmountPerUnitRp = perPoint && *perPoint > Money() ? *perPoint : Money::fromWhole(1);

    // The name is stored trimmed. A blank name, or the literal text null, leaves rpName unset, so
    // toJson can write a real null for it.
    if (auto name = backendText(memberOrNull(business, "rp_name"))) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("null"))
            s.rpName = trimmed;
    }
    s.enableRp = flagOf(business, "enable_rp");

    // Unlike the rate above, 0 is accepted here, since it stands for no minimum; a negative total
    // becomes 0.
    const std::optional<Money> minTotal = backendDecimal4(fields::memberOrNull(business, "min_order_total_for_redeem"));
    s.minOrderTotalForRedeem = minTotal && *minTotal >= Money() ? *minTotal : Money();
    s.minRedeemPoint = wholePoints(memberOrNull(business, "min_redeem_point"));
    s.maxRedeemPoint = wholePoints(memberOrNull(business, "max_redeem_point"));

    s.disableDiscount = flagOf(posSettings, "disable_discount");
    s.disableSuspend = flagOf(posSettings, "disable_suspend");
    s.disableQuotation = flagOf(posSettings, "disable_quotation");
    s.disableCreditSaleButton = flagOf(posSettings, "disable_credit_sale_button");
    s.disableOrderTax = flagOf(posSettings, "disable_order_tax");

    const nlohmann::json modules = decodedIfText(memberOrNull(business, "enabled_modules"));
    if (modules.is_array()) {
        for (const auto &element : modules) {
            // An element without a text form gives an empty optional, which compares unequal to
            // the module name and is passed over.
            if (backendText(element) == QStringLiteral("types_of_service")) {
                s.typesOfServiceEnabled = true;
                break;
            }
        }
    }
    return s;
}

CheckoutSettings CheckoutSettings::decode(const std::optional<QString> &encoded)
{
    if (!encoded || encoded->isEmpty())
        return defaults();
    // Malformed text does not raise here: it gives a discarded value, which fails the object test
    // below.
    const auto json = nlohmann::json::parse(encoded->toStdString(), nullptr, false);
    if (!json.is_object())
        return defaults();
    // The settings are read whenever checkout redraws: a damaged stored text (one nested
    // past what the reading accepts) must give the defaults, not stop the till.
    try {
        return fromBusinessMap(json);
    } catch (const std::exception &) {
        return defaults();
    }
}

nlohmann::ordered_json CheckoutSettings::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["enable_rp"] = enableRp ? 1 : 0;
    json["rp_name"] = textOrNull(rpName);
    json["redeem_amount_per_unit_rp"] = moneyJson(redeemAmountPerUnitRp);
    json["min_order_total_for_redeem"] = moneyJson(minOrderTotalForRedeem);
    json["min_redeem_point"] = minRedeemPoint;
    json["max_redeem_point"] = maxRedeemPoint;
    nlohmann::ordered_json pos = nlohmann::ordered_json::object();
    pos["disable_discount"] = disableDiscount ? 1 : 0;
    pos["disable_suspend"] = disableSuspend ? 1 : 0;
    pos["disable_quotation"] = disableQuotation ? 1 : 0;
    pos["disable_credit_sale_button"] = disableCreditSaleButton ? 1 : 0;
    pos["disable_order_tax"] = disableOrderTax ? 1 : 0;
    // Stored as a nested object, not as text within text; decodedIfText accepts both forms.
    json["pos_settings"] = std::move(pos);
    // Only this one module survives encoding. A business list with other modules beside it reads
    // the same but is written back with a single entry or none.
    json["enabled_modules"] = typesOfServiceEnabled
                                  ? nlohmann::ordered_json::array({"types_of_service"})
                                  : nlohmann::ordered_json::array();
    return json;
}

QString CheckoutSettings::encode() const
{
    // The ordered JSON type keeps keys in the order of insertion, so equal settings always give
    // identical text, which equality and hash depend on.
    return QString::fromStdString(toJson().dump());
}

std::size_t CheckoutSettings::hash() const
{
    return std::size_t(qHash(encode()));
}

} // namespace quillomar
