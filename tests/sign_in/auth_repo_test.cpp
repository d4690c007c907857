// The authentication repository against the test back-end: how a refused or failed log-in
// becomes a message key, which session tokens are accepted, the identity check of a new
// session, and which requests carry the stored session.
#include "features/auth/data/auth_repo.h"
#include "localization/locale_format.h"
#include "networking/api_constants.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <QDate>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Runs a real AuthRepoImpl over the HTTP client of the base fixture, with the replies scripted on
// the back-end. The tests thereby see both ends: what the repository returns and what was really
// sent.
class AuthRepoTest : public LoopbackClientTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, because the repository is built on its HTTP client.
        LoopbackClientTest::SetUp();
        repo = std::make_shared<AuthRepoImpl>(http);
    }

    Outcome<LoginResponse> login()
    {
        // The blanks around the password are deliberate: a later test checks that they reach the
        // back-end untrimmed.
        return runTask(repo->login(LoginRequest{QStringLiteral("cashier"), QStringLiteral(" pw ")}));
    }

    std::shared_ptr<AuthRepoImpl> repo;
};

TEST_F(AuthRepoTest, RefusalsAndFailuresMapToMessageKeys)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
        const char *key;
    };
    // A 403 is told apart by the error field of its body, and falls back to auth_cannot_sign_in
    // when that is unknown, missing or not in an object. An erase_at that can be read turns
    // business_inactive into auth_business_deleted, while the unreadable "soon" leaves the plain
    // key. Statuses 404 and 500 share the key of a dropped connection, and a successful reply that
    // is not a JSON object counts as an incomplete server answer.
    const std::vector<Case> cases{
        {"400", ScriptedReply::json({{"message", "bad"}}, 400), "auth_rejected"},
        {"401", ScriptedReply::json({{"message", "no"}}, 401), "auth_rejected"},
        {"422", ScriptedReply::json({{"errors", {}}}, 422), "auth_rejected"},
        {"403 user_inactive", ScriptedReply::json({{"error", "user_inactive"}}, 403), "auth_user_inactive"},
        {"403 login_not_allowed", ScriptedReply::json({{"error", "login_not_allowed"}}, 403), "auth_login_not_allowed"},
        {"403 business_inactive", ScriptedReply::json({{"error", "business_inactive"}}, 403), "auth_business_inactive"},
        {"403 business_inactive, erasure unreadable",
         ScriptedReply::json({{"error", "business_inactive"}, {"erase_at", "soon"}}, 403), "auth_business_inactive"},
        {"403 business deleted", ScriptedReply::json({{"error", "business_inactive"}, {"erase_at", "2027-02-03T12:00:00.000Z"}}, 403),
         "auth_business_deleted"},
        {"403 other error", ScriptedReply::json({{"error", "something"}}, 403), "auth_cannot_sign_in"},
        {"403 without body", ScriptedReply::empty(403), "auth_cannot_sign_in"},
        {"403 body not an object", ScriptedReply::json(nlohmann::ordered_json::array({"user_inactive"}), 403), "auth_cannot_sign_in"},
        {"429", ScriptedReply::json({{"message", "slow down"}}, 429), "auth_rate_limited"},
        {"500", ScriptedReply::json({{"message", "boom"}}, 500), "auth_connection_failed"},
        {"404", ScriptedReply::json({{"message", "gone"}}, 404), "auth_connection_failed"},
        {"connection dropped", ScriptedReply::dropped(), "auth_connection_failed"},
        {"reply not an object", ScriptedReply::json(nlohmann::ordered_json::array({1, 2})), "auth_server_incomplete"},
        {"reply not JSON", ScriptedReply::text("<html>"), "auth_server_incomplete"},
    };
    for (const Case &c : cases) {
        // Scripts the same route anew in each round, so the reply registered last has to be the
        // one that is served.
        backend.on("POST", ApiConstants::login, c.reply);
        const auto outcome = login();
        ASSERT_TRUE(outcome.isFailure()) << c.name;
        EXPECT_EQ(outcome.errorMessage(), QString::fromLatin1(c.key)) << c.name;
        // Only the deleted business's message takes a value: the day it is erased.
        const FailureParams params = outcome.error()->params();
        // The size is asserted before front() is called, as front() on an empty list is undefined.
        // The expected day goes through the same LocaleFormat call as the message, so the check
        // does not depend on how a locale writes dates. Noon UTC on 3 February is the same
        // calendar day in zones less than 12 hours from UTC.
        if (outcome.errorMessage() == QLatin1String("auth_business_deleted")) {
            ASSERT_EQ(params.size(), 1u) << c.name;
            EXPECT_EQ(params.front().first, QStringLiteral("date"));
            EXPECT_EQ(params.front().second, LocaleFormat::date(QDate(2027, 2, 3), QLocale::LongFormat));
        } else {
            EXPECT_TRUE(params.empty()) << c.name;
        }
    }
}

