// The reports controller: catalogue and report states, stale replies, kept figures, watched
// pages, filters and the online test.
#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_spec.h"
#include "packages/cache_storage/key_value_store.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/fake_connectivity_monitor.h"
#include "support/loopback_client.h"
#include "support/qt_printers.h"
#include "support/report_filters_store.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>

namespace quillomar {
namespace {

using json = nlohmann::json;
using test::runTask;
using test::spinUntil;

// A reports back-end in memory: every reply waits its scripted delay on the event loop, so
// that requests overlap as they do over a network. Report replies carry the number of the
// request in the summary figure "call".
class FakeReportsApi final : public ReportsApi {
public:
    // One request as the controller made it, stored in call order. The position in the list,
    // counted from 1, is also the number the reply carries.
    struct Call {
        ReportKey key;
        ReportQuery query;
    };

    QCoro::Task<ReportCatalog> catalog() override
    {
        // Counted before the wait, so a count of zero means the controller never asked, not that
        // the reply is still on its way.
        ++catalogCalls;
        const int delay = catalogDelayMs;
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        // The failure and the body are read after the wait, so a change made while the reply is
        // pending still applies to it. The failure stays set until a test clears it.
        if (catalogFailure)
            throw *catalogFailure;
        co_return ReportCatalog::fromResponse(catalogBody);
    }

    QCoro::Task<ReportResult> report(ReportKey key, ReportQuery query) override
    {
        // The number, delay and failure are taken before the coroutine suspends. Overlapping
        // requests would otherwise mix up their scripts, because later calls also take from the
        // front of the queues.
        calls.push_back({key, query});
        const int number = int(calls.size());
        int delay = 0;
        // One delay per request, in call order. Once the queue is empty, replies wait 0 ms.
        if (!delays.empty()) {
            delay = delays.front();
            delays.pop_front();
        }
        std::optional<ReportFailure> failure;
        bool otherError = false;
        // A queued failure goes before throwOther, which then stays set for a later request. Both
        // are used up by the request that takes them, so the one after it succeeds.
        if (!failures.empty()) {
            failure = failures.front();
            failures.pop_front();
        } else if (throwOther) {
            otherError = true;
            throwOther = false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        if (failure)
            throw *failure;
        if (otherError)
            throw std::runtime_error("unexpected");
        co_return ReportResult::fromResponse(key, {{"data", {{"summary", {{"call", number}}}}}});
    }

    // Gives copies in request order, so index 1 is the second request for that report, whatever
    // was asked for in between.
    std::vector<Call> callsFor(ReportKey key) const
    {
        std::vector<Call> found;
        for (const auto &call : calls)
            if (call.key == key)
                found.push_back(call);
        return found;
    }

    json catalogBody = {{"data",
                         {{"reports", {"top_products", "sales_summary", "stock", "tax"}},
                          {"locations", {{{"id", 3}, {"name", "Main"}}, {{"id", 4}, {"name", "Harbour"}}}},
                          {"currency", {{"symbol", "$"}, {"precision", 2}}},
                          {"today", "2025-03-31"}}}};
    int catalogDelayMs = 0;
    int catalogCalls = 0;
    std::optional<ReportFailure> catalogFailure;
    std::deque<int> delays;
    std::deque<ReportFailure> failures;
    bool throwOther = false;
    std::vector<Call> calls;
};

// Tells which request the shown figures came from. Request numbers start at 1, so -1 for a state
// without figures can't pass for a reply.
double callOf(const ReportLoad<ReportResult> &state)
{
    return state.data ? state.data->summaryValue(QStringLiteral("call")) : -1;
}

class ReportsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_shared<FakeReportsApi>();
        store = std::make_shared<test::MemoryFiltersStore>();
    }
    void TearDown() override
    {
        // The controller goes first, and the pending replies then run out while the fake back-end,
        // the store and the fixture are still alive. The controller's callbacks capture the
        // fixture.
        controller.reset();
        test::drainEvents();
    }
    // A controller over the fake back-end, initialised, with its first loads finished.
    void start(bool settle = true)
    {
        ReportsController::Operations collaborators;
        collaborators.filtersStore = store;
        // Reads the field at each call, so a test can go offline or online after start().
        collaborators.online = [this] { return online; };
        // The device's date differs from the catalogue's 2025-03-31 on purpose: a wrong source for
        // today shows in the dates.
        collaborators.now = [] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0)); };
        collaborators.offerSignIn = [this] { steps << QStringLiteral("sign-in"); };
        controller = std::make_unique<ReportsController>(api, QStringLiteral("Cold Brew"), collaborators);
        controller->start();
        if (settle)
            settleLoads();
    }
    void settleLoads()
    {
        // Waits for the catalogue, then for the two dashboard reports. A report that isn't allowed
        // is skipped, so a start without a catalogue settles too. Other watched reports need a
        // wait of their own. A timeout here ends this helper, not the test that called it.
        ASSERT_TRUE(spinUntil([this] {
            if (controller->catalog.value().status == ReportLoadStatus::loading)
                return false;
            for (const ReportKey key : {ReportKey::topProducts, ReportKey::salesSummary})
                if (controller->allows(key) && controller->stateOf(key).value().status == ReportLoadStatus::loading)
                    return false;
            return true;
        }));
    }
    // Refers to the controller's current value, which later loads change. Copy the data before an
    // action when the test compares it afterwards.
    const ReportLoad<ReportResult> &state(ReportKey key) { return controller->stateOf(key).value(); }

    std::shared_ptr<FakeReportsApi> api;
    std::shared_ptr<test::MemoryFiltersStore> store;
    std::unique_ptr<ReportsController> controller;
    bool online = true;
    QStringList steps;
};

