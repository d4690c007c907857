// The start-up cache guard: the two markers a download writes, what makes them stop matching,
// and the re-authentication that keeps or refuses unsent work.
#include "download_fixture.h"

#include "features/customer/data/model/customer_model.h"

#include <QCryptographicHash>

namespace quillomar::test {
namespace {

// Returns the 64 lowercase hex digits of the SHA-256 over the UTF-8 bytes. The guard's digests are
// compared with this text exactly, so another case or encoding would not match.
QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Makes pending work for the tests below: back-end customer 901 is turned into one that exists
// only on this device, with no server id, a local uuid and synced off. The box key is that same
// uuid.
void putUnsentCustomer()
{
    auto customer = CustomerModel::fromApi(DownloadBackendFake::customer(901));
    customer->id.reset();
    customer->modelUuid = QStringLiteral("local-901");
    customer->synced = false;
    PosBoxManager::customerBox().put(BoxKey("local-901"), customer);
}

// The digests are rebuilt here from literal text, not through the guard. Reordering the fields or
// changing the spacing of what is hashed therefore fails this test, as it would also stop markers
// already stored on devices from matching.
TEST_F(DownloadTest, ACompleteDownloadWritesBothMarkersWithExactDigests)
{
    ASSERT_TRUE(download()->isSaved());
    const QString base = baseUrl();
    ASSERT_TRUE(base.startsWith(QLatin1String("http://127.0.0.1:")));
    // The session digest covers a compact JSON array: token, client id, invoice prefix, base
    // address. Since the token is in it, each new sign-in gives another session.
    const QString session = sha256(QStringLiteral(R"(["Bearer abc","client-1","TH-","%1"])").arg(base));
    // The scope digest leaves out the token and takes in the client secret, so it stays the same
    // when only the token is renewed.
    const QString scope = sha256(QStringLiteral(R"(["%1","client-1","secret-1","TH-"])").arg(base));

    const auto marker = store_->read(PreferenceKeys::verifiedInitialCacheV1);
    ASSERT_TRUE(marker);
    // The whole object is compared, so an extra field fails as well. Branch ids are kept as
    // strings: the branch is "1" here, while user and business stay numbers.
    EXPECT_EQ(*marker, (nlohmann::json{{"version", 1},
                                       {"session", session.toStdString()},
                                       {"user", 9},
                                       {"business", 7},
                                       {"locations", {"1"}}}));
    const auto owner = store_->read(PreferenceKeys::verifiedEmptyQueueOwnerV1);
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (nlohmann::json{{"version", 1}, {"scope", scope.toStdString()}, {"user", 9}, {"business", 7}}));
    EXPECT_EQ(guard()->session(), session);
    EXPECT_TRUE(guard()->canUseOffline());
}

// Each row proves that the marker matches, changes one thing, and asks a guard built after the
// change.
TEST_F(DownloadTest, AnyChangeOfSessionConfigurationOrBackEndEndsTheOfflineStart)
{
    // The second row stores nothing new. Only the base address handed to the guard differs, which
    // is enough because the address is part of the session digest.
    const struct {
        const char *what;
        std::function<void()> change;
        QString guardBase; // empty: the client's own
    } cases[] = {
        {"another token", [this] { configureDevice(QStringLiteral("Bearer other")); }, {}},
        {"another back-end", [] {}, QStringLiteral("https://other.example/public/")},
        {"another invoice scheme",
         [] {
             // Putting under the same key replaces the configuration. Only the prefix differs from
             // the one downloaded under, XX- in place of TH-.
             PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                             std::make_shared<ConfigModel>(QStringLiteral("secret-1"),
                                                                           QStringLiteral("client-1"),
                                                                           QStringLiteral("XX-"), 0, 0, QDateTime()));
         },
         {}},
        {"another client id",
         [] {
             PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                             std::make_shared<ConfigModel>(QStringLiteral("secret-1"),
                                                                           QStringLiteral("client-2"),
                                                                           QStringLiteral("TH-"), 0, 0, QDateTime()));
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the token and configuration that the row before changed. Without it the
        // changes would add up, and a row could pass because of an earlier one.
        configureDevice();
        ASSERT_TRUE(download()->isSaved());
        // Without this check the refusal below could come from a marker that never matched at all.
        ASSERT_TRUE(guard()->canUseOffline());
        c.change();
        const StartupCacheGuard changed =
            StartupCacheGuard::standard(c.guardBase.isEmpty() ? baseUrl() : c.guardBase);
        EXPECT_FALSE(changed.canUseOffline());
    }
}

TEST_F(DownloadTest, TheMarkersBranchesMustStillExist)
{
    fake_->setList(QStringLiteral("connector/api/business-location"),
                   nlohmann::json::array({{{"id", 1}, {"business_id", 7}}, {{"id", 2}, {"business_id", 7}}}));
    ASSERT_TRUE(download()->isSaved());
    // The tests below edit this copy and write it back, so every other field, the session digest
    // included, stays as the download wrote it.
    auto marker = *store_->read(PreferenceKeys::verifiedInitialCacheV1);
    EXPECT_EQ(marker["locations"], (nlohmann::json{"1", "2"}));

    // The boxes hold branches 1 and 2 while the marker now names only 2. Every branch it names
    // still exists, so it matches.
    marker["locations"] = {"2"};
    runTask(store_->write(PreferenceKeys::verifiedInitialCacheV1, marker));
    EXPECT_TRUE(guard()->canUseOffline()) << "a subset of today's branches matches";
    // Branch 2 exists and 3 does not; one missing branch is enough to refuse.
    marker["locations"] = {"2", "3"};
    runTask(store_->write(PreferenceKeys::verifiedInitialCacheV1, marker));
    EXPECT_FALSE(guard()->canUseOffline()) << "a branch that is gone does not";
    // Goes back to the branch list that was accepted above, so that the version is the only reason
    // left for refusing.
    marker["locations"] = {"2"};
    marker["version"] = 2;
    runTask(store_->write(PreferenceKeys::verifiedInitialCacheV1, marker));
    EXPECT_FALSE(guard()->canUseOffline()) << "another version does not";
}

// The download itself still counts as saved in these cases; only the proof for an offline start is
// withheld, from both markers.
TEST_F(DownloadTest, AnUnusableSnapshotWritesNoMarker)
{
    const struct {
        const char *what;
        QString route;
        nlohmann::json rows;
    } cases[] = {
        {"no branch", QStringLiteral("connector/api/business-location"), nlohmann::json::array()},
        {"no products", QStringLiteral("connector/api/new_product"), nlohmann::json::array()},
        {"no variations", QStringLiteral("connector/api/variation"), nlohmann::json::array()},
        {"a branch of another business", QStringLiteral("connector/api/business-location"),
         nlohmann::json::array({{{"id", 1}, {"business_id", 8}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own fake, so that a list emptied for one row is not still empty in the
        // next.
        DownloadBackendFake fresh(backend);
        fresh.setList(c.route, c.rows);
        // Both markers are removed first, so that finding one after the download can only mean
        // that this download wrote it.
        runTask(store_->remove(PreferenceKeys::verifiedInitialCacheV1));
        runTask(store_->remove(PreferenceKeys::verifiedEmptyQueueOwnerV1));
        ASSERT_TRUE(download()->isSaved());
        EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1));
        EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedEmptyQueueOwnerV1));
    }
}

// The owner marker vouches for an empty queue. With an unsent customer waiting, a new download
// must not rewrite it, though it does renew the cache marker.
TEST_F(DownloadTest, ADownloadWithWorkPendingKeepsTheEarlierQueueOwner)
{
    ASSERT_TRUE(download()->isSaved());
    putUnsentCustomer();
    // The new token makes the first download's cache marker stale, so the offline check at the end
    // passes only if the second download wrote its own.
    configureDevice(QStringLiteral("Bearer second"));
    // No download would write this value: "x" is no digest, and user and business are absent.
    // Finding it unchanged afterwards shows that it was left alone.
    runTask(store_->write(PreferenceKeys::verifiedEmptyQueueOwnerV1, nlohmann::json{{"version", 1}, {"scope", "x"}}));
    ASSERT_TRUE(download()->isSaved());
    EXPECT_EQ(store_->read(PreferenceKeys::verifiedEmptyQueueOwnerV1), (nlohmann::json{{"version", 1}, {"scope", "x"}}));
    EXPECT_TRUE(guard()->canUseOffline()) << "the cache marker is written for the new session";
}

TEST_F(DownloadTest, ASessionChangedDuringTheDownloadSavesNothing)
{
    // The controller is made under the first token and runs under another. The run has to notice
    // that the session is no longer the one it was made for, and fail before it fills a box.
    auto controller = makeController();
    configureDevice(QStringLiteral("Bearer changed"));
    runTask(controller->synchronize());
    EXPECT_TRUE(controller->hasFailed());
    EXPECT_FALSE(controller->isSaved());
    EXPECT_EQ(PosBoxManager::productBox().length(), 0);
}

// No request is answered with 401 here; the guard's reaction is called directly. With no unsent
// work there is nothing to recover, so the marker goes and no identity is left.
TEST_F(DownloadTest, A401WithNothingPendingRemovesTheMarker)
{
    ASSERT_TRUE(download()->isSaved());
    runTask(guard()->suspendForReauthentication());
    EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1));
    EXPECT_FALSE(guard()->pendingRecoveryIdentity());
}

