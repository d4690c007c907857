// One record the back-end refuses never holds the till's uploads back: the back-end that
// answers per record and the one that refuses the whole batch (HTTP 422) both get the other
// records stored in the same run, and the refused sale stays on the device, named with the
// back-end's reason, sent again alone after a pause.
#include "push_fixture.h"

#include "binding/app/push_job_pending_uploads.h"
#include "features/sync_to_online/presentation/sync_to_online_dialog.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "features/local_account/local_account.h"

#include <map>
#include <set>

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

const std::string kReason = "The payments of a sale come to more than a sale can carry.";

class Refusals : public PushFixture {
protected:
    void SetUp() override
    {
        PushFixture::SetUp();
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    }

    enum class Answer {
        // A refusal row for each refused sale, an accepted row for every other record.
        perRecord,
        // HTTP 422 for a batch that carries a refused sale, storing nothing of it.
        wholeBatch,
    };

    // A back-end that stores every record once, by its local id, but the sales named in
    // `refused`; and notes every record each batch carried.
    void answer(Answer how)
    {
        backend.on("POST", kBatchPath, [this, how](const RecordedRequest &request) {
            const Json body = Json::parse(request.body.toStdString());
            std::vector<std::string> carried;
            bool refusedAny = false;
            for (const auto &group : body["sell_requests"])
                for (const auto &entry : group["sells"]) {
                    carried.push_back(entry["local_id"].get<std::string>());
                    refusedAny = refusedAny || refused.contains(carried.back());
                }
            for (const auto &expense : body["expense_requests"]) {
                carried.push_back(expense["local_id"].get<std::string>());
                refusedAny = refusedAny || refused.contains(carried.back());
            }
            batches.push_back(carried);
            if (how == Answer::wholeBatch && refusedAny)
                return ScriptedReply::json({{"message", kReason}}, 422);
            Json sells = Json::array();
            const auto refusal = [](const std::string &localId) {
                return Json{{"status_code", 422}, {"status", "error"}, {"sync_status", 2}, {"message", kReason},
                            {"local_id", localId}};
            };
            for (const auto &group : body["sell_requests"])
                for (const auto &entry : group["sells"]) {
                    const std::string localId = entry["local_id"];
                    if (refused.contains(localId)) {
                        sells.push_back(refusal(localId));
                        continue;
                    }
                    ++stored[localId];
                    sells.push_back(acceptedRow(saleRowOf(entry, nextId++)));
                }
            Json expenses = Json::array();
            for (const auto &expense : body["expense_requests"]) {
                const std::string localId = expense["local_id"];
                if (refused.contains(localId)) {
                    expenses.push_back(refusal(localId));
                    continue;
                }
                ++stored[localId];
                expenses.push_back(acceptedRow({{"local_id", expense["local_id"]}, {"id", nextId++}}));
            }
            return ScriptedReply::json(
                {{"data", {{"sell_requests", sells}, {"sell_returns_request", Json::array()}, {"expense_requests", expenses}}}});
        });
    }

    // Five sales, the third of them one the back-end refuses, and an expense of the same day.
    void storeDay()
    {
        for (const char *invoiceNo : {"CK-1", "CK-2", "CK-3", "CK-4", "CK-5"})
            storeSale(QString::fromLatin1(invoiceNo));
        refused = {"CK-3"};
        auto expense = sampleExpense(11);
        expense->refNo = QStringLiteral("REF-11");
        PosBoxManager::expensesBox().put(expense->modelId(), expense);
    }

    // A fresh device and push job with the day stored, and a back-end answering as told; the
    // records named in `refusing` (else the day's own) are the ones it refuses.
    void startDay(Answer how, std::set<std::string> refusing = {})
    {
        sales().clear();
        PosBoxManager::expensesBox().clear();
        KeptUploads::write({});
        stored.clear();
        batches.clear();
        push = std::make_shared<PosPushToOnlineSyncer>(repository, collaborators);
        push->isOnline().set(true);
        storeDay();
        if (!refusing.empty())
            refused = std::move(refusing);
        answer(how);
    }

    std::vector<QString> unsyncedSales() const
    {
        std::vector<QString> out;
        for (const auto &sale : push->getUnSyncedSellRequests())
            out.push_back(sale->invoiceNo.value_or(QString()));
        return out;
    }

    // A category's outcome as the pending-uploads dialog shows it.
    QString outcomeOf(const QString &entity) const
    {
        PushJobPendingUploads view(push);
        const auto rows = SyncToOnlineDialog::pendingRows(view, view.syncStatuses()(), {}, 0);
        for (const SyncPendingRow &row : rows)
            if (row.entity == entity)
                return row.failure.value_or(QString());
        return QStringLiteral("(no row of ") + entity + QLatin1Char(')');
    }
    QString salesOutcome() const { return outcomeOf(QStringLiteral("SellRequests")); }

