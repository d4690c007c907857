// The local back-end keeps every business's records whole against a hostile or unlucky device:
// ids are the server's own, a failed write leaves memory as the file is and the resend stores
// and books everything again, one suspended sale is completed once, and no request can run a
// number out of range, stall the back-end or start businesses from a web page. Each case of the
// table says what must be stored afterwards, and the same is checked after a restart on the
// same file.
#include "backend/local_backend.h"
#include "support/full_disk.h"
#include "support/test_backend.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the folder's test files are compiled as one unit.
namespace quillomar::test::records_kept_whole {
namespace {

using Json = nlohmann::json;
using Kind = SyncBackendFake::Kind;

// Declared ahead of its definition because the functions of Case take it by reference.
class KeptWhole;

// One row of the table. The test calls options when there is one, then act, then stored twice:
// once on the running back-end and once after a restart. So stored must not change what it checks.
struct Case {
    const char *name;
    // May be left empty, as `{}`; the test looks before calling it. It runs before the first
    // start, and start() copies the options on each call, so the restarted back-end works under
    // the same limits.
    std::function<void(backend::LocalBackendOptions &)> options;
    // Sends the case's requests and checks their answers.
    std::function<void(KeptWhole &)> act;
    // What the business holds afterwards; checked on the running back-end and after a restart.
    std::function<void(KeptWhole &)> stored;
};

// One client and one back-end on one database file. start() may be called again to put a new
// back-end on the same file, while the client's side (ids, session, demoBusiness) lives on, so a
// check after a restart can compare with what was answered before it.
class KeptWhole {
public:
    // What a request came back with. A status of 0 means no HTTP answer arrived, as after a
    // timeout. A body that is not JSON is held as a discarded value.
    struct Reply {
        int status = 0;
        Json body;
        QByteArray retryAfter;
    };

    // Members are initialised in the order they are declared, and file() reads dir_, so dir_ has
    // to stay declared before disk. Swapping the two would have disk built from a reference not
    // yet bound.
    explicit KeptWhole(const QTemporaryDir &dir) : dir_(dir), disk(file()) {}

    QString file() const { return dir_.filePath(QStringLiteral("kept.sqlite")); }

    // Starts a back-end on the file, or restarts it: the old one with its memory goes first, so
    // what the new one knows comes from the file. It signs in anew and replaces `sample`, so code
    // that runs across a restart must read t.sample again and not keep a copy.
    void start()
    {
        // The old back-end has to be gone before the new one opens the same file; assigning over
        // it would have both alive for a moment.
        server.reset();
        // A copy, so the file and the product count set below win over a case's options without
        // changing them.
        backend::LocalBackendOptions o = options;
        o.databasePath = file();
        o.productCount = 20;
        server = std::make_unique<backend::LocalBackend>(o);
        // A failed ASSERT leaves this method and not the test that called it; the caller goes on
        // with the old `sample`.
        ASSERT_TRUE(server->listen());
        sample = signIn(server->username(), server->password());
    }

