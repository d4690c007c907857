/*
 * Answers checkout's questions from the local boxes and the registered selection, turning read
 * failures into defaults. The customer figures all go one way: the selected customer is wrapped in
 * a CustomerAccount, which calls storedSales whenever it needs the unsynced sales. Nothing is
 * cached here, so each call sees the boxes as they are.
 */
#include "features/sell/domain/checkout_context.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillomar {

namespace {

// The registered selection, or an empty one.
const CheckoutContext::Selection &currentSelection()
{
    // Static because the function returns a reference, which must stay valid after the call when
    // nothing is registered.
    static const CheckoutContext::Selection none;
    const auto *registered = ServiceRegistry::instance().existing<CheckoutContext::Selection>();
    return registered ? *registered : none;
}

using box_reads::soleRecord;

// The sales an account counts: those not yet synced, found through the box's pending-work
// index so that checkout's redraws never decode the whole sales history.
std::vector<std::shared_ptr<const SellsRequest>> storedSales()
{
    std::vector<std::shared_ptr<const SellsRequest>> sales;
    try {
        const Box &box = PosBoxManager::sellsBox();
        const QString index = QString::fromLatin1(PendingWorkIndex::kPendingWorkIndex);
        std::vector<BoxKey> keys = box.indexKeys(index, QString::fromLatin1(PendingWorkIndex::kLocalDraftValue));
        const std::vector<BoxKey> unsent = box.indexKeys(index, QString::fromLatin1(PendingWorkIndex::kUnsentValue));
        // The index keeps local drafts and unsent sales under separate values, so both key lists
        // are joined before sorting.
        keys.insert(keys.end(), unsent.begin(), unsent.end());
        // In key order, as the box holds them, so that sums add up in the same order every time.
        std::sort(keys.begin(), keys.end());
        for (const BoxKey &key : keys) {
            if (auto sale = box.get<SellsRequest>(key))
                sales.push_back(std::move(sale));
        }
    } catch (const std::exception &) {
        // A failure part way also drops the sales gathered so far, so an account sees either the
        // full list or none.
        return {};
    }
    return sales;
}

} // namespace

CheckoutSettings CheckoutContext::settings()
{
    try {
        // The conversion lies inside the try as well, so a record whose settings cannot be worked
        // out also ends in the defaults.
        if (const auto details = soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox()))
            return details->checkoutSettings();
    } catch (const std::exception &) {
        warnCurrentError(u"Checkout: the business's settings could not be read; the defaults apply");
    }
    return CheckoutSettings::defaults();
}

std::vector<PaymentMethods> CheckoutContext::paymentMethods()
{
    try {
        const auto &source = currentSelection().currentBusinessLocationId;
        // Both the function and its answer may be missing. Either way, as with a branch that is
        // not stored, paymentSettings stays empty and forLocation decides what that means.
        const std::optional<QString> locationId = source ? source() : std::nullopt;
        std::optional<QString> paymentSettings;
        if (locationId) {
            for (const auto &location : PosBoxManager::businessLocationBox().values<BusinessLocation>()) {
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
    // Passes the function itself, not its result, so the account reads the box when a figure is
    // asked for, not when it is built.
    return CustomerAccount(std::move(customer), &storedSales);
}

CustomerAccount CheckoutContext::selectedAccount()
{
    std::shared_ptr<const CustomerModel> customer;
    // If the source raises, customer stays null, which CustomerAccount treats as an empty
    // customer.
    try {
        const auto &source = currentSelection().selectedCustomer;
        if (source)
            customer = source();
    } catch (const std::exception &) {
        warnCurrentError(u"Checkout: the selected customer could not be read");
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
        const auto user = soleRecord<UserModel>(PosBoxManager::userBox());
        if (!user || !user->maxSalesDiscountPercent)
            return std::nullopt;
        const auto percent = parseReal(*user->maxSalesDiscountPercent);
        // Zero is a real limit and is returned as 0, while "-5" falls through to no limit. The
        // finite check keeps infinity and NaN out of later comparisons.
        if (percent && std::isfinite(*percent) && *percent >= 0)
            return percent;
    } catch (const std::exception &) {
        warnCurrentError(u"Checkout: the user's discount limit could not be read");
    }
    return std::nullopt;
}

bool CheckoutContext::hasTaxRates()
{
    try {
        return !PosBoxManager::taxBox().isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace quillomar
