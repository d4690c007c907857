// The demo record's map form and fingerprint, the store's device id, and the two back-end
// calls of the demo repository against the test back-end.
#include "features/demo/data/demo_repo.h"
#include "features/demo/data/demo_session.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// Checks how a demo record is parsed, written and matched to a token, how the store keeps its
// device id, and how the repository turns HTTP replies into results. The record tests use plain
// values and the store test a preference store in memory, while the repository tests send real
// requests to a scripted back-end whose reply has to be set before each call. Table tests name the
// case in the failure message and carry on with the remaining rows.
TEST(DemoSessionMap, BusinessIdMustBeAWholeNumberAboveZero)
{
    struct Case {
        const char *name;
        // Kept as JSON so that each row retains its type: the integer 5 is accepted, while the
        // real 5.0 is refused although the values are equal.
        nlohmann::json id;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases{
        {"integer 5", 5, 5},
        {"text 7", "7", 7},
        {"real 5.0", 5.0, std::nullopt},
        {"text 5.0", "5.0", std::nullopt},
        {"zero", 0, std::nullopt},
        {"negative", -3, std::nullopt},
        {"word", "five", std::nullopt},
        {"null", nullptr, std::nullopt},
        {"flag", true, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto session = DemoSession::fromMap(nlohmann::json{{"business_id", c.id}});
        // Reduces the record to an optional id, so one comparison covers both accepted and refused
        // rows.
        EXPECT_EQ(session ? std::optional<std::int64_t>(session->businessId) : std::nullopt, c.expected) << c.name;
    }
    EXPECT_FALSE(DemoSession::fromMap(nlohmann::json{{"expires_at", nullptr}}));
    EXPECT_FALSE(DemoSession::fromMap(nlohmann::json::array({5})));
}

TEST(DemoSessionMap, RoundTripsAndWritesTheExpiryInUtcWithMilliseconds)
{
    DemoSession session;
    session.businessId = 42;
    // 11:00 at an offset of 3600 seconds is 10:00 in UTC, the hour expected in the text below.
    session.expiresAt = QDateTime(QDate(2026, 1, 12), QTime(11, 0), QTimeZone(3600));
    session.tokenHash = demoTokenFingerprint(QStringLiteral("Bearer abc"));
    const nlohmann::json map = session.toMap();
    EXPECT_EQ(map["expires_at"], "2026-01-12T10:00:00.000Z");
    EXPECT_EQ(map["business_id"], 42);
    // The record read back holds the expiry in UTC, yet equals the original, because QDateTime
    // compares the moment and not the offset.
    EXPECT_EQ(DemoSession::fromMap(map), session);

    DemoSession bare;
    bare.businessId = 3;
    // A missing expiry is written as null, whereas a missing token fingerprint leaves its key out
    // altogether.
    EXPECT_EQ(bare.toMap().dump(), R"({"business_id":3,"expires_at":null})");
    EXPECT_FALSE(bare.toString().contains(QStringLiteral("Bearer")));
}

// Sessions as the preference file holds them today: read and written back, the same text.
TEST(DemoSessionMap, WritesAStoredSessionBackByteForByte)
{
    for (const char *stored :
         {R"({"business_id":42,"expires_at":"2026-01-12T10:00:00.000Z",)"
          R"("token_hash":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})",
          R"({"business_id":3,"expires_at":null})"}) {
        SCOPED_TRACE(stored);
        const auto session = DemoSession::fromMap(nlohmann::json::parse(stored));
        ASSERT_TRUE(session);
        // The text can match exactly because nlohmann::json keeps object keys sorted and dumps
        // without spaces. A renamed key or another date format would break records already stored.
        EXPECT_EQ(session->toMap().dump(), stored);
    }
}

TEST(DemoSessionRules, ExpiryAndTokenOwnership)
{
    const QDateTime now(QDate(2026, 1, 5), QTime(9, 0));
    DemoSession session;
    session.businessId = 1;
    // Without an expiry the demo does not run out, even 50 years on.
    EXPECT_FALSE(session.isExpiredAt(now.addYears(50)));
    session.expiresAt = now;
    // The expiry moment itself already counts as expired; one millisecond earlier does not.
    EXPECT_TRUE(session.isExpiredAt(now));
    EXPECT_FALSE(session.isExpiredAt(now.addMSecs(-1)));

    const QString token = QStringLiteral("Bearer demo-1");
    // A record without a fingerprint claims whatever token it is given. Once it has one, only a
    // different token that is neither blank nor missing is turned away.
    EXPECT_TRUE(session.ownsToken(QStringLiteral("Bearer other")));
    const DemoSession signed_ = session.withTokenHash(demoTokenFingerprint(token));
    EXPECT_EQ(signed_.tokenHash->size(), 64);
    EXPECT_TRUE(signed_.ownsToken(token));
    EXPECT_TRUE(signed_.ownsToken(QStringLiteral("  ")));
    EXPECT_TRUE(signed_.ownsToken(std::nullopt));
    EXPECT_FALSE(signed_.ownsToken(QStringLiteral("Bearer other")));
}

TEST(DemoSessionStoreTest, DeviceIdIsMadeOnceAndABlankOneIsReplaced)
{
    InMemoryKeyValueStore prefs;
    int made = 0;
    // The number in the id counts how often one was made, so getting device-1 twice proves that
    // the second call read the stored value.
    DemoSessionStore store([&prefs]() -> KeyValueStore & { return prefs; },
                           [&made] { return QStringLiteral("device-%1").arg(++made); });
    EXPECT_EQ(runTask(store.deviceId()), QStringLiteral("device-1"));
    EXPECT_EQ(runTask(store.deviceId()), QStringLiteral("device-1"));
    runTask(prefs.write(DemoSessionStore::deviceIdKey, "  "));
    // Two spaces count as no id, so the factory runs a second time.
    EXPECT_EQ(runTask(store.deviceId()), QStringLiteral("device-2"));

    runTask(prefs.write(DemoSessionStore::sessionKey, nlohmann::json{{"business_id", 5.0}}));
    EXPECT_FALSE(store.read());
    runTask(prefs.write(QStringLiteral("token"), " Bearer t "));
    // The token comes back as stored, with its outer spaces untouched.
    EXPECT_EQ(store.currentToken(), QStringLiteral(" Bearer t "));
}

class DemoRepoTest : public LoopbackClientTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the repository is built on the http member inherited
        // from it.
        LoopbackClientTest::SetUp();
        repo = std::make_shared<DemoRepoImpl>(http);
    }

    std::shared_ptr<DemoRepoImpl> repo;
};

