// The local back-end under hostile and damaged input: malformed bodies are refused before
// anything is stored (and the back-end stays up, its file opening at the next start), the
// session and the body size are checked before a body is read, one request's writes are one
// transaction, rows an earlier version let in are set aside at start, and passwords, sessions
// and the file itself are kept safe.
#include "backend/local_backend.h"
#include "backend/request_shapes.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A namespace of its own: the folder's test files are compiled as one unit.
namespace quillomar::test::hostile_input {
namespace {

using Json = nlohmann::json;

// Text nested `depth` levels deep around `inner` (lists).
std::string nested(int depth, const std::string &inner = "1")
{
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// Runs SQL on a data file while no back-end has it open.
void execSql(const QString &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

std::optional<std::string> querySql(const QString &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return std::nullopt;
    sqlite3_stmt *stmt = nullptr;
    std::optional<std::string> value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        value = text ? std::string(text) : std::string();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Two folders the store creates.
    QString file() const { return dir.filePath(QStringLiteral("data/quillomar/backend.sqlite")); }

    void start(backend::LocalBackendOptions extra = {})
    {
        server.reset();
        extra.databasePath = file();
        extra.productCount = 20;
        server = std::make_unique<backend::LocalBackend>(extra);
        ASSERT_TRUE(server->listen());
    }

    struct Reply {
        int status = 0;
        Json body;
    };

    Reply send(const QByteArray &method, const QString &path, const QByteArray &body,
               const QByteArray &authorization)
    {
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!authorization.isEmpty())
            req.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.sendCustomRequest(req, method, body);
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        out.body = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        reply->deleteLater();
        return out;
    }

    Reply send(const QByteArray &method, const QString &path, const Json &body, const QByteArray &authorization)
    {
        return send(method, path, QByteArray::fromStdString(body.dump()), authorization);
    }

    QByteArray signIn(const std::string &password)
    {
        const Reply login = send("POST", QStringLiteral("connector/api/pos/login"),
                                 Json{{"username", server->username()}, {"password", password}}, QByteArray());
        if (login.status != 200)
            return {};
        return "Bearer " + QByteArray::fromStdString(login.body.value("access_token", std::string()));
    }

    QByteArray demoSession()
    {
        const Reply demo = send("POST", QStringLiteral("connector/api/pos/demo"),
                                Json{{"device_id", "device-1"}, {"language", "en"}}, QByteArray());
        EXPECT_EQ(demo.status, 200) << demo.body.dump();
        return "Bearer " + QByteArray::fromStdString(demo.body.value("access_token", std::string()));
    }

    // Sends the head of a request and the first bytes of its body over a plain connection, and
    // gives the status of the answer the server sends before the rest of the body arrives (0
    // when none comes).
    int statusBeforeBody(const QByteArray &method, const QString &path, qint64 declaredLength,
                         const QByteArray &authorization)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 60000))
            return 0;
        QByteArray head = method + " /public/" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                          + QByteArray::number(server->port()) + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(declaredLength)
                          + "\r\n";
        if (!authorization.isEmpty())
            head += "Authorization: " + authorization + "\r\n";
        socket.write(head + "\r\n" + QByteArray(64 * 1024, '['));
        QByteArray answer;
        spinUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        }, 60000);
        answer += socket.readAll();
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    }

    // The server still answers, and holds nothing uploaded and no register.
    void expectUpAndEmpty(const QByteArray &authorization, const std::string &context)
    {
        SCOPED_TRACE(context);
        EXPECT_EQ(send("GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), authorization).status, 200);
        EXPECT_TRUE(server->uploads().sales().empty());
        EXPECT_TRUE(server->uploads().expenses().empty());
        EXPECT_TRUE(server->uploads().returns().empty());
        EXPECT_TRUE(server->uploads().products().empty());
        EXPECT_TRUE(server->uploads().customers().empty());
        EXPECT_TRUE(server->shifts().registers().empty());
        EXPECT_TRUE(server->shifts().attendances().empty());
    }

    QTemporaryDir dir;
    QNetworkAccessManager network;
    std::unique_ptr<backend::LocalBackend> server;
};

Json validSale(const Json &changes = Json::object())
{
    Json sale{{"invoice_no", "A-1"},
              {"local_id", "A-1"},
              {"location_id", "1"},
              {"contact_id", "1"},
              {"status", "final"},
              {"transaction_date", "2026-01-05 10:00:00"},
              {"final_total", "7.0300"},
              {"products", Json::array({{{"product_id", "2"}, {"variation_id", 6}, {"quantity", 1}, {"unit_price", 7.03}}})},
              {"payments", Json::array({{{"amount", 7.03}, {"method", "cash"}, {"account_id", nullptr}}})}};
    sale.update(changes);
    return sale;
}

QByteArray batchOf(const std::string &saleJson)
{
    return QByteArray::fromStdString(R"({"sell_requests":[{"sells":[)" + saleJson + R"(]}],"sell_return_requests":[],)"
                                     R"("expense_requests":[],"add_customer_requests":[],"product_requests":[]})");
}

QByteArray openRegisterWith(const std::string &transactions)
{
    return QByteArray::fromStdString(R"({"local_id":"r-1","location_id":1,"status":"open",)"
                                     R"("created_at":"2026-01-05 08:00:00","cash_register_transactions":)"
                                     + transactions + "}");
}

// Every attack of the table, sent with a live session, with a demo's session (needs no
// password), with an ended session and with none: each gets a 4xx answer (one sale of a batch
// that is otherwise a batch gets its 4xx in its own row), the back-end stays up, nothing is
// stored, and the file opens at the next start.
TEST_F(HostileInputTest, MalformedBodiesAreRefusedBeforeAnythingIsStored)
{
    start();
    const QByteArray ended = signIn(server->password());
    ASSERT_FALSE(ended.isEmpty());
    server->endSessions();
    const QByteArray live = signIn(server->password());
    const QByteArray demoLive = demoSession();

    const std::string deep = nested(100000);
    const std::string deepSale = validSale().dump().insert(1, "\"note\":" + deep + ",");
    const std::string deepExpense =
        R"({"local_id":"1 Expense","final_total":5,"payment":[{"amount":)" + deep + R"(,"method":"cash"}]})";
    struct Attack {
        const char *name;
        QByteArray method;
        QString path;
        QByteArray body;
        // One sale of a batch that is a batch: refused in its row (the batch's reply is 200),
        // rather than the whole body.
        bool saleRefusedInItsRow = false;
    };
    const QString batch = QStringLiteral("connector/api/sync-manger");
    const QString cashRegister = QStringLiteral("connector/api/cash-register");
    const std::vector<Attack> attacks = {
        {"sale date nested in lists", "POST", batch,
         batchOf(validSale({{"transaction_date", Json::parse(R"([[["2026-01-05"]]])")}}).dump()), true},
        {"sale field nested 65 deep", "POST", batch, batchOf(validSale().dump().insert(1, "\"x\":" + nested(60) + ","))},
        {"sale field nested 100000 deep", "POST", batch, batchOf(deepSale)},
        {"expense field nested 100000 deep", "POST", batch,
         QByteArray::fromStdString(R"({"expense_requests":[)" + deepExpense + "]}")},
        {"quantity 1e300", "POST", batch,
         batchOf(validSale({{"products", Json::array({{{"product_id", "2"}, {"variation_id", 6}, {"quantity", "1e300"},
                                                        {"unit_price", 1}}})}})
                     .dump()),
         true},
        {"quantity as a number past the range", "POST", batch,
         batchOf(validSale({{"products", Json::array({{{"product_id", "2"}, {"variation_id", 6}, {"quantity", 1e300},
                                                        {"unit_price", 1}}})}})
                     .dump()),
         true},
        {"payment amount nan", "POST", batch,
         batchOf(validSale({{"payments", Json::array({{{"amount", "nan"}, {"method", "cash"}}})}}).dump()), true},
        {"sells not a list", "POST", batch, R"({"sell_requests":[{"sells":5}]})"},
        {"batch is a list", "POST", batch, "[]"},
        {"batch is not JSON", "POST", batch, "{\"sell_requests\": ["},
        {"register body []", "POST", cashRegister, "[]"},
        {"register body 1", "POST", cashRegister, "1"},
        {"register body \"s\"", "POST", cashRegister, "\"s\""},
        {"register body null", "POST", cashRegister, "null"},
        {"register body empty", "POST", cashRegister, ""},
        {"register transactions [5]", "POST", cashRegister, openRegisterWith("[5]")},
        {"register amount nan", "POST", cashRegister,
         openRegisterWith(R"([{"amount":"nan","pay_method":"cash","transaction_type":"initial"}])")},
        {"register amounts 1e308 twice", "POST", cashRegister,
         openRegisterWith(R"([{"amount":"1e308","pay_method":"cash"},{"amount":"1e308","pay_method":"cash"}])")},
        {"register field nested 100000 deep", "POST", cashRegister,
         openRegisterWith(R"([{"amount":"1.00","note":)" + deep + "}]")},
        {"register close amount nan", "PUT", cashRegister + QStringLiteral("/500"),
         R"({"status":"closed","closing_amount":"nan","closed_at":"2026-01-05 18:00:00"})"},
        {"clock-in field nested", "POST", QStringLiteral("connector/api/attendance/clock-in"),
         R"({"attendance_local_id":[["a"]],"location_id":1,"occurred_at":"2026-01-05 08:00:00"})"},
        {"return quantity nested", "POST", QStringLiteral("connector/api/sell-return"),
         R"({"local_id":"RN-A-1","transaction_id":1000,"products":[{"sell_line_id":1,"quantity":[1]}]})"},
        {"snapshot variations not a list", "POST", QStringLiteral("connector/api/inventory-snapshot"),
         R"({"variations":{"variation_id":6}})"},
        {"contact change nested 100000 deep", "PUT", QStringLiteral("connector/api/contactapi/1"),
         QByteArray::fromStdString("{\"name\":" + deep + "}")},
    };
    struct Sender {
        const char *name;
        QByteArray authorization;
        bool refusedAsUnauthenticated;
    };
    const std::vector<Sender> senders = {
        {"live session", live, false},
        {"demo session", demoLive, false},
        {"ended session", ended, true},
        {"no session", QByteArray(), true},
    };
    for (const auto &attack : attacks) {
        for (const auto &sender : senders) {
            SCOPED_TRACE(std::string(attack.name) + " with " + sender.name);
            const Reply reply = send(attack.method, attack.path, attack.body, sender.authorization);
            if (sender.refusedAsUnauthenticated) {
                EXPECT_EQ(reply.status, 401) << reply.body.dump();
            } else if (attack.saleRefusedInItsRow) {
                EXPECT_EQ(reply.status, 200) << reply.body.dump();
                const Json row = reply.body["data"]["sell_requests"][0];
                EXPECT_EQ(row.value("status_code", 0), 422) << reply.body.dump();
                EXPECT_EQ(row.value("sync_status", 0), 2) << reply.body.dump();
                EXPECT_FALSE(row.value("message", std::string()).empty()) << reply.body.dump();
            } else {
                EXPECT_EQ(reply.status, 422) << reply.body.dump();
                EXPECT_FALSE(reply.body.value("message", std::string()).empty()) << reply.body.dump();
            }
        }
        expectUpAndEmpty(live, attack.name);
    }
    // The reports that read registers and sales still answer.
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/pos/reports/registers"), QByteArray(), live).status, 200);

    server.reset();
    start();
    expectUpAndEmpty(signIn(server->password()), "after a restart");
}

// The shape follows what the application sends: a product's free-form records may nest up to the
// limit and no further, and a sale in the application's own form (numbers as texts or numbers,
// nulls where it leaves a value out) is stored.
TEST_F(HostileInputTest, NestingUpToTheLimitIsTakenAndOneLevelMoreIsNot)
{
    start();
    const QByteArray live = signIn(server->password());
    // The body, the product list, the product and the modifier-set list take four levels.
    const auto product = [](int depth) {
        return QByteArray::fromStdString(R"({"product_requests":[{"local_id":"P_Local","name":"P","modifier_sets":[)"
                                         + nested(depth - 4) + "]}]}");
    };
    EXPECT_EQ(send("POST", QStringLiteral("connector/api/sync-manger"), product(backend::kMaxNesting), live).status,
              200);
    EXPECT_EQ(server->uploads().products().size(), 1u);
    const Reply deeper =
        send("POST", QStringLiteral("connector/api/sync-manger"), product(backend::kMaxNesting + 1), live);
    EXPECT_EQ(deeper.status, 422) << deeper.body.dump();

    // 1.5 at 7.03 is 10.545, 10.55 in the currency's places; 13.52 paid in cash leaves 2.97.
    const Json sale = validSale({{"discount_amount", nullptr},
                                 {"shipping_charges", "0.0000"},
                                 {"final_total", "10.55"},
                                 {"payments", Json::array({{{"amount", "13.52"}, {"method", "cash"}}})},
                                 {"change_return", 2.97},
                                 {"transaction_id", nullptr},
                                 {"products", Json::array({{{"product_id", "2"},
                                                            {"variation_id", "6"},
                                                            {"quantity", "1.5"},
                                                            {"unit_price", "7.03"},
                                                            {"modifier", Json::array({"12", "13"})},
                                                            {"children_type", ""}}})}});
    const Reply stored = send("POST", QStringLiteral("connector/api/sync-manger"),
                              Json{{"sell_requests", Json::array({{{"sells", Json::array({sale})}}})}}, live);
    EXPECT_EQ(stored.status, 200) << stored.body.dump();
    EXPECT_EQ(server->uploads().sales().size(), 1u);
}

// The session is checked from the headers and the body's size from its declared length, both
// before any of the body is read: a huge body is answered at once, without waiting for it.
TEST_F(HostileInputTest, SessionAndSizeAreCheckedBeforeTheBodyIsRead)
{
    start();
    const QByteArray live = signIn(server->password());
    const qint64 huge = 300LL * 1024 * 1024;
    EXPECT_EQ(statusBeforeBody("POST", QStringLiteral("connector/api/sync-manger"), huge, QByteArray()), 401);
    EXPECT_EQ(statusBeforeBody("POST", QStringLiteral("connector/api/sync-manger"), huge, "Bearer not-a-session"),
              401);
    EXPECT_EQ(statusBeforeBody("POST", QStringLiteral("connector/api/sync-manger"), huge, live), 413);
    EXPECT_EQ(statusBeforeBody("POST", QStringLiteral("connector/api/cash-register"), 2 * 1024 * 1024, live), 413);
    // The open paths take no large body either.
    EXPECT_EQ(statusBeforeBody("POST", QStringLiteral("connector/api/pos/login"), huge, QByteArray()), 413);

    // A body within its path's limit is read and handled as usual.
    const Reply refused = send("POST", QStringLiteral("connector/api/cash-register"),
                               QByteArray(1024 * 1024 + 1, ' '), live);
    EXPECT_EQ(refused.status, 413) << refused.body.dump();
    EXPECT_FALSE(refused.body.value("message", std::string()).empty());
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), live).status, 200);
}

