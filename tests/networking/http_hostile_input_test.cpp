// The client under replies and stored values that try to break it: they fail clearly, the
// process stays up, and nothing is sent that should not be.
#include "http_test_helpers.h"

#include "runtime/clock.h"
#include "utils/error_scrubber.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <malloc.h>

using namespace quillomar;
using namespace quillomar::test;
using namespace std::chrono_literals;

namespace {

class HostileInputTest : public BackendFixture {};

QByteArray nestedLists(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST_F(HostileInputTest, RepliesTooDeepOrTooLargeFailWithAClearMessage)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
        std::optional<qint64> maxBodyBytes;
        QString failure; // empty: the reply is accepted
    };
    const QByteArray twoMegabytes = "\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"";
    const std::vector<Case> cases{
        {"100,000 nested lists", ScriptedReply::text(nestedLists(100000), 200, "application/json"), {},
         QStringLiteral("The reply nests arrays or objects deeper than 64 levels.")},
        {"deep nesting in an error reply", ScriptedReply::text(nestedLists(65), 500, "application/json"), {},
         QStringLiteral("The back-end answered with status 500.")},
        {"64 levels are fine", ScriptedReply::text(nestedLists(64), 200, "application/json"), {}, {}},
        {"brackets inside texts do not count",
         ScriptedReply::text("[\"" + QByteArray(500, '[') + "\\\"" + QByteArray(500, '{') + "\"]", 200,
                             "application/json"),
         {}, {}},
        {"body over the limit", ScriptedReply::text(twoMegabytes, 200, "application/json"), 1024 * 1024,
         QStringLiteral("The reply is larger than the limit of 1048576 bytes.")},
        {"body at the limit", ScriptedReply::text(twoMegabytes, 200, "application/json"), twoMegabytes.size(), {}},
    };
    for (const Case &c : cases) {
        backend.on("GET", "connector/api/product", c.reply);
        RequestOptions options;
        options.maxBodyBytes = c.maxBodyBytes;
        const CallResult result = await(http->get(QStringLiteral("connector/api/product"), options));
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(result.response) << c.name << ": " << (result.error ? result.error->what() : "");
            continue;
        }
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->message(), c.failure) << c.name;
        EXPECT_EQ(result.error->path(), QStringLiteral("connector/api/product")) << c.name;
    }
}

// A list whose one element nests far too deep: asked to, the client cuts that value alone and
// hands over the rest as sent.
TEST_F(HostileInputTest, ARequestMayTakeAReplyWithItsTooDeepValuesCut)
{
    const QByteArray body = "{\"data\":[{\"id\":1},{\"id\":2,\"name\":" + nestedLists(100000) + "},{\"id\":3}]}";
    backend.on("GET", "connector/api/new_sell", ScriptedReply::text(body, 200, "application/json"));
    RequestOptions options;
    options.cutDeepValues = true;
    const CallResult result = await(http->get(QStringLiteral("connector/api/new_sell"), options));
    ASSERT_TRUE(result.response) << (result.error ? result.error->what() : "");
    EXPECT_EQ(result.response->deepValuesCut, 1u);
    const nlohmann::json &rows = result.response->data["data"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], nlohmann::json({{"id", 1}}));
    EXPECT_EQ(rows[2], nlohmann::json({{"id", 3}}));
    EXPECT_EQ(rows[1]["id"], 2);
    // The cut list stands at the last level allowed, as a value no JSON text gives.
    const nlohmann::json *at = &rows[1]["name"];
    for (int level = 4; level <= 64; ++level)
        at = &(*at)[0];
    EXPECT_TRUE(at->is_discarded());
}

// A server that answers every request with a JSON text that never ends, sent in chunks without
// a length, so only what arrives tells how large it is. It runs on a thread of its own, so it
// goes on sending while this test holds the interface thread; a chunk goes out whenever the
// connection has taken the ones before it.
class EndlessReplyServer final : public QThread {
public:
    EndlessReplyServer(int chunkBytes, int intervalMs) : chunk_(chunkBytes, 'x'), intervalMs_(intervalMs)
    {
        start();
        while (port_.loadAcquire() == 0)
            QThread::msleep(1);
    }
    ~EndlessReplyServer() override
    {
        quit();
        wait();
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/public/").arg(port_.loadAcquire())); }
    // Body bytes the connection has taken (what left this server, not what the client kept).
    qint64 sent() const { return sent_.loadAcquire(); }

protected:
    void run() override
    {
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        server.listen(QHostAddress::LocalHost);
        port_.storeRelease(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) { sent_.fetchAndAddRelaxed(bytes); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            request_ += socket->readAll();
            if (!request_.contains("\r\n\r\n") || socket->property("answering").toBool())
                return;
            socket->setProperty("answering", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "1\r\n\"\r\n");
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 4 * chunk_.size())
                    return;
                socket->write(QByteArray::number(chunk_.size(), 16) + "\r\n" + chunk_ + "\r\n");
            });
            timer->start(intervalMs_);
        });
    }

    QByteArray chunk_;
    int intervalMs_;
    QByteArray request_;
    QAtomicInteger<quint16> port_ = 0;
    QAtomicInteger<qint64> sent_ = 0;
};