TEST_F(ReportsControllerTest, LoadsTheCatalogueThenTheDashboardReports)
{
    // SetUp makes just the fakes. The controller exists from start() on, so a test can first
    // script the back-end and the stored filters.
    EXPECT_FALSE(ReportsControllerTest::controller);
    start();
    EXPECT_EQ(controller->catalog.value().status, ReportLoadStatus::ready);
    EXPECT_EQ(controller->available(),
              (std::vector<ReportKey>{ReportKey::topProducts, ReportKey::salesSummary, ReportKey::stock, ReportKey::tax}));
    // Midnight of the catalogue's day, not the device's 10 June.
    EXPECT_EQ(controller->today(), QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    // Four reports are available but two are requested: stock and tax wait until a page watches
    // them.
    ASSERT_EQ(api->calls.size(), 2u);
    EXPECT_EQ(api->calls[0].key, ReportKey::topProducts);
    // The default preset is today, so both dates are the catalogue's day, and the limit comes from
    // the report's spec.
    EXPECT_EQ(api->calls[0].query, (ReportQuery{{"start_date", "2025-03-31"}, {"end_date", "2025-03-31"}, {"limit", "50"}}));
    EXPECT_EQ(api->calls[1].key, ReportKey::salesSummary);
    EXPECT_EQ(state(ReportKey::topProducts).status, ReportLoadStatus::ready);
    EXPECT_EQ(state(ReportKey::salesSummary).status, ReportLoadStatus::ready);
    // Money in the catalogue's currency.
    EXPECT_EQ(controller->formatter().money(Money::fromWhole(3)), QStringLiteral("$3.00"));
    // Compares addresses: repeated calls return the same formatter object.
    EXPECT_EQ(&controller->formatter(), &controller->formatter());
    const auto figures = kpiValues(*controller, ReportSpec::of(ReportKey::topProducts), *state(ReportKey::topProducts).data);
    ASSERT_EQ(figures.size(), 3u);
    // The fake's summary holds nothing but "call", so a money figure missing from the reply is
    // shown as zero.
    EXPECT_EQ(figures[1].value, QStringLiteral("$0.00"));
    EXPECT_EQ(controller->businessName(), QStringLiteral("Cold Brew"));
}

TEST_F(ReportsControllerTest, DropsAStoredBranchTheCatalogueNoLongerOffersBeforeLoading)
{
    // The catalogue offers branches 3 and 4, so 9 must go while the preset stays.
    store->stored = ReportFilters().copyWith({.preset = DatePreset::last7Days, .locationId = 9});
    start();
    EXPECT_EQ(controller->filters.value(), ReportFilters().copyWith({.preset = DatePreset::last7Days}));
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(store->stored, controller->filters.value());
    // Checks the order of steps: had the filters been corrected after the first loads, those
    // requests would still carry branch 9.
    for (const auto &call : api->calls)
        for (const auto &[name, value] : call.query)
            EXPECT_NE(name, QStringLiteral("location_id"));
    // The seven days include today: 25 to 31 March.
    EXPECT_EQ(controller->range(), DateRange(QDate(2025, 3, 25), QDate(2025, 3, 31)));
}

TEST_F(ReportsControllerTest, ShowsOnlyTheLatestOfOverlappingRequests)
{
    start();
    // With stock watched as well, each filter change sends three requests.
    controller->watch(ReportKey::stock);
    ASSERT_TRUE(spinUntil([&] { return state(ReportKey::stock).status == ReportLoadStatus::ready; }));
    // The fake numbers requests by the length of this list, so clearing it makes the next one
    // number 1.
    api->calls.clear();
    // The first change's replies arrive last.
    api->delays = {150, 150, 150, 0, 0, 0};
    // Neither change is awaited before the other is made. A QCoro task runs at once up to its
    // first wait, so the first change sends its requests and takes the 150 ms delays before the
    // second starts.
    auto first = controller->selectPreset(DatePreset::yesterday);
    auto second = controller->selectPreset(DatePreset::thisMonth);
    runTask(std::move(second));
    // The first change must finish too. Checking before its late replies arrive would prove
    // nothing about them being dropped.
    runTask(std::move(first));
    ASSERT_EQ(api->callsFor(ReportKey::salesSummary).size(), 2u);
    // Requests 1..3 belong to the first change, 4..6 to the second.
    for (const ReportKey key : {ReportKey::topProducts, ReportKey::salesSummary, ReportKey::stock}) {
        SCOPED_TRACE(key.wire().toStdString());
        EXPECT_EQ(state(key).status, ReportLoadStatus::ready);
        // A number from 1 to 3 would mean that a stale reply replaced the newer figures.
        EXPECT_GE(callOf(state(key)), 4);
    }
    EXPECT_EQ(api->callsFor(ReportKey::salesSummary)[1].query,
              (ReportQuery{{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}}));
}

TEST_F(ReportsControllerTest, KeepsFiguresForAnUnchangedQueryAndClearsThemForAChangedOne)
{
    start();
    const auto before = state(ReportKey::salesSummary).data;
    ASSERT_TRUE(before);

    std::vector<ReportLoad<ReportResult>> seen;
    // Subscribed after the first load, so the list starts with the loading state of the refresh.
    // The handle is kept because the states are recorded throughout the test.
    auto subscription = controller->stateOf(ReportKey::salesSummary).subscribe([&](const auto &s) { seen.push_back(s); });
    // One for each dashboard report. With a single failure, the report asked first would take it
    // and the other would succeed.
    api->failures = {ReportFailure(ReportFailureKind::failed, 500), ReportFailure(ReportFailureKind::failed, 500)};
    runTask(controller->refreshAll());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().status, ReportLoadStatus::loading);
    // While the same query is asked again, the loading state still carries the old figures, so a
    // page has something to show.
    EXPECT_EQ(seen.front().data, before);
    EXPECT_EQ(state(ReportKey::salesSummary).status, ReportLoadStatus::failed);
    EXPECT_EQ(state(ReportKey::salesSummary).data, before);
    EXPECT_EQ(state(ReportKey::salesSummary).failure, ReportFailure(ReportFailureKind::failed, 500));

    // A failed refresh does not forget the query of the figures shown: a retry keeps them too.
    seen.clear();
    runTask(controller->refreshAll());
    EXPECT_EQ(seen.front().data, before);
    EXPECT_EQ(state(ReportKey::salesSummary).status, ReportLoadStatus::ready);

    seen.clear();
    // A new branch changes the query, and figures of the old selection must not appear under the
    // new one. They are therefore gone in the loading state, before the reply comes.
    runTask(controller->selectLocation(4));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().status, ReportLoadStatus::loading);
    EXPECT_FALSE(seen.front().data);
    EXPECT_EQ(controller->locationName(), QStringLiteral("Harbour"));
    EXPECT_EQ(api->calls.back().query.back(), (std::pair<QString, QString>{"location_id", "4"}));
}

