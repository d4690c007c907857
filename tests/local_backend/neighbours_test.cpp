// A neighbour on the same machine (another program, a web page in a browser) cannot lock a till
// out of the local back-end, read it through a page, take every connection or fill its memory:
// every limit is kept per client address, and after each case a signed-in till's requests are
// still answered. Other clients speak from other loopback addresses (127.0.0.2, 127.0.0.3...),
// which Linux routes to the loopback interface like 127.0.0.1; nothing leaves the machine.
#include "backend/local_backend.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the folder's test files are compiled as one unit.
namespace quillomar::test::neighbours {
namespace {

using Json = nlohmann::json;

const QString kLogin = QStringLiteral("connector/api/pos/login");
const QString kSignUp = QStringLiteral("connector/api/pos/register");
const QString kDemo = QStringLiteral("connector/api/pos/demo");
const QString kAccount = QStringLiteral("connector/api/pos/account");
const QString kLoggedIn = QStringLiteral("connector/api/user/loggedin");

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Reply {
    int status = 0;
    Json body;
    QByteArray retryAfter;
};

// Whether the answer whose head ends at `head` in `bytes` comes in chunks.
bool chunked(const QByteArray &bytes, qsizetype head)
{
    for (const QByteArray &line : bytes.left(head).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "transfer-encoding")
            return line.mid(colon + 1).trimmed().toLower() == "chunked";
    }
    return false;
}

// The chunks of a body that begins at `from` in `bytes`, joined, and where they end (0 while
// they are incomplete).
std::pair<QByteArray, qsizetype> unchunked(const QByteArray &bytes, qsizetype from)
{
    QByteArray body;
    for (qsizetype at = from;;) {
        const qsizetype line = bytes.indexOf("\r\n", at);
        if (line < 0)
            return {body, 0};
        const qsizetype size = bytes.mid(at, line - at).toLongLong(nullptr, 16);
        if (size == 0)
            return {body, bytes.size() >= line + 4 ? line + 4 : 0};
        if (bytes.size() < line + 2 + size + 2)
            return {body, 0};
        body += bytes.mid(line + 2, size);
        at = line + 2 + size + 2;
    }
}

// Where the answer to one request ends in `bytes` (0 while it is incomplete).
qsizetype answerEnd(const QByteArray &bytes)
{
    const qsizetype head = bytes.indexOf("\r\n\r\n");
    if (head < 0)
        return 0;
    if (chunked(bytes, head))
        return unchunked(bytes, head + 4).second;
    qint64 length = 0;
    for (const QByteArray &line : bytes.left(head).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    return bytes.size() >= head + 4 + length ? head + 4 + length : 0;
}

Reply parse(const QByteArray &bytes)
{
    Reply reply;
    const QList<QByteArray> statusLine = bytes.left(bytes.indexOf("\r\n")).split(' ');
    reply.status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    const qsizetype head = bytes.indexOf("\r\n\r\n");
    if (head < 0)
        return reply;
    for (const QByteArray &line : bytes.left(head).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "retry-after")
            reply.retryAfter = line.mid(colon + 1).trimmed();
    }
    const QByteArray body = chunked(bytes, head) ? unchunked(bytes, head + 4).first : bytes.mid(head + 4);
    reply.body = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return reply;
}

// One request from a client at a loopback address of its own, on a connection of its own.
class Call {
public:
    Call(const QString &from, quint16 port, const QByteArray &bytes)
    {
        if (!socket_.bind(QHostAddress(from), 0))
            return;
        socket_.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this, bytes] { socket_.write(bytes); });
    }
    bool done()
    {
        answer_ += socket_.readAll();
        return answerEnd(answer_) > 0 || socket_.state() == QAbstractSocket::UnconnectedState;
    }
    Reply reply()
    {
        spinUntil([this] { return done(); }, 120000);
        return parse(answer_);
    }

private:
    QTcpSocket socket_;
    QByteArray answer_;
};

class Neighbours {
public:
    explicit Neighbours(const std::function<void(backend::LocalBackendOptions &)> &adjust)
    {
        options.databasePath = dir.filePath(QStringLiteral("neighbours.sqlite"));
        options.productCount = 300;
        options.steadyClock = [this] { return clockMs; };
        if (adjust)
            adjust(options);
        server = std::make_unique<backend::LocalBackend>(options);
        EXPECT_TRUE(server->listen());
        till = tillSignIn();
    }

    QByteArray hostLine() const { return "Host: 127.0.0.1:" + QByteArray::number(server->port()) + "\r\n"; }

