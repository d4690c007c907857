// Throttled pages wait on the application clock; a refused session stops the first phase.
#include "download_fixture.h"

#include "features/customer/data/model/customer_model.h"
#include "runtime/clock.h"
#include "support/watched_clock.h"

#include <algorithm>
#include <vector>

namespace quillomar::test {
namespace {

const QString kDetails = QStringLiteral("connector/api/business-details");

ScriptedReply throttled(const std::optional<QByteArray> &retryAfter)
{
    auto reply = ScriptedReply::json({{"message", "Too Many Attempts."}}, 429);
    return retryAfter ? reply.withHeader("Retry-After", *retryAfter) : reply;
}

// Puts a clock under the test's control in place of the application's, so a wait of 60 seconds
// passes in an instant and can be stopped a millisecond short of its end.
class ThrottleTest : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        Clock::setCurrent(&clock_);
    }
    void TearDown() override
    {
        // The application was given a bare pointer to clock_, which is a member of this fixture,
        // so it is taken back before the fixture's parts go.
        Clock::setCurrent(nullptr);
        DownloadTest::TearDown();
    }
    std::size_t detailCalls() const { return requestsTo(kDetails).size(); }
    // Once the throttled answer has arrived and its wait (due `retryDueIn` from now) has begun,
    // time moves on by ms; answers whether another try of the page was sent afterwards. (A try
    // sent too early would show within the short look; one that is due is waited for.)
    bool advanceAndSeeRetry(qint64 ms, qint64 retryDueIn)
    {
        const std::size_t before = detailCalls();
        // Time may move only after the wait has been set up. Moved earlier, the wait would count
        // from the later time and would not come due.
        EXPECT_TRUE(spinUntil([&] { return clock_.startedDueIn(retryDueIn); }, 30000)) << "the wait never began";
        clock_.fake.advance(ms);
        // That nothing was sent cannot be waited for, so the early case looks for 300 real
        // milliseconds and then reads the count.
        if (ms < retryDueIn) {
            spinUntil([] { return false; }, 300);
            return detailCalls() > before;
        }
        return spinUntil([&] { return detailCalls() > before; }, 30000);
    }
    WatchedClock clock_;
};

TEST_F(ThrottleTest, RetryAfterIsReadClampedAndDefaulted)
{
    // The header gives whole seconds, held between 1 and 60: "0" waits 1000 ms and "120" waits
    // 60000. Spaces around the number are ignored, and a header that is absent or not a number
    // counts as 5 seconds.
    const struct {
        const char *what;
        std::optional<QByteArray> header;
        qint64 waitMs;
    } cases[] = {
        {"zero waits one second", QByteArray("0"), 1000},
        {"120 waits the most, 60 seconds", QByteArray("120"), 60000},
        {"a text waits 5 seconds", QByteArray("soon"), 5000},
        {"no header waits 5 seconds", std::nullopt, 5000},
        {"a plain number", QByteArray(" 7 "), 7000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        backend.clearRequests();
        fake_->failNext(kDetails, {throttled(c.header)});
        auto controller = makeController();
        auto task = controller->synchronize();
        ASSERT_TRUE(spinUntil([&] { return detailCalls() == 1; }));
        // For "120" the clock first moves 59999 ms and nothing may be sent; the last millisecond
        // then has to bring the second try.
        EXPECT_FALSE(advanceAndSeeRetry(c.waitMs - 1, c.waitMs)) << "sent before the wait was over";
        EXPECT_TRUE(advanceAndSeeRetry(1, 1));
        runTask(std::move(task));
        EXPECT_TRUE(controller->isSaved());
    }
}

// A page gets three waits, and the different values show that each wait follows its own reply. The
// fourth reply has to fail the page with no wait: time stands still from there on, so a wait for
// its "4" would keep the task from ending.
TEST_F(ThrottleTest, TheFourthThrottleOfAPageFailsIt)
{
    fake_->failNext(kDetails, {throttled("1"), throttled("2"), throttled("3"), throttled("4")});
    auto controller = makeController();
    auto task = controller->synchronize();
    ASSERT_TRUE(spinUntil([&] { return detailCalls() == 1; }));
    EXPECT_TRUE(advanceAndSeeRetry(1000, 1000));
    EXPECT_TRUE(advanceAndSeeRetry(2000, 2000));
    EXPECT_TRUE(advanceAndSeeRetry(3000, 3000));
    runTask(std::move(task));
    EXPECT_EQ(detailCalls(), 4u);
    const auto *row = stateOf(*controller, kDetails);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->error(), QStringLiteral("sync_download_failed_retry"));
    EXPECT_TRUE(controller->canTryAgain());
    EXPECT_EQ(controller->requestStates().size(), 17u) << "a throttle does not stop the other requests";
}

TEST_F(ThrottleTest, TwoRetryAfterValuesMakeTheReplyUnreadable)
{
    // Adding the header again gives the reply two values. No time is moved here, so the page must
    // fail at once, without a wait or a second try.
    fake_->failNext(kDetails, {throttled("1").withHeader("Retry-After", "2")});
    auto controller = download();
    EXPECT_EQ(stateOf(*controller, kDetails)->error(), QStringLiteral("sync_incomplete_data"));
    EXPECT_EQ(detailCalls(), 1u);
}

