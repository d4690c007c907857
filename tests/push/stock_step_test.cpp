// The last step of every run: the stock reservation ledger against the back-end's snapshot.
#include "push_fixture.h"

#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/user_model.h"
#include "features/sell/data/stock/stock_snapshot_service.h"
#include "runtime/service_registry.h"
#include "stock/stock_fixture.h"

namespace quillomar::test {
namespace {

// The step is given a branch, a business, a user and a registered HTTP service before a run
// starts. The ids matter: the ledger key "7:2:315" used below begins with business id 7 and branch
// 2, so changing either here without the key would leave the entry under another business or
// branch.
class StockStep : public PushFixture {
protected:
    void SetUp() override
    {
        // The lambda reads the member at each call, so a test can change the branch between two
        // runs. It is set ahead of the base SetUp so that whatever is built there from the
        // collaborators already has it.
        collaborators.currentBusinessLocationId = [this] { return location; };
        PushFixture::SetUp();
        auto business = std::make_shared<BusinessDetailsModel>();
        business->id = 7;
        PosBoxManager::businessDetailsBox().put(QStringLiteral("7"), business);
        auto user = std::make_shared<UserModel>();
        user->id = 5;
        PosBoxManager::userBox().put(QStringLiteral("5"), user);
        ServiceRegistry::instance().put<BaseHttpService>(http);
    }
    void TearDown() override
    {
        // The registry is shared by the whole process, so an entry left behind would reach the
        // next test.
        ServiceRegistry::instance().remove<BaseHttpService>(true);
        PushFixture::TearDown();
    }
    Box &ledger() const { return PosBoxManager::box(box_names::stockReservations); }
    std::optional<SyncStatus> stockStatus() const
    {
        const auto &statuses = push->syncStatuses();
        const auto found = statuses.find(PosPushToOnlineSyncer::inventoryStockKey);
        // An empty result means no status was reported for the stock step, which a test can tell
        // from a reported failure.
        return found == statuses.end() ? std::nullopt : std::optional<SyncStatus>(found->second);
    }

    QString location = QStringLiteral("2");
};

TEST_F(StockStep, RunsEvenWithNothingToSendAndReportsTheLedger)
{
    // Nothing held: reconciled without a request.
    runTask(push->syncNow());
    EXPECT_TRUE(backend.requestsTo("POST", kBatchPath).empty());
    EXPECT_EQ(stockStatus(), SyncStatus::success());

    // Holds the back-end cannot confirm stay, and the till is told.
    ledger().putValue(QStringLiteral("entries"), {{"7:2:315", stockEntry(315, {{"A-1", 2}})}});
    backend.on("POST", QString::fromLatin1(StockSnapshotService::kPath), ScriptedReply::json({{"message", "x"}}, 500));
    runTask(push->syncNow());
    EXPECT_EQ(backend.requestsTo("POST", QString::fromLatin1(StockSnapshotService::kPath)).size(), 1u);
    EXPECT_EQ(stockStatus(), SyncStatus::failure(QStringLiteral("inventory_reconciliation_required")));

    // Without a chosen branch nothing is asked and the status stays.
    location.clear();
    runTask(push->syncNow());
    // The count covers the whole test, so one request still means this run added none.
    EXPECT_EQ(backend.requestsTo("POST", QString::fromLatin1(StockSnapshotService::kPath)).size(), 1u);
    EXPECT_EQ(stockStatus(), SyncStatus::failure(QStringLiteral("inventory_reconciliation_required")));
}

} // namespace
} // namespace quillomar::test
