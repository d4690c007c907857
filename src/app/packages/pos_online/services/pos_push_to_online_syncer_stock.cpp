/*
 * Runs one stock reconciliation for the current business, user and location, and turns its outcome
 * into the inventory stock status. The ids are read once at the start and handed to the snapshot
 * service together with the reservation ledger, a check that they still hold, and a catalogue
 * look-up. After the wait, nothing is written unless the syncer still exists and its session is
 * the same.
 */
#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

// ---- stock ---------------------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::_reconcileStock(QString token)
{
    // The syncer can be destroyed while the reconciliation is suspended, so this pointer is tested
    // before a member is used after the wait.
    QPointer<PosPushToOnlineSyncer> self(this);
    if (!_sameSession(token) || !ServiceRegistry::instance().isRegistered<BaseHttpService>())
        co_return;
    const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
    const auto user = soleRecord<UserModel>(PosBoxManager::userBox());
    const auto locationOf = collaborators_.currentBusinessLocationId;
    const QString location = locationOf ? locationOf() : QString();
    if (!business || !user || location.isEmpty())
        co_return;
    const std::int64_t businessId = business->id;
    const std::int64_t userId = user->id;
    Box &ledgerBox = PosBoxManager::box(box_names::stockReservations);
    StockReservationLedger ledger(ledgerBox);
    // Captures by value, as it is called from the service. A switch from location A to B, or
    // another business or user id, makes it false; so does a box read that throws.
    const auto isCurrent = [self, token, location, locationOf, businessId, userId] {
        if (!self || !self->_sameSession(token) || !locationOf || locationOf() != location)
            return false;
        try {
            const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
            const auto user = soleRecord<UserModel>(PosBoxManager::userBox());
            return business && user && business->id == businessId && user->id == userId;
        } catch (...) {
            return false;
        }
    };
    // A row with an id is stored under it (VariationModel::modelId): the few rows the reply
    // refreshes are looked up by key, not found in the decoded catalogue.
    const auto catalog = [](const std::vector<QString> &variationIds) {
        const Box &box = PosBoxManager::variationBox();
        StockReservationLedger::CatalogRows rows;
        for (const QString &id : variationIds) {
            // An id without a stored row is skipped, so the result can be shorter than the ids and
            // positions don't correspond.
            if (auto row = box.get<VariationModel>(BoxKey(id)))
                rows.push_back(std::move(row));
        }
        return rows;
    };
    auto service = std::make_shared<StockSnapshotService>(ServiceRegistry::instance().find<BaseHttpService>(), ledger,
                                                          isCurrent, catalog);
    const StockSnapshotOutcome outcome =
        co_await service->reconcile(QString::number(businessId), location, QString::number(userId));
    if (!self || !self->_sameSession(token))
        co_return;
    switch (outcome) {
    case StockSnapshotOutcome::held:
        setStatus(inventoryStockKey, SyncStatus::failure(QStringLiteral("inventory_reconciliation_required")));
        break;
    case StockSnapshotOutcome::reconciled:
    case StockSnapshotOutcome::noReservations:
        setStatus(inventoryStockKey, SyncStatus::success());
        break;
    // The earlier status stays as it was.
    case StockSnapshotOutcome::sessionChanged:
        break;
    }
}

} // namespace quillomar