    // Sends one request and waits for its answer, so a case reads as a plain sequence of steps.
    // The headers given replace the JSON content type rather than adding to it, which lets a case
    // send another type or an Origin.
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body, const QByteArray &session,
               const QList<QPair<QByteArray, QByteArray>> &headers = {{"Content-Type", "application/json"}})
    {
        // The path is joined as text before it becomes a URL, so a caller may put a query such as
        // `?page=2&per_page=5000` into it.
        QNetworkRequest req(QUrl(server->origin().toString() + QStringLiteral("/public/") + path));
        for (const auto &[name, value] : headers)
            req.setRawHeader(name, value);
        if (!session.isEmpty())
            req.setRawHeader("Authorization", session);
        QNetworkReply *reply = network.sendCustomRequest(req, method, body);
        // The answer is delivered through the event loop, so the wait has to keep that loop
        // running. After two minutes it gives up, and the status below is then 0.
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.retryAfter = reply->rawHeader("Retry-After");
        const QByteArray bytes = reply->readAll();
        // The last argument turns parse exceptions off: an empty or non-JSON answer must reach the
        // case's own status check and not end the test with an exception.
        out.body = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        reply->deleteLater();
        return out;
    }
    // A null Json is sent as no body at all, while an empty object is sent as the two bytes `{}`.
    // The cases that post an empty object rely on that difference.
    Reply send(const QByteArray &method, const QString &path, const Json &body, const QByteArray &session)
    {
        return send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), session);
    }
    Reply get(const QString &path, const QByteArray &session) { return send("GET", path, QByteArray(), session); }

    // Gives the whole value of the Authorization header, not the bare token. It checks with EXPECT
    // because ASSERT cannot be used in a function that returns a value; a JSON answer without a
    // token therefore gives just "Bearer ".
    QByteArray signIn(const std::string &name, const std::string &password)
    {
        const Reply login = send("POST", QStringLiteral("connector/api/pos/login"),
                                 Json{{"username", name}, {"password", password}}, QByteArray());
        EXPECT_EQ(login.status, 200) << login.body.dump();
        return "Bearer " + QByteArray::fromStdString(login.body.value("access_token", std::string()));
    }

    // Starts a demo business and gives its Authorization value. Each call overwrites demoBusiness,
    // so after two calls the id is that of the later demo.
    QByteArray demo()
    {
        const Reply started = send("POST", QStringLiteral("connector/api/pos/demo"),
                                   Json{{"device_id", "device-1"}, {"language", "en"}}, QByteArray());
        EXPECT_EQ(started.status, 200) << started.body.dump();
        demoBusiness = started.body["demo"].value("business_id", std::int64_t(0));
        return "Bearer " + QByteArray::fromStdString(started.body.value("access_token", std::string()));
    }

    // Writes raw bytes on a connection of its own and gives what came back once a whole answer
    // arrived, or, when `closed` is asked for, once the server closed the connection; `closed`
    // tells whether it did.
    QByteArray raw(const QByteArray &bytes, bool *closed = nullptr, int waitMs = 30000)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        // Without a connection the answer is empty, which statusOf turns into 0, and `closed`
        // keeps the value the caller gave it.
        if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 30000))
            return {};
        socket.write(bytes);
        QByteArray answer;
        // The connection may stay open after an answer, so without `closed` the wait ends at the
        // first whole answer. With `closed` a whole answer is not enough: the wait goes on until
        // the server hangs up, which also collects a second answer if there is one.
        spinUntil([&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState || (!closed && wholeAnswer(answer));
        }, waitMs);
        // Takes in bytes that arrived after the last read in the loop, such as those that came
        // together with the close.
        answer += socket.readAll();
        if (closed)
            *closed = socket.state() != QAbstractSocket::ConnectedState;
        return answer;
    }
    // Whether `answer` holds an answer's head and all the body its Content-Length announces.
    static bool wholeAnswer(const QByteArray &answer)
    {
        // The blank line ends the head; until it is there the length cannot be known, so the
        // answer counts as unfinished.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // Stays 0 when the head announces no length, and the head alone is then a whole answer.
        qint64 length = 0;
        // Header names are compared in lower case because HTTP does not tell their case apart. The
        // `- 1` leaves out the terminating zero that sizeof counts.
        for (const QByteArray &line : answer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(qsizetype(sizeof("content-length:") - 1)).trimmed().toLongLong();
        // The 4 is the blank line's own bytes. With the head ending at 100 and a length of 20, the
        // answer is whole from 124 bytes on.
        return answer.size() >= end + 4 + length;
    }
    // Reads the second word of the first line: "HTTP/1.1 413 ..." gives 413. An empty answer gives
    // 0, which matches none of the expected codes.
    static int statusOf(const QByteArray &answer)
    {
        const QList<QByteArray> line = answer.left(answer.indexOf("\r\n")).split(' ');
        return line.size() >= 2 ? line[1].toInt() : 0;
    }

    // Everything uploaded to a business and its registers, as one text: what memory holds.
    std::string held(std::int64_t business = backend::SampleBusiness::businessId)
    {
        // Made to be compared as text before and after a request. It carries the delivery counts
        // and the register transactions as well as the rows, so a record counted twice or money
        // booked without its sale shows up as a difference.
        Json out = Json::object();
        for (const auto &[kind, name] : {std::pair{Kind::sale, "sales"}, std::pair{Kind::saleReturn, "returns"},
                                         std::pair{Kind::expense, "expenses"}, std::pair{Kind::customer, "customers"},
                                         std::pair{Kind::product, "products"}}) {
            Json list = Json::array();
            for (const auto &record : server->uploads(business).records(kind))
                list.push_back({record.id, record.localId.toStdString(), record.row.dump(), record.deliveries});
            out[name] = list;
        }
        Json registers = Json::array();
        // The expected cash is written out at the full scale of Exact, so a difference in the last
        // decimal place is not rounded away.
        for (const auto &reg : server->shifts(business).registers())
            registers.push_back({reg.id.toStdString(), reg.status.toStdString(), reg.closingAmount.toStdString(),
                                 reg.expectedCash.text(backend::Exact::kScale),
                                 server->shifts(business).transactionsOf(reg.id).dump()});
        out["registers"] = registers;
        return out.dump();
    }

    // What the case asked for, kept apart from what start() adds, and used again at each restart.
    backend::LocalBackendOptions options;
    std::unique_ptr<backend::LocalBackend> server;
    QNetworkAccessManager network;
    // The Authorization value of the sample business, renewed by every start().
    QByteArray sample;
    // A session a case keeps for its checks of what is stored.
    QByteArray session;
    // Stays 0 until demo() has been called.
    std::int64_t demoBusiness = 0;
    // Ids a case keeps for its checks of what is stored.
    std::map<std::string, std::int64_t> ids;

private:
    // A reference, so the directory must outlive this object; the test declares the directory
    // first for that reason.
    const QTemporaryDir &dir_;

public:
    // The disk under the file, which a case fills up.
    FullDisk disk;
};

// A sale that is taken as it stands: 2 pieces at 4 make the final total of 8, paid with 8 in cash.
// The invoice number is also the local id, which is how the cases find the sale again.
Json saleElement(const std::string &invoice, const Json &changes = Json::object())
{
    Json sale{{"invoice_no", invoice},
              {"local_id", invoice},
              {"location_id", "1"},
              {"contact_id", "1"},
              {"status", "final"},
              {"transaction_date", "2026-01-05 10:00:00"},
              {"final_total", "8.0000"},
              {"products", Json::array({{{"product_id", "2"}, {"variation_id", 6}, {"quantity", 2}, {"unit_price", 4}}})},
              {"payments", Json::array({{{"amount", 8}, {"method", "cash"}, {"account_id", nullptr}}})}};
    // Replaces whole top-level fields and does not merge inside them. A case that changes
    // "products" gives the complete list, and the total and the payments stay at 8 unless it
    // changes those too.
    sale.update(changes);
    return sale;
}

// Puts the sales into one element of sell_requests and leaves the other lists empty. The lists in
// `extra` take the place of the empty ones; the batch carries all four keys either way.
Json batch(const Json &sales, const Json &extra = Json::object())
{
    Json body{{"sell_requests", Json::array({{{"sells", sales}}})},
              {"expense_requests", Json::array()},
              {"add_customer_requests", Json::array()},
              {"product_requests", Json::array()}};
    body.update(extra);
    return body;
}

// The reply row of the first sale of a batch reply.
Json firstSaleRow(const KeptWhole::Reply &reply)
{
    const Json &rows = reply.body["data"]["sell_requests"];
    // A null value stands for a reply without sale rows, so an empty list is not indexed.
    return rows.is_array() && !rows.empty() ? rows[0] : Json();
}