// A local customer the back-end has not seen yet: pending work.
void addUnsentCustomer()
{
    auto customer = CustomerModel::fromApi(DownloadBackendFake::customer(900));
    customer->id.reset();
    customer->modelUuid = QStringLiteral("local-900");
    customer->synced = false;
    PosBoxManager::customerBox().put(BoxKey(customer->modelId()), customer);
}

TEST_F(DownloadTest, A401OnTheFifthRequestStopsTheFirstPhaseAndSuspendsTheCache)
{
    // A first complete download with nothing pending proves the cache and owns the queue.
    ASSERT_TRUE(download()->isSaved());
    ASSERT_TRUE(guard()->canUseOffline());
    addUnsentCustomer();
    backend.clearRequests();

    nlohmann::json products = nlohmann::json::array();
    // More products than one page holds, so the product list, answered before the refusal, still
    // has a second page to fetch.
    for (int id = 1; id <= 600; ++id)
        products.push_back(DownloadBackendFake::product(id));
    fake_->setList(QStringLiteral("connector/api/new_product"), products);
    fake_->failNext(QStringLiteral("connector/api/cash-register"),
                    {ScriptedReply::json({{"message", "Unauthenticated."}}, 401)});
    auto controller = download();

    const auto &routes = DownloadBackendFake::routes();
    // The routes stand in the order they are sent, so index 5 is the sixth, the first one after
    // the refused cash register. A route that ends in a star takes the business id there, so the
    // star is replaced by 7.
    for (std::size_t i = 5; i < routes.size(); ++i) {
        EXPECT_TRUE(requestsTo(routes[i].endsWith('*') ? routes[i].chopped(1) + "7" : routes[i]).empty())
            << routes[i].toStdString() << " was sent";
    }
    EXPECT_EQ(controller->requestStates().size(), 5u);
    const auto productCalls = requestsTo(QStringLiteral("connector/api/new_product"));
    ASSERT_EQ(productCalls.size(), 2u) << "the further pages of the requests answered are still fetched";
    EXPECT_EQ(productCalls[1].queryValue(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_EQ(stateOf(*controller, QStringLiteral("connector/api/cash-register"))->error(),
              QStringLiteral("sync_expired_sign_in"));
    EXPECT_EQ(PosBoxManager::productBox().length(), 2) << "nothing of this download was saved";

    // With pending work the marker stays and is only suspended, so the guard still knows whose
    // work it is and the same account can be asked to sign in. With nothing pending a 401 removes
    // it, as the next test shows.
    const auto marker = store_->read(PreferenceKeys::verifiedInitialCacheV1);
    ASSERT_TRUE(marker);
    EXPECT_EQ((*marker)["suspended"], true);
    EXPECT_FALSE(guard()->canUseOffline());
    EXPECT_TRUE(guard()->pendingRecoveryIdentity());
    EXPECT_TRUE(controller->canReauthenticate());
    EXPECT_FALSE(controller->canSkip());
    EXPECT_EQ(controller->recoveryMessage(), QStringLiteral("sync_recover_same_account"));
}

TEST_F(DownloadTest, RefusalsAndLostConnectionsDecideTheOffer)
{
    const struct {
        const char *what;
        int status; // 0: the connection is dropped
        bool pending;
        std::optional<QString> message;
        bool reauthenticate;
        bool skip;
    } cases[] = {
        {"403 removes the marker, only try again", 403, false, QStringLiteral("sync_no_shop_access"), false, false},
        {"401 with nothing pending", 401, false, QStringLiteral("sync_expired_sign_in"), true, false},
        {"lost connection with a proven cache", 0, false, QStringLiteral("sync_refresh_offline_ok"), false, true},
        {"server error with a proven cache", 500, false, QStringLiteral("sync_refresh_offline_ok"), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_->clearFailures();
        // The refusals remove the proof, so each case first downloads everything again; otherwise
        // the lost connection after them would have no proven cache to offer.
        ASSERT_TRUE(download()->isSaved());
        backend.clearRequests();
        fake_->failNext(QStringLiteral("connector/api/new_product"),
                        c.status ? std::vector<ScriptedReply>{ScriptedReply::json({{"message", "no"}}, c.status)}
                                 : std::vector<ScriptedReply>(3, ScriptedReply::dropped()));
        auto controller = download();
        EXPECT_TRUE(controller->canTryAgain());
        EXPECT_EQ(controller->recoveryMessage(), c.message);
        EXPECT_EQ(controller->canReauthenticate(), c.reauthenticate);
        EXPECT_EQ(controller->canSkip(), c.skip);
        // A lost connection or a refusal stops the first phase: the business details and the
        // products have states, 2 in all. A server error does not stop it, and all 17 requests
        // have one.
        const bool stopped = c.status == 0 || c.status == 401 || c.status == 403;
        EXPECT_EQ(controller->requestStates().size(), stopped ? 2u : 17u);
        if (c.status == 403 || c.status == 401)
            EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1));
    }
}

TEST_F(DownloadTest, StartedOfflineFailsAtOnceWithoutARow)
{
    auto controller = makeController();
    // Has to come before synchronize(), which then ends without sending a request.
    controller->markConnectionUnavailable();
    runTask(controller->synchronize());
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(controller->requestStates().empty());
    EXPECT_TRUE(controller->canTryAgain());
    EXPECT_EQ(controller->recoveryMessage(), QStringLiteral("sync_finish_download_first"));
}

} // namespace
} // namespace quillomar::test