TEST_F(ReportsControllerTest, RefusesAReportTheCatalogueDoesNotListWithoutARequest)
{
    start();
    const auto requests = api->calls.size();
    controller->watch(ReportKey::profitLoss);
    // Draining the event loop is enough here, as the refusal doesn't wait for a reply.
    test::drainEvents();
    EXPECT_EQ(state(ReportKey::profitLoss).status, ReportLoadStatus::failed);
    // The controller makes this refusal itself, so it has no HTTP status, unlike a 403 from the
    // back-end.
    EXPECT_EQ(state(ReportKey::profitLoss).failure, ReportFailure(ReportFailureKind::forbidden));
    EXPECT_FALSE(state(ReportKey::profitLoss).data);
    EXPECT_EQ(api->calls.size(), requests);

    // The next reload forgets the state, but the page that still listens to it keeps a live
    // state showing the refusal; a later look-up starts afresh.
    auto &shown = controller->stateOf(ReportKey::profitLoss);
    int notified = 0;
    // Held to the end of the test, because shown is a reference that is read again after the
    // reload has dropped the state from the controller.
    auto subscription = shown.subscribe([&](const auto &) { ++notified; });
    runTask(controller->refreshAll());
    EXPECT_EQ(shown.listenerCount(), 1);
    EXPECT_EQ(shown.value().failure, ReportFailure(ReportFailureKind::forbidden));
    // Different addresses: the look-up makes a new state, while the listener stays on the old one
    // and hears nothing of the change.
    EXPECT_NE(&controller->stateOf(ReportKey::profitLoss), &shown);
    EXPECT_EQ(notified, 0);
}

