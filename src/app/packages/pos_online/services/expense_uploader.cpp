/*
 * Reads the unsent expenses from their box, and after a reply marks as synced those the back-end
 * accepted.
 */
#include "packages/pos_online/services/expense_uploader.h"

#include "features/expenses/expenses.h"
#include "packages/pos_online/services/upload_kit.h"

namespace quillomar {

using namespace upload_kit;

ExpenseUploader::Expenses ExpenseUploader::unsent() const
{
    return unsentRecords<ExpenseRequest>(PosBoxManager::expensesBox());
}

std::size_t ExpenseUploader::unsentCount() const
{
    // The qualifier is needed: the member of the same name hides the helper.
    return upload_kit::unsentCount(PosBoxManager::expensesBox(), [this] { return unsent(); });
}

void ExpenseUploader::applyAcknowledgements(const Expenses &sent, const std::set<QString> &acceptedExpenseIds) const
{
    // Walking the sent list means an accepted id that was not sent changes nothing.
    for (const auto &expense : sent) {
        if (acceptedExpenseIds.count(expense->localId()) && !expense->isSynced())
            markStoredExpenseSynced(*expense);
    }
}

} // namespace quillomar
