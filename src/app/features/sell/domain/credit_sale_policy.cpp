/*
 * Checks the amount first, then the customer, then the limit, and returns the message key of the
 * first check that fails.
 */
#include "features/sell/domain/credit_sale_policy.h"

#include "features/sell/domain/customer_account.h"

namespace quillomar {

std::optional<QString> CreditSalePolicy::validate(const CustomerAccount &account, Money total)
{
    if (!(total > Money()))
        return QStringLiteral("sale_total_must_be_positive");
    if (!account.isSelected())
        return QStringLiteral("credit_sale_customer_required");
    if (account.isWalkIn())
        return QStringLiteral("credit_sale_walk_in_not_allowed");
    if (const auto limit = account.creditLimit()) {
        // With a limit of 100 and 70 due, a total of 30 passes and 31 is refused.
        if (account.balanceDue() + total > *limit)
            return QStringLiteral("credit_limit_exceeded");
    }
    return std::nullopt;
}

} // namespace quillomar