const QString kDemoPath = QStringLiteral("connector/api/pos/demo");

TEST_F(DemoRepoTest, SendsTheExactBodyAndReadsTheReply)
{
    backend.on("POST", kDemoPath,
               ScriptedReply::json({{"token_type", "Bearer"},
                                    {"access_token", "abc"},
                                    {"expires_in", 3600},
                                    {"demo", {{"business_id", 9}, {"expires_at", "2026-01-12T09:00:00.000Z"}}}}));
    auto result = runTask(repo->startDemo(QStringLiteral("dev-1"), QStringLiteral("ar")));
    ASSERT_TRUE(result) << result.errorMessage().toStdString();
    // The token type and the access token are joined by one space.
    EXPECT_EQ(result.value().loginResponse.sessionToken(), QStringLiteral("Bearer abc"));
    EXPECT_EQ(result.value().session.businessId, 9);
    ASSERT_TRUE(backend.lastRequest("POST", kDemoPath));
    // Compared as bytes, so the order of the keys and the lack of spaces are checked too.
    EXPECT_EQ(backend.lastRequest("POST", kDemoPath)->body, QByteArray(R"({"device_id":"dev-1","language":"ar"})"));
}

TEST_F(DemoRepoTest, RefusalsAndUnusableRepliesMapToMessageKeys)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
        const char *key;
    };
    // A usable demo object, so that the blank access token is the only reason for the first row to
    // fail.
    const nlohmann::ordered_json demo{{"business_id", 9}};
    // The status can outweigh the body: the same demo_unavailable error means a rate limit under
    // 429 and an unavailable demo under 500. A 503 needs no readable body, and a 500 with another
    // error falls back to the general failure.
    const std::vector<Case> cases{
        {"blank access token", ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", " "}, {"demo", demo}}), "demo_start_failed"},
        {"business id 5.0", ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "a"}, {"demo", {{"business_id", 5.0}}}}), "demo_start_failed"},
        {"no object", ScriptedReply::json(nlohmann::ordered_json::array({1})), "demo_start_failed"},
        {"dropped", ScriptedReply::dropped(), "demo_connection_failed"},
        {"429 unavailable", ScriptedReply::json({{"error", "demo_unavailable"}}, 429), "demo_rate_limited"},
        {"500 unavailable", ScriptedReply::json({{"error", "demo_unavailable"}}, 500), "demo_unavailable"},
        {"503 any body", ScriptedReply::text("down", 503), "demo_unavailable"},
        {"500 other", ScriptedReply::json({{"error", "boom"}}, 500), "demo_start_failed"},
    };
    for (const Case &c : cases) {
        // Scripted anew for each row, before the call that reads it.
        backend.on("POST", kDemoPath, c.reply);
        const auto result = runTask(repo->startDemo(QStringLiteral("d"), QStringLiteral("en")));
        EXPECT_EQ(result.errorMessage(), QString::fromLatin1(c.key)) << c.name;
    }
}

TEST_F(DemoRepoTest, DeletionIsTrueOnlyWhenTheBackendSaysDeleted)
{
    const QString path = QStringLiteral("connector/api/pos/account");
    struct Case {
        const char *name;
        ScriptedReply reply;
        bool expected;
    };
    // Only a JSON true in an accepted reply counts. The number 1, a 403 that says deleted, and a
    // dropped connection all give false, the last one without throwing.
    const std::vector<Case> cases{
        {"deleted", ScriptedReply::json({{"deleted", true}}), true},
        {"deleted as 1", ScriptedReply::json({{"deleted", 1}}), false},
        {"refused", ScriptedReply::json({{"deleted", true}}, 403), false},
        {"dropped", ScriptedReply::dropped(), false},
    };
    for (const Case &c : cases) {
        backend.on("DELETE", path, c.reply);
        EXPECT_EQ(runTask(repo->deleteDemoAccount()), c.expected) << c.name;
    }
    // Looks at the request of the last row, whose connection was dropped: the confirmation had
    // been sent all the same.
    EXPECT_EQ(backend.lastRequest("DELETE", path)->body, QByteArray(R"({"confirm":true})"));
}

} // namespace
} // namespace quillomar::test