    // A request as a client writes it: this server's Host unless the headers give one, a JSON
    // type for a body unless they give one.
    QByteArray request(const QByteArray &method, const QString &path, const QByteArray &body,
                       const Headers &headers = {}, const QByteArray &session = {}) const
    {
        QByteArray text = method + " /public/" + path.toUtf8() + " HTTP/1.1\r\n";
        bool host = false;
        bool type = false;
        for (const auto &[name, value] : headers) {
            host = host || name.toLower() == "host";
            type = type || name.toLower() == "content-type";
            if (!value.isNull())
                text += name + ": " + value + "\r\n";
        }
        if (!host)
            text += hostLine();
        if (!type && !body.isEmpty())
            text += "Content-Type: application/json\r\n";
        if (!session.isEmpty())
            text += "Authorization: " + session + "\r\n";
        return text + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    Reply from(const QString &address, const QByteArray &method, const QString &path, const Json &body = nullptr,
               const Headers &headers = {}, const QByteArray &session = {})
    {
        const QByteArray text = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        Call call(address, server->port(), request(method, path, text, headers, session));
        return call.reply();
    }

    Reply signIn(const QString &address, const std::string &name, const std::string &password)
    {
        return from(address, "POST", kLogin, Json{{"username", name}, {"password", password}});
    }
    Reply signUp(const QString &address, const std::string &email, const std::string &username)
    {
        return from(address, "POST", kSignUp,
                    Json{{"business_name", "Shop"}, {"owner_name", "Owner"}, {"email", email},
                         {"username", username}, {"password", "Corner123"}, {"password_confirmation", "Corner123"}});
    }
    static QByteArray bearer(const Reply &reply)
    {
        return "Bearer " + QByteArray::fromStdString(reply.body.value("access_token", std::string()));
    }

    // What the till's own HTTP stack gets (from 127.0.0.1, with the Host it writes itself).
    int tillGet(const QString &path)
    {
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + path));
        req.setRawHeader("Authorization", till);
        QNetworkReply *reply = network.get(req);
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    void expectTillServed()
    {
        EXPECT_EQ(tillGet(kLoggedIn), 200);
        EXPECT_EQ(tillGet(QStringLiteral("connector/api/new_product?page=1&per_page=5")), 200);
    }

    QTemporaryDir dir;
    backend::LocalBackendOptions options;
    std::unique_ptr<backend::LocalBackend> server;
    QNetworkAccessManager network;
    QByteArray till;
    qint64 clockMs = 1000000;

private:
    QByteArray tillSignIn()
    {
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + kLogin));
        req.setRawHeader("Content-Type", "application/json");
        const Json body{{"username", server->username()}, {"password", server->password()}};
        QNetworkReply *reply = network.post(req, QByteArray::fromStdString(body.dump()));
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        const QByteArray bytes = reply->readAll();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << bytes.toStdString();
        reply->deleteLater();
        const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        return "Bearer " + QByteArray::fromStdString(json.is_object() ? json.value("access_token", "") : "");
    }
};

struct Case {
    const char *name;
    std::function<void(backend::LocalBackendOptions &)> options;
    std::function<void(Neighbours &)> act;
};

void runTable(const std::vector<Case> &table)
{
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        Neighbours n(c.options);
        ASSERT_NE(n.till, "Bearer ");
        c.act(n);
        SCOPED_TRACE("a signed-in till afterwards");
        n.expectTillServed();
    }
}

const QString kTill = QStringLiteral("127.0.0.1");
const QString kStranger = QStringLiteral("127.0.0.2");
const QString kOther = QStringLiteral("127.0.0.3");