// The same account signed in again in place: the data proven for the session before are proven
// for the new one, suspended for a recovery or not; data never proven stay unproven.
TEST_F(DownloadTest, ARenewedSessionOfTheSameAccountKeepsTheProofOfItsData)
{
    // The token is written inside the callback, so renewSession can look at the session before and
    // after the write and carry the proof from one to the other.
    const auto renew = [this](const QString &token) {
        runTask(guard()->renewSession([this, token]() -> QCoro::Task<> {
            co_await store_->write(PreferenceKeys::token, token.toStdString());
        }));
    };
    ASSERT_TRUE(download()->isSaved());
    renew(QStringLiteral("Bearer second"));
    EXPECT_TRUE(guard()->canUseOffline());

    // Pending work changes what the suspension does: the proof is kept as a recovery identity
    // instead of being removed, as it is in the test above.
    putUnsentCustomer();
    runTask(guard()->suspendForReauthentication());
    ASSERT_TRUE(guard()->pendingRecoveryIdentity());
    renew(QStringLiteral("Bearer third"));
    EXPECT_FALSE(guard()->canUseOffline()) << "still suspended";
    ASSERT_TRUE(guard()->pendingRecoveryIdentity());
    // The identity follows the renewal to the third token's digest, although the suspension itself
    // is not lifted.
    EXPECT_EQ(guard()->pendingRecoveryIdentity()->session, guard()->session());

    // With the marker gone there is no proof to carry over, and the renewal must not make one up.
    runTask(store_->remove(PreferenceKeys::verifiedInitialCacheV1));
    renew(QStringLiteral("Bearer fourth"));
    EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1));
}