// An upload and what it books on the open register are written in one transaction: when the
// booking cannot be written, the upload is not kept either, so that after a restart nothing the
// register lacks counts as booked (the device sends the batch again).
TEST_F(HostileInputTest, AnUploadAndItsRegisterBookingAreOneTransaction)
{
    start();
    QByteArray live = signIn(server->password());
    const Reply opened = send("POST", QStringLiteral("connector/api/cash-register"),
                              openRegisterWith(R"([{"amount":"100.00","pay_method":"cash","transaction_type":"initial"}])"),
                              live);
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    server.reset();
    // The file refuses any later booking on the registers, as a full disk would.
    execSql(file(), "CREATE TRIGGER refuse_registers BEFORE INSERT ON register_transactions "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    start();
    live = signIn(server->password());
    const Reply failed = send("POST", QStringLiteral("connector/api/sync-manger"),
                              Json{{"sell_requests", Json::array({{{"sells", Json::array({validSale()})}}})}}, live);
    EXPECT_EQ(failed.status, 500) << failed.body.dump();
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), live).status, 200);
    server.reset();
    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM uploads"), "0") << "the sale is not kept without its booking";

    execSql(file(), "DROP TRIGGER refuse_registers");
    start();
    live = signIn(server->password());
    ASSERT_TRUE(server->uploads().sales().empty());
    const Reply again = send("POST", QStringLiteral("connector/api/sync-manger"),
                             Json{{"sell_requests", Json::array({{{"sells", Json::array({validSale()})}}})}}, live);
    EXPECT_EQ(again.status, 200) << again.body.dump();
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    EXPECT_EQ(server->shifts().registers().front().expectedCash, *backend::Exact::parse("107.03"));
    server.reset();
    start();
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    EXPECT_EQ(server->shifts().transactionsOf(server->shifts().registers().front().id).size(), 2u);
}