// What the process has taken from the heap now.
qint64 heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

TEST(EndlessReply, StopsAtTheBodyLimitOrTheDeadlineWhicheverComesFirst)
{
    struct Case {
        const char *name;
        int chunkBytes;
        int intervalMs;
        RequestOptions options;
        HttpErrorKind kind;
        QString failure;
    };
    RequestOptions smallBody;
    smallBody.maxBodyBytes = 2 * 1024 * 1024;
    RequestOptions shortDeadline;
    shortDeadline.deadline = 400ms; // each trickle keeps the receive time-out from ever firing
    const Case cases[] = {
        {"a flood", 256 * 1024, 1, smallBody, HttpErrorKind::Unknown,
         QStringLiteral("The reply is larger than the limit of 2097152 bytes.")},
        {"a trickle", 16, 20, shortDeadline, HttpErrorKind::ReceiveTimeout,
         QStringLiteral("The request did not finish within 400 ms.")},
    };
    for (const Case &c : cases) {
        EndlessReplyServer server(c.chunkBytes, c.intervalMs);
        auto http = std::make_shared<HttpService>(server.baseUrl());
        http->start();
        const qint64 before = heapInUse();
        auto result = std::make_shared<CallResult>();
        auto runner = collectInto(http->get(QStringLiteral("connector/api/product"), c.options), result);
        qint64 held = 0;
        if (c.options.maxBodyBytes) {
            // The interface thread is busy (a long frame, a loaded machine) while the reply
            // floods in: only the network thread runs, for as long as it keeps taking bytes.
            ASSERT_TRUE(spinUntil([&] { return server.sent() > 0; }, 10000)) << c.name;
            QElapsedTimer busy;
            busy.start();
            qint64 sent = -1;
            while (busy.elapsed() < 5000 && server.sent() < 16 * *c.options.maxBodyBytes) {
                if (server.sent() == sent && busy.elapsed() > 1000)
                    break; // the client takes nothing more
                sent = server.sent();
                QThread::msleep(100);
            }
            held = heapInUse() - before;
        }
        ASSERT_TRUE(spinUntil([&] { return result->done; }, 20000)) << c.name;
        ASSERT_TRUE(result->error) << c.name;
        EXPECT_EQ(result->error->kind(), c.kind) << c.name;
        EXPECT_EQ(result->error->message(), c.failure) << c.name;
        // What the client held while it could not look, not what the server got rid of.
        if (c.options.maxBodyBytes)
            EXPECT_LT(held, 2 * *c.options.maxBodyBytes) << c.name << ": the server sent " << server.sent();
    }
}

TEST_F(HostileInputTest, AReplyThatNeverEndsStopsAtTheOverallDeadline)
{
    struct Case {
        const char *name;
        std::optional<std::chrono::milliseconds> deadline;
        qint64 limitMs;
    };
    const Case cases[] = {{"default", std::nullopt, 120000}, {"per request", 5000ms, 5000}};
    for (const Case &c : cases) {
        WatchedClock clock;
        Clock::setCurrent(&clock);
        backend.on("GET", "connector/api/variation", ScriptedReply::never());
        RequestOptions options;
        options.receiveTimeout = 0ms; // silence alone would never end it
        options.deadline = c.deadline;
        auto result = std::make_shared<CallResult>();
        auto runner = collectInto(http->get(QStringLiteral("connector/api/variation"), options), result);
        backend.clearRequests();
        ASSERT_TRUE(spinUntil([&] { return !backend.requests().empty(); }, 30000)) << c.name;
        waitForTheClientToSeeItsRequestLeave(clock);
        clock.fake.advance(c.limitMs - 1);
        drainEvents();
        EXPECT_FALSE(result->done) << c.name << ": gave up early";
        clock.fake.advance(1);
        EXPECT_TRUE(spinUntil([&] { return result->done; }, 30000)) << c.name;
        Clock::setCurrent(nullptr);
        ASSERT_TRUE(result->error) << c.name;
        EXPECT_EQ(result->error->kind(), HttpErrorKind::ReceiveTimeout) << c.name;
        EXPECT_EQ(result->error->message(), QStringLiteral("The request did not finish within %1 ms.").arg(c.limitMs))
            << c.name;
    }
}

