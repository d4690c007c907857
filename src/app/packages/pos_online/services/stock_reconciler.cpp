/*
 * Reconciles this till's stock reservations with the back-end's snapshot and turns the outcome
 * into a sync status. Business, user and branch are read once at the start, and the snapshot
 * service gets a check that compares them with the current ones, so that it can tell when the
 * session changed while it waited. An empty result means there is no new status to report, which
 * is different from a failure.
 */
#include "packages/pos_online/services/stock_reconciler.h"

#include "features/core/core.h"
#include "features/sell/sell.h"
#include "features/variations/variations.h"
#include "networking/base_http_service.h"
#include "runtime/service_registry.h"

namespace quillomar {

using box_reads::soleRecord;

StockReconciler::StockReconciler(std::function<QString()> currentBusinessLocationId)
    : currentBusinessLocationId_(std::move(currentBusinessLocationId))
{
}

QCoro::Task<std::optional<SyncStatus>> StockReconciler::_reconcileStock(UploadRun run)
{
    if (!run.current() || !ServiceRegistry::instance().isRegistered<BaseHttpService>())
        co_return std::nullopt;
    const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
    const auto user = soleRecord<UserModel>(PosBoxManager::userBox());
    // Copied into a local so that the check below owns its getter and does not reach through this
    // object after the await.
    const auto locationOf = currentBusinessLocationId_;
    const QString location = locationOf ? locationOf() : QString();
    if (!business || !user || location.isEmpty())
        co_return std::nullopt;
    const std::int64_t businessId = business->id;
    const std::int64_t userId = user->id;
    Box &ledgerBox = PosBoxManager::box(box_names::stockReservations);
    StockReservationLedger ledger(ledgerBox);
    // Holds ids by value, not the records read above: the boxes are read again at each call, so a
    // new sign-in, another business or another branch shows up as a mismatch.
    const auto isCurrent = [run, location, locationOf, businessId, userId] {
        if (!run.current() || !locationOf || locationOf() != location)
            return false;
        try {
            const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox());
            const auto user = soleRecord<UserModel>(PosBoxManager::userBox());
            return business && user && business->id == businessId && user->id == userId;
        } catch (...) {
            // A box that cannot be read counts as a changed session instead of letting the
            // exception out of the check.
            return false;
        }
    };
    // A row with an id is stored under it (VariationModel::modelId): the few rows the reply
    // refreshes are looked up by key, not found in the decoded catalogue.
    const auto catalog = [](const std::vector<QString> &variationIds) {
        const Box &box = PosBoxManager::variationBox();
        StockReservationLedger::CatalogRows rows;
        // Ids without a stored row are skipped, so the result can be shorter than the list asked
        // for.
        for (const QString &id : variationIds) {
            if (auto row = box.get<VariationModel>(BoxKey(id)))
                rows.push_back(std::move(row));
        }
        return rows;
    };
    auto service = std::make_shared<StockSnapshotService>(ServiceRegistry::instance().find<BaseHttpService>(), ledger,
                                                          isCurrent, catalog);
    const StockSnapshotOutcome outcome =
        co_await service->reconcile(QString::number(businessId), location, QString::number(userId));
    // The run may have ended during the await; its outcome is then dropped, whatever it was.
    if (!run.current())
        co_return std::nullopt;
    switch (outcome) {
    case StockSnapshotOutcome::held:
        co_return SyncStatus::failure(QStringLiteral("inventory_reconciliation_required"));
    case StockSnapshotOutcome::reconciled:
    case StockSnapshotOutcome::noReservations:
        co_return SyncStatus::success();
    // Leaves the switch for the same empty result as a run that is over.
    case StockSnapshotOutcome::sessionChanged:
        break;
    }
    co_return std::nullopt;
}

} // namespace quillomar
