/*
 * Drives the HTTP client against a scripted local back-end and checks both ends of a call: what
 * the server recorded and what the caller received. Most tests script a reply, await the call and
 * read a CallResult, which holds a response or an error. Tests that act while a call is pending
 * start it with collectInto, wait with spinUntil until the back-end has the request, and only then
 * cancel, advance the clock or release the answer. The tests without the fixture cover the rules
 * for base addresses and the mapping of errors to failures.
 */
#include "http_test_helpers.h"

#include "networking/failure_mapping.h"
#include "runtime/clock.h"

#include <QHostAddress>
#include <QTcpSocket>

using namespace quillomar;
using namespace quillomar::test;
using namespace std::chrono_literals;

namespace {

// Gives these tests a suite name of their own. The last test stands outside the unnamed namespace
// but can still use the class, since its names stay visible in the rest of the file.
class HttpServiceTest : public BackendFixture {};

TEST_F(HttpServiceTest, AcceptIsReplacedAndAuthorizationFollowsTheStoredToken)
{
    backend.on("GET", "connector/api/user", ScriptedReply::json({{"data", nlohmann::json::array()}}));

    RequestOptions withCallerAccept;
    // Written in lower case on purpose: header names ignore case, so the client has to replace
    // this one too, not add its own beside it.
    withCallerAccept.headers.append(qMakePair(QByteArray("accept"), QByteArray("text/html")));
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/user"), withCallerAccept)).response);

    auto first = backend.lastRequest();
    ASSERT_TRUE(first);
    // Comparing the whole list catches a second Accept header, which a look at a single value
    // could miss.
    EXPECT_EQ(first->headerValues("Accept"), QList<QByteArray>{"application/json"});
    EXPECT_FALSE(first->header("Authorization")) << "no token stored, no Authorization";

    // Written at sign-in: the very next request carries it, byte for byte.
    const QString token = QStringLiteral("Bearer eyJ0eXAi.OiJKV1Qi+/=  x");
    // The two inner spaces and the characters +, / and = would reveal trimming, collapsing or
    // percent-encoding on the way to the header.
    storeToken(token);
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/user"))).response);
    auto second = backend.lastRequest();
    EXPECT_EQ(second->headerValues("Authorization"), QList<QByteArray>{token.toUtf8()});
    EXPECT_EQ(second->headerValues("Accept"), QList<QByteArray>{"application/json"});

    // Signed out: gone again.
    runTask(store->remove(QStringLiteral("token")));
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/user"))).response);
    EXPECT_FALSE(backend.lastRequest()->header("Authorization"));
}

// The back-end closes silent connections, and at its connection cap makes room by closing an
// idle one; a connection waiting for an answer the back-end still owes it (a sign-in's password
// check on a busy machine) is neither: it gets its answer however long the work takes.
TEST_F(HttpServiceTest, AConnectionWaitingForItsAnswerIsNeitherClosedAsIdleNorMadeRoomWith)
{
    backend.setTimeouts(0, 200);
    // The request stays unanswered until give() is called further down, so the test alone decides
    // how long the client waits.
    auto owed = std::make_shared<LaterReply>();
    backend.on("GET", "connector/api/user", ScriptedReply::later(owed));
    auto result = std::make_shared<CallResult>();
    auto call = collectInto(http->get(QStringLiteral("connector/api/user")), result);
    ASSERT_TRUE(spinUntil([&] { return backend.requests().size() == 1; }, 30000));

    // A silent connection opened after the request arrived is closed as idle; then one opened
    // after that: by then the waiting one has been silent past the limit twice over.
    for (int i = 0; i < 2; ++i) {
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, backend.port());
        ASSERT_TRUE(spinUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }, 30000));
        EXPECT_TRUE(spinUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 30000))
            << "a silent connection stays open";
    }
    // At a cap the waiting connection fills, a newcomer is turned away rather than take its place.
    backend.setMaxConnections(1);
    QTcpSocket newcomer;
    newcomer.connectToHost(QHostAddress::LocalHost, backend.port());
    QByteArray refused;
    // Ends on a complete reply head or on a close. A newcomer closed without an answer then fails
    // the 503 check right away instead of using up the 30 seconds.
    EXPECT_TRUE(spinUntil([&] {
        refused += newcomer.readAll();
        return refused.contains("\r\n\r\n") || newcomer.state() == QAbstractSocket::UnconnectedState;
    }, 30000));
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.toStdString();

    EXPECT_FALSE(result->done) << "the waiting request ended before its answer";
    owed->give(ScriptedReply::json({{"data", nlohmann::json::array()}}));
    ASSERT_TRUE(spinUntil([&] { return result->done; }, 30000));
    ASSERT_TRUE(result->response);
    EXPECT_EQ(result->response->statusCode, 200);
    // The client could hide a lost connection by sending the GET again, and the caller would still
    // see a 200. A count of one shows that the first connection lived until its answer.
    EXPECT_EQ(backend.requests().size(), 1u) << "the request was sent again";
}