TEST(Neighbours, SignInBackOffIsKeptPerClientAndDecays)
{
    constexpr int kFree = backend::LocalBackend::freeSignInFailures;
    runTable({
        {"guesses hold back the wrong guesses under the name, never the right password from anywhere", {},
         [](Neighbours &n) {
             const std::string name = n.server->username();
             for (int i = 0; i < kFree; ++i)
                 EXPECT_EQ(n.signIn(kStranger, name, "guess-" + std::to_string(i)).status, 401);
             for (const QString &from : {kStranger, kTill, kOther}) {
                 SCOPED_TRACE(from.toStdString());
                 const Reply held = n.signIn(from, name, "guess-again");
                 EXPECT_EQ(held.status, 429);
                 EXPECT_FALSE(held.retryAfter.isEmpty());
             }
             EXPECT_EQ(n.signIn(kStranger, name, n.server->password()).status, 200);
             EXPECT_EQ(n.signIn(kTill, name, n.server->password()).status, 200);
             EXPECT_EQ(n.signIn(kOther, name, n.server->password()).status, 200);
         }},
        {"the wait doubles, then decays: the guesser is free again once a while passed", {},
         [](Neighbours &n) {
             const std::string name = n.server->username();
             for (int i = 0; i < kFree; ++i)
                 EXPECT_EQ(n.signIn(kStranger, name, "wrong").status, 401);
             EXPECT_EQ(n.signIn(kStranger, name, "wrong").status, 429);
             n.clockMs += 1000;
             EXPECT_EQ(n.signIn(kStranger, name, "wrong").status, 401) << "the first wait is a second";
             n.clockMs += 1000;
             EXPECT_EQ(n.signIn(kStranger, name, "wrong").status, 429) << "the second is two";
             n.clockMs += 1000;
             EXPECT_EQ(n.signIn(kStranger, name, n.server->password()).status, 200);
             // Failures are forgotten a minute each, whether or not a sign-in went through.
             for (int i = 0; i < kFree; ++i)
                 EXPECT_EQ(n.signIn(kStranger, "nobody", "wrong").status, 401);
             EXPECT_EQ(n.signIn(kStranger, "nobody", "wrong").status, 429);
             n.clockMs += 10 * 60 * 1000;
             EXPECT_EQ(n.signIn(kStranger, "nobody", "wrong").status, 401);
         }},
        {"a web page's plain-text or cross-site posts are refused before any check and lock nothing", {},
         [](Neighbours &n) {
             const Json body{{"username", n.server->username()}, {"password", "wrong"}};
             for (int i = 0; i < 2 * kFree; ++i) {
                 EXPECT_EQ(n.from(kStranger, "POST", kLogin, body, {{"Content-Type", "text/plain"}}).status, 415);
                 EXPECT_EQ(n.from(kStranger, "POST", kLogin, body, {{"Origin", "https://evil.example"}}).status, 403);
             }
             EXPECT_EQ(n.signIn(kStranger, n.server->username(), n.server->password()).status, 200);
         }},
        {"guesses at ever new names from one address make that address wait", {},
         [](Neighbours &n) {
             for (int i = 0; i < backend::LocalBackend::freeSignInFailuresPerClient; ++i)
                 EXPECT_EQ(n.signIn(kStranger, "name-" + std::to_string(i), "wrong").status, 401);
             const Reply held = n.signIn(kStranger, "yet-another", "wrong");
             EXPECT_EQ(held.status, 429) << held.body.dump();
             EXPECT_EQ(n.signIn(kTill, n.server->username(), n.server->password()).status, 200);
         }},
        {"checks are kept for names that signed in before while others flood new names", {},
         [](Neighbours &n) {
             std::vector<std::unique_ptr<Call>> flood;
             for (int i = 0; i < 24; ++i) {
                 const QString from = QStringLiteral("127.0.0.%1").arg(2 + i % 6);
                 flood.push_back(std::make_unique<Call>(
                     from, n.server->port(),
                     n.request("POST", kLogin,
                               QByteArray::fromStdString(
                                   Json{{"username", "new-" + std::to_string(i)}, {"password", "x"}}.dump()))));
             }
             // The flood's requests are read before the till's: the till still gets a check.
             spinUntil([&] { return n.server->openConnections() >= 24; }, 60000);
             const Reply till = n.signIn(kTill, n.server->username(), n.server->password());
             EXPECT_EQ(till.status, 200) << till.body.dump();
             for (auto &call : flood) {
                 const int status = call->reply().status;
                 EXPECT_TRUE(status == 401 || status == 429) << status;
             }
         }},
        {"sign-ups are paced per address and hashed off the server's thread", {},
         [](Neighbours &n) {
             for (int i = 0; i < backend::LocalBackend::freeSignUpsPerClient; ++i) {
                 const std::string name = "shop" + std::to_string(i);
                 EXPECT_EQ(n.signUp(kStranger, name + "@shops.example", name).status, 201);
             }
             const Reply held = n.signUp(kStranger, "more@shops.example", "more");
             EXPECT_EQ(held.status, 429);
             EXPECT_FALSE(held.retryAfter.isEmpty());
             EXPECT_EQ(n.signUp(kOther, "more@shops.example", "more").status, 201);
             n.clockMs += 61 * 60 * 1000;
             EXPECT_EQ(n.signUp(kStranger, "later@shops.example", "later").status, 201);
         }},
        {"wrong passwords for an account deletion wait like failed sign-ins", {},
         [](Neighbours &n) {
             const Reply shop = n.signUp(kOther, "owner@shops.example", "owner");
             ASSERT_EQ(shop.status, 201);
             const QByteArray session = Neighbours::bearer(shop);
             for (int i = 0; i < kFree; ++i)
                 EXPECT_EQ(n.from(kStranger, "DELETE", kAccount, Json{{"confirm", true}, {"password", "wrong"}}, {},
                                  session)
                               .status,
                           401);
             EXPECT_EQ(n.from(kStranger, "DELETE", kAccount, Json{{"confirm", true}, {"password", "Corner123"}}, {},
                              session)
                           .status,
                       429);
             const Reply deleted =
                 n.from(kOther, "DELETE", kAccount, Json{{"confirm", true}, {"password", "Corner123"}}, {}, session);
             EXPECT_EQ(deleted.status, 200) << deleted.body.dump();
             EXPECT_EQ(n.signIn(kOther, "owner", "Corner123").status, 403) << "deactivated for its grace period";
         }},
        {"a name that looks like a taken one is taken: other cases, Cyrillic and Greek look-alikes", {},
         [](Neighbours &n) {
             ASSERT_EQ(n.signUp(kOther, "amal@shops.example", "amal").status, 201);
             struct Name {
                 std::string email;
                 std::string username;
                 const char *error;
             };
             for (const Name &name : {
                      Name{"x1@shops.example", "саshier", "username_taken"},   // Cyrillic с and а
                      Name{"x2@shops.example", "CASHIER", "username_taken"},
                      Name{"x3@shops.example", "ΑΜΑL", "username_taken"},      // Greek capitals
                      Name{"x4@shops.example", "am\u200Bal", "username_taken"}, // an invisible space
                      Name{"аmal@shops.example", "x5", "email_taken"},          // Cyrillic а
                      Name{"ａｍａｌ@shops.example", "x6", "email_taken"},       // full-width letters
                  }) {
                 SCOPED_TRACE(name.username + " " + name.email);
                 const Reply refused = n.signUp(kOther, name.email, name.username);
                 EXPECT_EQ(refused.status, 422) << refused.body.dump();
                 EXPECT_EQ(refused.body.value("error", ""), name.error);
             }
             // The owner signs in under the name in another case and form.
             EXPECT_EQ(n.signIn(kOther, "AMAL", "Corner123").status, 200);
             EXPECT_EQ(n.signIn(kOther, "ａｍａｌ", "Corner123").status, 200);
             EXPECT_EQ(n.signUp(kTill, "nadia@shops.example", "nadia").status, 201);
         }},
    });
}