    std::vector<QString> unsyncedExpenses() const
    {
        std::vector<QString> out;
        for (const auto &expense : push->getUnSyncedExpensesRequests())
            out.push_back(expense->localId());
        return out;
    }

    std::set<std::string> refused;
    std::map<std::string, int> stored;
    std::vector<std::vector<std::string>> batches;
};

// One kept record's line: its name and the back-end's reason, quoted, each in its own direction.
QString keptLine(const QString &name)
{
    return isolated(name) + QStringLiteral(" \u201c") + isolated(QString::fromStdString(kReason)) + QStringLiteral("\u201d");
}

// The sales' outcome naming the kept sales, with what to do about them.
QString keptSales(const QStringList &invoices)
{
    QStringList lines;
    for (const QString &invoice : invoices)
        lines << keptLine(invoice);
    return QStringLiteral("The server did not take these sales:\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\nEach stays on this device, and its receipt can be printed again from the recent transactions. "
                            "Ask the owner to settle it on the back-end.");
}

const QString kKeptCk3 = keptSales({QStringLiteral("CK-3")});

TEST_F(Refusals, EitherBackEndStoresTheOthersInTheSameRunAndTheRefusedSaleIsKeptAndNamed)
{
    struct Case {
        const char *name;
        Answer how;
        // The local ids of each batch request of the run, in order.
        std::vector<std::vector<std::string>> batches;
    };
    const Case cases[] = {
        {"answered per record", Answer::perRecord, {{"CK-1", "CK-2", "CK-3", "CK-4", "CK-5", "11 Expense"}}},
        // Refused whole, the batch goes again in halves until the refused sale stands alone.
        {"refused whole",
         Answer::wholeBatch,
         {{"CK-1", "CK-2", "CK-3", "CK-4", "CK-5", "11 Expense"},
          {"CK-1", "CK-2", "CK-3"},
          {"CK-1", "CK-2"},
          {"CK-3"},
          {"CK-4", "CK-5", "11 Expense"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startDay(c.how);

        runTask(push->syncNow());
        EXPECT_EQ(batches, c.batches);
        EXPECT_EQ(unsyncedSales(), std::vector<QString>{QStringLiteral("CK-3")});
        EXPECT_TRUE(push->getUnSyncedExpensesRequests().empty());
        const std::map<std::string, int> once = {{"CK-1", 1}, {"CK-2", 1}, {"CK-4", 1}, {"CK-5", 1}, {"11 Expense", 1}};
        EXPECT_EQ(stored, once);
        EXPECT_EQ(salesOutcome(), kKeptCk3);

        // The next runs do not send it with others, and not before its pause is over; the
        // dialog still names it.
        batches.clear();
        storeSale(QStringLiteral("CK-6"));
        clock.advance(PosPushToOnlineSyncer::kSyncIntervalMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-6"}}));
        EXPECT_EQ(salesOutcome(), kKeptCk3);
        batches.clear();
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-3"}}));
        EXPECT_EQ(unsyncedSales(), std::vector<QString>{QStringLiteral("CK-3")});
        EXPECT_EQ(salesOutcome(), kKeptCk3);
        // Refused again: the pause doubles.
        batches.clear();
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_TRUE(batches.empty());
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-3"}}));

        // Once the back-end takes it, it is sent and stored like any other.
        batches.clear();
        refused.clear();
        clock.advance(4 * upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_TRUE(unsyncedSales().empty());
        EXPECT_EQ(stored["CK-3"], 1);
        EXPECT_TRUE(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).succeeded());
    }
}

// A refused sale changed since (edited and saved again) is a new record: it goes at once, in
// the batch with the others, and is judged anew.
TEST_F(Refusals, ARefusedSaleSavedAgainGoesAtOnceWithTheOthers)
{
    storeDay();
    answer(Answer::wholeBatch);
    runTask(push->syncNow());
    ASSERT_EQ(unsyncedSales(), std::vector<QString>{QStringLiteral("CK-3")});

    batches.clear();
    refused.clear();
    storeSale(QStringLiteral("CK-3"));
    storeSale(QStringLiteral("CK-7"));
    clock.advance(PosPushToOnlineSyncer::kSyncIntervalMs);
    runTask(push->syncNow());
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-3", "CK-7"}}));
    EXPECT_TRUE(unsyncedSales().empty());
}

// A batch refused whole that holds more than one refused record still gets every other record
// through: each refused one ends alone, and each is named.
TEST_F(Refusals, TwoRefusedSalesInABatchRefusedWholeEndAloneAndBothAreNamed)
{
    storeDay();
    refused = {"CK-2", "CK-5"};
    answer(Answer::wholeBatch);
    runTask(push->syncNow());
    EXPECT_EQ(unsyncedSales(), (std::vector<QString>{QStringLiteral("CK-2"), QStringLiteral("CK-5")}));
    EXPECT_EQ(stored, (std::map<std::string, int>{{"CK-1", 1}, {"CK-3", 1}, {"CK-4", 1}, {"11 Expense", 1}}));
    EXPECT_EQ(salesOutcome(), keptSales({QStringLiteral("CK-2"), QStringLiteral("CK-5")}));
}

// An expense refused in its row is given what a sale is: set aside, the same growing pause, and
// named with the back-end's reason; the others go in the same run.
TEST_F(Refusals, ARefusedExpenseIsSetAsidePausedAndNamedLikeASale)
{
    struct Case {
        const char *name;
        std::string refusedId;
        QString entity;
        std::function<std::vector<QString>()> unsynced;
        QString kept;
    };
    const Case cases[] = {
        {"a sale", "CK-3", QStringLiteral("SellRequests"), [this] { return unsyncedSales(); }, kKeptCk3},
        {"an expense", "11 Expense", QStringLiteral("ExpenseRequests"), [this] { return unsyncedExpenses(); },
         QStringLiteral("The server did not take these records:\n") + keptLine(QStringLiteral("REF-11"))
             + QStringLiteral("\nEach stays on this device and is sent again later. Ask the owner to settle it on the "
                              "back-end.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startDay(Answer::perRecord, {c.refusedId});

        runTask(push->syncNow());
        EXPECT_EQ(c.unsynced(), std::vector<QString>{QString::fromStdString(c.refusedId)});
        EXPECT_EQ(outcomeOf(c.entity), c.kept);
        // Not with the others, and not before its pause; then alone, and the pause doubles.
        batches.clear();
        storeSale(QStringLiteral("CK-6"));
        clock.advance(PosPushToOnlineSyncer::kSyncIntervalMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-6"}}));
        EXPECT_EQ(outcomeOf(c.entity), c.kept);
        batches.clear();
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{c.refusedId}}));
        batches.clear();
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_TRUE(batches.empty());
        clock.advance(upload_kit::kFirstRefusalPauseMs);
        runTask(push->syncNow());
        EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{c.refusedId}}));
        EXPECT_EQ(outcomeOf(c.entity), c.kept);
    }
}

// What the job learnt of refusals outlives it: after a restart the kept sale and the kept
// expense do not go in the first batch among the others, and are named with their reasons at
// once; once the back-end takes them nothing is kept any more.
TEST_F(Refusals, AfterARestartTheKeptRecordsGoAloneAndAreNamedWithTheirReasons)
{
    storeDay();
    refused = {"CK-3", "11 Expense"};
    answer(Answer::perRecord);
    runTask(push->syncNow());
    ASSERT_EQ(unsyncedSales(), std::vector<QString>{QStringLiteral("CK-3")});
    EXPECT_EQ(KeptUploads::stillKept().size(), 2u);
    // Syncing cannot clear them: a sign-out need not wait for them, but still for anything else.
    const LocalAccountBoxes boxes;
    EXPECT_TRUE(boxes.hasPendingSync());
    EXPECT_FALSE(boxes.hasPendingSyncBesidesKept());
    EXPECT_EQ(boxes.keptRecordNames(), QStringLiteral("CK-3, REF-11"));
    storeSale(QStringLiteral("CK-5B"));
    EXPECT_TRUE(boxes.hasPendingSyncBesidesKept());
    sales().deleteKey(QStringLiteral("CK-5B"));

    push = std::make_shared<PosPushToOnlineSyncer>(repository, collaborators);
    push->isOnline().set(true);
    batches.clear();
    storeSale(QStringLiteral("CK-6"));
    runTask(push->syncNow());
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"CK-6"}, {"CK-3"}, {"11 Expense"}}));
    EXPECT_EQ(salesOutcome(), kKeptCk3);
    EXPECT_NE(outcomeOf(QStringLiteral("ExpenseRequests")).indexOf(keptLine(QStringLiteral("REF-11"))), -1);

    refused.clear();
    clock.advance(4 * upload_kit::kFirstRefusalPauseMs);
    runTask(push->syncNow());
    EXPECT_TRUE(unsyncedSales().empty());
    EXPECT_TRUE(unsyncedExpenses().empty());
    EXPECT_TRUE(KeptUploads::stillKept().empty());
}

} // namespace
} // namespace quillomar::test