TEST_F(HttpServiceTest, TokenThatWouldSplitTheRequestIsRefused)
{
    storeToken(QStringLiteral("Bearer abc\r\nX-Evil: 1"));
    auto result = await(http->get(QStringLiteral("connector/api/user")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), HttpErrorKind::Unknown);
    // The error alone could also follow a request that went out. The empty record shows that the
    // token was rejected before anything was sent.
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(HttpServiceTest, JsonBodiesKeepIntegersRealsAndKeyOrder)
{
    // The charset parameter after the media type must not keep the reply from being read as JSON.
    backend.on("POST", "connector/api/sell-return",
               ScriptedReply::text(R"({"count":25,"total":25.0,"price":12.5,"big":9007199254740993})", 201,
                                   "application/json; charset=utf-8"));
    // An ordered_json keeps keys as inserted. A plain nlohmann::json would sort them, and the body
    // would begin with alpha instead of zeta.
    nlohmann::ordered_json body;
    body["zeta"] = 25;
    body["alpha"] = 25.0;
    body["price"] = 12.5;
    body["name"] = "شاي";

    auto result = await(http->post(QStringLiteral("connector/api/sell-return"), body));
    ASSERT_TRUE(result.response);
    auto sent = backend.lastRequest();
    EXPECT_EQ(sent->body, QByteArray(R"({"zeta":25,"alpha":25.0,"price":12.5,"name":"شاي"})"));
    EXPECT_EQ(sent->header("Content-Type"), QByteArray("application/json"));

    const auto &data = result.response->data;
    EXPECT_EQ(result.response->statusCode, 201);
    EXPECT_TRUE(data["count"].is_number_integer());
    EXPECT_TRUE(data["total"].is_number_float());
    // This number is 2^53 + 1, which a double cannot hold. A parser that went through double would
    // return 9007199254740992.
    EXPECT_EQ(data["big"].get<std::uint64_t>(), 9007199254740993ULL);
}

TEST_F(HttpServiceTest, RepliesOfOtherContentTypesArriveAsText)
{
    backend.on("GET", "connector/api/pos/reports", ScriptedReply::text("<html>maintenance</html>", 200, "text/html"));
    backend.on("GET", "connector/api/brand", ScriptedReply::empty(204));
    auto html = await(http->get(QStringLiteral("connector/api/pos/reports")));
    ASSERT_TRUE(html.response);
    // A body that is not JSON is handed over as a single JSON string, so callers find every reply
    // in the same data member.
    EXPECT_EQ(html.response->data, nlohmann::json("<html>maintenance</html>"));
    auto empty = await(http->get(QStringLiteral("connector/api/brand")));
    ASSERT_TRUE(empty.response);
    // An empty body becomes null, not an empty string.
    EXPECT_TRUE(empty.response->data.is_null());
}

TEST_F(HttpServiceTest, ErrorStatusRaisesBadResponseWithTheDecodedBody)
{
    backend.on("POST", "connector/api/pos/login",
               ScriptedReply::json({{"error", "invalid_credentials"}, {"errors", {{"username", {"required"}}}}}, 422)
                   .withHeader("X-Request-Id", "r-17"));
    auto result = await(http->post(QStringLiteral("connector/api/pos/login"), nlohmann::json{{"username", ""}}));
    ASSERT_TRUE(result.error);
    const HttpClientError &error = *result.error;
    EXPECT_EQ(error.kind(), HttpErrorKind::BadResponse);
    EXPECT_EQ(error.kindName(), QStringLiteral("badResponse"));
    EXPECT_EQ(error.statusCode(), 422);
    ASSERT_TRUE(error.response());
    EXPECT_EQ(error.response()->data["error"], "invalid_credentials");
    EXPECT_EQ(error.response()->data["errors"]["username"][0], "required");
    // The reply named this header X-Request-Id; the lookup has to ignore case.
    EXPECT_EQ(error.response()->header("x-request-id"), QByteArray("r-17"));
    EXPECT_EQ(error.method(), QByteArray("POST"));
    EXPECT_EQ(error.path(), QStringLiteral("connector/api/pos/login"));
}

TEST_F(HttpServiceTest, StatusesOutsideTheSuccessRangeAllFail)
{
    // 299 and 300 stand on either side of the boundary. 300 and 304 must fail like any other
    // status outside 200 to 299, although neither reports an error in the HTTP sense.
    for (int status : {200, 204, 299, 300, 304, 401, 404, 500, 503}) {
        // HTTP allows no body with 204 and 304, so those two are scripted empty.
        backend.on("GET", "connector/api/tax",
                   status == 204 || status == 304 ? ScriptedReply::empty(status)
                                                  : ScriptedReply::json({{"s", status}}, status));
        auto result = await(http->get(QStringLiteral("connector/api/tax")));
        const bool success = status >= 200 && status <= 299;
        EXPECT_EQ(bool(result.response), success) << status;
        if (!success) {
            ASSERT_TRUE(result.error) << status;
            EXPECT_EQ(result.error->kind(), HttpErrorKind::BadResponse) << status;
            EXPECT_EQ(result.error->statusCode(), status);
        }
    }
}

// A 401 to a request that carried the stored session ends that session for the screens that
// offer a new sign-in; a 401 naming a wrong password (the account's deletion asks for it), a
// refusal of a session no longer stored, and a session stored since do not.
TEST_F(HttpServiceTest, A401ToTheStoredSessionMarksItEnded)
{
    backend.on("GET", "connector/api/tax", ScriptedReply::json({{"message", "Unauthenticated."}}, 401));
    backend.on("DELETE", "connector/api/pos/account",
               ScriptedReply::json({{"message", "The password is incorrect."}, {"error", "invalid_password"}}, 401));
    storeToken(QStringLiteral("Bearer first"));
    // The starting point: storing a token does not by itself mark anything as ended.
    EXPECT_FALSE(http->sessionEnded());

    ASSERT_TRUE(await(http->del(QStringLiteral("connector/api/pos/account"))).error);
    // The status is 401 here as well, so the client has to look at the error code in the body,
    // invalid_password, to tell this refusal from an expired session.
    EXPECT_FALSE(http->sessionEnded()) << "a wrong password is no ended session";

    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/tax"))).error);
    EXPECT_TRUE(http->sessionEnded());

    // Signed in again: the refusal was of the session before. The ended state follows the
    // stored token by itself.
    storeToken(QStringLiteral("Bearer second"));
    EXPECT_FALSE(http->sessionEnded());
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/tax"))).error);
    // A refusal counts against the token that was sent: "first" was marked, "second" started
    // unmarked, and its own 401 now marks it in turn.
    EXPECT_TRUE(http->sessionEnded());
    // Logged out: no session of this device is ended.
    runTask(store->remove(QStringLiteral("token")));
    EXPECT_FALSE(http->sessionEnded());

    // A request sent without a session meets 401 too: no session of this device ended.
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/tax"))).error);
    // Storing a token after the refusal shows that the 401 to a request without one is not held
    // against the session that follows.
    storeToken(QStringLiteral("Bearer third"));
    EXPECT_FALSE(http->sessionEnded());
}

TEST_F(HttpServiceTest, InvalidJsonInASuccessfulReplyIsAnError)
{
    backend.on("GET", "connector/api/unit", ScriptedReply::text("{\"data\": [", 200, "application/json"));
    auto result = await(http->get(QStringLiteral("connector/api/unit")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), HttpErrorKind::Unknown);
    // The text that failed to parse stays available through the error's response, as a JSON
    // string.
    EXPECT_EQ(result.error->response()->data, nlohmann::json("{\"data\": ["));
}

// A large reply (a long day's batch acknowledgement, a page of a large catalogue) is decoded
// away from the interface thread; what the caller gets must not depend on the size.
TEST_F(HttpServiceTest, LargeRepliesDecodeAsSmallOnesDo)
{
    // {"data":[{"id":1,"total":25.0,"name":"شاي"},...]}: `rows` rows.
    const auto rowsText = [](int rows) {
        QByteArray text = "{\"data\":[";
        for (int i = 0; i < rows; ++i)
            text += (i ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i + 1)
                    + ",\"total\":25.0,\"name\":\"شاي\"}";
        return text + "]}";
    };
    struct Case {
        const char *name;
        // A row takes about 42 bytes, so 10 rows make some 390 bytes, 20000 rows about 830 kB and
        // 200000 rows about 8.5 MB.
        int rows;
        int status;
        QByteArray contentType;
        QByteArray tail; // appended to the body: breaks the JSON when not empty
        QString failure; // empty: accepted
    };
    // In the last case the tail follows an object that is already closed, so the body is invalid
    // JSON as well as too deep. The expected message shows that the depth limit is reported ahead
    // of the syntax error.
    const std::vector<Case> cases{
        {"small list", 10, 200, "application/json", {}, {}},
        {"large list", 20000, 200, "application/json", {}, {}},
        // Megabytes: the body is still being taken, over several turns, when the reply finishes.
        {"list of megabytes", 200000, 200, "application/json", {}, {}},
        {"large error reply", 20000, 500, "application/json", {}, QStringLiteral("The back-end answered with status 500.")},
        {"large text reply", 20000, 200, "text/plain", {}, {}},
        {"small broken JSON", 10, 200, "application/json", "]", QStringLiteral("The reply is not valid JSON.")},
        {"large broken JSON", 20000, 200, "application/json", "]", QStringLiteral("The reply is not valid JSON.")},
        {"large reply nested too deep", 20000, 200, "application/json", QByteArray(70, '[') + QByteArray(70, ']'),
         QStringLiteral("The reply nests arrays or objects deeper than 64 levels.")},
    };
    for (const Case &c : cases) {
        const QByteArray body = rowsText(c.rows) + c.tail;
        backend.on("GET", "connector/api/variation", ScriptedReply::text(body, c.status, c.contentType));
        const CallResult result = await(http->get(QStringLiteral("connector/api/variation")));
        // Holds the reply from either outcome, since a failed call carries its response inside the
        // error. The checks on the body below then serve both.
        std::optional<HttpResponse> response = result.response;
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(result.error) << c.name;
            EXPECT_EQ(result.error->message(), c.failure) << c.name;
            response = result.error->response();
        }
        ASSERT_TRUE(response) << c.name;
        const nlohmann::json &data = response->data;
        // The large error reply does not enter this branch: its JSON is intact, so it has to
        // arrive decoded although its status is 500.
        if (c.contentType != "application/json" || !c.tail.isEmpty()) {
            // Not decoded: the text as it arrived.
            EXPECT_EQ(data, nlohmann::json(body.toStdString())) << c.name;
            continue;
        }
        ASSERT_TRUE(data.is_object()) << c.name;
        ASSERT_EQ(data["data"].size(), std::size_t(c.rows)) << c.name;
        // Ids run from 1 to the number of rows, so the last of 20000 rows has id 20000. With the
        // size check this shows that the end of the body arrived too.
        const nlohmann::json &last = data["data"].back();
        EXPECT_EQ(last["id"], c.rows) << c.name;
        EXPECT_TRUE(last["total"].is_number_float()) << c.name;
        EXPECT_EQ(last["name"], "شاي") << c.name;
    }
}