TEST(Neighbours, OnlyThisServersHostAndNoOtherSiteIsAnswered)
{
    struct Row {
        const char *name;
        Headers headers;
        int status;
    };
    runTable({{"Host and Origin on every path", {}, [](Neighbours &n) {
                   const QByteArray port = QByteArray::number(n.server->port());
                   const std::vector<Row> rows = {
                       {"this server's address", {}, 200},
                       {"localhost with the port", {{"Host", "localhost:" + port}}, 200},
                       {"a page's own origin", {{"Origin", "http://127.0.0.1:" + port}}, 200},
                       {"a rebound site name", {{"Host", "shop-offers.example:" + port}}, 403},
                       {"a rebound name without a port", {{"Host", "shop-offers.example"}}, 403},
                       {"another port", {{"Host", "127.0.0.1:1"}}, 403},
                       {"no Host", {{"Host", QByteArray()}}, 403},
                       {"two Hosts", {{"Host", "127.0.0.1:" + port}, {"Host", "evil.example"}}, 403},
                       {"another site's page", {{"Origin", "https://evil.example"}}, 403},
                       {"a page on another local port", {{"Origin", "http://127.0.0.1:3000"}}, 403},
                       {"a sandboxed page", {{"Origin", "null"}}, 403},
                   };
                   for (const Row &row : rows) {
                       SCOPED_TRACE(row.name);
                       for (const QString &path : {kLoggedIn, QStringLiteral("connector/api/pos/reports"),
                                                   QStringLiteral("connector/api/new_contactapi")}) {
                           SCOPED_TRACE(path.toStdString());
                           EXPECT_EQ(n.from(kStranger, "GET", path, nullptr, row.headers, n.till).status, row.status);
                       }
                       const Reply signIn =
                           n.from(kStranger, "POST", kLogin,
                                  Json{{"username", n.server->username()}, {"password", n.server->password()}},
                                  row.headers);
                       EXPECT_EQ(signIn.status, row.status) << signIn.body.dump();
                       EXPECT_EQ(signIn.body.contains("access_token"), row.status == 200);
                       // The page's write is refused as well.
                       EXPECT_EQ(n.from(kStranger, "PUT", QStringLiteral("connector/api/contactapi/1"),
                                        Json{{"mobile", "+000"}}, row.headers, n.till)
                                     .status,
                                 row.status);
                   }
                   // A length is decimal digits only.
                   for (const QByteArray &length : {QByteArray("+2"), QByteArray("2 "), QByteArray("0x2"),
                                                    QByteArray("-0"), QByteArray("")}) {
                       QByteArray text = n.request("POST", kLogin, QByteArray(), {{"Content-Type", "application/json"}});
                       text.replace("Content-Length: 0", "Content-Length: " + length);
                       Call call(kStranger, n.server->port(), text + "{}");
                       EXPECT_EQ(call.reply().status, length == "2 " ? 422 : 400) << length.toStdString();
                   }
                   // A header name is a token right before its colon; an absolute target's
                   // authority names the server in place of the Host header.
                   const QByteArray self = "127.0.0.1:" + port;
                   const QByteArray path = "/public/" + kLoggedIn.toUtf8();
                   const QByteArray session = "Authorization: " + n.till + "\r\n";
                   struct Raw {
                       const char *name;
                       QByteArray head;
                       int status;
                   };
                   const std::vector<Raw> raws = {
                       {"origin form", "GET " + path + " HTTP/1.1\r\nHost: " + self + "\r\n", 200},
                       {"a blank before the colon", "GET " + path + " HTTP/1.1\r\nHost : " + self + "\r\n", 400},
                       {"a folded line", "GET " + path + " HTTP/1.1\r\nHost: " + self + "\r\n X-Note: a\r\n", 400},
                       {"absolute, this server", "GET http://" + self + path + " HTTP/1.1\r\nHost: " + self + "\r\n", 200},
                       {"absolute, another site, this Host",
                        "GET http://shop-offers.example:" + port + path + " HTTP/1.1\r\nHost: " + self + "\r\n", 403},
                       {"absolute, another port", "GET http://127.0.0.1:1" + path + " HTTP/1.1\r\nHost: " + self + "\r\n",
                        403},
                       {"absolute, this server, another Host",
                        "GET http://localhost:" + port + path + " HTTP/1.1\r\nHost: shop-offers.example\r\n", 200},
                       {"absolute without Host", "GET http://" + self + path + " HTTP/1.1\r\n", 200},
                       {"absolute with a user", "GET http://a@" + self + path + " HTTP/1.1\r\nHost: " + self + "\r\n", 400},
                       {"another scheme", "GET https://" + self + path + " HTTP/1.1\r\nHost: " + self + "\r\n", 400},
                       {"no path", "GET " + kLoggedIn.toUtf8() + " HTTP/1.1\r\nHost: " + self + "\r\n", 400},
                   };
                   for (const Raw &raw : raws) {
                       SCOPED_TRACE(raw.name);
                       Call call(kStranger, n.server->port(), raw.head + session + "\r\n");
                       EXPECT_EQ(call.reply().status, raw.status);
                   }
               }}});
}