TEST_F(ReportsControllerTest, ForgetsAReportOnceNoPageWatchesIt)
{
    start();
    // Watches are counted. Two of them need two unwatch calls before the report is forgotten.
    controller->watch(ReportKey::tax);
    controller->watch(ReportKey::tax);
    ASSERT_TRUE(spinUntil([&] { return state(ReportKey::tax).status == ReportLoadStatus::ready; }));
    const auto taxData = state(ReportKey::tax).data;
    // A second page showing the report does not ask again.
    EXPECT_EQ(api->callsFor(ReportKey::tax).size(), 1u);

    controller->unwatch(ReportKey::tax);
    // One watch is left, so this refresh still asks for the report and the count goes from 1 to 2.
    runTask(controller->refreshAll());
    EXPECT_EQ(api->callsFor(ReportKey::tax).size(), 2u);
    EXPECT_EQ(state(ReportKey::tax).status, ReportLoadStatus::ready);

    controller->unwatch(ReportKey::tax);
    // Unwatching cancels nothing and keeps the state until the next reload.
    EXPECT_EQ(state(ReportKey::tax).status, ReportLoadStatus::ready);
    runTask(controller->refreshAll());
    EXPECT_EQ(api->callsFor(ReportKey::tax).size(), 2u);
    // The look-up finds no state and makes a new one, which starts as loading without figures. No
    // request runs behind it: the count above stays at 2.
    EXPECT_EQ(state(ReportKey::tax), ReportLoad<ReportResult>::loading());
    EXPECT_NE(taxData, nullptr);
}

TEST_F(ReportsControllerTest, LoadsAReportWatchedWhileTheCatalogueLoadsWithTheCatalogue)
{
    // The delay keeps the catalogue loading while the page starts to watch. start(false) returns
    // at once instead of waiting for it.
    api->catalogDelayMs = 100;
    start(false);
    controller->watch(ReportKey::stock);
    test::drainEvents();
    // Report requests wait for the catalogue, which decides what may be asked for and which day is
    // today.
    EXPECT_TRUE(api->calls.empty());
    settleLoads();
    ASSERT_TRUE(spinUntil([&] { return state(ReportKey::stock).status == ReportLoadStatus::ready; }));
    // Exactly one request: the watch and the finished catalogue must not each send their own.
    EXPECT_EQ(api->callsFor(ReportKey::stock).size(), 1u);
    // The current stock: no dates.
    EXPECT_EQ(api->callsFor(ReportKey::stock)[0].query, ReportQuery{});
}

TEST_F(ReportsControllerTest, SurvivesRepliesThatArriveAfterItIsGone)
{
    start();
    api->delays = {50, 50};
    api->catalogDelayMs = 50;
    // Detached, since the controller is destroyed while these tasks are still waiting for replies.
    startDetached(controller->selectPreset(DatePreset::yesterday));
    startDetached(controller->loadCatalog());
    controller.reset();
    const auto requests = api->calls.size();
    // Longer than the 50 ms delays, so the pending replies arrive during this wait and their
    // coroutines resume without a controller.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(120)));
    // A late catalogue must not start the loads that normally follow it.
    EXPECT_EQ(api->calls.size(), requests);
}

