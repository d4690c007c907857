// The pending-uploads dialog's view of the push job: outcomes arrive translated, and a new
// outcome of the job reaches the dialog at once.
#include "push_fixture.h"

#include "binding/app/push_job_pending_uploads.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"

namespace quillomar::test {
namespace {

using PendingUploadsView = PushFixture;

TEST_F(PendingUploadsView, OutcomesArriveTranslatedAndFollowTheJob)
{
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    PushJobPendingUploads view(push);
    EXPECT_TRUE(view.syncStatuses()().empty());
    EXPECT_EQ(&view.isSyncing(), &push->isSyncing);

    push->syncStatuses.set({{QStringLiteral("SellRequests"),
                             SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"),
                                                 {{QStringLiteral("names"), QStringLiteral("AB-1, AB-2")}})},
                            {QStringLiteral("InventoryStock"), SyncStatus::success()}});
    const PendingUploadStatuses statuses = view.syncStatuses()();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_FALSE(statuses.at(QStringLiteral("SellRequests")).succeeded);
    EXPECT_EQ(statuses.at(QStringLiteral("SellRequests")).message,
              QStringLiteral("Not accepted by the server; kept on this device: AB-1, AB-2"));
    EXPECT_EQ(statuses.at(QStringLiteral("InventoryStock")), (PendingUploadStatus{true, QString()}));
    EXPECT_EQ(view.unSyncedSellRequestCount(), 0u);
}

} // namespace
} // namespace quillomar::test