TEST(Neighbours, OneAddressHoldsOnlyItsShareOfConnectionsAndDemos)
{
    runTable({
        {"a connection past one address's share takes the place of that address's idle one",
         [](backend::LocalBackendOptions &o) {
             o.maxConnections = 12;
             o.maxConnectionsPerClient = 4;
         },
         [](Neighbours &n) {
             std::vector<std::unique_ptr<QTcpSocket>> held;
             for (const QString &from : {kStranger, QStringLiteral("127.0.0.4")})
                 for (int i = 0; i < 4; ++i) {
                     held.push_back(std::make_unique<QTcpSocket>());
                     held.back()->bind(QHostAddress(from), 0);
                     held.back()->connectToHost(QHostAddress::LocalHost, n.server->port());
                 }
             ASSERT_TRUE(spinUntil([&] { return n.server->openConnections() >= 8; }, 60000));
             EXPECT_EQ(n.from(kStranger, "GET", kLoggedIn, nullptr, {}, n.till).status, 200);
             // One of the stranger's idle connections made room; the other address kept all of its.
             const auto closed = [&](std::size_t from, std::size_t to) {
                 return std::count_if(held.begin() + from, held.begin() + to, [](const auto &socket) {
                     return socket->state() == QAbstractSocket::UnconnectedState;
                 });
             };
             EXPECT_TRUE(spinUntil([&] { return closed(0, 4) == 1; }, 60000));
             EXPECT_EQ(closed(4, 8), 0);
             EXPECT_EQ(n.from(kOther, "GET", kLoggedIn, nullptr, {}, n.till).status, 200);
             n.expectTillServed();
         }},
        {"one address starts only a few demos; another address still can",
         [](backend::LocalBackendOptions &o) { o.maxDemosPerClient = 2; },
         [](Neighbours &n) {
             const Json body{{"device_id", "d"}, {"language", "en"}};
             QByteArray first;
             for (int i = 0; i < 2; ++i) {
                 const Reply started = n.from(kStranger, "POST", kDemo, body);
                 ASSERT_EQ(started.status, 200) << started.body.dump();
                 first = Neighbours::bearer(started);
             }
             EXPECT_EQ(n.from(kStranger, "POST", kDemo, body).status, 429);
             EXPECT_EQ(n.from(kOther, "POST", kDemo, body).status, 200);
             // A demo that ended gives its place back.
             ASSERT_EQ(n.from(kStranger, "DELETE", kAccount, Json{{"confirm", true}}, {}, first).status, 200);
             EXPECT_EQ(n.from(kStranger, "POST", kDemo, body).status, 200);
         }},
    });
}

// A socket from the loopback address `from` to the back-end's `port` whose receive buffer is
// small, so that what the server sends and the client leaves unread stays with the server.
int smallWindowSocket(const char *from, quint16 port, bool &connected)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected = ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                && ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
    return fd;
}

// A client at `from` that sends and never reads: a plain socket with a small receive buffer,
// so that the server's unsent output stays with the server.
class NonReader {
public:
    NonReader(const char *from, quint16 port)
    {
        fd_ = smallWindowSocket(from, port, connected_);
    }
    ~NonReader() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Sends everything, letting the server's loop run while the system's buffer is full.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        return spinUntil([&] {
            const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT);
            if (n > 0)
                sent += n;
            return sent == bytes.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }, 60000) && sent == bytes.size();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(Neighbours, AnswersNobodyReadsAreBoundedAndTheirConnectionsClosed)
{
    constexpr qint64 kUnsent = 256 * 1024;
    const auto limits = [](backend::LocalBackendOptions &o) {
        o.maxUnsentBytes = kUnsent;
        o.drainTimeoutMs = 1500;
    };
    const QString page = QStringLiteral("connector/api/new_product?page=1&per_page=5000");
    runTable({
        {"pipelined catalogue pages never read: one answer's memory, then the connection is closed", limits,
         [&page](Neighbours &n) {
             // The size of one answer, as the till gets it.
             const Reply one = n.from(kOther, "GET", page, nullptr, {}, n.till);
             ASSERT_EQ(one.status, 200);
             const qint64 answerSize = qint64(one.body.dump().size());
             // Only the till's own connection is left before the reader comes.
             spinUntil([&] { return n.server->openConnections() <= 1; }, 60000);
             const int before = n.server->openConnections();
             NonReader reader("127.0.0.2", n.server->port());
             ASSERT_TRUE(reader.connected());
             ASSERT_TRUE(spinUntil([&] { return n.server->openConnections() > before; }, 60000));
             QByteArray pipelined;
             for (int i = 0; i < 300; ++i)
                 pipelined += n.request("GET", page, QByteArray(), {}, n.till);
             reader.send(pipelined);
             // While it is held, the till is answered; then the server gives up on it.
             n.expectTillServed();
             ASSERT_TRUE(spinUntil([&] { return n.server->openConnections() <= before; }, 60000))
                 << "a connection whose answers are never read stays open";
             EXPECT_LE(n.server->largestUnsentOutput(), kUnsent + 2 * answerSize)
                 << "unsent answers piled up in memory";
         }},
        {"pipelined terms pages never read: the unsent output stays within the bound", limits,
         [](Neighbours &n) {
             spinUntil([&] { return n.server->openConnections() <= 1; }, 60000);
             const int before = n.server->openConnections();
             NonReader reader("127.0.0.2", n.server->port());
             ASSERT_TRUE(reader.connected());
             const QByteArray one = "GET /terms HTTP/1.1\r\n" + n.hostLine() + "\r\n";
             // About 200 KB of requests, some 6 MB of answers.
             reader.send(one.repeated(200 * 1024 / one.size()));
             ASSERT_TRUE(spinUntil([&] { return n.server->largestUnsentOutput() > kUnsent; }, 60000))
                 << "the answers never filled the bound";
             n.expectTillServed();
             ASSERT_TRUE(spinUntil([&] { return n.server->openConnections() <= before; }, 60000))
                 << "a connection whose answers are never read stays open";
             // One terms page is a few kilobytes.
             EXPECT_LE(n.server->largestUnsentOutput(), kUnsent + 16 * 1024) << "unsent answers piled up in memory";
         }},
        {"a client that reads on gets every pipelined answer in order", limits,
         [&page](Neighbours &n) {
             QTcpSocket socket;
             socket.bind(QHostAddress(kOther), 0);
             socket.connectToHost(QHostAddress::LocalHost, n.server->port());
             ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 60000));
             QByteArray pipelined;
             for (int i = 0; i < 20; ++i)
                 pipelined += n.request("GET", i % 2 ? kLoggedIn : page, QByteArray(), {}, n.till);
             socket.write(pipelined);
             QByteArray answers;
             int count = 0;
             spinUntil([&] {
                 answers += socket.readAll();
                 while (const qsizetype end = answerEnd(answers)) {
                     const Reply reply = parse(answers.left(end));
                     EXPECT_EQ(reply.status, 200);
                     EXPECT_EQ(reply.body.is_object() && reply.body["data"].is_array(), count % 2 == 0) << count;
                     answers.remove(0, end);
                     ++count;
                 }
                 return count == 20 || socket.state() != QAbstractSocket::ConnectedState;
             }, 60000);
             EXPECT_EQ(count, 20);
         }},
    });
}

