#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

std::vector<CustomerCPtr> PosPushToOnlineSyncer::getUnSyncedCustomersRequests() const
{
    std::vector<CustomerCPtr> out;
    for (auto &customer : unsentRecords<CustomerModel>(PosBoxManager::customerBox()))
        if (customer->name != QString::fromLatin1(LocalAccountBoxes::kWalkInCustomerName))
            out.push_back(std::move(customer));
    return out;
}

std::size_t PosPushToOnlineSyncer::unSyncedCustomersCount() const
{
    // The index leaves the walk-in customer out, as the getter does.
    return unsentCount(PosBoxManager::customerBox(), [this] { return getUnSyncedCustomersRequests(); });
}

QCoro::Task<> PosPushToOnlineSyncer::_applyToCustomer(SaleCPtr sale)
{
    try {
        co_await CustomerAccount::applySyncedSale(std::move(sale), PosBoxManager::customerBox());
    } catch (...) {
        // The sale stays synced; its customer is brought up to date by the next download.
    }
}

} // namespace quillomar
