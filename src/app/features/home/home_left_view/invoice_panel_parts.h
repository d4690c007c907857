#pragma once

#include "features/customer/customer.h"
#include "features/sell/sell.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillomar {

// What the invoice panel changes of the invoice summary besides its count and subtotal.
class InvoiceAdjustmentsEditor {
public:
    virtual ~InvoiceAdjustmentsEditor() = default;

    // Discount 0 of type fixed, shipping 0, points 0.
    virtual void resetAdjustments() = 0;
    // Accepts the whole set, or refuses it with a message key and changes nothing.
    virtual std::optional<QString> setAdjustments(DiscountType discountType, Money discountValue,
                                                  Money shipping, std::int64_t rewardPoints) = 0;
    // Forgets the redeemed reward points.
    virtual void clearRewardPoints() = 0;
};

// What the invoice panel changes of the customer selection.
class CustomerSelection {
public:
    virtual ~CustomerSelection() = default;

    virtual void selectContact(const CustomerModel &customer) = 0;
    // Called whenever a customer of another identity is selected; replaces any earlier hook.
    virtual void setOnCustomerChanged(std::function<void()> hook) = 0;
};

} // namespace quillomar
