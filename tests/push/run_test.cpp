// The push job's schedule on the fake clock, its guards and the session-change lock.
#include "push_fixture.h"

#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include "runtime/background_priority.h"
#include "runtime/detached_task.h"

#include <QCoroTimer>
#include <QThreadPool>

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

// Processes events until the condition holds (a minute of real time at most: a safety net that
// a slow but correct run on a loaded machine never reaches).
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer limit(60000);
    while (!condition() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The real repository, noting on the application clock when the batch leaves, and calling
// afterReply (when set) once each batch's outcome is back.
class TimedRepository final : public PosSellRepository {
public:
    explicit TimedRepository(std::shared_ptr<PosSellRepository> inner) : inner_(std::move(inner)) {}
    QCoro::Task<Outcome<SyncResponse>> syncCachedSellsWithOnlinePos(
        std::vector<SellsRequestCPtr> sales, std::vector<std::shared_ptr<const ExpenseRequest>> expenses,
        std::vector<std::shared_ptr<const CustomerModel>> customers,
        std::vector<std::shared_ptr<const ProductModel>> products) override
    {
        sentAt = Clock::current().elapsedMs();
        Outcome<SyncResponse> outcome = co_await inner_->syncCachedSellsWithOnlinePos(
            std::move(sales), std::move(expenses), std::move(customers), std::move(products));
        if (afterReply)
            afterReply();
        co_return outcome;
    }
    std::function<void()> afterReply;
    QCoro::Task<ReturnPreparation> prepareReturnForSync(SellReturnRequestCPtr candidate) override
    {
        return inner_->prepareReturnForSync(std::move(candidate));
    }
    QCoro::Task<SyncResponse> syncReturn(SellReturnRequestCPtr prepared) override
    {
        return inner_->syncReturn(std::move(prepared));
    }
    QCoro::Task<SentReturnFinding> findSentReturn(SellReturnRequestCPtr sent, std::vector<SellReturnRequestCPtr> settled) override
    {
        return inner_->findSentReturn(std::move(sent), std::move(settled));
    }
    QCoro::Task<std::vector<SellsRequestCPtr>> recoverAlreadySyncedSales(std::vector<SellsRequestCPtr> sales) override
    {
        return inner_->recoverAlreadySyncedSales(std::move(sales));
    }
    qint64 sentAt = -1;

private:
    std::shared_ptr<PosSellRepository> inner_;
};

class PushRun : public PushFixture {
protected:
    std::size_t batches() const { return backend.requestsTo("POST", kBatchPath).size(); }
};

TEST_F(PushRun, TicksEveryThirtySecondsDroppingTicksDuringARun)
{
    storeSale(QStringLiteral("AB-1"));
    // The reply takes a moment of real time, so the run is still in flight while the fake
    // clock moves on.
    backend.on("POST", kBatchPath, ScriptedReply::json({{"data", Json::object()}}).after(300));
    push->start();
    clock.advance(29'999);
    drainEvents();
    EXPECT_EQ(batches(), 0u);
    clock.advance(1);
    ASSERT_TRUE(waitFor([this] { return batches() == 1; }));
    EXPECT_TRUE(push->isRunning());
    EXPECT_TRUE(push->isSyncing());
    // A session change waits for the run, and a tick during the run is dropped.
    EXPECT_FALSE(push->beginSessionChange());
    clock.advance(30'000);
    ASSERT_TRUE(waitFor([this] { return !push->isRunning(); }));
    EXPECT_FALSE(push->isSyncing());
    EXPECT_EQ(batches(), 1u);

    // While the lock is held ticks and the sync button do nothing.
    EXPECT_TRUE(push->beginSessionChange());
    EXPECT_FALSE(push->beginSessionChange());
    clock.advance(30'000);
    runTask(push->syncNow());
    drainEvents();
    EXPECT_EQ(batches(), 1u);
    push->endSessionChange();
    clock.advance(30'000);
    ASSERT_TRUE(waitFor([this] { return batches() == 2 && !push->isRunning(); }));

    // Closed: neither the timer nor a call sends anything.
    push->close();
    clock.advance(60'000);
    runTask(push->syncNow());
    drainEvents();
    EXPECT_EQ(batches(), 2u);
}

TEST_F(PushRun, NothingHappensOfflineOrSignedOut)
{
    storeSale(QStringLiteral("AB-1"));
    acknowledgeEverything();
    push->syncStatuses.set({{PosPushToOnlineSyncer::sellRequestsKey, SyncStatus::failure(QStringLiteral("earlier"))}});
    struct Case {
        const char *what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"offline", [this] { push->isOnline().set(false); }},
        {"no token", [this] { runTask(store_->remove(PreferenceKeys::token)); }},
        {"empty token", [this] { setToken(QString()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        push->isOnline().set(true);
        setToken(QStringLiteral("Bearer one"));
        c.arrange();
        runTask(push->syncNow());
        EXPECT_EQ(batches(), 0u);
        EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).messageKey(), QStringLiteral("earlier"));
    }
}

TEST_F(PushRun, SignInDuringTheFlightLeavesTheReplyUnapplied)
{
    storeSale(QStringLiteral("AB-1"));
    backend.on("POST", kBatchPath, [this](const RecordedRequest &request) {
        startDetached(store_->write(PreferenceKeys::token, "Bearer two"));
        const Json body = Json::parse(request.body.toStdString());
        return ScriptedReply::json(
            {{"data", {{"sell_requests", Json::array({acceptedRow(saleRowOf(body["sell_requests"][0]["sells"][0], 900))})}}}});
    });
    QStringList events;
    auto listening = EventBusDispatcher::stream().listen([&events](const PosEventState &event) { events << toString(event); });
    runTask(push->syncNow());
    drainEvents();
    EXPECT_FALSE(storedSale(QStringLiteral("AB-1"))->isSynced());
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(push->isRunning());
    // The new session sends it again.
    acknowledgeEverything();
    runTask(push->syncNow());
    EXPECT_TRUE(storedSale(QStringLiteral("AB-1"))->isSynced());
}

TEST_F(PushRun, HooksNeverHoldTheRunLongerThanTwentySeconds)
{
    backend.on("POST", kBatchPath, ScriptedReply::json({{"data", Json::object()}}));
    auto timed = std::make_shared<TimedRepository>(repository);
    struct Case {
        const char *what;
        PosPushToOnlineSyncer::Hook hook;
        qint64 earliest;
        qint64 latest;
    };
    const Case cases[] = {
        {"raises at once", []() -> std::optional<QCoro::Task<>> { throw std::runtime_error("drawer"); }, 0, 0},
        {"gives nothing", []() -> std::optional<QCoro::Task<>> { return std::nullopt; }, 0, 0},
        {"fails later",
         []() -> std::optional<QCoro::Task<>> {
             return []() -> QCoro::Task<> {
                 co_await Clock::current().delay(5'000);
                 throw std::runtime_error("drawer");
             }();
         },
         5'000, 5'100},
        {"takes a minute",
         []() -> std::optional<QCoro::Task<>> {
             return []() -> QCoro::Task<> { co_await Clock::current().delay(60'000); }();
         },
         20'000, 20'100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        collaborators.beforeUploads = c.hook;
        push = std::make_shared<PosPushToOnlineSyncer>(timed, collaborators);
        push->isOnline().set(true);
        sales().put(QStringLiteral("AB-1"), pushSale(QStringLiteral("AB-1")));
        timed->sentAt = -1;
        const qint64 start = clock.elapsedMs();
        // The run also checks its sales off the interface thread, in real time, on the
        // background pool at its lowered priority (which a loaded machine starves first): the
        // clock moves on only while nothing runs on either pool, so that however long that work
        // takes it is not counted as time the hook held the run.
        runStepping(push->syncNow(), [this, &timed] {
            if (timed->sentAt < 0 && QThreadPool::globalInstance()->activeThreadCount() == 0
                && backgroundPool().activeThreadCount() == 0)
                clock.advance(100);
        });
        ASSERT_GE(timed->sentAt, 0);
        EXPECT_GE(timed->sentAt - start, c.earliest);
        // A step or two may still fall between the pool's work and the run taking it up: far
        // less than a hook that held the run would cost (5, 20 or 60 seconds).
        EXPECT_LE(timed->sentAt - start, c.latest + 1'000);
        // Let a hook still running finish on the clock.
        clock.advance(60'000);
        drainEvents();
    }
}

TEST_F(PushRun, FlushWaitsForTheRunAtMostTwentySeconds)
{
    auto timeouts = http->defaultTimeouts();
    timeouts.receive = std::chrono::milliseconds(120'000);
    http->setDefaultTimeouts(timeouts);
    storeSale(QStringLiteral("AB-1"));
    backend.on("POST", kBatchPath, ScriptedReply::never());
    startDetached(push->syncNow());
    ASSERT_TRUE(waitFor([this] { return batches() == 1; }));
    const qint64 start = clock.elapsedMs();
    runStepping(push->flushPendingUploads(), [this] { clock.advance(100); });
    EXPECT_GE(clock.elapsedMs() - start, 20'000);
    EXPECT_LE(clock.elapsedMs() - start, 20'200);
    EXPECT_EQ(batches(), 1u);
    EXPECT_TRUE(push->isRunning());
    // The request times out and the run ends.
    clock.advance(120'000);
    EXPECT_TRUE(waitFor([this] { return !push->isRunning(); }));
}

TEST_F(PushRun, FlushSendsOnlySalesReturnsOrExpenses)
{
    acknowledgeEverything();
    auto customer = std::make_shared<CustomerModel>();
    customer->modelUuid = QStringLiteral("c-1");
    customer->name = QStringLiteral("Lina");
    PosBoxManager::customerBox().put(customer->modelId(), customer);
    runTask(push->flushPendingUploads());
    EXPECT_EQ(batches(), 0u);

    storeSale(QStringLiteral("AB-1"));
    push->isOnline().set(false);
    runTask(push->flushPendingUploads());
    EXPECT_EQ(batches(), 0u);

    push->isOnline().set(true);
    runTask(push->flushPendingUploads());
    EXPECT_EQ(batches(), 1u);
    EXPECT_TRUE(storedSale(QStringLiteral("AB-1"))->isSynced());
}

// A till back from a long day offline holds more sales than a batch takes: they go batch after
// batch in the same run, each acknowledged before the next leaves, and the screens reload once.
// A batch that fails, or a run that has taken its time, leaves the rest to the next tick. In the
// end every sale is on the back-end once and synced on the till, and nobody pressed anything.
TEST_F(PushRun, ALongDayGoesInBatchesUntilEverySaleIsSent)
{
    using Fault = StoringBackend::Fault;
    const std::size_t perBatch = PosPushToOnlineSyncer::kSalesPerBatch;
    const std::size_t count = 2 * perBatch + 7;
    struct Case {
        const char *what;
        // What the second batch meets: a server error, or the run's time running out while
        // the back-end stores it.
        Fault secondBatch;
        bool runOutOfTime;
        // Batches the first run sends, and sales it leaves unsent.
        std::size_t firstRunBatches;
        std::size_t leftUnsent;
    };
    const Case cases[] = {
        {"every batch in one run", Fault::none, false, 3, 0},
        {"the second batch fails", Fault::serverError, false, 2, count - perBatch},
        {"the run's time is up after the second batch", Fault::none, true, 2, count - 2 * perBatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sales().clear();
        backend.clearRequests();
        StoringBackend server(backend);
        std::vector<std::pair<BoxKey, RecordPtr>> day;
        // Numbered as the till numbers them, without leading zeros: "LD-10" is stored before
        // "LD-2" in the text order of keys.
        for (std::size_t i = 0; i < count; ++i) {
            const QString invoice = QStringLiteral("LD-%1").arg(i);
            day.emplace_back(invoice, pushSale(invoice));
        }
        sales().putAll(day);
        int stored = 0;
        server.onCommitted = [&] {
            if (++stored == 1)
                server.next = c.secondBatch;
        };
        auto timed = std::make_shared<TimedRepository>(repository);
        int replies = 0;
        timed->afterReply = [&] {
            if (++replies == 2 && c.runOutOfTime)
                clock.advance(PosPushToOnlineSyncer::kBatchesLimitMs);
        };
        QStringList events;
        auto listening =
            EventBusDispatcher::stream().listen([&events](const PosEventState &event) { events << toString(event); });
        auto job = std::make_shared<PosPushToOnlineSyncer>(timed, collaborators);
        job->isOnline().set(true);
        job->start();
        const auto unsent = [&job] { return job->unSyncedSellRequestCount(); };

        clock.advance(30'000);
        ASSERT_TRUE(waitFor([&] { return batches() == c.firstRunBatches && !job->isRunning(); }));
        drainEvents();
        EXPECT_EQ(batches(), c.firstRunBatches);
        EXPECT_EQ(unsent(), c.leftUnsent);
        EXPECT_EQ(events.count(QStringLiteral("PosEventState.onSyncComplete()")), 1);
        // The next tick sends what is left.
        clock.advance(30'000);
        ASSERT_TRUE(waitFor([&] { return unsent() == 0 && !job->isRunning(); })) << unsent() << " unsent";
        job->close();

        std::size_t sent = 0;
        for (const RecordedRequest &request : backend.requestsTo("POST", kBatchPath)) {
            const Json body = Json::parse(request.body.toStdString());
            const std::size_t sales = body["sell_requests"].empty() ? 0 : body["sell_requests"][0]["sells"].size();
            EXPECT_GE(sales, 1u);
            EXPECT_LE(sales, perBatch);
            sent += sales;
        }
        EXPECT_EQ(sent, count + (c.secondBatch == Fault::serverError ? perBatch : 0));
        EXPECT_EQ(server.stored.size(), count);
        EXPECT_EQ(server.deliveries, int(count));
        for (const auto &[key, record] : day)
            EXPECT_TRUE(storedSale(key.text())->isSynced()) << key.text().toStdString();
        EXPECT_TRUE(job->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).succeeded());
        // The back-end's ids follow the order the sales were made, across batches and runs.
        std::int64_t previous = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t id = server.stored.at(QStringLiteral("LD-%1").arg(i).toStdString())["id"];
            EXPECT_GT(id, previous) << "LD-" << i;
            previous = id;
        }
    }
}

// Twelve sales made offline, numbered across 9/10 and 99/100 and stored in no particular order,
// one of them for a customer made offline too, and a return of one of them: the back-end takes
// them in the order they were made (its ids follow it) across the two runs the new customer
// takes, and the return after its sale. A customer the back-end does not take holds the sales
// after its sale back for one run only.
TEST_F(PushRun, SalesMadeOfflineReachTheBackEndInTheOrderMade)
{
    const QStringList made = {QStringLiteral("OF-7"),  QStringLiteral("OF-8"),  QStringLiteral("OF-9"),
                              QStringLiteral("OF-10"), QStringLiteral("OF-11"), QStringLiteral("OF-12"),
                              QStringLiteral("OF-97"), QStringLiteral("OF-98"), QStringLiteral("OF-99"),
                              QStringLiteral("OF-100"), QStringLiteral("OF-101"), QStringLiteral("OF-102")};
    const QString returnKey = QStringLiteral("RN-OF-99#1");
    struct Case {
        const char *what;
        bool customerTaken;
    };
    for (const Case &c : {Case{"the new customer is taken", true}, Case{"the new customer is refused", false}}) {
        SCOPED_TRACE(c.what);
        sales().clear();
        PosBoxManager::customerBox().clear();
        backend.clearRequests();
        // What reaches the back-end, in the order it arrives (its ids follow it).
        QStringList arrived;
        std::map<QString, std::int64_t> ids;
        backend.on("POST", kBatchPath, [&](const RecordedRequest &request) {
            const Json body = Json::parse(request.body.toStdString());
            Json sells = Json::array();
            for (const auto &group : body["sell_requests"])
                for (const auto &entry : group["sells"]) {
                    const QString invoice = QString::fromStdString(entry["invoice_no"].get<std::string>());
                    arrived << invoice;
                    ids[invoice] = 900 + arrived.size();
                    sells.push_back(acceptedRow(saleRowOf(entry, ids[invoice])));
                }
            Json customers = Json::array();
            if (c.customerTaken)
                for (const auto &customer : body["add_customer_requests"])
                    customers.push_back(acceptedRow({{"local_id", customer["local_id"]}, {"id", 66},
                                                     {"name", customer["name"]}, {"first_name", customer["first_name"]}}));
            return ScriptedReply::json({{"data", {{"sell_requests", sells}, {"add_customer_requests", customers}}}});
        });
        backend.on("GET", QStringLiteral("connector/api/sell/OF-99"), [&](const RecordedRequest &) {
            const Json line = {{"id", 5001}, {"product_id", 15}, {"variation_id", 31}, {"quantity", "2.0000"},
                               {"quantity_returned", "0.0000"}, {"unit_price_inc_tax", "10.0000"}};
            return ScriptedReply::json({{"data", Json::array({{{"id", ids.at(QStringLiteral("OF-99"))},
                                                                {"invoice_no", "OF-99"}, {"type", "sell"},
                                                                {"status", "final"}, {"location_id", "1"},
                                                                {"sell_lines", Json::array({line})}}})}});
        });
        backend.on("POST", kReturnPath, [&](const RecordedRequest &) {
            arrived << returnKey;
            return ScriptedReply::json(acceptedRow({{"type", "sell_return"}, {"id", 990}, {"local_id", returnKey.toStdString()},
                                                    {"return_parent_id", ids.at(QStringLiteral("OF-99"))},
                                                    {"location_id", "1"}, {"status", "final"}, {"final_total", "10.0000"}}));
        });

        auto customer = std::make_shared<CustomerModel>();
        customer->modelUuid = QStringLiteral("c-new");
        customer->name = QStringLiteral("Lina");
        PosBoxManager::customerBox().put(customer->modelId(), customer);
        // Stored in another order than made (a restart reads the box in key order anyway).
        for (const QString &invoice : {made[11], made[3], made[0], made[8], made[6], made[1], made[9], made[4],
                                       made[2], made[10], made[5], made[7]}) {
            auto sale = pushSale(invoice);
            if (invoice == QStringLiteral("OF-10"))
                sale->contactId = QStringLiteral("c-new");
            sales().put(invoice, sale);
        }
        auto line = std::make_shared<SellReturnProductRequest>();
        line->quantity = 1.0;
        line->unitPriceIncTax = Money::orZero(10);
        line->productId = QStringLiteral("15");
        line->variationId = QStringLiteral("31");
        sales().put(returnKey, std::make_shared<SellReturnRequest>(
                                   std::nullopt, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("OF-99"),
                                   std::nullopt, std::nullopt, SellReturnRequest::Lines{line}, false,
                                   WholeOrReal<Money>::ofReal(Money::orZero(10)), QStringLiteral("Mira"),
                                   QStringLiteral("1"), QStringLiteral("1")));

        auto job = std::make_shared<PosPushToOnlineSyncer>(repository, collaborators);
        job->isOnline().set(true);
        // The first run carries the new customer and the sales made before its sale; the one
        // for the customer and every later one wait for the next run.
        runTask(job->syncNow());
        EXPECT_EQ(arrived, (QStringList{made[0], made[1], made[2]}));
        runTask(job->syncNow());
        QStringList expected = made;
        if (!c.customerTaken)
            expected.removeAll(QStringLiteral("OF-10")); // it waits for its customer for good
        expected << returnKey;
        EXPECT_EQ(arrived, expected);
        EXPECT_TRUE(sales().get<SellReturnRequest>(returnKey)->isSynced());
        EXPECT_EQ(storedSale(QStringLiteral("OF-10"))->isSynced(), c.customerTaken);
        EXPECT_EQ(job->unSyncedSellRequestCount(), c.customerTaken ? 0u : 1u);
        job->close();
    }
}

TEST_F(PushRun, EscapedErrorEndsTheRunAsUnfinished)
{
    storeSale(QStringLiteral("AB-1"));
    backend.on("POST", kBatchPath, ScriptedReply::json(Json::array({1, 2})));
    runTask(push->syncNow());
    EXPECT_FALSE(push->isRunning());
    EXPECT_FALSE(push->isSyncing());
    EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey), SyncStatus::failure(QStringLiteral("sync_msg_unfinished")));
    EXPECT_FALSE(storedSale(QStringLiteral("AB-1"))->isSynced());
}

} // namespace
} // namespace quillomar::test