// The pages of a download arrive together and share the interface thread's time for taking
// their bodies: each still arrives whole and as its own, however their takes interleave.
TEST_F(HttpServiceTest, RepliesArrivingTogetherEachArriveWhole)
{
    constexpr int kReplies = 6;
    std::vector<std::shared_ptr<CallResult>> results;
    std::vector<QCoro::Task<>> calls;
    // Every call is started before the first is waited for. Awaiting each one inside this loop
    // would let the replies arrive one after another, with nothing to interleave.
    for (int i = 0; i < kReplies; ++i) {
        const QString path = QStringLiteral("connector/api/page%1").arg(i);
        nlohmann::json rows = nlohmann::json::array();
        for (int row = 0; row < 20000; ++row)
            rows.push_back({{"id", row}, {"page", i}, {"name", "شاي"}});
        backend.on("GET", path, ScriptedReply::json({{"data", std::move(rows)}}));
        // A shared pointer keeps the result at a fixed address while the vector grows, so a
        // pending call still writes to the right place.
        results.push_back(std::make_shared<CallResult>());
        calls.push_back(collectInto(http->get(path), results.back()));
    }
    for (int i = 0; i < kReplies; ++i) {
        ASSERT_TRUE(spinUntil([&] { return results[std::size_t(i)]->done; }, 60000)) << i;
        ASSERT_TRUE(results[std::size_t(i)]->response) << i;
        const nlohmann::json &data = results[std::size_t(i)]->response->data["data"];
        ASSERT_EQ(data.size(), 20000u) << i;
        // The rows differ between replies only in page, so this is the check that catches a body
        // delivered to the wrong call. Row ids start at 0 here, hence 19999 for the last of 20000.
        EXPECT_EQ(data.back()["page"], i);
        EXPECT_EQ(data.back()["id"], 19999);
    }
}