// Rows an earlier version stored as sent (a register whose expected cash was written as null, a
// transaction that is not an object, a sale whose date is a list, a row nested far too deep) are
// set aside at start, logged and kept in the file; the rest is served, and reports answer.
TEST_F(HostileInputTest, RowsAnEarlierVersionLetInAreSetAsideAtStart)
{
    start();
    QByteArray live = signIn(server->password());
    ASSERT_EQ(send("POST", QStringLiteral("connector/api/sync-manger"),
                   Json{{"sell_requests", Json::array({{{"sells", Json::array({validSale()})}}})}}, live)
                  .status,
              200);
    server.reset();

    const std::string good =
        R"({"id":"500","local_id":"r-1","user_id":"1","business_id":"1","location_id":"1","status":"open",)"
        R"("created_at":"2026-01-05 08:00:00","closed_at":"","closing_amount":"","expected_cash":100.0,)"
        R"("transactions":[{"amount":"100.00","pay_method":"cash","transaction_type":"initial"}]})";
    const std::string nullCash =
        R"({"id":"501","local_id":"r-2","location_id":"2","status":"open","expected_cash":null,"transactions":[]})";
    const std::string notObject =
        R"({"id":"502","local_id":"r-3","location_id":"3","status":"open","expected_cash":0,"transactions":[5]})";
    execSql(file(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('registers', "
                        + quoted("[" + good + "," + nullCash + "," + notObject + "]") + ")");
    const std::string badDate = R"({"id":2001,"type":"sell","invoice_no":"B-1","local_id":"B-1",)"
                                R"("transaction_date":[[["2026-01-05"]]],"sell_lines":[],"payment_lines":[]})";
    const std::string tooDeep = R"({"id":2002,"type":"sell","invoice_no":"B-2","local_id":"B-2","x":)"
                                + nested(100000) + "}";
    execSql(file(), "INSERT INTO uploads (business, kind, local_id, id, deliveries, json) VALUES (1, 0, 'B-1', 2001, 1, "
                        + quoted(badDate) + "), (1, 0, 'B-2', 2002, 1, " + quoted(tooDeep) + "), (1, 0, 'B-3', 2003, 1, "
                        + quoted("not json") + ")");
    // A file of an earlier version says no version of its schema.
    execSql(file(), "PRAGMA user_version = 0");

    start();
    live = signIn(server->password());
    ASSERT_EQ(server->uploads().sales().size(), 1u);
    EXPECT_EQ(server->uploads().sales().front().localId, QStringLiteral("A-1"));
    ASSERT_EQ(server->shifts().registers().size(), 1u);
    EXPECT_EQ(server->shifts().registers().front().localId, QStringLiteral("r-1"));
    const Reply sales = send("GET", QStringLiteral("connector/api/new_sell?page=1&per_page=50"), QByteArray(), live);
    ASSERT_EQ(sales.status, 200);
    EXPECT_EQ(sales.body["data"].size(), 1u) << sales.body.dump().substr(0, 500);
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/pos/reports/registers"), QByteArray(), live).status, 200);
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/cash-register?page=1&per_page=50"), QByteArray(), live).status,
              200);
    server.reset();

    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM set_aside"), "5");
    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM uploads"), "1");
    EXPECT_EQ(querySql(file(), "SELECT json FROM set_aside WHERE source LIKE 'uploads:0:B-1'"), badDate);
    // Set aside once: the next start finds nothing more to set aside.
    start();
    server.reset();
    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM set_aside"), "5");
}

// The file keeps no password in clear: the sample password and registered accounts' passwords are
// salted slow hashes. A file of an earlier version (the sample password in clear, accounts with
// unsalted digests) still signs in, and is upgraded.
TEST_F(HostileInputTest, PasswordsAreKeptAsSaltedHashesAndOldFilesStillSignIn)
{
    backend::LocalBackendOptions given;
    given.password = "Sample-Pass-42";
    start(given);
    EXPECT_EQ(server->password(), "Sample-Pass-42");
    ASSERT_FALSE(signIn("Sample-Pass-42").isEmpty());
    EXPECT_TRUE(signIn("wrong password").isEmpty());
    const Reply registered = send("POST", QStringLiteral("connector/api/pos/register"),
                                  Json{{"business_name", "Shop"}, {"owner_name", "Owner"}, {"email", "o@example.com"},
                                       {"username", "owner"}, {"password", "secret-pass-1"},
                                       {"password_confirmation", "secret-pass-1"}},
                                  QByteArray());
    ASSERT_EQ(registered.status, 201) << registered.body.dump();
    server.reset();
    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM settings WHERE key = 'password'"), "0");
    EXPECT_EQ(querySql(file(), "SELECT value FROM settings WHERE key = 'password_hash'").value_or("").rfind("$argon2id$", 0),
              0u);
    const std::string accounts = querySql(file(), "SELECT value FROM settings WHERE key = 'registered_accounts'").value_or("");
    EXPECT_EQ(accounts.find("secret-pass-1"), std::string::npos);
    EXPECT_EQ(accounts.find("password_digest"), std::string::npos);
    EXPECT_NE(accounts.find("$argon2id$"), std::string::npos);
    for (const QString &name : {file(), file() + QStringLiteral("-wal")}) {
        QFile raw(name);
        if (!raw.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = raw.readAll();
        EXPECT_FALSE(bytes.contains("Sample-Pass-42")) << name.toStdString();
        EXPECT_FALSE(bytes.contains("secret-pass-1")) << name.toStdString();
    }

    // An earlier version's file: the sample password in clear and an account's unsalted digest.
    const std::string oldDigest =
        QCryptographicHash::hash("older-pass-2", QCryptographicHash::Sha256).toHex().toStdString();
    execSql(file(), "DELETE FROM settings WHERE key = 'password_hash'; "
                    "INSERT INTO settings (key, value) VALUES ('password', 'kept-in-clear'); "
                    "UPDATE settings SET value = "
                        + quoted(R"([{"business_name":"Old","owner_name":"O","email":"old@example.com",)"
                                 R"("username":"old","password_digest":")"
                                 + oldDigest + R"("}])")
                        + " WHERE key = 'registered_accounts'");
    start();
    EXPECT_EQ(server->password(), "kept-in-clear");
    for (const QString &name : {file(), file() + QStringLiteral("-wal")}) {
        QFile raw(name);
        if (raw.open(QIODevice::ReadOnly))
            EXPECT_FALSE(raw.readAll().contains("kept-in-clear")) << name.toStdString();
    }
    const QByteArray session = signIn("kept-in-clear");
    ASSERT_FALSE(session.isEmpty());
    // The old digest is still accepted where an account's password is asked for.
    const Reply deleted = send("DELETE", QStringLiteral("connector/api/pos/account"),
                               Json{{"confirm", true}, {"password", "older-pass-2"}}, session);
    EXPECT_EQ(deleted.status, 200) << deleted.body.dump();
    server.reset();
    EXPECT_EQ(querySql(file(), "SELECT COUNT(*) FROM settings WHERE key = 'password'"), "0");

    // A stored form that is an unsalted digest is replaced at the next successful sign-in.
    const std::string sampleDigest =
        QCryptographicHash::hash("kept-in-clear", QCryptographicHash::Sha256).toHex().toStdString();
    execSql(file(), "UPDATE settings SET value = " + quoted(sampleDigest) + " WHERE key = 'password_hash'");
    start();
    EXPECT_TRUE(server->password().empty()) << "not known in clear any more";
    EXPECT_TRUE(signIn("wrong").isEmpty());
    EXPECT_EQ(querySql(file(), "SELECT value FROM settings WHERE key = 'password_hash'"), sampleDigest);
    EXPECT_FALSE(signIn("kept-in-clear").isEmpty());
    EXPECT_EQ(querySql(file(), "SELECT value FROM settings WHERE key = 'password_hash'").value_or("").rfind("$argon2id$", 0),
              0u);
}

