/*
 * Reads the unsent expenses and their number from the expenses box; the count needs no records
 * when the box keeps its pending-work index.
 */
#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

std::vector<ExpenseCPtr> PosPushToOnlineSyncer::getUnSyncedExpensesRequests() const
{
    return unsentRecords<ExpenseRequest>(PosBoxManager::expensesBox());
}

std::size_t PosPushToOnlineSyncer::unSyncedExpensesCount() const
{
    return unsentCount(PosBoxManager::expensesBox(), [this] { return getUnSyncedExpensesRequests(); });
}

} // namespace quillomar
