#include "features/sell/domain/checkout_context.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/backend_value.h"

#include <cmath>
#include <exception>

namespace quillomar {

namespace {

CheckoutContext::Selection &installedSelection()
{
    static CheckoutContext::Selection selection;
    return selection;
}

// The only record of a box when it holds exactly one, of the given type.
template <typename T>
std::shared_ptr<const T> soleRecord(const Box &box)
{
    if (box.length() != 1)
        return nullptr;
    const auto records = box.records();
    return records.empty() ? nullptr : std::dynamic_pointer_cast<const T>(records.front());
}

std::vector<std::shared_ptr<const SellsRequest>> storedSales()
{
    try {
        return PosBoxManager().sellsBox().values<SellsRequest>();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

void CheckoutContext::setSelection(Selection selection)
{
    installedSelection() = std::move(selection);
}

CheckoutSettings CheckoutContext::settings()
{
    try {
        if (const auto details = soleRecord<BusinessDetailsModel>(PosBoxManager().businessDetailsBox()))
            return details->checkoutSettings();
    } catch (const std::exception &) {
    }
    return CheckoutSettings::defaults();
}

std::vector<PaymentMethods> CheckoutContext::paymentMethods()
{
    try {
        const auto &source = installedSelection().currentBusinessLocationId;
        const std::optional<QString> locationId = source ? source() : std::nullopt;
        std::optional<QString> paymentSettings;
        if (locationId) {
            for (const auto &location : PosBoxManager().businessLocationBox().values<BusinessLocation>()) {
                if (location->id == *locationId) {
                    paymentSettings = location->defaultPaymentAccounts;
                    break;
                }
            }
        }
        return PaymentMethodAvailability::forLocation(paymentSettings);
    } catch (const std::exception &) {
        return {PaymentMethods::cash, PaymentMethods::card};
    }
}

CustomerAccount CheckoutContext::account(std::shared_ptr<const CustomerModel> customer)
{
    return CustomerAccount(std::move(customer), &storedSales);
}

CustomerAccount CheckoutContext::selectedAccount()
{
    std::shared_ptr<const CustomerModel> customer;
    try {
        const auto &source = installedSelection().selectedCustomer;
        if (source)
            customer = source();
    } catch (const std::exception &) {
    }
    return account(std::move(customer));
}

RewardCustomer CheckoutContext::rewardCustomer()
{
    return selectedAccount().rewardCustomer();
}

std::optional<double> CheckoutContext::maxDiscountPercent()
{
    try {
        const auto user = soleRecord<UserModel>(PosBoxManager().userBox());
        if (!user || !user->maxSalesDiscountPercent)
            return std::nullopt;
        const auto percent = parseReal(*user->maxSalesDiscountPercent);
        if (percent && std::isfinite(*percent) && *percent >= 0)
            return percent;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

bool CheckoutContext::hasTaxRates()
{
    try {
        return !PosBoxManager().taxBox().isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace quillomar
