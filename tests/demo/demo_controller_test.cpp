// The demo controller over a preference store in memory, a scripted repository and recorded
// operations: a start and an exit, the expiry timer on the fake clock, and the sign-out.
#include "features/demo/domain/demo_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "runtime/clock.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// Runs DemoController through its start, exit, expiry and sign-out paths without a network or real
// waiting. The fixture's callbacks share its fields: pending, lockFree and confirm steer the
// controller, storedIds says whose data the device holds, and log, routes, errors and warnings
// collect what was done. A test sets those fields, builds the controller, runs its tasks and then
// compares the collected lists. The stored record has to be written before the build, because the
// controller loads it as it starts. Where time matters, a test advances the fake clock and then
// drains events, so that resumed work has run before the checks.
class ScriptedDemoRepo final : public BaseDemoRepo {
public:
    QCoro::Task<Outcome<DemoStartResult>> startDemo(QString deviceId, QString language) override
    {
        // Recorded before the reply is given, so an empty list proves that a refused start never
        // got as far as the repository.
        starts.push_back({deviceId, language});
        co_return reply;
    }
    QCoro::Task<bool> deleteDemoAccount() override
    {
        // Counted before the wait, so a deletion that the controller gives up on still shows as
        // one request.
        ++deletions;
        // The delay runs on the current clock, which is the fake one here, so a hanging deletion
        // ends only when a test advances the time. With 0 it completes at once.
        if (hangMs > 0)
            co_await Clock::current().delay(hangMs);
        co_return true;
    }
    qint64 hangMs = 0;

    // A start fails unless scriptStart has put a result here first.
    Outcome<DemoStartResult> reply = Outcome<DemoStartResult>::failure(apiFailure(QStringLiteral("demo_start_failed")));
    std::vector<std::pair<QString, QString>> starts;
    int deletions = 0;
};

const QDateTime kStart(QDate(2026, 1, 5), QTime(9, 0));

class DemoControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        repo = std::make_shared<ScriptedDemoRepo>();
        // The callbacks read the fixture's fields when they are called, so a test can change
        // pending, lockFree or storedIds after the controller is built.
        ops.hasPendingSync = [this] { return pending; };
        ops.languageCode = [] { return QStringLiteral("en"); };
        ops.storedBusinessIds = [this] { return storedIds; };
        // False stands for another job holding the session lock. The matching end call does
        // nothing, so lockFree changes only when a test sets it.
        ops.beginSessionChange = [this] { return lockFree; };
        ops.endSessionChange = [] {};
        ops.clearAccountData = [this]() -> QCoro::Task<> {
            log.push_back(QStringLiteral("clearAccountData"));
            storedIds.clear();
            co_return;
        };
        // Leaves the device as a finished sign-in would: the token is stored and the demo's id is
        // the only one held, which makes demoOwnsCache true for that id.
        ops.completeSignIn = [this](LoginResponse response) -> QCoro::Task<bool> {
            co_await prefs.write(QStringLiteral("token"), response.sessionToken().toStdString());
            storedIds = {demoId};
            co_return true;
        };
        // An empty device or one holding exactly this id counts as the demo's. For id 77, {} and
        // {77} pass, while {5} and {5, 77} do not.
        ops.demoOwnsCache = [this](std::int64_t id) { return storedIds.empty() || storedIds == std::vector<std::int64_t>{id}; };
        ops.clearDemoBoxes = [this](std::int64_t) -> QCoro::Task<> {
            storedIds.clear();
            co_return;
        };
        ops.resetBusinessIds = [this] { log.push_back(QStringLiteral("resetBusinessIds")); };
        ops.resetCart = [this] { log.push_back(QStringLiteral("resetCart")); };
        ops.replaceAll = [this](const QString &route) { routes.push_back(route); };
        // Pushed routes go into the same list as replaced ones, with a prefix, so one comparison
        // checks both the kind of navigation and its order.
        ops.push = [this](const QString &route) { routes.push_back(QStringLiteral("push ") + route); };
        ops.hasRoute = [](const QString &) { return true; };
        ops.postError = [this](const QString &key) { errors.push_back(key); };
        ops.showWarning = [this](const QString &key) { warnings.push_back(key); };
        ops.reportStart = [this] { log.push_back(QStringLiteral("demo_start")); };
        ops.reportExit = [this](const QString &reason) { log.push_back(QStringLiteral("demo_exit ") + reason); };
        ops.confirmExit = [this]() -> QCoro::Task<bool> {
            ++questions;
            co_return confirm;
        };
    }
    void TearDown() override
    {
        // The controller goes first, while the fake clock is still installed. The clock pointer is
        // then cleared because the clock is a member of the fixture and is destroyed with it.
        controller.reset();
        Clock::setCurrent(nullptr);
    }

    void build()
    {
        // The store is handed over by reference, so what a test writes to prefs is what the
        // controller reads, and the other way round.
        controller = std::make_shared<DemoController>(
            repo, ops, [this]() -> KeyValueStore & { return prefs; }, [] { return QStringLiteral("device-1"); });
        // The lifecycle start (onInit reloads the stored session), not the demo's start.
        controller->LifecycleController::start();
    }

    void scriptStart(std::optional<QDateTime> expiresAt)
    {
        DemoStartResult result;
        result.loginResponse = LoginResponse{QStringLiteral("Bearer"), QStringLiteral("demo-token")};
        result.session.businessId = demoId;
        result.session.expiresAt = expiresAt;
        repo->reply = result;
    }

    // A stored demo record as a running demo leaves it, then the controller built over it.
    void buildOverStoredDemo(std::optional<QDateTime> expiresAt)
    {
        DemoSession stored;
        stored.businessId = demoId;
        stored.expiresAt = expiresAt;
        runTask(prefs.write(DemoSessionStore::sessionKey, stored.toMap()));
        // The record above carries no token fingerprint, so it accepts this token as its own.
        runTask(prefs.write(QStringLiteral("token"), "Bearer demo-token"));
        // Has to match the record's business, or an exit would treat the record as stale and only
        // drop it.
        storedIds = {demoId};
        build();
    }

    FakeClock clock{kStart};
    InMemoryKeyValueStore prefs;
    std::shared_ptr<ScriptedDemoRepo> repo;
    DemoController::Operations ops;
    std::shared_ptr<DemoController> controller;
    std::int64_t demoId = 77;
    std::vector<std::int64_t> storedIds;
    bool pending = false;
    bool lockFree = true;
    bool confirm = true;
    int questions = 0;
    QStringList log, routes, errors, warnings;
};