// Another program on the till's machine guessing the till's password: `concurrent` guesses under
// way at once, each answered one followed by the next, from the address `from` gives the n-th.
class Guesser {
public:
    Guesser(Neighbours &n, int concurrent, std::function<QString(int)> from)
        : n_(n), from_(std::move(from)), calls_(std::size_t(concurrent))
    {
        pump();
    }
    // Counts the guesses answered and sends the next ones.
    void pump()
    {
        for (auto &call : calls_) {
            if (call && call->done()) {
                ++answered[call->reply().status];
                call.reset();
            }
            if (!call) {
                const int i = next_++;
                const Json body{{"username", n_.server->username()}, {"password", "guess-" + std::to_string(i)}};
                call = std::make_unique<Call>(from_(i), n_.server->port(),
                                              n_.request("POST", kLogin, QByteArray::fromStdString(body.dump())));
            }
        }
    }
    // Runs the guesses until the name is held back (a guess was refused as too many).
    bool untilHeldBack()
    {
        const int before = answered[429];
        return spinUntil([&] {
            pump();
            return answered[429] > before;
        }, 60000);
    }

    std::map<int, int> answered;

private:
    Neighbours &n_;
    std::function<QString(int)> from_;
    int next_ = 0;
    std::vector<std::unique_ptr<Call>> calls_;
};

// What the till's own HTTP stack gets for a request while `pump` runs the neighbours.
std::pair<int, QByteArray> tillSends(Neighbours &n, const QByteArray &method, const QString &path, const Json &body,
                                     const QByteArray &session, const std::function<void()> &pump)
{
    QNetworkRequest req(QUrl(n.server->origin().toString() + QStringLiteral("/public/") + path));
    req.setRawHeader("Content-Type", "application/json");
    if (!session.isEmpty())
        req.setRawHeader("Authorization", session);
    QNetworkReply *reply = n.network.sendCustomRequest(req, method, QByteArray::fromStdString(body.dump()));
    spinUntil([&] {
        pump();
        return reply->isFinished();
    }, 60000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return {status, bytes};
}

// The till signs in with its password and uploads a sale, while `pump` runs the neighbours and
// `before` is met ahead of each sign-in.
void tillSignsInAndUploads(Neighbours &n, const std::function<void()> &pump, const std::function<void()> &before)
{
    static int sales = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        before();
        const auto [status, bytes] = tillSends(
            n, "POST", kLogin, Json{{"username", n.server->username()}, {"password", n.server->password()}}, {}, pump);
        ASSERT_EQ(status, 200) << bytes.toStdString();
        const Json token = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        const QByteArray session = "Bearer " + QByteArray::fromStdString(token.value("access_token", ""));
        const std::string invoice = "TILL-" + std::to_string(++sales);
        const Json sale{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"}, {"status", "final"},
                        {"final_total", 11.5},
                        {"products", {{{"product_id", 1}, {"variation_id", 3}, {"quantity", 1}, {"unit_price", 10},
                                       {"unit_price_inc_tax", 11.5}}}},
                        {"payments", {{{"amount", 11.5}, {"method", "cash"}}}}};
        const auto uploaded = tillSends(n, "POST", QStringLiteral("connector/api/sync-manger"),
                                        Json{{"sell_requests", {{{"sells", {sale}}}}}}, session, pump);
        EXPECT_EQ(uploaded.first, 200) << uploaded.second.toStdString();
        EXPECT_TRUE(n.server->uploads().sale(QString::fromStdString(invoice)).has_value());
    }
}

