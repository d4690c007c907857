#pragma once

#include "packages/pos_online/core/sync_status.h"
#include "packages/pos_online/services/upload_kit.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quillomar {

// The push job's last step: reconciles the stock reservations made on this till with the
// back-end's stock snapshot, for the signed-in business, user and branch.
class StockReconciler {
public:
    // `currentBusinessLocationId`: the branch chosen on this till ("" when none).
    explicit StockReconciler(std::function<QString()> currentBusinessLocationId = {});

    // The stock category's new status, or nothing when it stays (nothing to reconcile with, or
    // the run left its session).
    QCoro::Task<std::optional<SyncStatus>> _reconcileStock(UploadRun run);

private:
    std::function<QString()> currentBusinessLocationId_;
};

} // namespace quillomar
