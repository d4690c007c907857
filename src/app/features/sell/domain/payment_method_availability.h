#pragma once

#include "features/sell/data/model/sells_request.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillomar {

// Which payment methods a branch accepts, from the branch's payment settings text (a JSON
// object from a method's wire name to an object with "is_enabled").
class PaymentMethodAvailability {
public:
    // Cash and card always, in that order; then cheque, bank transfer and other, each when its
    // settings object has "is_enabled" equal to true, the number 1 or the text "1". Absent or
    // unreadable settings give cash and card only.
    static std::vector<PaymentMethods> forLocation(const std::optional<QString> &paymentSettings);
};

} // namespace quillomar