TEST_F(HttpServiceTest, ReceiveTimeoutWithAShortInjectedLimit)
{
    backend.on("GET", "connector/api/new_product", ScriptedReply::never());
    RequestOptions options;
    // Short enough to run out on the real clock. The default limit is tested with a fake clock
    // instead.
    options.receiveTimeout = 80ms;
    auto result = await(http->get(QStringLiteral("connector/api/new_product"), options));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), HttpErrorKind::ReceiveTimeout);
    EXPECT_FALSE(result.error->response());
    // The message is optional; this checks that a time-out has one, without fixing its wording.
    EXPECT_TRUE(result.error->message());
}

TEST_F(HttpServiceTest, ReplyWithinTheLimitSucceeds)
{
    backend.on("GET", "connector/api/unit", ScriptedReply::json({{"data", 1}}).after(30));
    RequestOptions options;
    // Wide on purpose, so that a slow machine does not turn a reply that does come into a
    // time-out.
    options.receiveTimeout = 3000ms;
    EXPECT_TRUE(await(http->get(QStringLiteral("connector/api/unit"), options)).response);
}

TEST_F(HttpServiceTest, DefaultReceiveLimitIsThirtySeconds)
{
    WatchedClock clock;
    // Installed before the request is made, so that the time limits of the call are measured on
    // the fake clock.
    Clock::setCurrent(&clock);
    backend.on("GET", "connector/api/variation", ScriptedReply::never());

    auto result = std::make_shared<CallResult>();
    auto runner = collectInto(http->get(QStringLiteral("connector/api/variation")), result);
    ASSERT_TRUE(spinUntil([&] { return !backend.requests().empty(); }, 30000));
    // The back-end having the request does not mean that the client has noticed it leave.
    // Advancing the clock before that could move time that the limit does not count.
    waitForTheClientToSeeItsRequestLeave(clock);
    clock.fake.advance(29999);
    // Lets a time-out that fired too early reach the result. Without this the next check would
    // pass simply because no event had been handled.
    drainEvents();
    EXPECT_FALSE(result->done) << "gave up before 30 s";
    // 29999 + 1 reaches exactly 30000 ms, so the limit is pinned to the millisecond from both
    // sides.
    clock.fake.advance(1);
    ASSERT_TRUE(spinUntil([&] { return result->done; }, 30000));
    Clock::setCurrent(nullptr);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind(), HttpErrorKind::ReceiveTimeout);
}