// Sessions other than demo ones last the set number of days; sessions an earlier version gave
// out without an end get one.
TEST_F(HostileInputTest, SessionsExpireAfterTheSetNumberOfDays)
{
    backend::LocalBackendOptions options;
    options.sessionDays = 2;
    start(options);
    const Reply login = send("POST", QStringLiteral("connector/api/pos/login"),
                             Json{{"username", server->username()}, {"password", server->password()}}, QByteArray());
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.body.value("expires_in", 0), 2 * 86400);
    const QByteArray session = "Bearer " + QByteArray::fromStdString(login.body.value("access_token", std::string()));
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), session).status, 200);
    server.reset();

    // Two days later (the session's end moved into the past), and a session of an earlier version.
    execSql(file(), "UPDATE sessions SET expires_at = '2020-01-01T00:00:00.000Z'; "
                    "INSERT INTO sessions (token_digest, user_id, business, expires_at) VALUES ('old', 1, 1, NULL)");
    start(options);
    EXPECT_EQ(send("GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), session).status, 401);
    server.reset();
    const auto oldEnd = querySql(file(), "SELECT expires_at FROM sessions WHERE token_digest = 'old'");
    ASSERT_TRUE(oldEnd && !oldEnd->empty());
    const QDateTime end = QDateTime::fromString(QString::fromStdString(*oldEnd), Qt::ISODateWithMs);
    EXPECT_GT(end, QDateTime::currentDateTimeUtc().addDays(1));
    EXPECT_LE(end, QDateTime::currentDateTimeUtc().addDays(2));
}

// The data file and its journal files are their owner's only, in folders the store made their
// owner's only; an older file readable by others is narrowed.
TEST_F(HostileInputTest, TheDataFileAndItsJournalAreTheOwnersOnly)
{
    start();
    ASSERT_FALSE(signIn(server->password()).isEmpty());
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &name : {file(), file() + QStringLiteral("-wal"), file() + QStringLiteral("-shm")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::exists(name));
        EXPECT_EQ(QFile::permissions(name) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    }
    for (const QString &folder : {dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("data/quillomar"))})
        EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            << folder.toStdString();
    server.reset();

    QFile::setPermissions(file(), ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    start();
    EXPECT_EQ(QFile::permissions(file()) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

} // namespace
} // namespace quillomar::test::hostile_input
