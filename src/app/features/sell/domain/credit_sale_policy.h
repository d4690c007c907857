#pragma once

#include "utils/money.h"

#include <QString>

#include <optional>

namespace quillomar {

class CustomerAccount;

// Whether a sale may be recorded on credit for the account's customer.
class CreditSalePolicy {
public:
    // First failure wins: "sale_total_must_be_positive", "credit_sale_customer_required",
    // "credit_sale_walk_in_not_allowed", "credit_limit_exceeded" (the balance due and the
    // total together above the limit); nothing when allowed. A credit limit of 0 refuses every
    // credit sale; no readable limit means no limit.
    static std::optional<QString> validate(const CustomerAccount &account, Money total);
};

} // namespace quillomar
