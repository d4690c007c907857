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
    // amount beyond the exact range) or "Non-cash payments cannot exceed the invoice total.".
    static Money changeFor(const std::vector<std::shared_ptr<const PaymentSellLine>> &payments,
                           Money total);
};

} // namespace quillomar
