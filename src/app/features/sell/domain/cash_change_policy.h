#pragma once

#include "utils/money.h"

#include <memory>
#include <vector>

namespace quillomar {

class PaymentSellLine;

// The change of a sale paid with one or more payment lines: only cash can be overpaid, and
// the change is what all payments together exceed the total by.
class CashChangePolicy {
public:
    // The change, exact; 0 for an exact or short payment (whether short is allowed is the
    // caller's decision). Raises std::invalid_argument with an English sentence that is shown
    // as it is: "The invoice total must be greater than zero.", "Each payment must be a
    // positive valid amount.", "The payment total is invalid." (the payments add up to an
    // amount beyond the exact range) or "Non-cash payments cannot exceed the invoice total.";
    // or with the message key "payment_amount_too_large" for payments that add up to more
    // than the back-end books (isBookable).
    static Money changeFor(const std::vector<std::shared_ptr<const PaymentSellLine>> &payments,
                           Money total);

    // The payments of a sale are held to what a sale may carry (pricing::kLargestSaleAmount),
    // as its lines are: the back-end stores no sale whose payments together go past it, and
    // such a sale would stay unsent for ever. The change is less than the payments, so it is
    // bounded with them.
    //
    // Whether payments coming to `paid` (a sale's together) are within it: the sale engine's
    // rule, the back-end's own.
    static bool isBookable(Money paid);
    // Whether `paid` stops short of it: what the payment dialogs take, so that the cashier
    // meets the message at the bound itself, never a figure the back-end refuses.
    static bool staysBelowBound(Money paid);
};

} // namespace quillomar
