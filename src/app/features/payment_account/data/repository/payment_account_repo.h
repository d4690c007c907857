#pragma once

#include "features/failure/failure.h"

#include <memory>
#include <vector>

namespace quillomar {

class PaymentAccount;

// Where payments and expenses read the accounts kept in the box "payment_accounts". Every call
// reads the open box anew, in key order; an error of the local store comes back as a
// BusinessFailure carrying its text, never raised.
class BasePaymentAccountRepo {
public:
    using Accounts = std::vector<std::shared_ptr<const PaymentAccount>>;

    virtual ~BasePaymentAccountRepo() = default;
    // Every account that is not closed.
    virtual Outcome<Accounts> getPaymentAccounts() const = 0;
};

class PaymentAccountRepoImpl final : public BasePaymentAccountRepo {
public:
    Outcome<Accounts> getPaymentAccounts() const override;
};

} // namespace quillomar