TEST_F(AuthRepoTest, OnlyASingleWordOfPrintableAsciiBecomesASessionToken)
{
    struct Case {
        const char *name;
        nlohmann::ordered_json reply;
        std::optional<QString> token; // nothing: refused with `key`
        const char *key;
    };
    // Two refusals are kept apart. A type or token that is missing, null or nothing but blanks
    // gives auth_server_incomplete; one that is present but holds a blank, a control character or
    // a non-ASCII letter gives auth_failed. So " abc" is refused and not trimmed to "abc". The
    // line break matters most, since the token ends up in an Authorization header, where CR LF
    // ends the line and the rest would be read as another header.
    const std::vector<Case> cases{
        {"plain", {{"token_type", "Bearer"}, {"access_token", "abc.DEF-123_~"}, {"expires_in", 3600}},
         QStringLiteral("Bearer abc.DEF-123_~"), ""},
        {"number token kept as text", {{"token_type", "Bearer"}, {"access_token", 12345}}, QStringLiteral("Bearer 12345"), ""},
        {"missing type", {{"access_token", "abc"}}, std::nullopt, "auth_server_incomplete"},
        {"null token", {{"token_type", "Bearer"}, {"access_token", nullptr}}, std::nullopt, "auth_server_incomplete"},
        {"blank token", {{"token_type", "Bearer"}, {"access_token", "   "}}, std::nullopt, "auth_server_incomplete"},
        {"token with a blank", {{"token_type", "Bearer"}, {"access_token", "abc def"}}, std::nullopt, "auth_failed"},
        {"token with surrounding blanks", {{"token_type", "Bearer"}, {"access_token", " abc"}}, std::nullopt, "auth_failed"},
        {"token with a line break", {{"token_type", "Bearer"}, {"access_token", "abc\r\nX-Evil: 1"}}, std::nullopt, "auth_failed"},
        {"token with a tab", {{"token_type", "Bearer"}, {"access_token", "abc\tdef"}}, std::nullopt, "auth_failed"},
        {"non-ASCII token", {{"token_type", "Bearer"}, {"access_token", "abc\u00e9"}}, std::nullopt, "auth_failed"},
        {"type of two words", {{"token_type", "Bearer x"}, {"access_token", "abc"}}, std::nullopt, "auth_failed"},
        {"type with control", {{"token_type", "Bear\u0001er"}, {"access_token", "abc"}}, std::nullopt, "auth_failed"},
    };
    for (const Case &c : cases) {
        backend.on("POST", ApiConstants::login, ScriptedReply::json(c.reply));
        const auto outcome = login();
        // The optional token picks the branch: with a value the log-in must succeed with exactly
        // that session text, and the empty key of such a case is not looked at.
        if (c.token) {
            ASSERT_TRUE(outcome.isValue()) << c.name << " " << outcome.errorMessage().toStdString();
            EXPECT_EQ(outcome.value().sessionToken(), *c.token) << c.name;
        } else {
            ASSERT_TRUE(outcome.isFailure()) << c.name;
            EXPECT_EQ(outcome.errorMessage(), QString::fromLatin1(c.key)) << c.name;
        }
    }
    // The body: the user name as the caller passed it and the password exactly as typed.
    const auto sent = backend.lastRequest("POST", ApiConstants::login)->json();
    // Compares the whole body, so an additional field would fail the test as well as a changed
    // value.
    EXPECT_EQ(sent, (nlohmann::ordered_json{{"username", "cashier"}, {"password", " pw "}}));
}

