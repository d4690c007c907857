#include "features/sell/domain/payment_method_availability.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// The back-end writes the switch as a boolean, a number or a text; the four-letter text "true"
// is not one of its forms and does not enable.
bool isEnabledValue(const nlohmann::json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value == 1;
    if (value.is_string())
        return value.get_ref<const std::string &>() == "1";
    return false;
}

} // namespace

std::vector<PaymentMethods> PaymentMethodAvailability::forLocation(const std::optional<QString> &paymentSettings)
{
    std::vector<PaymentMethods> methods{PaymentMethods::cash, PaymentMethods::card};
    const auto settings =
        nlohmann::json::parse(paymentSettings.value_or(QString()).toStdString(), nullptr, false);
    if (!settings.is_object())
        return methods;
    for (const auto method : {PaymentMethods::cheque, PaymentMethods::bankTransfer, PaymentMethods::other}) {
        const auto entry = settings.find(paymentMethodName(method).toStdString());
        if (entry == settings.end() || !entry->is_object())
            continue;
        const auto enabled = entry->find("is_enabled");
        if (enabled != entry->end() && isEnabledValue(*enabled))
            methods.push_back(method);
    }
    return methods;
}

} // namespace quillomar
