#pragma once

#include "features/sync_to_online/pending_uploads_source.h"

#include <memory>

namespace quillomar {

class PosPushToOnlineSyncer;

// The push job as the pending-uploads dialog reads it: its flags, its last outcomes translated
// into the cashier's language, the counts of what a push would gather now, and its sync button.
class PushJobPendingUploads final : public PendingUploadsSource {
public:
    explicit PushJobPendingUploads(std::shared_ptr<PosPushToOnlineSyncer> push);

    Observable<bool> &isSyncing() override;
    Observable<bool> &isOnline() override;
    Observable<PendingUploadStatuses> &syncStatuses() override { return statuses_; }

    std::size_t unSyncedSellRequestCount() const override;
    QStringList unSyncedSellReturnIds() const override;
    std::size_t unSyncedExpensesCount() const override;
    std::size_t unSyncedCustomersCount() const override;
    std::size_t unSyncedProductsCount() const override;
    // The shift drawer's, when one is registered.
    WaitingShiftChanges waitingShiftChanges() const override;

    QCoro::Task<> syncNow() override;

private:
    void translateStatuses();

    std::shared_ptr<PosPushToOnlineSyncer> push_;
    Observable<PendingUploadStatuses> statuses_;
    ObservableSubscription statusesWatch_;
    ObservableSubscription localeWatch_;
};

} // namespace quillomar