TEST_F(AuthRepoTest, IdentityOfANewSessionIsAskedWithThatSessionOnly)
{
    // The store already holds another session. If the identity request took its token from there,
    // the header would read "Bearer old" and the check below would fail.
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    runTask(CacheStorageManager::cacheStorage().write(PreferenceKeys::token, "Bearer old"));
    struct Case {
        const char *name;
        LoginResponse response;
        ScriptedReply reply;
        std::optional<AuthenticatedIdentity> identity;
        bool asks;
    };
    // Ids are accepted as numbers or as numeric text, and the type "bearer" in lower case still
    // goes out as "Bearer new". A business id of 0, an odd body, a 401 or a redirect gives no
    // identity. The last two cases have asks set to false: their session cannot form a bearer
    // header, so no request may be made, even though the scripted reply would have named a valid
    // identity.
    const std::vector<Case> cases{
        {"numbers", {"Bearer", "new"}, ScriptedReply::json({{"data", {{"id", 12}, {"business_id", 3}}}}),
         AuthenticatedIdentity{12, 3}, true},
        {"texts", {"bearer", "new"}, ScriptedReply::json({{"data", {{"id", "12"}, {"business_id", "3"}}}}),
         AuthenticatedIdentity{12, 3}, true},
        {"zero business", {"Bearer", "new"}, ScriptedReply::json({{"data", {{"id", 12}, {"business_id", 0}}}}),
         std::nullopt, true},
        {"data not an object", {"Bearer", "new"}, ScriptedReply::json({{"data", nlohmann::ordered_json::array()}}),
         std::nullopt, true},
        {"401", {"Bearer", "new"}, ScriptedReply::json({{"message", "no"}}, 401), std::nullopt, true},
        {"redirect not followed", {"Bearer", "new"},
         ScriptedReply::empty(302).withHeader("Location", "http://127.0.0.1:1/elsewhere"), std::nullopt, true},
        {"not a bearer token", {"Basic", "new"}, ScriptedReply::json({{"data", {{"id", 1}, {"business_id", 1}}}}),
         std::nullopt, false},
        {"token holding a blank", {"Bearer", "ne w"}, ScriptedReply::json({{"data", {{"id", 1}, {"business_id", 1}}}}),
         std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Forgets the requests of the round before, so that the count below belongs to this case
        // alone.
        backend.clearRequests();
        backend.on("GET", ApiConstants::loggedInUser, c.reply);
        const auto identity = runTask(repo->authenticatedIdentity(c.response));
        EXPECT_EQ(identity, c.identity) << c.name;
        const auto requests = backend.requestsTo("GET", ApiConstants::loggedInUser);
        // Must be an assertion that stops the test, as requests[0] is read next and would be out
        // of bounds on an empty list.
        ASSERT_EQ(requests.size(), c.asks ? 1u : 0u) << c.name;
        if (c.asks) {
            EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer new")) << c.name;
            EXPECT_EQ(requests[0].header("Accept"), QByteArray("application/json")) << c.name;
        }
    }
    // Asking with the new session must not replace the stored one.
    EXPECT_EQ(CacheStorageManager::cacheStorage().readString(PreferenceKeys::token), QStringLiteral("Bearer old"));
    // The storage is set through a static call and would outlive this test, so it is taken away
    // again.
    CacheStorageManager::setCacheStorage(nullptr);
}

TEST_F(AuthRepoTest, TheStoredSessionNeverTravelsWithTheRequestsThatOpenASession)
{
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    runTask(CacheStorageManager::cacheStorage().write(PreferenceKeys::token, "Bearer previous"));
    // One fallback reply serves all the paths of the loop, as none of them is scripted on its own
    // here.
    backend.setFallback(ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "x"}}));
    // The users path is the counterexample: it must carry the stored session, which shows that the
    // header is left out by path and not missing everywhere. The demo path with a query shows that
    // the match has to hold when parameters follow the path. The requests go straight through the
    // HTTP client, since that is where the rule is applied.
    for (const QString &path : {ApiConstants::login, ApiConstants::registerAccount, ApiConstants::demo,
                                ApiConstants::demo + QStringLiteral("?device=1"), ApiConstants::users}) {
        runTask(http->post(path, nlohmann::ordered_json::object()));
        const auto sent = backend.lastRequest();
        ASSERT_TRUE(sent);
        const bool opensSession = path != ApiConstants::users;
        EXPECT_EQ(sent->header("Authorization").has_value(), !opensSession) << path.toStdString();
        EXPECT_EQ(sent->header("Accept"), QByteArray("application/json")) << path.toStdString();
    }
    CacheStorageManager::setCacheStorage(nullptr);
}

TEST(BackendOrigin, TheEnvironmentNamesTheOriginForOneRunUnderTheSameRules)
{
    qputenv("QUILLOMAR_API_ORIGIN", "http://127.0.0.1:8123/");
    EXPECT_EQ(defaultBaseUrl(), QUrl(QStringLiteral("http://127.0.0.1:8123/public/")));
    EXPECT_EQ(HttpService().baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:8123/public/")));
    qputenv("QUILLOMAR_API_ORIGIN", "http://pos.example.com");
    // The same scheme with a host that is not loopback makes the constructor throw, so no service
    // with such an address comes into being.
    EXPECT_THROW(HttpService(), InsecureBaseUrlError);
    qunsetenv("QUILLOMAR_API_ORIGIN");
    // With the variable gone, the origin comes from the macro of the same name, fixed at build
    // time. The expected text drops a slash at its end, if there is one, before adding the path.
    // This also shows that the origin is read anew on each call and not kept from the first.
    EXPECT_EQ(defaultBaseUrl().toString(),
              QStringLiteral(QUILLOMAR_API_ORIGIN).chopped(QStringLiteral(QUILLOMAR_API_ORIGIN).endsWith('/') ? 1 : 0)
                  + QStringLiteral("/public/"));
}

} // namespace
} // namespace quillomar::test
