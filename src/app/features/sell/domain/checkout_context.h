#pragma once

#include "features/core/core.h"
#include "features/sell/domain/customer_account.h"
#include "features/sell/domain/payment_method_availability.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class CustomerModel;

// What checkout reads from the local boxes. Every reading goes to the boxes afresh (the
// screens call these whenever they redraw) and none ever raises: a box that cannot be read
// gives the stated default.
class CheckoutContext {
public:
    // Where the sales screen's current choices come from: the selected branch's id and the
    // selected customer. Each may be left empty (no branch; no customer selected).
    struct Selection {
        std::function<std::optional<QString>()> currentBusinessLocationId;
        std::function<std::shared_ptr<const CustomerModel>()> selectedCustomer;
    };
    // The composition root registers the selection (ServiceRegistry, Selection as its type);
    // while none is registered there is no branch and no customer.

    // The settings of the one stored business details record; the defaults when there is
    // none, several, or the box cannot be read.
    static CheckoutSettings settings();
    // The methods of the selected branch (PaymentMethodAvailability); cash and card when the
    // boxes cannot be read.
    static std::vector<PaymentMethods> paymentMethods();
    // The customer's account over the stored sales not yet synced (none when the box cannot be
    // read).
    static CustomerAccount account(std::shared_ptr<const CustomerModel> customer);
    // The account of the selected customer, or of an empty customer when none is selected.
    static CustomerAccount selectedAccount();
    static RewardCustomer rewardCustomer();
    // The signed-in user's maximum discount percent; nothing (no limit) when the one stored
    // user has none, a negative or unreadable one, or there is not exactly one user.
    static std::optional<double> maxDiscountPercent();
    // Whether the tax box holds any tax; false when it cannot be read.
    static bool hasTaxRates();
};

} // namespace quillomar