TEST_F(ReportsControllerTest, IgnoresFiltersEqualToTheCurrentOnes)
{
    start();
    const auto requests = api->calls.size();
    // Today and no branch are already the defaults, so neither call may write to the store or send
    // a request.
    runTask(controller->selectPreset(DatePreset::today));
    runTask(controller->selectLocation(std::nullopt));
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(api->calls.size(), requests);

    // The ends are reversed and two years apart. They are put in order, then the start is moved up
    // to 2024-01-02, which leaves 366 days counting both ends. The end date is kept.
    runTask(controller->selectCustomRange(DateRange(QDate(2025, 1, 1), QDate(2023, 1, 1))));
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(controller->filters.value().custom(), DateRange(QDate(2024, 1, 2), QDate(2025, 1, 1)));
    EXPECT_EQ(api->calls.back().query.front(), (std::pair<QString, QString>{"start_date", "2024-01-02"}));
}

TEST_F(ReportsControllerTest, ReportsOfflineAndFailuresInTheStates)
{
    online = false;
    start();
    EXPECT_EQ(controller->catalog.value(),
              ReportLoad<ReportCatalog>::failed(nullptr, ReportFailure(ReportFailureKind::offline)));
    // The online test comes before the request, so going offline costs no call.
    EXPECT_EQ(api->catalogCalls, 0);
    // Without a catalogue the presets count from the device's date.
    EXPECT_EQ(controller->today(), QDateTime(QDate(2025, 6, 10), QTime(9, 0)));
    EXPECT_FALSE(controller->allows(ReportKey::stock));

    online = true;
    // A refresh also loads the catalogue, so this recovers from the failed start.
    runTask(controller->refreshAll());
    const auto catalogData = controller->catalog.value().data;
    ASSERT_TRUE(catalogData);

    // Offline again: the catalogue stays, the report keeps its figures for the same query.
    online = false;
    runTask(controller->loadCatalog());
    EXPECT_EQ(controller->catalog.value().status, ReportLoadStatus::failed);
    EXPECT_EQ(controller->catalog.value().data, catalogData);
    const auto figures = state(ReportKey::salesSummary).data;
    // The filters haven't changed, so the query is the same and the failed state keeps the
    // figures.
    runTask(controller->load(ReportKey::salesSummary));
    EXPECT_EQ(state(ReportKey::salesSummary),
              ReportLoad<ReportResult>::failed(figures, ReportFailure(ReportFailureKind::offline)));

    online = true;
    // An exception that isn't a ReportFailure must still end the loading state. It becomes a plain
    // failure without an HTTP status.
    api->throwOther = true;
    runTask(controller->load(ReportKey::stock));
    EXPECT_EQ(state(ReportKey::stock).failure, ReportFailure(ReportFailureKind::failed));
    api->failures = {ReportFailure(ReportFailureKind::unauthenticated, 401)};
    runTask(controller->load(ReportKey::stock));
    EXPECT_EQ(state(ReportKey::stock).failure, ReportFailure(ReportFailureKind::unauthenticated, 401));

    api->catalogFailure = ReportFailure(ReportFailureKind::forbidden, 403);
    runTask(controller->loadCatalog());
    // Even a refusal from the back-end keeps the catalogue that was loaded before.
    EXPECT_EQ(controller->catalog.value(),
              ReportLoad<ReportCatalog>::failed(catalogData, ReportFailure(ReportFailureKind::forbidden, 403)));

    controller->signInAgain();
    EXPECT_EQ(steps, QStringList{"sign-in"}) << "offered in place: the screens stay";
}