TEST_F(DemoControllerTest, StartThenExitClearsTheNineKeysAndKeepsTheDeviceId)
{
    // Written by hand before the exit, so that the later check for removed keys does not pass
    // merely because nothing had been stored.
    const std::vector<QString> sessionKeys{"clocked_in", "time_stamp", "user_business_location", "user_selling_group",
                                           "cash_register", "verified_initial_cache_v1", "verified_empty_queue_owner_v1"};
    storedIds = {5}; // another business's data is on the device
    build();
    scriptStart(kStart.addDays(2));
    runTask(controller->start());
    ASSERT_TRUE(controller->isActive());
    EXPECT_EQ(repo->starts.front(), std::make_pair(QStringLiteral("device-1"), QStringLiteral("en")));
    EXPECT_TRUE(log.contains(QStringLiteral("clearAccountData")));
    EXPECT_TRUE(log.contains(QStringLiteral("demo_start")));
    EXPECT_TRUE(controller->session.value()->ownsToken(QStringLiteral("Bearer demo-token")));
    EXPECT_TRUE(prefs.contains(DemoSessionStore::sessionKey));

    for (const QString &key : sessionKeys)
        runTask(prefs.write(key, "x"));
    runTask(prefs.write(DemoTourStore::seenKey, demoId));
    ASSERT_TRUE(runTask(controller->exitDemo()));

    EXPECT_EQ(repo->deletions, 1);
    EXPECT_FALSE(controller->isActive());
    for (const QString &key : DemoController::exitRemovedKeys())
        EXPECT_FALSE(prefs.contains(key)) << key.toStdString();
    EXPECT_FALSE(prefs.contains(DemoSessionStore::sessionKey));
    // Eight listed keys and the session record, which is checked separately, make nine.
    EXPECT_EQ(DemoController::exitRemovedKeys().size() + 1, 9u);
    EXPECT_TRUE(prefs.contains(DemoSessionStore::deviceIdKey));
    EXPECT_TRUE(prefs.contains(DemoTourStore::seenKey));
    EXPECT_EQ(routes, QStringList{QStringLiteral("/entry")});
    EXPECT_TRUE(log.contains(QStringLiteral("demo_exit userExit")));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(DemoControllerTest, StartRefusedWhileWorkIsPendingAndLanguageFollowsArabic)
{
    pending = true;
    build();
    scriptStart(std::nullopt);
    runTask(controller->start());
    EXPECT_EQ(errors, QStringList{QStringLiteral("pending_config_locked")});
    EXPECT_TRUE(repo->starts.empty());

    pending = false;
    // The callback itself is replaced here, not a field it reads, so a second build hands the new
    // one to a fresh controller.
    ops.languageCode = [] { return QStringLiteral("ar"); };
    build();
    runTask(controller->start());
    ASSERT_EQ(repo->starts.size(), 1u);
    EXPECT_EQ(repo->starts.front().second, QStringLiteral("ar"));
}

TEST_F(DemoControllerTest, SevenDaysAheadArmsTheTimerAndOneMillisecondMoreDoesNot)
{
    constexpr qint64 sevenDays = DemoController::kMaxTimerMs;
    // The limit is inclusive: an expiry exactly this far ahead arms the timer, and one millisecond
    // more leaves it unarmed.
    buildOverStoredDemo(kStart.addMSecs(sevenDays));
    EXPECT_EQ(controller->expiryTimerInterval(), sevenDays);

    buildOverStoredDemo(kStart.addMSecs(sevenDays + 1));
    EXPECT_FALSE(controller->expiryTimerInterval());

    // Eight days ahead: nothing armed; six days later a restart arms the remaining day.
    buildOverStoredDemo(kStart.addDays(8));
    EXPECT_FALSE(controller->expiryTimerInterval());
    controller.reset();
    clock.advance(6LL * 24 * 60 * 60 * 1000);
    build();
    // Eight days less the six that passed leaves two, or 172,800,000 ms, which is within the
    // limit, so the rebuilt controller arms its timer for all of it.
    EXPECT_EQ(controller->expiryTimerInterval(), 2LL * 24 * 60 * 60 * 1000);

    buildOverStoredDemo(std::nullopt);
    EXPECT_FALSE(controller->expiryTimerInterval());
}

TEST_F(DemoControllerTest, ExpiryEndsTheDemoWithoutDeletingAndARefusedExitIsTriedEveryThirtySeconds)
{
    buildOverStoredDemo(kStart.addSecs(60));
    lockFree = false; // the push job holds the lock when the expiry comes
    clock.advance(60 * 1000);
    drainEvents();
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(errors.isEmpty()); // an expired exit is retried without a message
    // The refused exit has armed the timer again, now with the recheck interval in place of the
    // time left to the expiry.
    EXPECT_EQ(controller->expiryTimerInterval(), DemoController::kRecheckMs);

    clock.advance(DemoController::kRecheckMs - 1);
    drainEvents();
    EXPECT_TRUE(controller->isActive());
    // The lock is freed one millisecond before the recheck is due, so it is the timer, not the
    // release of the lock, that ends the demo.
    lockFree = true;
    clock.advance(1);
    drainEvents();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(repo->deletions, 0);
    EXPECT_EQ(routes, QStringList{QStringLiteral("/entry")});
    EXPECT_EQ(warnings, QStringList{QStringLiteral("demo_expired_message")});
    EXPECT_TRUE(log.contains(QStringLiteral("demo_exit expired")));
}

TEST_F(DemoControllerTest, SignOutAsksFirstAndDeletesOnlyADemoStartedHere)
{
    // A device that signed in normally to a business the back-end marks as a demo.
    buildOverStoredDemo(std::nullopt);
    confirm = false;
    // True means that the demo has dealt with the sign-out, even though the user declined. The
    // ordinary sign-out must not go on, so the token stays.
    EXPECT_TRUE(runTask(controller->endDemoInsteadOfSignOut()));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(prefs.contains(QStringLiteral("token")));
    EXPECT_EQ(repo->deletions, 0);

    confirm = true;
    EXPECT_TRUE(runTask(controller->endDemoInsteadOfSignOut()));
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(repo->deletions, 0); // not started through the demo service here: cleared, not deleted
    EXPECT_FALSE(prefs.contains(QStringLiteral("token")));

    // With no demo, the ordinary sign-out goes on without a question.
    EXPECT_FALSE(runTask(controller->endDemoInsteadOfSignOut()));
    EXPECT_EQ(questions, 2);
}

TEST_F(DemoControllerTest, AStaleRecordIsDroppedAndNothingElseIsTouched)
{
    buildOverStoredDemo(std::nullopt);
    // Changed after the build, so the mismatch is found at the exit. The token may belong to the
    // business now on the device, which is why it has to survive while the demo record goes.
    storedIds = {5}; // another business moved in
    EXPECT_FALSE(runTask(controller->exitDemo()));
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(prefs.contains(DemoSessionStore::sessionKey));
    EXPECT_TRUE(prefs.contains(QStringLiteral("token")));
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_EQ(repo->deletions, 0);
}

TEST_F(DemoControllerTest, AHangingDeletionHoldsTheExitUpForTenSecondsAtMost)
{
    build();
    scriptStart(std::nullopt);
    runTask(controller->start());
    // Set after the start and longer than the controller's wait, so the exit has to go on without
    // the deletion's answer.
    repo->hangMs = 60 * 1000;
    std::optional<bool> ended;
    // Controller and result are passed as parameters, not captured: the lambda object is gone
    // after this statement, while the coroutine keeps its parameters until it ends. The result
    // refers to a local that has to outlive the exit.
    auto exiting = [](std::shared_ptr<DemoController> c, std::optional<bool> &out) -> QCoro::Task<> {
        out = co_await c->exitDemo();
    }(controller, ended);
    drainEvents();
    clock.advance(DemoController::kDeleteWaitMs - 1);
    drainEvents();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(controller->exiting());
    clock.advance(1);
    drainEvents();
    // The exit reports success although the deletion never answered within the wait.
    EXPECT_EQ(ended, true);
    EXPECT_EQ(repo->deletions, 1);
    EXPECT_EQ(routes, QStringList{QStringLiteral("/entry")});
    clock.advance(60 * 1000); // the abandoned request ends later without harm
    drainEvents();
}

TEST_F(DemoControllerTest, CreateAccountLeavesTheDemoAndOpensSignUpAboveTheEntry)
{
    build();
    scriptStart(std::nullopt);
    runTask(controller->start());
    runTask(controller->createAccount());
    // Order matters: the entry replaces all routes first, and sign-up is pushed on top of it. The
    // other way round, the replacement would remove the sign-up page.
    EXPECT_EQ(routes, (QStringList{QStringLiteral("/entry"), QStringLiteral("push /sign-up")}));
    EXPECT_EQ(repo->deletions, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("demo_exit createAccount")));
}

} // namespace
} // namespace quillomar::test
