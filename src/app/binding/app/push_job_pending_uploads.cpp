/*
 * Presents the push job as a source of pending uploads for the interface. Counts, flags and the
 * sync itself are passed straight to the job, while its statuses are kept here as a translated
 * copy that is rebuilt when they or the interface language change. Waiting shift changes come from
 * the shift drawer instead, looked up on each call.
 */
#include "binding/app/push_job_pending_uploads.h"

#include "features/shift_drawer/shift_drawer.h"
#include "localization/localization_service.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "runtime/service_registry.h"

namespace quillomar {

PushJobPendingUploads::PushJobPendingUploads(std::shared_ptr<PosPushToOnlineSyncer> push) : push_(std::move(push))
{
    // Translates once before subscribing, so the statuses are filled as soon as the object exists.
    // The push job is used here already and must not be null. Both handlers capture this and must
    // not run after the object is gone.
    translateStatuses();
    statusesWatch_ = push_->syncStatuses.subscribe([this](const auto &) { translateStatuses(); });
    // The outcomes are said again in the language the cashier switches to, not only at the next
    // push.
    localeWatch_ = LocalizationService::interfaceChanges().subscribe([this](const auto &) { translateStatuses(); });
}

void PushJobPendingUploads::translateStatuses()
{
    // Starts from an empty map, so a category the job no longer reports disappears; observers get
    // the finished map in one set.
    PendingUploadStatuses translated;
    for (const auto &[category, status] : push_->syncStatuses())
        translated[category] = PendingUploadStatus{status.succeeded(), status.message()};
    statuses_.set(std::move(translated));
}

Observable<bool> &PushJobPendingUploads::isSyncing()
{
    // Returns the job's own observable, so subscribers follow the job directly and a value set
    // here changes the job's flag.
    return push_->isSyncing;
}

Observable<bool> &PushJobPendingUploads::isOnline()
{
    return push_->isOnline();
}

std::size_t PushJobPendingUploads::unSyncedSellRequestCount() const
{
    return push_->unSyncedSellRequestCount();
}

QStringList PushJobPendingUploads::unSyncedSellReturnIds() const
{
    QStringList ids;
    for (QString &id : push_->unSyncedSellReturnIds())
        ids << std::move(id);
    return ids;
}

std::size_t PushJobPendingUploads::unSyncedExpensesCount() const
{
    return push_->unSyncedExpensesCount();
}

std::size_t PushJobPendingUploads::unSyncedCustomersCount() const
{
    return push_->unSyncedCustomersCount();
}

std::size_t PushJobPendingUploads::unSyncedProductsCount() const
{
    return push_->unSyncedProductsCount();
}

PendingUploadsSource::WaitingShiftChanges PushJobPendingUploads::waitingShiftChanges() const
{
    const auto *drawer = ServiceRegistry::instance().existing<ShiftDrawerController>();
    if (!drawer || !drawer->state())
        return {};
    const ShiftDrawerState &state = *drawer->state();
    // Drawer and attendance count separately, so the result is 0 to 2: pendingOpen with pendingIn
    // gives 2, pendingClose alone gives 1.
    WaitingShiftChanges waiting;
    if (state.drawerStatus == DrawerStatus::pendingOpen || state.drawerStatus == DrawerStatus::pendingClose)
        ++waiting.count;
    if (state.attendanceStatus == AttendanceStatus::pendingIn || state.attendanceStatus == AttendanceStatus::pendingOut)
        ++waiting.count;
    // A sign-in error left in lastError does not count once nothing is waiting.
    waiting.waitsForSignIn = waiting.count > 0 && state.lastError == QLatin1String(kWaitsForSignIn);
    return waiting;
}

QCoro::Task<> PushJobPendingUploads::syncNow()
{
    return push_->syncNow();
}

} // namespace quillomar