TEST(Neighbours, TheTillSignsInAndUploadsWhateverAnotherLocalProgramDoes)
{
    // Addresses of the loopback range other than the till's, a new one for each guess.
    const auto rotating = [](int i) { return QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(2 + i % 250); };
    runTable({
        {"guesses at the till's name from the till's own address",
         {},
         [](Neighbours &n) {
             Guesser guesser(n, 6, [](int) { return kTill; });
             tillSignsInAndUploads(n, [&] { guesser.pump(); }, [&] { ASSERT_TRUE(guesser.untilHeldBack()); });
             EXPECT_EQ(guesser.answered[200], 0);
         }},
        {"guesses at the till's name from ever new addresses",
         {},
         [&rotating](Neighbours &n) {
             Guesser guesser(n, 6, rotating);
             tillSignsInAndUploads(n, [&] { guesser.pump(); }, [&] { ASSERT_TRUE(guesser.untilHeldBack()); });
             EXPECT_EQ(guesser.answered[200], 0);
         }},
        {"idle connections holding the cap, from the till's address and from others",
         [](backend::LocalBackendOptions &o) {
             o.maxConnections = 16;
             o.maxConnectionsPerClient = 8;
         },
         [](Neighbours &n) {
             // Each one the server closes is opened again at once.
             std::vector<std::unique_ptr<QTcpSocket>> idle(16);
             const auto hold = [&] {
                 for (std::size_t i = 0; i < idle.size(); ++i) {
                     if (idle[i] && idle[i]->state() != QAbstractSocket::UnconnectedState)
                         continue;
                     idle[i] = std::make_unique<QTcpSocket>();
                     idle[i]->bind(QHostAddress(i < 8 ? kTill : QStringLiteral("127.0.0.%1").arg(2 + i)), 0);
                     idle[i]->connectToHost(QHostAddress::LocalHost, n.server->port());
                 }
             };
             hold();
             ASSERT_TRUE(spinUntil([&] { return n.server->openConnections() >= 16; }, 60000));
             tillSignsInAndUploads(n, hold, [] {});
             EXPECT_GT(n.server->evictedConnections(), 0);
         }},
    });
}

// A program pipelining one request over and over on a connection of its own and never reading
// an answer: it sends what the system takes whenever it is pumped, a stream of that request
// without end. Its receive buffer is small, so that the answers pile up at the server.
class Pipeliner {
public:
    Pipeliner(const char *from, quint16 port, const QByteArray &request)
        : stream_(request.repeated(64 * 1024 / request.size() + 1))
    {
        fd_ = smallWindowSocket(from, port, connected_);
    }
    ~Pipeliner() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Sends until the system takes no more for now.
    void pump()
    {
        for (;;) {
            const ssize_t n = ::send(fd_, stream_.constData() + at_, size_t(stream_.size() - at_), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent_ += n;
            at_ = (at_ + n) % stream_.size();
        }
    }
    qint64 sent() const { return sent_; }

private:
    QByteArray stream_;
    qsizetype at_ = 0;
    qint64 sent_ = 0;
    int fd_ = -1;
    bool connected_ = false;
};

// `count` pipeliners of `request`, half from one address and half from another (each holds at
// most 32), opened a few at a time, each batch taken in before the next knocks; empty when one
// could not connect or was not taken in.
std::vector<std::unique_ptr<Pipeliner>> pipeliners(Neighbours &n, int count, const QByteArray &request)
{
    std::vector<std::unique_ptr<Pipeliner>> opened;
    const int before = n.server->openConnections();
    for (int i = 0; i < count; ++i) {
        opened.push_back(std::make_unique<Pipeliner>(i % 2 ? "127.0.0.2" : "127.0.0.3", n.server->port(), request));
        if (!opened.back()->connected()
            || ((i % 10 == 9 || i + 1 == count)
                && !spinUntil([&] { return n.server->openConnections() >= before + i + 1; }, 60000))) {
            ADD_FAILURE() << "pipeliner " << i << " was not taken in";
            return {};
        }
    }
    return opened;
}

// Pumps the pipeliners until `ready` holds, then has the till sign in, upload and read the page
// at `path` while they go on: what the till got for the page (status 0 when they never were).
std::pair<int, QByteArray> tillServedWhilePipelining(Neighbours &n, const std::vector<std::unique_ptr<Pipeliner>> &pipelining,
                                                     const std::function<bool()> &ready, const QString &path)
{
    const auto pump = [&] {
        for (auto &p : pipelining)
            p->pump();
    };
    if (!spinUntil([&] {
            pump();
            return ready();
        }, 300000)) {
        ADD_FAILURE() << "the pipeliners were never all held (" << n.server->heldConnections() << " held, "
                      << n.server->answersInPieces() << " answers in pieces)";
        return {0, {}};
    }
    tillSignsInAndUploads(n, pump, [] {});
    return tillSends(n, "GET", path, nullptr, n.till, pump);
}

// Programs pipelining the terms page as fast as the system takes it and never reading an
// answer: the server takes no more of what each sends than it is answering, holds each once its
// answers wait unread, and keeps what it holds for all of them bounded, while the till signs in,
// reads and uploads. (Before, a connection took in all it was sent while its answers waited:
// hundreds of megabytes in seconds.)
TEST(Neighbours, PipelinersThatNeverReadAreHeldWithLittleMemoryWhileTheTillIsServed)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // A connection whose answers wait is closed only after this, so that none goes before all
    // were held, however slow the machine.
    const auto patient = [](backend::LocalBackendOptions &o) { o.drainTimeoutMs = 10 * 60 * 1000; };
    for (const int connections : {6, 60}) {
        SCOPED_TRACE(testing::Message() << connections << " connections");
        runTable({{"pipelining the terms page, never reading", patient, [connections](Neighbours &n) {
                       const QByteArray terms = "GET /terms HTTP/1.1\r\n" + n.hostLine() + "\r\n";
                       const auto pipelining = pipeliners(n, connections, terms);
                       ASSERT_FALSE(pipelining.empty());
                       const auto page = tillServedWhilePipelining(
                           n, pipelining, [&] { return n.server->heldConnections() >= connections; },
                           QStringLiteral("connector/api/new_product?page=1&per_page=50"));
                       EXPECT_EQ(page.first, 200);
                       qint64 sent = 0;
                       for (const auto &p : pipelining)
                           sent += p->sent();
                       // Each connection holds a read chunk and a request, and its answers up to
                       // its bound or their part of the bound for all.
                       EXPECT_LT(n.server->largestBuffered(), 24 * kMiB)
                           << "of " << sent << " bytes of requests the system took";
                   }}});
    }
}

