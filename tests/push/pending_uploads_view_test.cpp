// The pending-uploads dialog's view of the push job: outcomes arrive translated, and a new
// outcome of the job reaches the dialog at once.
#include "push_fixture.h"

#include "binding/app/push_job_pending_uploads.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"

namespace quillomar::test {
namespace {

using PendingUploadsView = PushFixture;

// The outcomes are set straight on the job's observable, so no batch is sent and no back-end
// handler is needed. What is tested is the path from the job's status map through the view to
// finished text.
TEST_F(PendingUploadsView, OutcomesArriveTranslatedAndFollowTheJob)
{
    LocalizationState::registerFresh();
    // Fixed explicitly because an expected message below is compared with literal English text.
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    PushJobPendingUploads view(push);
    EXPECT_TRUE(view.syncStatuses()().empty());
    // Compares addresses, not values: the view must hand out the job's own observable, so that a
    // subscriber hears each change of the job directly. A copy with an equal value would fail
    // here.
    EXPECT_EQ(&view.isSyncing(), &push->isSyncing);

    // A failure carries a message key and its parameters, not a finished sentence. That is what
    // lets the view say the same outcome again in another language later on.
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
    // The failure above names two sales, yet the count stays 0: counts come from the boxes, where
    // nothing was stored, and not from the outcomes.
    EXPECT_EQ(view.unSyncedSellRequestCount(), 0u);

    // Switched to Arabic, the outcomes are said in Arabic at once, not at the next push.
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    EXPECT_EQ(view.syncStatuses()().at(QStringLiteral("SellRequests")).message,
              translateParams(QStringLiteral("sync_msg_rejected_kept"),
                              {{QStringLiteral("names"), QStringLiteral("AB-1, AB-2")}}));
    // The comparison above would also hold if both sides had stayed in English, so this checks
    // that the text really begins in Arabic.
    EXPECT_TRUE(view.syncStatuses()().at(QStringLiteral("SellRequests")).message.startsWith(QStringLiteral("لم")));
    // The language is set through static calls and outlives this test, so it is put back for the
    // tests that run after it in the same program.
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
}

// The dialog's counts come from the boxes' indexes, not from reading every unsent record: they
// must still agree, step by step, with what the push job would gather.
TEST_F(PendingUploadsView, CountsFollowEverySaveSendAcknowledgementRefusalAndDeletion)
{
    // One view serves all the steps, so its counts have to follow the boxes after it was built.
    PushJobPendingUploads view(push);
    const auto storeReturn = [this](const QString &invoiceNo) {
        auto sellReturn = linelessReturn(invoiceNo, false);
        sales().put(sellReturn->modelId(), sellReturn);
        return sellReturn->modelId();
    };
    // Filled only when the step that saves the return runs. The steps capture it by reference, so
    // the last one deletes by the key known then; reordering them would delete by an empty key.
    QString returnKey;
    const auto refuseEverything = [this] {
        // A well-formed reply that acknowledges no row at all, so every record sent has to stay
        // unsent.
        backend.on("POST", kBatchPath, ScriptedReply::json({{"data", {{"sell_requests", nlohmann::json::array()}}}}));
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        // What must be left unsent after the step, as totals and not as changes.
        std::size_t sales, returns, expenses, customers, products;
    };
    // Each step starts from what the earlier ones left in the boxes, so inserting or moving one
    // changes the expected totals of those after it.
    const std::vector<Step> steps = {
        {"nothing yet", [] {}, 0, 0, 0, 0, 0},
        {"three sales saved",
         [&] {
             for (const char *invoiceNo : {"AB-1", "AB-2", "AB-3"})
                 storeSale(QString::fromLatin1(invoiceNo));
         },
         3, 0, 0, 0, 0},
        {"a draft saved: never uploaded", [&] { storeSale(QStringLiteral("AB-4"), QStringLiteral("draft")); }, 3, 0, 0, 0, 0},
        {"a return saved", [&] { returnKey = storeReturn(QStringLiteral("AB-90")); }, 3, 1, 0, 0, 0},
        {"an expense, a customer and a product saved",
         [&] {
             auto expense = sampleExpense(11);
             PosBoxManager::expensesBox().put(expense->modelId(), expense);
             auto customer = offlineCustomer(QStringLiteral("c-new"), QStringLiteral("Lina"));
             PosBoxManager::customerBox().put(customer->modelId(), customer);
             auto product = localProduct(QStringLiteral("p-local"), QStringLiteral("Iced tea"));
             PosBoxManager::productBox().put(product->modelId(), product);
         },
         3, 1, 1, 1, 1},
        {"sent and refused: all kept", [&] {
             refuseEverything();
             runTask(push->syncNow());
         },
         3, 1, 1, 1, 1},
        {"sent and acknowledged (the return waits for its sale)", [&] {
             // Registered here and not up front, because it has to take over the batch path from
             // the refusing handler of the step before.
             acknowledgeEverything();
             runTask(push->syncNow());
         },
         0, 1, 0, 0, 0},
        {"a synced sale saved again", [&] { storeSale(QStringLiteral("AB-2")); }, 1, 1, 0, 0, 0},
        {"a synced sale deleted, then the unsent one", [&] {
             // AB-1 is synced and no longer counted, AB-2 was saved again and is. The count must
             // go 1, 1, 0; an index that subtracted for both deletions would go wrong here.
             sales().deleteKey(QStringLiteral("AB-1"));
             sales().deleteKey(QStringLiteral("AB-2"));
         },
         0, 1, 0, 0, 0},
        {"the return deleted", [&] { sales().deleteKey(returnKey); }, 0, 0, 0, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(view.unSyncedSellRequestCount(), step.sales);
        EXPECT_EQ(std::size_t(view.unSyncedSellReturnIds().size()), step.returns);
        EXPECT_EQ(view.unSyncedExpensesCount(), step.expenses);
        EXPECT_EQ(view.unSyncedCustomersCount(), step.customers);
        EXPECT_EQ(view.unSyncedProductsCount(), step.products);
        // The same as the push job would gather now.
        EXPECT_EQ(push->getUnSyncedSellRequests().size(), step.sales);
        QStringList gatheredReturns;
        for (const auto &sellReturn : push->getUnSyncedSellReturnRequests())
            gatheredReturns << sellReturn->modelId();
        // Compares the ids in order too, so the view must list the returns in the order in which
        // the job gathers them.
        EXPECT_EQ(view.unSyncedSellReturnIds(), gatheredReturns);
        EXPECT_EQ(push->getUnSyncedExpensesRequests().size(), step.expenses);
        EXPECT_EQ(push->getUnSyncedCustomersRequests().size(), step.customers);
        EXPECT_EQ(push->getUnSyncedProductRequests().size(), step.products);
        // Customers and products are left out of the sum on purpose of the check: only sales,
        // returns and expenses make it true. After the acknowledgement it is 0 + 1 + 0, still true
        // because of the return.
        EXPECT_EQ(push->_hasUnsentUploads(), step.sales + step.returns + step.expenses > 0);
    }
}

} // namespace
} // namespace quillomar::test