TEST_F(HttpServiceTest, DroppedConnectionIsAConnectionError)
{
    backend.on("GET", "connector/api/brand", ScriptedReply::dropped());
    auto result = await(http->get(QStringLiteral("connector/api/brand")));
    ASSERT_TRUE(result.error);
    // The number of requests is not checked, because a GET may be sent again after a drop. The
    // test at the end of the file checks it for a write.
    EXPECT_EQ(result.error->kind(), HttpErrorKind::ConnectionError);
    EXPECT_FALSE(result.error->response());
}

TEST_F(HttpServiceTest, CancellationStopsARequestInFlightOrBeforeItLeaves)
{
    backend.on("GET", "connector/api/new_contactapi", ScriptedReply::never());
    RequestOptions options;
    // Copies of a token share one state. Cancelling this copy stops the running call and also
    // leaves options, used again below, with a cancelled token.
    CancelToken token = options.cancelToken;
    auto result = std::make_shared<CallResult>();
    auto runner = collectInto(http->get(QStringLiteral("connector/api/new_contactapi"), options), result);
    // Waiting for the arrival makes sure that the cancellation meets a request in flight and not
    // one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return !backend.requests().empty(); }));
    token.cancel(QStringLiteral("download stopped"));
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind(), HttpErrorKind::Cancelled);
    EXPECT_EQ(result->error->message(), QStringLiteral("download stopped"));

    // A request made with an already cancelled token never leaves.
    backend.clearRequests();
    auto late = await(http->get(QStringLiteral("connector/api/new_contactapi"), options));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->kind(), HttpErrorKind::Cancelled);
    // Gives a request that was queued in spite of the cancelled token the chance to reach the
    // back-end before the record is checked.
    drainEvents();
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(HttpServiceTest, QueryValuesArriveExactlyAsGiven)
{
    backend.on("GET", "connector/api/taxonomy", ScriptedReply::json(nlohmann::json::array()));
    RequestOptions options;
    // Each special character would show a missing escape: a bare + may be read back as a space,
    // and a bare & would end the value after "a+b" and start a parameter named c.
    options.query = {{QStringLiteral("per_page"), QStringLiteral("500")},
                     {QStringLiteral("q"), QStringLiteral("a+b&c=d é")}};
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/taxonomy?type=product"), options)).response);
    auto sent = backend.lastRequest();
    // One parameter comes from the path and two from the options, so both sources are merged. An
    // unescaped & would make it four.
    ASSERT_EQ(sent->query.size(), 3u);
    EXPECT_EQ(sent->queryValue("type"), QStringLiteral("product"));
    EXPECT_EQ(sent->queryValue("per_page"), QStringLiteral("500"));
    EXPECT_EQ(sent->queryValue("q"), QStringLiteral("a+b&c=d é"));
}