// Changes the database file directly, past the back-end. The caller stops the back-end first and
// starts it afterwards, since a running one would not learn of the change from its memory.
void execSql(const QString &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // SQLite leaves the pointer null when all went well, and a std::string cannot be made from
    // null. The text is copied here because the next line frees it.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked after the close, so a failed statement does not leave the file open for the rest of
    // the test.
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The spelling is that of the path the back-end answers on, so it must not be corrected here
// alone.
const QString kBatch = QStringLiteral("connector/api/sync-manger");
const QString kReturn = QStringLiteral("connector/api/sell-return");
// Posted to as it is to open a register; a close is a PUT on this path with "/" and the register's
// id behind it.
const QString kRegister = QStringLiteral("connector/api/cash-register");

// Opens with 100 in cash, the amount the expected cash of the later checks starts from, as in 100
// + 8 - 3.
Json openRegister()
{
    return Json{{"local_id", "r-1"}, {"location_id", "1"}, {"created_at", "2026-01-05 08:00:00"},
                {"cash_register_transactions",
                 Json::array({{{"amount", "100.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}};
}

// Sends `request` with a write failure injected at its first write, then its second, and so on
// until it goes through: after each failure the back-end answers 500, memory is what it was
// before the request (and what the file holds, after a restart), and the device's resend (the
// same request) is stored and booked whole.
void failEachWrite(KeptWhole &t, const std::function<KeptWhole::Reply(KeptWhole &)> &request)
{
    // A request that makes three writes fails in rounds 0, 1 and 2 and goes through in round 3.
    // Each round's request is at once the resend of the one that failed before it, so the round
    // that succeeds is the resend the case then checks.
    for (int write = 0;; ++write) {
        SCOPED_TRACE("failing write " + std::to_string(write));
        // Taken anew each round, before the disk is told to fail, so it describes what the last
        // restart read from the file.
        const std::string before = t.held();
        t.disk.failWriteAfter(write);
        const KeptWhole::Reply failed = request(t);
        // The disk must work again before anything else happens, because the restart below opens
        // the same file and signs in.
        t.disk.failWriteAfter(-1);
        if (failed.status == 200)
            return; // every write of the request came before the failure
        ASSERT_EQ(failed.status, 500) << failed.body.dump();
        // Checked before the restart, since the restart throws away the memory this is about. The
        // same comparison after it speaks for the file.
        EXPECT_EQ(t.held(), before) << "memory runs ahead of the file";
        t.start();
        EXPECT_EQ(t.held(), before) << "the file changed";
        // Ends the loop when the request keeps answering 500 even with many writes allowed;
        // without it the test would run forever.
        ASSERT_LT(write, 50) << "the request never went through";
    }
}

// The Host line a client of the server sends.
QByteArray hostLine(const KeptWhole &t)
{
    // Reads the port of the back-end that is running now, so the line has to be built after
    // start().
    return "Host: 127.0.0.1:" + QByteArray::number(t.server->port()) + "\r\n";
}

// The first chunk is a good one of a single byte, and the size line under test comes second. A
// running total is therefore already 1 when the size is added: 1 + 0x7fffffffffffffff no longer
// fits a signed 64-bit number. No data follows, so the size line alone must bring the answer.
QByteArray chunkedLogin(const KeptWhole &t, const QByteArray &sizeLine)
{
    return "POST /public/connector/api/pos/login HTTP/1.1\r\n" + hostLine(t)
           + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n" + sizeLine + "\r\n";
}

// The table is built on the first call and kept. Each row holds its name, options, act and stored,
// in the order of Case's members.
const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {"a record a batch cannot take is refused in its own row, and the batch's other records are stored", {},
         [](KeptWhole &t) {
             // One record of each list cannot be taken: a sale past what a sale may carry, a sale
             // of the wrong shape, an expense, a customer and a product of the wrong shape.
             const Json sales = Json::array(
                 {saleElement("K-1"), saleElement("K-2"),
                  saleElement("K-3", {{"products", Json::array({{{"product_id", "2"}, {"variation_id", 6},
                                                                 {"quantity", 2}, {"unit_price", "600000000000"}}})}}),
                  saleElement("K-4", {{"payments", Json::array({{{"amount", "nan"}, {"method", "cash"}}})}}),
                  saleElement("K-5")});
             // The second expense gives its total as a list where the first gives a number, which
             // is the wrong shape meant above.
             const Json expenses = Json::array(
                 {{{"local_id", "1 Expense"}, {"location_id", 1}, {"final_total", 3},
                   {"payment", Json::array({{{"amount", "3"}, {"method", "cash"}}})}},
                  {{"local_id", "2 Expense"}, {"location_id", 1}, {"final_total", Json::array({3})}}});
             // The second customer's id is an object, a shape no id can have.
             const Json customers = Json::array({{{"local_id", "c-1"}, {"name", "Amal"}},
                                                 {{"local_id", "c-2"}, {"name", "Badr"}, {"id", Json::object()}}});
             const Json products = Json::array({{{"local_id", "P_Local"}, {"name", "P"}},
                                                {{"local_id", "Q_Local"}, {"name", "Q"}, {"single_dsp", "abc"}}});
             const Json body = batch(sales, {{"expense_requests", expenses},
                                             {"add_customer_requests", customers},
                                             {"product_requests", products}});
             // The same batch goes out twice, as a device resends when it missed the answer. The
             // refused rows must be refused again, and the taken ones acknowledged without being
             // stored a second time.
             for (int delivery = 1; delivery <= 2; ++delivery) {
                 SCOPED_TRACE("delivery " + std::to_string(delivery));
                 const auto reply = t.send("POST", kBatch, body, t.sample);
                 ASSERT_EQ(reply.status, 200) << reply.body.dump();
                 // The answer's rows stand in the order of the records sent, so localIds lists
                 // what each place must be about.
                 const struct {
                     const char *list;
                     std::vector<std::string> refused; // the local ids refused, in their places
                     std::vector<std::string> localIds;
                 } lists[] = {{"sell_requests", {"K-3", "K-4"}, {"K-1", "K-2", "K-3", "K-4", "K-5"}},
                              {"expense_requests", {"2 Expense"}, {"1 Expense", "2 Expense"}},
                              {"add_customer_requests", {"c-2"}, {"c-1", "c-2"}},
                              {"product_requests", {"Q_Local"}, {"P_Local", "Q_Local"}}};
                 for (const auto &list : lists) {
                     const Json &rows = reply.body["data"][list.list];
                     // Stops here when the counts differ, because the loop below reads localIds by
                     // the row's index.
                     ASSERT_EQ(rows.size(), list.localIds.size()) << list.list << ' ' << rows.dump();
                     for (std::size_t i = 0; i < rows.size(); ++i) {
                         const Json &row = rows[i];
                         const bool refused = std::find(list.refused.begin(), list.refused.end(), list.localIds[i])
                                              != list.refused.end();
                         if (!refused) {
                             EXPECT_EQ(row.value("status_code", 0), 200) << list.localIds[i] << ' ' << row.dump();
                             continue;
                         }
                         EXPECT_EQ(row.value("status_code", 0), 422) << list.localIds[i] << ' ' << row.dump();
                         EXPECT_EQ(row.value("status", ""), "error");
                         EXPECT_EQ(row.value("sync_status", 0), 2);
                         // The local id is what ties a refusal to the device's own record, and the
                         // missing "data" below keeps it from looking like a stored one.
                         EXPECT_EQ(row.value("local_id", ""), list.localIds[i]);
                         EXPECT_FALSE(row.value("message", "").empty()) << row.dump();
                         EXPECT_FALSE(row.contains("data"));
                     }
                 }
                 const auto message = [&](const char *list, std::size_t i) {
                     return reply.body["data"][list][i].value("message", "");
                 };
                 // Index 2 is K-3: 2 pieces at 600000000000 come to 1200000000000. Each of the two
                 // numbers has a valid shape, so it is the size that is refused here.
                 EXPECT_NE(message("sell_requests", 2).find("more than a sale can carry"), std::string::npos)
                     << message("sell_requests", 2);
                 // Index 3 is K-4. The message has to name the place of the bad value, down to its
                 // index in the list of payments.
                 EXPECT_NE(message("sell_requests", 3).find("payments[0].amount"), std::string::npos)
                     << message("sell_requests", 3);
             }
         },
         [](KeptWhole &t) {
             std::vector<std::string> sales;
             for (const auto &record : t.server->uploads().sales())
                 sales.push_back(record.localId.toStdString());
             // Comparing the whole list checks three things at once: K-3 and K-4 are absent, the
             // second delivery added nothing, and the order is that of the batch.
             EXPECT_EQ(sales, (std::vector<std::string>{"K-1", "K-2", "K-5"}));
             EXPECT_EQ(t.server->uploads().expenses().size(), 1u);
             EXPECT_TRUE(t.server->uploads().expense(QStringLiteral("1 Expense")).has_value());
             EXPECT_EQ(t.server->uploads().customers().size(), 1u);
             EXPECT_TRUE(t.server->uploads().customer(QStringLiteral("c-1")).has_value());
             EXPECT_EQ(t.server->uploads().products().size(), 1u);
             EXPECT_TRUE(t.server->uploads().product(QStringLiteral("P_Local")).has_value());
         }},
        {"a sale's transaction id from a device is not its id, nor anyone's next one", {},
         [](KeptWhole &t) {
             const QByteArray demo = t.demo();
             // Both records bring the same large id. The sale names it as the transaction to
             // complete, which this business does not hold; the customer brings it as its own id.
             const auto reply = t.send("POST", kBatch,
                                       batch(Json::array({saleElement("D-1", {{"transaction_id", 9007199254740000}})}),
                                             {{"add_customer_requests",
                                               Json::array({{{"local_id", "c-1"}, {"id", 9007199254740000},
                                                             {"name", "Mallory"}}})}}),
                                       demo);
             ASSERT_EQ(reply.status, 200) << reply.body.dump();
             const Json row = firstSaleRow(reply);
             // The refusal is in the row while the batch itself answers 200, so the customer sent
             // along with it can still be stored.
             EXPECT_EQ(row.value("status_code", 0), 404) << row.dump();
             EXPECT_EQ(row.value("sync_status", 0), 2);
             EXPECT_EQ(row.value("local_id", ""), "D-1");
             EXPECT_FALSE(row.value("message", "").empty());
             // Uploaded by another business after the large id was sent: if the counter had
             // followed the device, this sale would get an id beyond it.
             const auto sampleSale = t.send("POST", kBatch, batch(Json::array({saleElement("S-1")})), t.sample);
             ASSERT_EQ(sampleSale.status, 200);
             t.ids["sample sale"] = firstSaleRow(sampleSale)["data"].value("id", std::int64_t(0));
         },
         [](KeptWhole &t) {
             EXPECT_TRUE(t.server->uploads(t.demoBusiness).sales().empty());
             ASSERT_EQ(t.server->uploads(t.demoBusiness).customers().size(), 1u);
             // The customer is stored, but under an id of the server's. The bound need not be
             // exact; it only has to lie far below the 9007199254740000 that was sent.
             EXPECT_LT(t.server->uploads(t.demoBusiness).customers().front().id, 1000000);
             ASSERT_EQ(t.server->uploads().sales().size(), 1u);
             EXPECT_EQ(t.server->uploads().sales().front().id, t.ids["sample sale"]);
             EXPECT_LT(t.ids["sample sale"], 1000000);
         }},
        {"an id an earlier version took from a device does not run the next ids out",
         {},
         [](KeptWhole &t) {
             // The file is edited next, so the back-end has to let go of it first.
             t.server.reset();
             // The largest signed 64-bit number is 9223372036854775807, so this id lies 3 below
             // it. With the next id set to ...805, just three more could be given out before the
             // count overflows.
             const std::string poisoned =
                 Json{{"id", 9223372036854775804LL}, {"type", "sell"}, {"invoice_no", "X-1"}, {"local_id", "X-1"},
                      {"location_id", "1"}, {"status", "final"}, {"final_total", "1.0000"}}
                     .dump();
             execSql(t.file(), "INSERT INTO uploads (business, kind, local_id, id, deliveries, json) VALUES (1, 0, "
                               "'X-1', 9223372036854775804, 1, '" + poisoned + "'); "
                               "INSERT OR REPLACE INTO settings (key, value) VALUES ('next_id', '9223372036854775805'); "
                               // A file of an earlier version says no version of its schema.
                               "PRAGMA user_version = 0");
             // Opens the edited file, which is the moment the bad row and the bad counter have to
             // be dealt with.
             t.start();
             const auto reply = t.send("POST", kBatch, batch(Json::array({saleElement("S-2")})), t.sample);
             ASSERT_EQ(reply.status, 200) << reply.body.dump();
             t.ids["new sale"] = firstSaleRow(reply)["data"].value("id", std::int64_t(0));
         },
         [](KeptWhole &t) {
             // The row with the id past the largest is set aside, not served.
             EXPECT_FALSE(t.server->uploads().sale(QStringLiteral("X-1")).has_value());
             ASSERT_TRUE(t.server->uploads().sale(QStringLiteral("S-2")).has_value());
             EXPECT_EQ(t.server->uploads().sale(QStringLiteral("S-2"))->id, t.ids["new sale"]);
             // Above 0 because an overflowed count would turn negative, and below the bound
             // because a count that went on from the file's next_id would be huge.
             EXPECT_GT(t.ids["new sale"], 0);
             EXPECT_LT(t.ids["new sale"], 1000000);
         }},
        {"a change of a product the business does not hold is refused", {},
         [](KeptWhole &t) {
             // is_update asks for a change of product 777777, which the sample business does not
             // hold. It must not be stored as a new product instead.
             const auto reply = t.send(
                 "POST", kBatch,
                 batch(Json::array(), {{"product_requests", Json::array({{{"local_id", "p-1"}, {"id", 777777},
                                                                           {"is_update", true}, {"name", "Stolen"}}})}}),
                 t.sample);
             ASSERT_EQ(reply.status, 200) << reply.body.dump();
             EXPECT_EQ(reply.body["data"]["product_requests"][0].value("status_code", 0), 404);
         },
         [](KeptWhole &t) { EXPECT_TRUE(t.server->uploads().products().empty()); }},
        {"a failed write of an upload leaves memory as the file is, and the resend is booked once", {},
         [](KeptWhole &t) {
             // Opened before the failures start, so the register is part of what memory must go
             // back to, and the sale and the expense have somewhere to be booked.
             ASSERT_EQ(t.send("POST", kRegister, openRegister(), t.sample).status, 200);
             failEachWrite(t, [](KeptWhole &k) {
                 return k.send("POST", kBatch,
                               batch(Json::array({saleElement("S-1")}),
                                     {{"expense_requests",
                                       Json::array({{{"local_id", "7 Expense"}, {"location_id", 1}, {"final_total", 3},
                                                     {"payment", Json::array({{{"amount", "3"}, {"method", "cash"}}})}}})},
                                      {"add_customer_requests", Json::array({{{"local_id", "c-1"}, {"name", "Nadia"}}})}}),
                               k.sample);
             });
         },
         [](KeptWhole &t) {
             EXPECT_EQ(t.server->uploads().sales().size(), 1u);
             EXPECT_EQ(t.server->uploads().expenses().size(), 1u);
             EXPECT_EQ(t.server->uploads().customers().size(), 1u);
             ASSERT_EQ(t.server->shifts().registers().size(), 1u);
             // The opening cash, the sale and the expense. A fourth would mean that a failed
             // attempt had left its booking behind.
             EXPECT_EQ(t.server->shifts().transactionsOf(t.server->shifts().registers().front().id).size(), 3u);
             // 100 + 8 - 3 = 105. A sale booked twice would give 113.
             EXPECT_EQ(t.server->shifts().registers().front().expectedCash, backend::Exact::whole(100 + 8 - 3));
         }},
        {"a failed write of a return leaves the sale's lines returnable once", {},
         [](KeptWhole &t) {
             ASSERT_EQ(t.send("POST", kRegister, openRegister(), t.sample).status, 200);
             ASSERT_EQ(t.send("POST", kBatch, batch(Json::array({saleElement("S-1")})), t.sample).status, 200);
             // The return needs ids the server gave out, for the sale and for its line, so they
             // are read from what it stored.
             const auto sale = t.server->uploads().sale(QStringLiteral("S-1"));
             ASSERT_TRUE(sale.has_value());
             // Gives back 1 of the 2 pieces sold, worth 4 of the 8. One piece stays returnable, so
             // a return booked twice would not be stopped by the quantity and would show in the
             // checks.
             const Json body{{"local_id", "RN-1"}, {"transaction_id", sale->id}, {"final_total", 4},
                             {"location_id", "1"},
                             {"products", Json::array({{{"sell_line_id", sale->row["sell_lines"][0]["id"]},
                                                        {"quantity", 1}}})}};
             // The ids in the body were read before the restarts that failEachWrite makes, so they
             // must still name the same sale and line after each.
             failEachWrite(t, [body](KeptWhole &k) { return k.send("POST", kReturn, body, k.sample); });
         },
         [](KeptWhole &t) {
             ASSERT_EQ(t.server->uploads().returns().size(), 1u);
             // A failed attempt that had counted its piece would leave "2.0000" here.
             EXPECT_EQ(t.server->uploads().sale(QStringLiteral("S-1"))->row["sell_lines"][0].value("quantity_returned", ""),
                       "1.0000");
             ASSERT_EQ(t.server->shifts().registers().size(), 1u);
             EXPECT_EQ(t.server->shifts().registers().front().expectedCash, backend::Exact::whole(100 + 8 - 4));
         }},
        {"a failed write of a register close leaves the register open", {},
         [](KeptWhole &t) {
             const auto opened = t.send("POST", kRegister, openRegister(), t.sample);
             ASSERT_EQ(opened.status, 200);
             // The register is closed under the server's id from the answer, not under the local
             // id it was opened with.
             const QString id = QString::number(opened.body["data"].value("id", 0));
             // held() includes each register's status and closing amount, so its comparison after
             // each failure is what shows the register still open. The round that goes through
             // closes it.
             failEachWrite(t, [id](KeptWhole &k) {
                 return k.send("PUT", kRegister + QLatin1Char('/') + id,
                               Json{{"closed_at", "2026-01-05 18:00:00"}, {"closing_amount", "100.00"}}, k.sample);
             });
         },
         [](KeptWhole &t) {
             ASSERT_EQ(t.server->shifts().registers().size(), 1u);
             EXPECT_EQ(t.server->shifts().registers().front().status, QStringLiteral("closed"));
             EXPECT_EQ(t.server->shifts().registers().front().closingAmount, QStringLiteral("100.00"));
         }},
        {"a suspended sale is completed once; the second till's completion is refused with its reason", {},
         [](KeptWhole &t) {
             const auto held = t.send("POST", kBatch, batch(Json::array({saleElement("H-1", {{"is_suspend", 1}})})),
                                      t.sample);
             ASSERT_EQ(held.status, 200);
             const std::int64_t id = firstSaleRow(held)["data"].value("id", std::int64_t(0));
             t.ids["held"] = id;
             // Completes the suspended sale by naming its id. The invoice and the local id are
             // new, so the id alone links the two.
             const Json first = saleElement("F-1", {{"transaction_id", id}});
             const auto completed = t.send("POST", kBatch, batch(Json::array({first})), t.sample);
             // The completed sale keeps the suspended one's id rather than getting a new one.
             EXPECT_EQ(firstSaleRow(completed)["data"].value("id", std::int64_t(0)), id) << completed.body.dump();
             const auto second = t.send("POST", kBatch, batch(Json::array({saleElement("F-2", {{"transaction_id", id}})})),
                                        t.sample);
             ASSERT_EQ(second.status, 200);
             const Json refused = firstSaleRow(second);
             // 409 and not 404: the sale is there, but another till has already completed it.
             EXPECT_EQ(refused.value("status_code", 0), 409) << refused.dump();
             EXPECT_EQ(refused.value("status", ""), "error");
             EXPECT_EQ(refused.value("sync_status", 0), 2);
             EXPECT_EQ(refused.value("local_id", ""), "F-2");
             EXPECT_FALSE(refused.value("message", "").empty());
             EXPECT_FALSE(refused.contains("data"));
             // The first till's resend is still acknowledged as before.
             const auto again = t.send("POST", kBatch, batch(Json::array({first})), t.sample);
             EXPECT_EQ(firstSaleRow(again)["data"].value("id", std::int64_t(0)), id);
         },
         [](KeptWhole &t) {
             EXPECT_FALSE(t.server->uploads().sale(QStringLiteral("F-2")).has_value());
             // Asked through the request a till makes, so the check covers what is served and not
             // just what is in memory. One entry means the sale took the suspended one's place
             // instead of standing beside it.
             const auto listed = t.get(QStringLiteral("connector/api/new_sell"), t.sample);
             std::vector<std::string> invoices;
             for (const auto &row : listed.body["data"])
                 if (row.value("id", std::int64_t(0)) == t.ids["held"])
                     invoices.push_back(row.value("invoice_no", ""));
             EXPECT_EQ(invoices, std::vector<std::string>{"F-1"});
             EXPECT_TRUE(t.get(QStringLiteral("connector/api/pos/suspended"), t.sample).body["data"].empty());
         }},
        {"chunk sizes are read without overflow and only as hex digits; lengths must agree", {},
         [](KeptWhole &t) {
             // This and the next are proper hex numbers that fit 64 bits unsigned, so they are
             // refused as too large. The second would be -1 if it were read as signed.
             EXPECT_EQ(KeptWhole::statusOf(t.raw(chunkedLogin(t, "7fffffffffffffff"))), 413);
             EXPECT_EQ(KeptWhole::statusOf(t.raw(chunkedLogin(t, "ffffffffffffffff"))), 413);
             // Seventeen digits, which is 2 to the power of 64 and one more than 64 bits can hold.
             // It must not wrap round to 0, the size that ends a chunked body.
             EXPECT_EQ(KeptWhole::statusOf(t.raw(chunkedLogin(t, "10000000000000000"))), 400);
             // General number parsers often take a sign or a 0x prefix, but a chunk size is hex
             // digits alone.
             EXPECT_EQ(KeptWhole::statusOf(t.raw(chunkedLogin(t, "+5"))), 400);
             EXPECT_EQ(KeptWhole::statusOf(t.raw(chunkedLogin(t, "0x5"))), 400);
             bool closed = false;
             // With a length of 2 the body is `{}` and the GET behind it is a second request; with
             // 40 the GET belongs to the body. As the two readings differ, the whole request has
             // to be refused.
             const QByteArray twoLengths = "POST /public/connector/api/pos/login HTTP/1.1\r\n" + hostLine(t)
                                           + "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                           "Content-Length: 40\r\n\r\n{}GET /public/connector/api/user HTTP/1.1\r\n\r\n";
             // Asks for `closed` so that raw waits for the end of the connection; a second answer
             // would otherwise arrive unseen.
             const QByteArray answer = t.raw(twoLengths, &closed);
             EXPECT_EQ(KeptWhole::statusOf(answer), 400);
             EXPECT_EQ(answer.count("HTTP/1.1 "), 1) << "the rest was read as another request";
             EXPECT_TRUE(closed);
         },
         [](KeptWhole &t) { EXPECT_EQ(t.get(QStringLiteral("connector/api/user/loggedin"), t.sample).status, 200); }},
        {"failed sign-ins under one name make its wrong guesses wait; another name and the right password pass", {},
         [](KeptWhole &t) {
             const Json wrong{{"username", t.server->username()}, {"password", "not-it"}};
             // Each of the free failures is answered as a plain wrong password; the one after them
             // is the first that has to wait.
             for (int i = 0; i < backend::LocalBackend::freeSignInFailures; ++i)
                 EXPECT_EQ(t.send("POST", QStringLiteral("connector/api/pos/login"), wrong, QByteArray()).status, 401);
             const auto waiting = t.send("POST", QStringLiteral("connector/api/pos/login"), wrong, QByteArray());
             EXPECT_EQ(waiting.status, 429) << waiting.body.dump();
             EXPECT_FALSE(waiting.retryAfter.isEmpty());
             // 401 and not 429 shows that the wait belongs to the name and not to the client,
             // since both names come from the same address.
             EXPECT_EQ(t.send("POST", QStringLiteral("connector/api/pos/login"),
                              Json{{"username", "somebody-else"}, {"password", "x"}}, QByteArray())
                           .status,
                       401);
             // A till's requests are answered meanwhile, and after the wait the name signs in.
             EXPECT_EQ(t.get(QStringLiteral("connector/api/user/loggedin"), t.sample).status, 200);
             KeptWhole::Reply later;
             // Tries the right password until the answer is something other than "wait", so the
             // check does not depend on how long the wait is.
             spinUntil([&] {
                 later = t.send("POST", QStringLiteral("connector/api/pos/login"),
                                Json{{"username", t.server->username()}, {"password", t.server->password()}},
                                QByteArray());
                 return later.status != 429;
             }, 120000);
             EXPECT_EQ(later.status, 200) << later.body.dump();
         },
         [](KeptWhole &) {}},
        {"slow heads and idle connections are closed, and a connection past the cap takes an idle one's place",
         [](backend::LocalBackendOptions &o) {
             // The head's limit is much shorter than the idle one, so the first connection below
             // is closed for its unfinished head before the idle limit is reached.
             o.headTimeoutMs = 300;
             o.idleTimeoutMs = 3000;
             o.maxConnections = 3;
         },
         [](KeptWhole &t) {
             bool closed = false;
             // The blank line that ends a head is missing, so the request never becomes whole and
             // the server has to answer by its timer.
             EXPECT_EQ(KeptWhole::statusOf(t.raw("GET /public/connector/api/user HTTP/1.1\r\nHost: x\r\n", &closed)),
                       408);
             EXPECT_TRUE(closed);
             closed = false;
             // Nothing is sent, so there is no request to answer: the connection must close
             // without a word, unlike the slow head with its 408.
             EXPECT_TRUE(t.raw(QByteArray(), &closed).isEmpty());
             EXPECT_TRUE(closed) << "an idle connection stays open";
             std::vector<std::unique_ptr<QTcpSocket>> held;
             for (int i = 0; i < 3; ++i) {
                 held.push_back(std::make_unique<QTcpSocket>());
                 held.back()->connectToHost(QStringLiteral("127.0.0.1"), t.server->port());
                 held.back()->waitForConnected(30000);
             }
             // A connected socket on the client's side does not mean the server has taken it up
             // yet, so the count is asked of the server.
             ASSERT_TRUE(spinUntil([&] { return t.server->openConnections() >= 3; }, 60000));
             // 401 is the normal answer to this request without a session. It shows that the
             // connection past the cap was served and not turned away.
             EXPECT_EQ(KeptWhole::statusOf(t.raw("GET /public/connector/api/user HTTP/1.1\r\n" + hostLine(t) + "\r\n")),
                       401);
             EXPECT_TRUE(spinUntil([&] {
                 return std::any_of(held.begin(), held.end(), [](const auto &socket) {
                     return socket->state() == QAbstractSocket::UnconnectedState;
                 });
             }, 60000)) << "no idle connection made room";
             // The held sockets are closed from this side first; the count can then reach 0 once
             // the server has let go of the others as well.
             held.clear();
             EXPECT_TRUE(spinUntil([&] { return t.server->openConnections() == 0; }, 60000));
         },
         [](KeptWhole &t) { EXPECT_EQ(t.get(QStringLiteral("connector/api/user/loggedin"), t.sample).status, 200); }},
        {"demos and sign-ups come from JSON requests of no other site, a few demos at a time, from the seed",
         [](backend::LocalBackendOptions &o) { o.maxDemos = 2; },
         [](KeptWhole &t) {
             const QByteArray body = R"({"device_id":"d","language":"en"})";
             const QString demoPath = QStringLiteral("connector/api/pos/demo");
             // A web page can send text/plain to another site without the browser asking that site
             // first, whereas JSON makes it ask. That is why the type is checked even though the
             // body is good JSON.
             EXPECT_EQ(t.send("POST", demoPath, body, QByteArray(), {{"Content-Type", "text/plain"}}).status, 415);
             // The type is right this time, so the refusal is due to the Origin alone.
             EXPECT_EQ(t.send("POST", demoPath, body, QByteArray(),
                              {{"Content-Type", "application/json"}, {"Origin", "https://evil.example"}})
                           .status,
                       403);
             EXPECT_EQ(t.send("POST", QStringLiteral("connector/api/pos/register"), QByteArray("{}"), QByteArray(),
                              {{"Content-Type", "application/x-www-form-urlencoded"}})
                           .status,
                       415);
             // The sample's customer is edited; a demo starts with the seed's.
             ASSERT_EQ(t.send("PUT", QStringLiteral("connector/api/contactapi/1"), Json{{"mobile", "+000 edited"}},
                              t.sample)
                           .status,
                       200);
             // The server's own origin is let in, and a charset behind the type does not matter.
             // Passing here also shows that the two refused demo requests above did not use up the
             // limit of 2.
             const auto own = t.send("POST", demoPath, body, QByteArray(),
                                     {{"Content-Type", "application/json; charset=utf-8"},
                                      {"Origin", t.server->origin().toString().toUtf8()}});
             ASSERT_EQ(own.status, 200) << own.body.dump();
             // Kept for the checks, which use it after the restart too, so the session has to
             // outlive the back-end that issued it.
             t.session = "Bearer " + QByteArray::fromStdString(own.body.value("access_token", std::string()));
             // The second demo reaches maxDemos, so the next request is the first past the limit.
             t.demo();
             EXPECT_EQ(t.send("POST", demoPath, body, QByteArray()).status, 429);
         },
         [](KeptWhole &t) {
             // The first customer as a business lists it.
             const auto firstCustomer = [&t](const QByteArray &session) {
                 const auto listed = t.get(QStringLiteral("connector/api/new_contactapi"), session);
                 for (const auto &row : listed.body["data"])
                     if (row.value("id", 0) == 1)
                         return row;
                 return Json();
             };
             EXPECT_EQ(firstCustomer(t.sample).value("mobile", ""), "+000 edited");
             const Json demoCustomer = firstCustomer(t.session);
             // firstCustomer gives null when the list holds no such row, and the reads below need
             // an object.
             ASSERT_TRUE(demoCustomer.is_object());
             EXPECT_NE(demoCustomer.value("mobile", ""), "+000 edited");
             // The copied customer must carry the demo's own business id, not that of the business
             // it was copied from.
             EXPECT_EQ(demoCustomer.value("business_id", std::int64_t(0)),
                       t.get(QStringLiteral("connector/api/business-details"), t.session).body["data"].value("id", -1));
         }},
        {"every integer a shape takes is one the back-end can hold", {},
         [](KeptWhole &t) {
             // The id is the largest signed 64-bit number, given as text. It can be parsed, so the
             // refusal must come from a rule about its size.
             const Json hugeId = saleElement(
                 "I-1", {{"products", Json::array({{{"product_id", "2"}, {"variation_id", "9223372036854775807"},
                                                    {"quantity", 1}, {"unit_price", 1}}})}});
             // Each refused in its row, nothing of it stored.
             const auto refusedRow = [&t](const Json &sale) {
                 const auto reply = t.send("POST", kBatch, batch(Json::array({sale})), t.sample);
                 EXPECT_EQ(reply.status, 200) << reply.body.dump();
                 return firstSaleRow(reply);
             };
             EXPECT_EQ(refusedRow(hugeId).value("status_code", 0), 422);
             // The lines are 1000 times a quantity of 1e12, or 1e15 together. The price is 0, so
             // the total in money stays 0 and the quantities alone have to be found too large.
             Json lines = Json::array();
             for (int i = 0; i < 1000; ++i)
                 lines.push_back({{"product_id", "2"}, {"variation_id", 6}, {"quantity", 1e12}, {"unit_price", 0}});
             EXPECT_EQ(refusedRow(saleElement("I-2", {{"products", lines}})).value("status_code", 0), 422);
             // A page far past the end is empty, without a place to compute.
             const auto farPage = t.get(QStringLiteral("connector/api/new_sell?page=9223372036854775807"), t.sample);
             // A far page is an ordinary request with an empty answer, not an error.
             EXPECT_EQ(farPage.status, 200);
             EXPECT_TRUE(farPage.body["data"].empty());
             EXPECT_TRUE(farPage.body["meta"]["from"].is_null());
             EXPECT_EQ(t.get(QStringLiteral("connector/api/new_sell?page=2&per_page=5000"), t.sample).status, 200);
         },
         [](KeptWhole &t) { EXPECT_TRUE(t.server->uploads().sales().empty()); }},
        {"one sign-in name reaches one business; registers open and close with their fields", {},
         [](KeptWhole &t) {
             const auto signUp = [&t](const std::string &email, const std::string &username) {
                 return t.send("POST", QStringLiteral("connector/api/pos/register"),
                               Json{{"business_name", "Shop"}, {"owner_name", "Owner"}, {"email", email},
                                    {"username", username}, {"password", "Corner123"},
                                    {"password_confirmation", "Corner123"}},
                               QByteArray());
             };
             // This username has the form of an email address. Sign-in takes either one as the
             // name, so usernames and emails have to be unique against each other.
             ASSERT_EQ(signUp("amal@shops.example", "boss@corner.example").status, 201);
             // The username asked for is the first shop's email; if it were granted, that name
             // would reach two businesses.
             const auto nameIsAnEmail = signUp("x@shops.example", "amal@shops.example");
             EXPECT_EQ(nameIsAnEmail.status, 422);
             EXPECT_EQ(nameIsAnEmail.body.value("error", ""), "username_taken");
             // The same the other way round: the email asked for is the first shop's username.
             const auto emailIsAName = signUp("boss@corner.example", "other");
             EXPECT_EQ(emailIsAName.status, 422) << emailIsAName.body.dump();
             EXPECT_EQ(emailIsAName.body.value("error", ""), "email_taken");
             EXPECT_EQ(t.send("POST", kRegister, Json::object(), t.sample).status, 422);
             const auto opened = t.send("POST", kRegister, openRegister(), t.sample);
             ASSERT_EQ(opened.status, 200);
             const QString id = QString::number(opened.body["data"].value("id", 0));
             // Refused for its missing fields, and the register must stay open, which the checks
             // below look at.
             EXPECT_EQ(t.send("PUT", kRegister + QLatin1Char('/') + id, Json::object(), t.sample).status, 422);
         },
         [](KeptWhole &t) {
             ASSERT_EQ(t.server->shifts().registers().size(), 1u);
             EXPECT_EQ(t.server->shifts().registers().front().status, QStringLiteral("open"));
             // Signs in by the email although the shop was registered with another username, and
             // must do so after the restart too.
             EXPECT_EQ(t.send("POST", QStringLiteral("connector/api/pos/login"),
                              Json{{"username", "amal@shops.example"}, {"password", "Corner123"}}, QByteArray())
                           .status,
                       200);
         }},
    };
    return table;
}

// Runs each case on a file of its own, so the cases do not depend on their order. A failed ASSERT
// inside act ends that function alone; stored still runs and may report more failures that follow
// from the first.
TEST(RecordsKeptWhole, EveryCaseStoresWhatItMustAndKeepsItAcrossARestart)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Declared after the directory, so it is destroyed first and the back-end has let go of
        // the file when the directory is removed.
        KeptWhole t(dir);
        if (c.options)
            c.options(t.options);
        // Comes after the options, since the back-end takes them when it is built.
        t.start();
        c.act(t);
        {
            SCOPED_TRACE("afterwards");
            c.stored(t);
        }
        // Throws away the memory; the second round of checks passes on what the file holds and on
        // the ids and sessions kept in t.
        t.start();
        {
            SCOPED_TRACE("after a restart on the same file");
            c.stored(t);
        }
    }
}

} // namespace
} // namespace quillomar::test::records_kept_whole