TEST_F(HostileInputTest, ATokenWithAnyControlCharacterOrLineSeparatorIsNeverSent)
{
    const std::vector<std::pair<const char *, QString>> cases{
        {"NUL", QStringLiteral("Bearer a") + QChar(0) + QStringLiteral("b")},
        {"tab", QStringLiteral("Bearer a\tb")},
        {"ESC", QStringLiteral("Bearer a\x1b[2Jb")},
        {"CR LF", QStringLiteral("Bearer a\r\nX-Evil: 1")},
        {"DEL", QStringLiteral("Bearer a\x7f")},
        {"NEL", QStringLiteral("Bearer a") + QChar(0x85) + QStringLiteral("X-Evil: 1")},
        {"C1 CSI", QStringLiteral("Bearer a") + QChar(0x9b)},
        {"line separator", QStringLiteral("Bearer a") + QChar(0x2028) + QStringLiteral("X-Evil: 1")},
        {"paragraph separator", QStringLiteral("Bearer a") + QChar(0x2029)},
    };
    backend.on("GET", "connector/api/user", ScriptedReply::json({{"data", 1}}));
    for (const auto &[name, token] : cases) {
        storeToken(token);
        backend.clearRequests();
        const CallResult result = await(http->get(QStringLiteral("connector/api/user")));
        ASSERT_TRUE(result.error) << name;
        EXPECT_EQ(result.error->kind(), HttpErrorKind::Unknown) << name;
        EXPECT_TRUE(backend.requests().empty()) << name;
    }
    // Printable text beyond ASCII is a valid token and goes out as stored.
    const QString accented = QStringLiteral("Bearer caf\u00e9-\u0634\u0627\u064a");
    storeToken(accented);
    ASSERT_TRUE(await(http->get(QStringLiteral("connector/api/user"))).response);
    EXPECT_EQ(backend.lastRequest()->header("Authorization"), accented.toUtf8());
}

TEST_F(HostileInputTest, TheTokenFollowsRedirectsOnlyUnderTheBaseAddress)
{
    struct Case {
        const char *name;
        bool signedIn;
        QByteArray location;
        QString reachedPath; // empty: the redirect is refused
    };
    const Case cases[] = {
        {"signed in, under the base path", true, "/public/connector/api/user-moved", "connector/api/user-moved"},
        {"signed in, same host outside the base path", true, "/admin/collect", {}},
        {"signed in, climbing out with encoded dots", true, "/public/%2e%2e/admin/collect", {}},
        {"signed out, same host outside the base path", false, "/admin/collect", "/admin/collect"},
        {"signed out, another origin", false, "http://127.0.0.2:1/public/connector/api/user", {}},
    };
    backend.on("GET", "connector/api/user-moved", ScriptedReply::json({{"data", 1}}));
    for (const Case &c : cases) {
        if (c.signedIn)
            storeToken(QStringLiteral("Bearer secret-token"));
        else
            runTask(store->remove(QStringLiteral("token")));
        backend.on("GET", "connector/api/user", ScriptedReply::empty(302).withHeader("Location", c.location));
        backend.clearRequests();
        const CallResult result = await(http->get(QStringLiteral("connector/api/user")));
        // The first request may arrive twice: the HTTP client sends a GET again on a fresh
        // connection when the kept-alive one it chose was closed under it, which a loaded
        // machine makes happen now and then. What counts is where the redirect went, and with
        // what.
        std::vector<RecordedRequest> elsewhere;
        for (const RecordedRequest &request : backend.requests()) {
            if (request.path != QStringLiteral("connector/api/user"))
                elsewhere.push_back(request);
        }
        if (c.reachedPath.isEmpty()) {
            ASSERT_TRUE(result.error) << c.name;
            EXPECT_TRUE(elsewhere.empty()) << c.name << ": the redirect was followed";
            continue;
        }
        ASSERT_EQ(elsewhere.size(), 1u) << c.name;
        EXPECT_EQ(elsewhere.front().path, c.reachedPath) << c.name;
        EXPECT_EQ(backend.requests().back().path, c.reachedPath) << c.name;
        EXPECT_EQ(bool(elsewhere.front().header("Authorization")), c.signedIn) << c.name;
    }
}

// Crash reporting describes the client's own error, as the client raised it, by kind, status,
// method and path alone.
TEST_F(HostileInputTest, TheScrubberDescribesTheClientsRealErrors)
{
    backend.on("POST", "connector/api/sell/*", ScriptedReply::json({{"message", "token=abc"}}, 500));
    backend.on("GET", "connector/api/brand", ScriptedReply::never());
    RequestOptions quick;
    quick.receiveTimeout = 50ms;

    auto closed = std::make_shared<HttpService>(QUrl(QStringLiteral("http://127.0.0.1:1/public/")));
    closed->start();

    struct Case {
        const char *name;
        QCoro::Task<HttpResponse> call;
        QString described;
    };
    std::vector<Case> cases;
    cases.push_back({"not found", http->get(QStringLiteral("connector/api/user?token=abc#top")),
                     QStringLiteral("badResponse HTTP 404 GET connector/api/user")});
    cases.push_back({"server error", http->post(QStringLiteral("connector/api/sell/12345678"), nlohmann::json::object()),
                     QStringLiteral("badResponse HTTP 500 POST connector/api/sell/<number>")});
    cases.push_back({"silence", http->get(QStringLiteral("connector/api/brand"), quick),
                     QStringLiteral("receiveTimeout GET connector/api/brand")});
    cases.push_back({"refused connection", closed->get(QStringLiteral("connector/api/user")),
                     QStringLiteral("connectionError GET connector/api/user")});
    for (Case &c : cases) {
        const CallResult result = await(std::move(c.call));
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(ErrorScrubber::describe(*result.error), c.described) << c.name;
        EXPECT_EQ(ErrorScrubber::describe(std::make_exception_ptr(*result.error)), c.described) << c.name;
    }
}

} // namespace