TEST_F(HttpServiceTest, PathsThatWouldLeaveTheBaseAddressAreRefused)
{
    // Any path that got through would be answered with success, so a missing refusal shows up as a
    // missing error and not as a 404.
    backend.setFallback(ScriptedReply::json({}));
    // The first two would still resolve beneath the base address, to admin and connector/api/x. A
    // parent step is therefore refused for itself, plain or percent-encoded, and not only when it
    // climbs out.
    for (const QString path : {QStringLiteral("connector/api/contactapi/../../../admin"),
                               QStringLiteral("connector/api/sell/%2E%2E/x"),
                               QStringLiteral("/etc/passwd"),
                               QStringLiteral("//evil.example/steal"),
                               QStringLiteral("https://evil.example/steal")}) {
        auto result = await(http->get(path));
        ASSERT_TRUE(result.error) << path.toStdString();
        EXPECT_EQ(result.error->kind(), HttpErrorKind::Unknown) << path.toStdString();
    }
    drainEvents();
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(HttpServiceTest, ClientIsUnusableBeforeItsInitialiseStep)
{
    HttpService fresh(backend.baseUrl());
    // Asking for the client before start() throws instead of returning null, so a wrong order of
    // calls shows at the point where it happens.
    EXPECT_THROW(fresh.client(), std::logic_error);
    fresh.start();
    EXPECT_NE(fresh.client(), nullptr);
}

// Plain http only to this machine: a session token never crosses a network in the clear.
TEST(HttpServiceBaseAddress, PlainHttpOnlyForLoopback)
{
    struct Case {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.quillomar.app/public/", true},
        {"http://127.0.0.1:8080/public/", true},
        {"http://127.45.6.7/public/", true},
        {"http://[::1]:9000/public/", true},
        {"http://localhost/public/", true},
        {"http://LOCALHOST:81/public/", true},
        {"http://api.quillomar.app/public/", false},
        {"http://192.168.1.5/public/", false},
        {"http://10.0.0.1:8080/public/", false},
        {"http://[::2]/public/", false},
        {"http://localhost.evil.example/public/", false},
        {"http://127.0.0.1.evil.example/public/", false},
        {"ftp://api.quillomar.app/public/", false},
        {"api.quillomar.app/public/", false},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        if (c.accepted) {
            // The braces create a temporary from url. With parentheses the statement would declare
            // a new variable called url and never look at the address.
            EXPECT_NO_THROW(HttpService{url}) << c.url;
        } else {
            EXPECT_THROW(HttpService{url}, InsecureBaseUrlError) << c.url;
            HttpService service(QUrl(QStringLiteral("https://api.quillomar.app/public/")));
            // The setter applies the same rule as the constructor, and a refused address leaves
            // the earlier one in place, as the next check shows.
            EXPECT_THROW(service.setBaseUrl(url), InsecureBaseUrlError) << c.url;
            EXPECT_EQ(service.baseUrl(), QUrl(QStringLiteral("https://api.quillomar.app/public/")));
        }
    }
}

TEST(HttpServiceBaseAddress, BuildSettingIsTheOriginFollowedByPublic)
{
    const QUrl url = defaultBaseUrl();
    // One trailing slash of the origin is dropped before the path is added, so an origin written
    // with or without it gives the same address and never a double slash.
    EXPECT_EQ(url.toString(), QStringLiteral(QUILLOMAR_API_ORIGIN).chopped(QStringLiteral(QUILLOMAR_API_ORIGIN).endsWith('/') ? 1 : 0) + QStringLiteral("/public/"));
    HttpService service;
    EXPECT_EQ(service.baseUrl(), url);
    // The base address ends in a slash, so a relative path is added after public instead of
    // replacing it.
    EXPECT_EQ(service.resolve(QStringLiteral("connector/api/pos/login")).toString(),
              url.toString() + QStringLiteral("connector/api/pos/login"));
}

// How a failed call becomes a failure when a repository has no text of its own.
TEST(FailureMapping, ClientErrorsBecomeApiFailureOtherErrorsBusinessFailure)
{
    struct Case {
        std::exception_ptr error;
        QString message;
        bool api;
    };
    HttpResponse reply;
    reply.statusCode = 500;
    // A missing message and an empty one both fall back to the general text, so a user is not
    // shown a blank failure. An error from outside the client keeps its own text.
    const Case cases[] = {
        {std::make_exception_ptr(HttpClientError(HttpErrorKind::BadResponse,
                                                 QStringLiteral("The back-end answered with status 500."), reply)),
         QStringLiteral("The back-end answered with status 500."), true},
        {std::make_exception_ptr(HttpClientError(HttpErrorKind::Cancelled, std::nullopt)),
         QStringLiteral("Something Went Wrong!"), true},
        {std::make_exception_ptr(HttpClientError(HttpErrorKind::Unknown, QString())),
         QStringLiteral("Something Went Wrong!"), true},
        {std::make_exception_ptr(StorageError("disk full")), QStringLiteral("disk full"), false},
    };
    for (const Case &c : cases) {
        const FailurePtr failure = failureFrom(c.error);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), c.message);
        // Both types are tested for every case, so a failure that was neither of them, or both at
        // once, would be noticed.
        EXPECT_EQ(dynamic_cast<const ApiFailure *>(failure.get()) != nullptr, c.api);
        EXPECT_EQ(dynamic_cast<const BusinessFailure *>(failure.get()) != nullptr, !c.api);
    }
}