TEST(ReportsControllerOverHttp, AsksTheBackEndForTheCatalogueAndTheDashboardReports)
{
    test::LoopbackClient loopback;
    ASSERT_TRUE(loopback.startLoopback());
    test::TestBackend &backend = loopback.backend;
    // The reply mixes the forms the catalogue accepts: reports as objects with a key or as bare
    // names, and a branch id as text. The currency has a code but no symbol or precision.
    backend.on("GET", "connector/api/pos/reports",
               test::ScriptedReply::json({{"data",
                                           {{"reports", {{{"key", "sales_summary"}}, "profit_loss"}},
                                            {"locations", {{{"id", "3"}, {"name", "Main"}}}},
                                            {"currency", {{"code", "SAR"}, {"symbol_placement", "after"}}},
                                            {"today", "2025-03-31"}}}}));
    backend.on("GET", "connector/api/pos/reports/sales_summary",
               test::ScriptedReply::json({{"data", {{"key", "sales_summary"}, {"summary", {{"net_sales", "-1234.5"}}}}}}));
    backend.on("GET", "connector/api/pos/reports/profit_loss",
               test::ScriptedReply::json({{"message", "Unauthenticated."}}, 401));

    ReportsController::Operations collaborators;
    auto store = std::make_shared<test::MemoryFiltersStore>();
    // Last month counts from the catalogue's 31 March, which gives 1 to 28 February. Branch 3
    // matches the id "3" in the catalogue, so it stays in the filters and in the query.
    store->stored = ReportFilters().copyWith({.preset = DatePreset::lastMonth, .locationId = 3});
    collaborators.filtersStore = store;
    collaborators.online = [] { return true; };
    ReportsController controller(std::make_shared<NetworkReportsApi>(loopback.http), std::nullopt, collaborators);
    controller.start();
    ASSERT_TRUE(spinUntil([&] {
        return controller.stateOf(ReportKey::salesSummary).value().status == ReportLoadStatus::ready;
    }));
    // Top products is not in the catalogue: never asked for.
    EXPECT_TRUE(backend.requestsTo("GET", "connector/api/pos/reports/top_products").empty());
    const auto asked = backend.requestsTo("GET", "connector/api/pos/reports/sales_summary");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, (std::vector<std::pair<QString, QString>>{
                                  {"start_date", "2025-02-01"}, {"end_date", "2025-02-28"}, {"location_id", "3"}}));
    const auto &summary = *controller.stateOf(ReportKey::salesSummary).value().data;
    // The text "-1234.5" is read as a number and shown with a thousands separator and two
    // decimals. The code stands in for the symbol and follows the amount after a no-break space;
    // the left-to-right mark comes first.
    EXPECT_EQ(kpiValues(controller, ReportSpec::of(ReportKey::salesSummary), summary, 1)[0].value,
              QStringLiteral("\u200E-1,234.50\u00A0SAR"));
    EXPECT_EQ(controller.locationName(), QStringLiteral("Main"));

    // The catalogue lists this report, so it is requested and the 401 comes from the back-end, not
    // from the controller's own check.
    controller.watch(ReportKey::profitLoss);
    ASSERT_TRUE(spinUntil([&] {
        return controller.stateOf(ReportKey::profitLoss).value().status == ReportLoadStatus::failed;
    }));
    EXPECT_EQ(controller.stateOf(ReportKey::profitLoss).value().failure,
              ReportFailure(ReportFailureKind::unauthenticated, 401));
    test::drainEvents();
}

class DeviceOnlineTest : public ::testing::Test {
protected:
    // The registry is shared by the whole test program, so the fake must not stay in it for later
    // tests.
    void TearDown() override { ServiceRegistry::instance().reset(); }
    test::FakeConnectivityMonitor *install()
    {
        test::FakeConnectivityMonitor *monitor = nullptr;
        // The factory writes to a local variable through a reference, so it has to run before
        // install() returns. The controller owns the monitor; the pointer handed back is valid
        // while the registry holds the controller.
        ServiceRegistry::instance().put<ConnectivityController>(std::make_shared<ConnectivityController>(
            [](bool) {}, [&monitor]() -> std::unique_ptr<ConnectivityMonitor> {
                auto fake = std::make_unique<test::FakeConnectivityMonitor>();
                monitor = fake.get();
                return fake;
            }));
        return monitor;
    }
};

TEST_F(DeviceOnlineTest, AsksTheMonitorAndCountsAFailedQuestionAsOnline)
{
    auto *monitor = install();
    ASSERT_NE(monitor, nullptr);
    struct Case {
        ConnectivityResult result;
        bool online;
    };
    // Having a connection is not enough: Bluetooth counts as offline, just like None.
    for (const Case c : {Case{ConnectivityResult::Wifi, true}, Case{ConnectivityResult::Ethernet, true},
                         Case{ConnectivityResult::Mobile, true}, Case{ConnectivityResult::Vpn, true},
                         Case{ConnectivityResult::Other, true}, Case{ConnectivityResult::None, false},
                         Case{ConnectivityResult::Bluetooth, false}}) {
        monitor->setCurrent(c.result);
        EXPECT_EQ(ReportsController::deviceOnline(), c.online);
    }
    // Set to None before the check is made to fail, so that true can come from the failure alone
    // and not from the last known connection.
    monitor->setCurrent(ConnectivityResult::None);
    monitor->setFailCheck(true);
    EXPECT_TRUE(ReportsController::deviceOnline());
}

} // namespace
} // namespace quillomar