// Programs pipelining the largest catalogue pages (5,000 rows a page, a demo's session would do)
// and never reading: a page is made in pieces as its client takes them, so each connection holds
// about two pieces of its answer whatever the page's size, while the till signs in, uploads and
// reads a page. (Before, each connection's first answer was made whole: 256 such connections
// took the back-end past 256 MiB in 3 seconds, 64 of them to 1.3 GB with a 5,000-product
// catalogue.)
TEST(Neighbours, PipelinersOfTheLargestPagesHoldAFewPiecesEachWhileTheTillIsServed)
{
    constexpr qint64 kKiB = 1024;
    constexpr int kConnections = 64;
    const auto catalogue = [](backend::LocalBackendOptions &o) {
        o.productCount = 1500;
        o.drainTimeoutMs = 10 * 60 * 1000;
    };
    runTable({{"pipelining pages of 5,000 products, never reading", catalogue, [](Neighbours &n) {
                   const QString largest = QStringLiteral("connector/api/new_product?page=1&per_page=5000");
                   // One page as a client that reads gets it: whole, every product, in pieces.
                   const Reply one = n.from(kOther, "GET", largest, nullptr, {}, n.till);
                   ASSERT_EQ(one.status, 200);
                   ASSERT_EQ(one.body["data"].size(), 1500u);
                   EXPECT_EQ(one.body["meta"]["total"], 1500);
                   const qint64 pageSize = qint64(one.body.dump().size());
                   ASSERT_GT(pageSize, 16 * backend::Response::kPieceLowWater) << "the page is no larger than a piece";

                   // Only the till's own connection is left before the pipeliners come.
                   spinUntil([&] { return n.server->openConnections() <= 1; }, 60000);
                   const auto pipelining = pipeliners(n, kConnections, n.request("GET", largest, QByteArray(), {}, n.till));
                   ASSERT_FALSE(pipelining.empty());
                   // Once every connection's first page is under way, stopped where its client
                   // stopped.
                   const auto page = tillServedWhilePipelining(
                       n, pipelining, [&] { return n.server->answersInPieces() >= kConnections; },
                       QStringLiteral("connector/api/new_product?page=2&per_page=500"));
                   ASSERT_EQ(page.first, 200);
                   const Json rows = Json::parse(page.second.constBegin(), page.second.constEnd(), nullptr, false);
                   EXPECT_EQ(rows["data"].size(), 500u) << "the till's page came whole";
                   EXPECT_EQ(rows["meta"]["from"], 501);
                   // Each connection holds a read chunk and what its socket read (128 KiB
                   // each), and of its answer what waits unsent when the next piece is made
                   // (64 KiB) and that piece (64 KiB and a row): under 448 KiB, against a page
                   // of megabytes.
                   EXPECT_LT(n.server->largestBuffered(), kConnections * 448 * kKiB)
                       << "pages of " << pageSize << " bytes";
               }}});
}

TEST(Neighbours, TwentyTillsSigningInAtOnceAreEachAnswered)
{
    runTable({{"twenty right sign-ins at once, from one address and from several", {}, [](Neighbours &n) {
                   std::vector<std::unique_ptr<Call>> tills;
                   for (int i = 0; i < 20; ++i) {
                       const QString from = i % 2 ? kTill : QStringLiteral("127.0.0.%1").arg(10 + i);
                       const Json body{{"username", n.server->username()}, {"password", n.server->password()}};
                       tills.push_back(std::make_unique<Call>(from, n.server->port(),
                                                              n.request("POST", kLogin, QByteArray::fromStdString(body.dump()))));
                   }
                   for (std::size_t i = 0; i < tills.size(); ++i) {
                       const Reply reply = tills[i]->reply();
                       EXPECT_EQ(reply.status, 200) << i << ' ' << reply.body.dump();
                       EXPECT_TRUE(reply.body.contains("access_token")) << i;
                   }
               }}});
}

} // namespace
} // namespace quillomar::test::neighbours