TEST_F(HttpServiceTest, NonSuccessReplyGivesApiFailureWithTheClientsMessage)
{
    backend.on("POST", "connector/api/sync-manger", ScriptedReply::json({{"message", "boom"}}, 500));
    auto result = await(http->post(QStringLiteral("connector/api/sync-manger"), nlohmann::json::object()));
    ASSERT_TRUE(result.error);
    const FailurePtr failure = apiFailureFrom(*result.error);
    EXPECT_EQ(failure->message(), result.error->message().value());
    // The check before this one would also pass if both sides held the same wrong text; this one
    // fixes the wording.
    EXPECT_EQ(failure->message(), QStringLiteral("The back-end answered with status 500."));
}

} // namespace

// A request that changes data is sent once: when the connection closes before any answer, the
// server may already have acted on it, so the caller decides what happens next (a return upload
// keeps its journal entry; a sale is looked up). Reading leaves are still retried by the client.
TEST_F(HttpServiceTest, AWriteWhoseConnectionDropsIsNotSentAgain)
{
    backend.on("POST", "connector/api/sell-return", ScriptedReply::dropped());
    auto result = await(http->post(QStringLiteral("connector/api/sell-return"), nlohmann::json{{"local_id", "RN-7"}}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), HttpErrorKind::ConnectionError);
    // The caller would see the same connection error after a silent second attempt, so only the
    // count of recorded requests tells that the write went out once.
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests().front().body, QByteArrayLiteral("{\"local_id\":\"RN-7\"}"));
}
