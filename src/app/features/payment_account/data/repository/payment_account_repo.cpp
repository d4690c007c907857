/*
 * Hands the payment account box and a filter to the shared box reader, so that closed accounts
 * never reach the caller.
 */
#include "features/payment_account/data/repository/payment_account_repo.h"

#include "features/core/core.h"
#include "features/payment_account/data/model/payment_account.h"

namespace quillomar {

Outcome<BasePaymentAccountRepo::Accounts> PaymentAccountRepoImpl::getPaymentAccounts() const
{
    return box_reads::readAll<PaymentAccount>(
        &PosBoxGetter::paymentAccountBox, [](const PaymentAccount &account) { return !account.isClosed; });
}

} // namespace quillomar
