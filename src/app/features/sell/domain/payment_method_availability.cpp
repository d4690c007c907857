/*
 * Builds the list of accepted payment methods from a fixed base and the optional methods that the
 * settings text switches on.
 */
#include "features/sell/domain/payment_method_availability.h"

#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar {

std::vector<PaymentMethods> PaymentMethodAvailability::forLocation(const std::optional<QString> &paymentSettings)
{
    std::vector<PaymentMethods> methods{PaymentMethods::cash, PaymentMethods::card};
    // With exceptions turned off, malformed or absent text gives a discarded value, which fails
    // the object test below.
    const auto settings =
        nlohmann::json::parse(paymentSettings.value_or(QString()).toStdString(), nullptr, false);
    if (!settings.is_object())
        return methods;
    // This list, not the order of the JSON keys, sets the order of the result.
    for (const auto method : {PaymentMethods::cheque, PaymentMethods::bankTransfer, PaymentMethods::other}) {
        const auto entry = settings.find(paymentMethodName(method).toStdString());
        if (entry == settings.end() || !entry->is_object())
            continue;
        const auto enabled = entry->find("is_enabled");
        if (enabled != entry->end() && fields::flagOf(*enabled, fields::FlagRule::One))
            methods.push_back(method);
    }
    return methods;
}

} // namespace quillomar