// Signing out with work the server refused left on the device: the data stay proven for the
// account they belong to, so that its next sign-in here may keep that work, though no session is
// stored meanwhile; with nothing pending there is nothing to keep.
TEST_F(DownloadTest, ASignOutLeavingWorkKeepsItForTheSameAccountsNextSignIn)
{
    ASSERT_TRUE(download()->isSaved());
    // False means that nothing was suspended: the marker is untouched and the offline start still
    // works.
    EXPECT_FALSE(runTask(guard()->suspendForSignOut())) << "nothing pending";
    EXPECT_TRUE(guard()->canUseOffline());

    putUnsentCustomer();
    // Taken before the token is removed, because the digest includes the token and could not be
    // had from the guard afterwards.
    const QString session = guard()->session();
    ASSERT_TRUE(runTask(guard()->suspendForSignOut()));
    runTask(store_->remove(PreferenceKeys::token));
    EXPECT_FALSE(guard()->canUseOffline());
    // Read with no token stored, so the identity can only come from what the suspension kept.
    const auto identity = guard()->pendingRecoveryIdentity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->session, session);

    // Data proven for another account are not taken over.
    nlohmann::json marker = *store_->read(PreferenceKeys::verifiedInitialCacheV1);
    // The download was made for user 9. Changing that one field is enough to withhold the
    // identity.
    marker["user"] = 999;
    runTask(store_->write(PreferenceKeys::verifiedInitialCacheV1, marker));
    EXPECT_FALSE(guard()->pendingRecoveryIdentity());
}

TEST(StartupReauthentication, ClearsOnlyInsideTheLockAndWithNothingPending)
{
    struct Case {
        const char *what;
        // One answer for each time it is asked. Asking once too often makes at() throw
        // std::out_of_range, which is no runtime_error, so it passes the catch below and fails the
        // test.
        std::vector<bool> pendingAnswers; // hasPendingWork, in the order asked
        bool lockGranted;
        bool clearFails;
        bool result;
        // The questions about pending work are not recorded. For answers false then true, the lock
        // is taken and given back with nothing cleared: begin, end.
        std::vector<std::string> steps;
    } cases[] = {
        {"pending work refuses at once", {true}, true, false, false, {}},
        {"a running push refuses the lock", {false}, false, false, false, {"begin"}},
        {"work that appeared meanwhile", {false, true}, true, false, false, {"begin", "end"}},
        {"nothing pending", {false, false}, true, false, true, {"begin", "proof", "boxes", "finish", "end"}},
        {"a failing clear ends the lock", {false, false}, true, true, false, {"begin", "proof", "boxes", "end"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps;
        std::size_t asked = 0;
        StartupReauthenticationOperations s;
        s.hasPendingWork = [&] { return c.pendingAnswers.at(asked++); };
        // The attempt is recorded even when refused. A refused lock must not be ended, so that row
        // expects begin alone.
        s.beginSessionChange = [&] {
            steps.push_back("begin");
            return c.lockGranted;
        };
        s.endSessionChange = [&] { steps.push_back("end"); };
        // The proof is expected to go before the boxes, so a clear that fails midway leaves no
        // marker vouching for half-emptied data.
        s.clearAccountProof = [&]() -> QCoro::Task<> {
            steps.push_back("proof");
            co_return;
        };
        s.clearBoxes = [&]() -> QCoro::Task<> {
            steps.push_back("boxes");
            // The exception skips finish, yet end must still follow, or the session lock would
            // stay held.
            if (c.clearFails)
                throw std::runtime_error("Sync pending offline changes before changing accounts.");
            co_return;
        };
        s.finish = [&]() -> QCoro::Task<> {
            steps.push_back("finish");
            co_return;
        };
        bool result = false;
        bool raised = false;
        try {
            result = runTask(prepareStartupReauthentication(s));
        } catch (const std::runtime_error &) {
            raised = true;
        }
        // A failing clear has to reach the caller as an exception; turning it into a plain false
        // would fail here. The result then keeps its initial false.
        EXPECT_EQ(raised, c.clearFails);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(steps, c.steps);
    }
}

} // namespace
} // namespace quillomar::test
