// The local back-end's businesses: sign-up makes a business of its own, every path a device
// uses answers from the session's business only, a demo is a sandbox of its own that goes with
// everything in it (also when it expires), the sample's branches print on a till roll and on A4,
// the terms page and the service addresses, and a data file of the previous version kept as the
// sample business.

#include "backend/local_backend.h"
#include "backend/sample_business.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/currency.h"
#include "features/sign_up/domain/sign_up_validators.h"
#include "packages/printing/data/models/invoice_layout.h"
#include "packages/printing/data/models/printer_settings.h"
#include "earlier_files.h"
#include "support/async.h"
#include "utils/service_addresses.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <functional>
#include <map>

namespace quillomar::test {
namespace {

using BusinessJson = nlohmann::json;

// Runs the local back-end over a SQLite file in a temporary folder and talks to it as a device
// does, by HTTP. A test builds a server from options(), calls listen(), gets a session token from
// signInSample(), signUp() or startDemo(), and passes that token to send() or get(). Results are
// checked in the answers, in the server object's own accessors, and directly in the data file
// through rowsOf(). Because options() names the same file within a test, a second server built
// after the first is gone stands for a restart. Each test gets a fresh fixture and so a fresh
// folder.
class BusinessesTest : public ::testing::Test {
protected:
    // A demo lifetime of 0 hours is used to get a demo that has already run out at the next
    // request. The other tests keep 72, so that no demo ends while they run.
    backend::LocalBackendOptions options(int demoHours = 72) const
    {
        backend::LocalBackendOptions o;
        o.databasePath = path();
        // Later checks rely on this number: productCount() and the product total of a demo, which
        // is a copy of the sample's catalogue, are both compared with 30. Change them together.
        o.productCount = 30;
        o.demoHours = demoHours;
        return o;
    }
    // One fixed name per test folder, so rowsOf() and execute() open the very file the server
    // writes. SQLite may put "-wal" and "-shm" files beside it, which tests that start again from
    // nothing remove as well.
    QString path() const { return dir.filePath(QStringLiteral("businesses.sqlite")); }

    // The answer in raw and in parsed form. Text searches and comparisons of whole answers use the
    // bytes, field checks use the body. The status is 0 when no HTTP status arrived, a value none
    // of the tests expects.
    struct Reply {
        int status = 0;
        BusinessJson body;
        QByteArray bytes;
        QByteArray contentType;
    };
    // One request with the session given (none when empty); paths outside the API start with "/".
    Reply send(const backend::LocalBackend &server, const QByteArray &method, const QString &target,
               const QByteArray &session, const BusinessJson &body = nullptr)
    {
        // "connector/api/tax" becomes origin + "/public/connector/api/tax", while a target with a
        // leading slash is put straight after the origin.
        const QString prefix = target.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/public/");
        QNetworkRequest req(QUrl(server.origin().toString() + prefix + target));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // An empty session sends no Authorization header at all, which is how sign-in, sign-up,
        // the demo start and the checks without a session are made.
        if (!session.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + session);
        // sendCustomRequest() takes the method by name, so one helper serves GET, POST, PUT and
        // DELETE. The default body is a JSON null and is sent as no bytes; dumping it would send
        // the text "null".
        QNetworkReply *reply =
            network.sendCustomRequest(req, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // A Qt network reply makes progress through the event loop, so the wait has to handle
        // events and not merely block. The outcome of the wait is not looked at here: a request
        // without an answer after two minutes has no status attribute, toInt() turns that into 0,
        // and the caller's status check fails.
        spinUntil([reply] { return reply->isFinished(); }, 120000);
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.bytes = reply->readAll();
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // With exceptions switched off, text that is not JSON, such as the HTML terms page, gives
        // a discarded value and does not throw here. Reading fields from such a body does throw,
        // so for those answers look at the bytes.
        out.body = BusinessJson::parse(out.bytes.toStdString(), nullptr, false);
        // Qt leaves deleting the reply to its caller. All that is needed has been copied into the
        // result by now, and deleteLater() puts the deletion off until the event loop runs again.
        reply->deleteLater();
        return out;
    }
    Reply get(const backend::LocalBackend &server, const QString &target, const QByteArray &session)
    {
        return send(server, "GET", target, session);
    }
    static QByteArray tokenOf(const Reply &reply)
    {
        // An answer that is a JSON object without a token gives an empty one. Passed on to send(),
        // that means a request without a session, so the mistake shows up as a 401 in the next
        // check.
        return QByteArray::fromStdString(reply.body.value("access_token", std::string()));
    }
    QByteArray signInSample(const backend::LocalBackend &server)
    {
        const Reply reply = send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                                 {{"username", server.username()}, {"password", server.password()}});
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one. A refused sign-in is reported here and the
        // test goes on.
        EXPECT_EQ(reply.status, 200) << reply.bytes.toStdString();
        return tokenOf(reply);
    }
    static BusinessJson owner(const std::string &business, const std::string &name, const std::string &username,
                              const std::string &currency = "EGP")
    {
        return {{"business_name", business}, {"owner_name", name}, {"email", username + "@shops.example"},
                {"username", username},      {"password", "Corner123"}, {"password_confirmation", "Corner123"},
                {"mobile", "+201001234567"}, {"currency_code", currency}, {"language", "en"}};
    }
    QByteArray signUp(const backend::LocalBackend &server, const BusinessJson &body)
    {
        // Registering answers 201, unlike sign-in and the demo start with their 200, and its token
        // is a working session: the owner need not sign in after signing up.
        const Reply reply = send(server, "POST", QStringLiteral("connector/api/pos/register"), {}, body);
        EXPECT_EQ(reply.status, 201) << reply.bytes.toStdString();
        return tokenOf(reply);
    }
    // Uploads one final cash sale of product 1 at branch 1 with that invoice number.
    int uploadSale(const backend::LocalBackend &server, const QByteArray &session, const std::string &invoice)
    {
        // One unit at 10 before tax and 11.5 with it, so the total and the cash payment are both
        // 11.5 and the sale is fully paid. The invoice number serves as local id too. In the
        // nested braces the outer pair makes a JSON array and the inner one the object in it.
        const BusinessJson sale{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"},
                                {"status", "final"}, {"final_total", 11.5},
                                {"products", {{{"product_id", 1}, {"variation_id", 3}, {"quantity", 1},
                                               {"unit_price", 10}, {"unit_price_inc_tax", 11.5}}}},
                                {"payments", {{{"amount", 11.5}, {"method", "cash"}}}}};
        // The upload format is a list of requests, each with its own list of sales; here both hold
        // one entry. The status is returned and not checked, so that the caller can choose between
        // stopping the test and going on.
        return send(server, "POST", QStringLiteral("connector/api/sync-manger"), session,
                    {{"sell_requests", {{{"sells", {sale}}}}}})
            .status;
    }
    QByteArray startDemo(const backend::LocalBackend &server, std::int64_t *business = nullptr)
    {
        // The device id is the same at each call, so two calls in one test also show that one
        // device asking twice gets two separate demos. The business id is handed out through the
        // pointer when the caller wants it.
        const Reply reply = send(server, "POST", QStringLiteral("connector/api/pos/demo"), {},
                                 {{"device_id", "device-1"}, {"language", "en"}});
        EXPECT_EQ(reply.status, 200) << reply.bytes.toStdString();
        if (business)
            *business = reply.body["demo"].value("business_id", std::int64_t(0));
        return tokenOf(reply);
    }
    std::int64_t businessOf(const backend::LocalBackend &server, const QByteArray &session)
    {
        // Asks the server which business the session belongs to, so it doubles as a check that the
        // session works. An answer without an id gives 0, which differs from any real business the
        // tests compare with.
        const Reply reply = get(server, QStringLiteral("connector/api/business-details"), session);
        EXPECT_EQ(reply.status, 200) << reply.bytes.toStdString();
        return reply.body["data"].value("id", std::int64_t(0));
    }
    // Rows of a table of the data file that belong to a business.
    int rowsOf(const char *table, std::int64_t business) const
    {
        sqlite3 *db = nullptr;
        // Stays -1 when the file cannot be opened or the statement does not compile, for example
        // because the table or its business column is missing. A check for 0 rows therefore fails
        // on a missing table and cannot pass by accident.
        int count = -1;
        if (sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            // A table name cannot be bound as a parameter in SQL, so it is joined into the text;
            // callers pass fixed names from the tests. The business id is a value and is bound.
            const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE business = ?";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(stmt, 1, business);
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    count = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        // SQLite usually hands out a connection even when opening fails, so the close stands
        // outside the condition. Closing or finalizing a null pointer does nothing.
        sqlite3_close(db);
        return count;
    }
    // Changes the data file behind the server's back, to bring about states the API has no request
    // for. Each caller does this after the block holding its server has ended, so no running
    // server has the file open. The text may hold several statements: sqlite3_exec() runs them in
    // turn and stops at the first error. If that happens inside a BEGIN, closing the connection
    // rolls the whole batch back.
    void execute(const std::string &sql) const
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
        // The error text is allocated by SQLite and has to be given back with its own function. On
        // success the pointer is still null, which sqlite3_free() accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The folder and what is in it are removed with the fixture. Servers are locals of the test
    // bodies, so they are destroyed before that and have closed their file by then.
    QTemporaryDir dir;
    QNetworkAccessManager network;
};

// Every "business_id" anywhere in a value.
void collectBusinessIds(const BusinessJson &value, std::vector<std::int64_t> &ids)
{
    // Walks objects and arrays to any depth and appends to the list, so the caller starts with an
    // empty one. Just whole-number ids are collected: a "business_id" given as text or null adds
    // nothing, and a value that names no business leaves the list as it was.
    if (value.is_object()) {
        for (const auto &[key, member] : value.items()) {
            if (key == "business_id" && member.is_number_integer())
                ids.push_back(member.get<std::int64_t>());
            else
                collectBusinessIds(member, ids);
        }
    } else if (value.is_array()) {
        for (const auto &member : value)
            collectBusinessIds(member, ids);
    }
}

// Every currency the sign-up offers has the same places on both sides: the till's (from the
// business details' currency code, the way the till rounds every amount) and the back-end's
// (its sign-up table, given back as the details' "currency_precision" and the reports'
// "precision").
TEST_F(BusinessesTest, TheTillAndTheBackEndAgreeOnThePlacesOfEveryOfferedCurrency)
{
    // Compared as a list of pairs, so the order counts as well as the codes and places. A currency
    // added to the sign-up has to be added here at the same position.
    const std::vector<std::pair<std::string, int>> offered = {
        {"EGP", 2}, {"SAR", 2}, {"AED", 2}, {"KWD", 3}, {"QAR", 2},
        {"BHD", 3}, {"OMR", 3}, {"JOD", 3}, {"USD", 2}, {"EUR", 2},
    };
    std::vector<std::pair<std::string, int>> tills;
    for (const SignUpCurrency &currency : SignUpCurrency::all())
        tills.emplace_back(currency.code.toStdString(), Currency::placesOf(currency.code));
    ASSERT_EQ(tills, offered) << "the sign-up's currencies and the till's places";

    for (const auto &[code, places] : offered) {
        SCOPED_TRACE(code);
        // A data file each: a computer may only sign up a few businesses an hour.
        backend::LocalBackendOptions o = options();
        o.databasePath = dir.filePath(QStringLiteral("places-%1.sqlite").arg(QString::fromStdString(code)));
        backend::LocalBackend server(o);
        ASSERT_TRUE(server.listen());
        const QByteArray session = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor", code));
        const Reply details = get(server, QStringLiteral("connector/api/business-details"), session);
        ASSERT_EQ(details.status, 200) << details.bytes.toStdString();
        const BusinessJson &business = details.body["data"];
        EXPECT_EQ(Currency::fromMap(business["currency"])->places(), places) << "as the till reads the details";
        // The default of -1 is no valid number of places, so a field that is missing fails the
        // check. The same is done for the reports' precision below.
        EXPECT_EQ(business.value("currency_precision", -1), places);
        const Reply reports = get(server, QStringLiteral("connector/api/pos/reports"), session);
        ASSERT_EQ(reports.status, 200) << reports.bytes.toStdString();
        EXPECT_EQ(reports.body["data"]["currency"].value("precision", -1), places);
    }
}

// Follows one signed-up shop from the form to its details, its starting rows and its branch, then
// tries who can sign in to what. KWD is chosen because its three places differ from the two of the
// default EGP, so a currency that was ignored would show.
TEST_F(BusinessesTest, SignUpMakesABusinessOfItsOwnAndItsOwnerSignsInToIt)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const QByteArray session = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor", "KWD"));
    const std::int64_t business = businessOf(server, session);
    // New businesses get ids above the sample's. Stop here if that fails, since the ownership
    // checks below would otherwise compare against the sample itself.
    ASSERT_GT(business, backend::SampleBusiness::businessId);
    EXPECT_TRUE(server.hasBusiness(business));

    // Returns a copy of the answer's "data", so a caller can index the result and keep the part,
    // as is done with [0] below, after the answer is gone.
    const auto data = [&](const char *target) {
        const Reply reply = get(server, QString::fromLatin1(target), session);
        EXPECT_EQ(reply.status, 200) << target << ' ' << reply.bytes.toStdString();
        return reply.body["data"];
    };
    const BusinessJson details = data("connector/api/business-details");
    EXPECT_EQ(details.value("name", ""), "Corner Shop");
    EXPECT_EQ(details["currency"].value("code", ""), "KWD");
    EXPECT_EQ(details.value("currency_precision", 0), 3);
    // The default is the failing value: a missing "is_demo" would read as 1. The field must be
    // there and say no, whereas "is_sample" on the next line may also be left out.
    EXPECT_NE(details.value("is_demo", 1), 1);
    EXPECT_FALSE(details.value("is_sample", false)) << "a signed-up shop is its owner's own";
    const BusinessJson user = data("connector/api/user/loggedin");
    EXPECT_EQ(user.value("first_name", ""), "Ali");
    EXPECT_EQ(user.value("last_name", ""), "Noor");
    EXPECT_EQ(user.value("business_id", std::int64_t(0)), business);
    // The two defaults differ on purpose: were both ids missing, 0 would be compared with -1 and
    // the check would fail.
    EXPECT_EQ(details.value("owner_id", std::int64_t(0)), user.value("id", std::int64_t(-1)));

    // What it starts with, each row its own.
    struct Start {
        const char *target;
        std::size_t rows;
    };
    // The size of each list right after sign-up. Sales and registers start at 0, which shows that
    // nothing of the sample's trade was copied, and the product count comes from the back-end's
    // own constant, so a changed starter catalogue needs no change here.
    const Start starts[] = {
        {"connector/api/user", 1},
        {"connector/api/business-location", 1},
        {"connector/api/payment-accounts", 3},
        {"connector/api/expense-categories", 3},
        {"connector/api/new_contactapi", 1},
        {"connector/api/new_product", std::size_t(backend::SampleBusiness::starterProductCount)},
        {"connector/api/unit", 4},
        {"connector/api/tax", 2},
        {"connector/api/new_sell", 0},
        {"connector/api/cash-register", 0},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.target);
        const BusinessJson rows = data(start.target);
        EXPECT_EQ(rows.size(), start.rows);
        std::vector<std::int64_t> ids;
        collectBusinessIds(rows, ids);
        // Each id found in the rows has to be this shop's. Lists that are empty or whose rows
        // carry no business id pass this loop with nothing to compare, and are held by the row
        // count alone.
        for (const std::int64_t id : ids)
            EXPECT_EQ(id, business);
    }
    const BusinessJson branch = data("connector/api/business-location")[0];
    EXPECT_EQ(branch.value("name", ""), "Corner Shop");
    EXPECT_EQ(branch["invoice_layout"].value("design", ""), "slim");
    EXPECT_EQ(branch["invoice_layout"].value("show_qr_code", 0), 1);
    EXPECT_EQ(branch.value("invoice_scheme_id", 0), 1);
    // Every payment method of the branch pays into one of the business's accounts.
    for (const auto &method : branch["payment_methods"])
        EXPECT_LE(method.value("account_id", 99), 3);
    // The catalogue is stocked at that branch only.
    for (const auto &variation : data("connector/api/variation"))
        for (const auto &stock : variation["variation_location_details"])
            EXPECT_EQ(stock.value("location_id", 0), 1);
    EXPECT_EQ(data("connector/api/new_contactapi")[0].value("is_default", 0), 1);

    // The owner signs in again by user name or e-mail, into the same business; an owner who
    // gave no user name signs in by e-mail only; the sample sign-in still opens the sample.
    BusinessJson withoutName = owner("Harbour Deli", "Huda Saleh", "huda");
    withoutName["username"] = "";
    const std::int64_t other = businessOf(server, signUp(server, withoutName));
    struct SignIn {
        std::string username, password;
        int status;
        std::int64_t business;
    };
    // The rows cover the edges of sign-in. An e-mail matches whatever its case, a password does
    // not: "corner123" is refused. The sample's password does not open the shop. The last row
    // gives blanks as the user name with a password that is right for Huda, whose stored user name
    // is empty: blank must not match empty, or anyone knowing the password would land in that
    // account.
    const SignIn signIns[] = {
        {"ali.noor", "Corner123", 200, business},
        {"ALI.NOOR@shops.example", "Corner123", 200, business},
        {"ali.noor", "corner123", 401, 0},
        {server.username(), server.password(), 200, backend::SampleBusiness::businessId},
        {"ali.noor", server.password(), 401, 0},
        {"huda@shops.example", "Corner123", 200, other},
        {"   ", "Corner123", 401, 0},
    };
    for (const SignIn &signIn : signIns) {
        SCOPED_TRACE(signIn.username + " / " + signIn.password);
        const Reply reply = send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                                 {{"username", signIn.username}, {"password", signIn.password}});
        ASSERT_EQ(reply.status, signIn.status) << reply.bytes.toStdString();
        // A refused sign-in has no token to look up, so the business is compared for the accepted
        // rows alone.
        if (signIn.status == 200)
            EXPECT_EQ(businessOf(server, tokenOf(reply)), signIn.business);
    }

    // A currency the sign-up does not offer is refused for its field.
    BusinessJson odd = owner("Odd Shop", "Sami Odd", "sami.odd", "XYZ");
    // 422 is the answer to a form with a bad field, and the errors are keyed by the field's name,
    // which lets the sign-up form show the message at that field.
    const Reply refused = send(server, "POST", QStringLiteral("connector/api/pos/register"), {}, odd);
    EXPECT_EQ(refused.status, 422);
    EXPECT_TRUE(refused.body["errors"].contains("currency_code")) << refused.bytes.toStdString();
}

// Three businesses (the sample and two signed up) each upload a day's records through every
// path a device writes; then every path a device reads, looked at with each business's
// session, shows that business's records and never another's.
TEST_F(BusinessesTest, EveryPathTheClientUsesStaysInsideTheSessionsBusiness)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    struct Shop {
        // Written into the names, numbers and local ids of the shop's records, so that a plain
        // text search of an answer tells whose records it shows. No mark may be part of another
        // one, or the search for foreign marks would hit the shop's own.
        std::string mark;
        QByteArray session;
        std::int64_t business = 0;
        std::int64_t saleId = 0;
        std::string registerId;
        std::string attendanceId;
    };
    std::vector<Shop> shops{{"MARKS"}, {"MARKA"}, {"MARKB"}};
    shops[0].session = signInSample(server);
    shops[1].session = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor"));
    shops[2].session = signUp(server, owner("Harbour Deli", "Huda Saleh", "huda.saleh"));
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    for (Shop &shop : shops) {
        SCOPED_TRACE(shop.mark);
        shop.business = businessOf(server, shop.session);
        const auto post = [&](const char *target, const BusinessJson &body) {
            const Reply reply = send(server, "POST", QString::fromLatin1(target), shop.session, body);
            EXPECT_EQ(reply.status, 200) << target << ' ' << reply.bytes.toStdString();
            return reply.body;
        };
        // The id is kept as JSON text, because it goes into a URL path and a request body later:
        // the number 7 becomes "7".
        shop.registerId = post("connector/api/cash-register",
                               {{"local_id", "reg-" + shop.mark}, {"location_id", "1"},
                                {"created_at", today + " 08:00:00"},
                                {"cash_register_transactions", BusinessJson::array({{{"amount", "50.00"},
                                                                                     {"pay_method", "cash"},
                                                                                     {"transaction_type", "initial"}}})}})
                              ["data"]["id"]
                                  .dump();
        shop.attendanceId = post("connector/api/attendance/clock-in", {{"attendance_local_id", "att-" + shop.mark},
                                                                       {"location_id", "1"},
                                                                       {"occurred_at", today + " 08:01:00"}})
                                ["data"]["id"]
                                    .dump();
        // The two sales of a shop differ in their invoice number and in the suspend flag; both say
        // "final". So each shop ends with two stored sales, such as MARKA-1 and MARKA-S, of which
        // the summary report counts one.
        const auto sale = [&](const std::string &invoice, bool suspended) {
            BusinessJson element{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"},
                                 {"contact_id", "1"}, {"status", "final"}, {"transaction_date", today + " 10:00:00"},
                                 {"final_total", 11.5},
                                 {"products", BusinessJson::array({{{"product_id", 1}, {"variation_id", 3},
                                                                    {"quantity", 1}, {"unit_price", 10},
                                                                    {"unit_price_inc_tax", 11.5}, {"tax_rate_id", 1}}})},
                                 {"payments", BusinessJson::array({{{"amount", 11.5}, {"method", "cash"}}})}};
            if (suspended)
                element["is_suspend"] = 1;
            return element;
        };
        // One batch with each kind of record it can carry here: two sales, a customer, a product
        // with one variation, and an expense. The local ids all contain the mark, so whichever of
        // them a later answer shows can be traced to its shop.
        const BusinessJson stored = post(
            "connector/api/sync-manger",
            {{"sell_requests", {{{"sells", {sale(shop.mark + "-1", false), sale(shop.mark + "-S", true)}}}}},
             {"add_customer_requests",
              {{{"local_id", "cust-" + shop.mark}, {"name", "Customer " + shop.mark}, {"mobile", "0500000000"}}}},
             {"product_requests",
              {{{"local_id", "prod-" + shop.mark}, {"name", "Product " + shop.mark}, {"type", "single"},
                {"sku", "SKU-" + shop.mark},
                {"product_variations",
                 {{{"local_id", "pv-" + shop.mark}, {"variations", {{{"local_id", "v-" + shop.mark}}}}}}}}}},
             {"expense_requests",
              {{{"local_id", "exp-" + shop.mark}, {"location_id", 1}, {"final_total", 3},
                {"payment", {{{"amount", "3"}, {"method", "cash"}}}}}}}});
        // The first answer belongs to the first sale sent, the finished one, and holds the id the
        // server gave it. The return below needs that id, so the test stops if there is none.
        shop.saleId = stored["data"]["sell_requests"][0]["data"].value("id", std::int64_t(0));
        ASSERT_GT(shop.saleId, 0) << stored.dump();
        // A return names the line of the sale it takes back. That line's id is read from the
        // server's own store for this business, by the invoice number.
        const std::int64_t lineId = server.uploads(shop.business).sale(QString::fromStdString(shop.mark + "-1"))
                                        ->row["sell_lines"][0]["id"];
        post("connector/api/sell-return", {{"local_id", "RN-" + shop.mark}, {"transaction_id", shop.saleId},
                                           {"final_total", 11.5},
                                           {"products", {{{"sell_line_id", lineId}, {"quantity", 1}}}}});
        // All three shops change contact 1 through the same path. The number is local to a
        // business, so each must reach its own contact; a shared row would show the last shop's
        // mark to the others in the contact list further down.
        EXPECT_EQ(send(server, "PUT", QStringLiteral("connector/api/contactapi/1"), shop.session,
                       {{"mobile", "TEL-" + shop.mark}})
                      .status,
                  200);
    }
    // Ids are never given twice, whatever the business.
    EXPECT_NE(shops[0].saleId, shops[1].saleId);
    EXPECT_NE(shops[1].registerId, shops[2].registerId);

    struct Path {
        QString target; // "%1": the session's business id
        bool showsOwnMark;
        bool everyRowIsOwn;
    };
    // Lists of set-up data are checked by the business ids in their rows, lists of uploaded
    // records by the marks in their text, and the two reports just for the absence of foreign
    // marks. The group path is asked once with the session's own business id and once with 1: the
    // session decides, so either must give the session's rows. The page size of 500 keeps all rows
    // on one page.
    const std::vector<Path> paths = {
        {QStringLiteral("connector/api/business-details"), false, true},
        {QStringLiteral("connector/api/user/loggedin"), false, true},
        {QStringLiteral("connector/api/user"), false, true},
        {QStringLiteral("connector/api/business-location"), false, true},
        {QStringLiteral("connector/api/unit"), false, true},
        {QStringLiteral("connector/api/taxonomy?type=product"), false, true},
        {QStringLiteral("connector/api/brand"), false, true},
        {QStringLiteral("connector/api/tax"), false, true},
        {QStringLiteral("connector/api/payment-accounts"), false, true},
        {QStringLiteral("connector/api/expense-categories"), false, true},
        {QStringLiteral("connector/api/customer-group/business/%1"), false, true},
        {QStringLiteral("connector/api/customer-group/business/1"), false, true},
        {QStringLiteral("connector/api/new_product?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/variation?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/new_contactapi?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/cash-register?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/cash-register/current?location_id=1"), true, false},
        {QStringLiteral("connector/api/attendance/current?location_id=1"), true, false},
        {QStringLiteral("connector/api/new_sell?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/list-sell-return?per_page=500&page=1"), true, false},
        {QStringLiteral("connector/api/pos/suspended?location_id=1"), true, false},
        {QStringLiteral("connector/api/sell/%2-1"), true, false},
        {QStringLiteral("connector/api/pos/reports/top_customers?start_date=%3&end_date=%3"), false, false},
        {QStringLiteral("connector/api/pos/reports/registers?start_date=%3&end_date=%3"), false, false},
    };
    for (const Shop &shop : shops) {
        for (const Path &path : paths) {
            // replace() and not arg(), because arg() fills the lowest number present. In
            // "sell/%2-1" it would put the business id where the mark belongs. Here a target
            // without a given marker is simply left alone, and the date can be filled in twice.
            const QString target = QString(path.target)
                                       .replace(QStringLiteral("%1"), QString::number(shop.business))
                                       .replace(QStringLiteral("%2"), QString::fromStdString(shop.mark))
                                       .replace(QStringLiteral("%3"), QString::fromStdString(today));
            SCOPED_TRACE(shop.mark + ' ' + target.toStdString());
            const Reply reply = get(server, target, shop.session);
            ASSERT_EQ(reply.status, 200) << reply.bytes.toStdString();
            const std::string text = reply.bytes.toStdString();
            if (path.showsOwnMark)
                EXPECT_NE(text.find(shop.mark), std::string::npos) << text.substr(0, 400);
            // Searches the whole raw answer and not chosen fields, so a foreign record is noticed
            // wherever in the answer it turns up.
            for (const Shop &other : shops)
                if (other.mark != shop.mark)
                    EXPECT_EQ(text.find(other.mark), std::string::npos);
            if (path.everyRowIsOwn) {
                std::vector<std::int64_t> ids;
                collectBusinessIds(reply.body["data"], ids);
                for (const std::int64_t id : ids)
                    EXPECT_EQ(id, shop.business);
            }
        }
        // Each business's figures count its own sale only.
        const Reply summary = get(server,
                                  QStringLiteral("connector/api/pos/reports/sales_summary?start_date=%1&end_date=%1")
                                      .arg(QString::fromStdString(today)),
                                  shop.session);
        ASSERT_EQ(summary.status, 200) << summary.bytes.toStdString();
        // Two sales were uploaded and one was returned, yet the figure is 1: the suspended sale is
        // no invoice yet, and a return does not take the sold invoice off the count.
        EXPECT_EQ(summary.body["data"]["summary"].value("invoices", -1), 1) << shop.mark << summary.bytes.toStdString();
    }

    // Another business's records are out of reach for writing and looking up, too.
    const Shop &a = shops[1];
    const Shop &b = shops[2];
    // A foreign register is answered as one that does not exist, with 404, so the answer does not
    // even tell that the id is in use.
    EXPECT_EQ(get(server, QStringLiteral("connector/api/cash-register/") + QString::fromStdString(b.registerId),
                  a.session)
                  .status,
              404);
    const Reply foreignClose =
        send(server, "PUT", QStringLiteral("connector/api/cash-register/") + QString::fromStdString(b.registerId),
             a.session, {{"closed_at", today + " 18:00:00"}, {"closing_amount", "0"}});
    EXPECT_EQ(foreignClose.status, 404) << foreignClose.bytes.toStdString();
    const Reply foreignClockOut = send(server, "POST", QStringLiteral("connector/api/attendance/clock-out"), a.session,
                                       {{"attendance_id", b.attendanceId}, {"occurred_at", today + " 18:00:00"}});
    EXPECT_EQ(foreignClockOut.status, 404) << foreignClockOut.bytes.toStdString();
    // The refusals alone do not prove that nothing was written, so the other business's register
    // and attendance are looked up in the server's store.
    EXPECT_EQ(server.shifts(b.business).registers().front().status.toStdString(), "open");
    EXPECT_EQ(server.shifts(b.business).attendances().front().status.toStdString(), "open");
    // The same requests close the business's own.
    EXPECT_EQ(send(server, "PUT", QStringLiteral("connector/api/cash-register/") + QString::fromStdString(a.registerId),
                   a.session, {{"closed_at", today + " 18:00:00"}, {"closing_amount", "0"}})
                  .status,
              200);
    EXPECT_EQ(send(server, "POST", QStringLiteral("connector/api/attendance/clock-out"), a.session,
                   {{"attendance_id", a.attendanceId}, {"occurred_at", today + " 18:00:00"}})
                  .status,
              200);
    EXPECT_EQ(server.shifts(a.business).registers().front().status.toStdString(), "closed");
    EXPECT_EQ(server.shifts(a.business).attendances().front().status.toStdString(), "closed");
    const Reply lookup = get(server, QStringLiteral("connector/api/sell/MARKB-1"), a.session);
    EXPECT_EQ(lookup.body["data"], BusinessJson::array());
    // Asks about a foreign and an own invoice at once: the foreign one has to come back as
    // "absent", the same as a number nobody used, and the own one as "included".
    const Reply snapshot = send(server, "POST", QStringLiteral("connector/api/inventory-snapshot"), a.session,
                                {{"location_id", "1"}, {"request_nonce", "n-1"},
                                 {"variations", {{{"variation_id", "3"}, {"product_id", "1"}}}},
                                 {"invoices", {{{"invoice_no", "MARKB-1"}}, {{"invoice_no", "MARKA-1"}}}}});
    ASSERT_EQ(snapshot.status, 200) << snapshot.bytes.toStdString();
    const std::string snapshotText = snapshot.bytes.toStdString();
    // Matched as text, so it depends on compact JSON with "status" directly after "invoice_no". A
    // new key that lands between the two breaks this check without any change in meaning.
    EXPECT_NE(snapshotText.find("\"invoice_no\":\"MARKB-1\",\"status\":\"absent\""), std::string::npos) << snapshotText;
    EXPECT_NE(snapshotText.find("\"invoice_no\":\"MARKA-1\",\"status\":\"included\""), std::string::npos)
        << snapshotText;
    const Reply foreignReturn = send(server, "POST", QStringLiteral("connector/api/sell-return"), a.session,
                                     {{"local_id", "RN-foreign"}, {"transaction_id", b.saleId}, {"final_total", 1},
                                      {"products", {{{"sell_line_id", 1}, {"quantity", 1}}}}});
    // A definite refusal: the sale is unknown to this business.
    EXPECT_NE(foreignReturn.bytes.indexOf("\"status\":\"error\""), -1) << foreignReturn.bytes.toStdString();
    // The other shop still has just the return it made itself, and nothing was stored under the
    // refused number on the asking side either.
    EXPECT_EQ(server.uploads(b.business).returns().size(), 1u);
    EXPECT_FALSE(server.uploads(a.business).saleReturn(QStringLiteral("RN-foreign")).has_value());
    for (const Shop &shop : shops)
        EXPECT_EQ(server.uploads(shop.business).sales().size(), 2u) << shop.mark;
}

// Profit and loss opens with the business's own stock (the sample's catalogue of 30 products, a
// signed-up shop's 12, both in two places), whichever business the back-end was asked first.
TEST_F(BusinessesTest, ProfitAndLossOpensWithEachBusinesssOwnStockInEitherOrder)
{
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    const QString path = QStringLiteral("connector/api/pos/reports/profit_loss?start_date=") + day
        + QStringLiteral("&end_date=") + day;
    // The default of -1 stands for a missing figure. Two missing figures would be equal, which is
    // why the last check of the test wants the two businesses to differ.
    const auto openingStock = [&](const backend::LocalBackend &server, const QByteArray &session) {
        const Reply reply = get(server, path, session);
        EXPECT_EQ(reply.status, 200) << reply.bytes.toStdString();
        return reply.body["data"]["summary"].value("opening_stock", -1.0);
    };
    std::map<std::string, double> askedFirst;
    {
        // The block ends the first server before a second one opens the same file. A value worked
        // out for the first business asked and kept in memory is gone with it, so the second
        // server starts afresh and is asked in the other order.
        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        const QByteArray corner = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor"));
        askedFirst["sample"] = openingStock(server, signInSample(server));
        askedFirst["corner"] = openingStock(server, corner);
    }
    // Started again on the same file, asked the other way round.
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    // The shop already exists in the file, so it is entered by sign-in; signing up again with the
    // same user name would be refused.
    const QByteArray corner = tokenOf(send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                                           {{"username", "ali.noor"}, {"password", "Corner123"}}));
    EXPECT_EQ(openingStock(server, corner), askedFirst["corner"]);
    EXPECT_EQ(openingStock(server, signInSample(server)), askedFirst["sample"]);
    EXPECT_NE(askedFirst["corner"], askedFirst["sample"]);
}

// Two demos are started beside the sample, each is checked to be a copy of the sample's set-up
// without its sales, and then one is deleted. The second demo and the sample are there to show
// that neither an upload nor the deletion reaches beyond its own business.
TEST_F(BusinessesTest, EachDemoIsASandboxOfItsOwnAndGoesWithEverythingInIt)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const QByteArray sample = signInSample(server);
    const auto upload = [&](const QByteArray &session, const std::string &invoice) {
        EXPECT_EQ(uploadSale(server, session, invoice), 200);
    };
    const auto sales = [&](const QByteArray &session) {
        return get(server, QStringLiteral("connector/api/new_sell"), session).bytes.toStdString();
    };
    // Uploaded before the demos start, so that a demo which copied the sample's uploads along with
    // its catalogue would show this number.
    upload(sample, "SAMPLE-1");
    const Reply sampleDetails = get(server, QStringLiteral("connector/api/business-details"), sample);
    // The shared sample says so (deleting its account only signs a device out); its demos do not.
    EXPECT_EQ(sampleDetails.body["data"].value("is_sample", false), true);

    std::int64_t first = 0;
    std::int64_t second = 0;
    const QByteArray demo1 = startDemo(server, &first);
    const QByteArray demo2 = startDemo(server, &second);
    ASSERT_NE(first, backend::SampleBusiness::businessId);
    ASSERT_NE(second, backend::SampleBusiness::businessId);
    ASSERT_NE(first, second);
    for (const auto &[session, business] : {std::pair{demo1, first}, std::pair{demo2, second}}) {
        const Reply details = get(server, QStringLiteral("connector/api/business-details"), session);
        EXPECT_EQ(details.body["data"].value("id", std::int64_t(0)), business);
        EXPECT_EQ(details.body["data"].value("is_demo", false), true);
        EXPECT_FALSE(details.body["data"].value("is_sample", false));
        EXPECT_TRUE(details.body["data"].contains("demo_expires_at"));
        EXPECT_EQ(get(server, QStringLiteral("connector/api/user/loggedin"), session)
                      .body["data"]
                      .value("business_id", std::int64_t(0)),
                  business);
        // The sample's catalogue, customers and groups, none of its sales.
        const Reply products = get(server, QStringLiteral("connector/api/new_product?per_page=5&page=1"), session);
        // The page holds at most 5 products; the total in "meta" counts the whole catalogue and
        // equals the productCount given in options().
        EXPECT_EQ(products.body["meta"].value("total", 0), 30);
        EXPECT_EQ(get(server, QStringLiteral("connector/api/customer-group/business/") + QString::number(business),
                      session)
                      .body["data"]
                      .size(),
                  2u);
        EXPECT_EQ(sales(session).find("SAMPLE-1"), std::string::npos);
    }
    upload(demo1, "DEMO1-1");
    EXPECT_EQ(sales(sample).find("DEMO1-1"), std::string::npos);
    EXPECT_EQ(sales(demo2).find("DEMO1-1"), std::string::npos);
    EXPECT_NE(sales(demo1).find("DEMO1-1"), std::string::npos);

    // Deleting the demo takes its business and everything in it; the other demo and the sample
    // stay as they were.
    const Reply deleted = send(server, "DELETE", QStringLiteral("connector/api/pos/account"), demo1, {{"confirm", true}});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body.value("deleted", false), true);
    EXPECT_FALSE(server.hasBusiness(first));
    EXPECT_EQ(get(server, QStringLiteral("connector/api/business-details"), demo1).status, 401);
    for (const char *table : {"list_rows", "uploads", "sessions", "business_settings"})
        EXPECT_EQ(rowsOf(table, first), 0) << table;
    EXPECT_TRUE(server.hasBusiness(second));
    EXPECT_EQ(businessOf(server, demo2), second);
    // Compares the complete answer byte for byte with the one taken before the demos existed, so a
    // change to any field of the sample's details would be noticed.
    EXPECT_EQ(get(server, QStringLiteral("connector/api/business-details"), sample).bytes, sampleDetails.bytes);
    EXPECT_NE(sales(sample).find("SAMPLE-1"), std::string::npos);
    EXPECT_EQ(server.productCount(), 30);
    // A demo's session never deletes the sample, even with the sample's password.
    EXPECT_EQ(send(server, "DELETE", QStringLiteral("connector/api/pos/account"), sample,
                   {{"confirm", true}, {"password", server.password()}})
                  .status,
              200);
    EXPECT_TRUE(server.hasBusiness(backend::SampleBusiness::businessId));
}

// Expiry is checked on two paths: by a request to a running server, and by the start of a server
// that was down when the time ran out. Both must remove the rows from the file and not merely hide
// the business.
TEST_F(BusinessesTest, ExpiredDemosAreRemovedAtTheNextRequestAndAtStart)
{
    std::int64_t expired = 0;
    {
        // A demo that lasts no time at all is gone by the next request.
        backend::LocalBackend server(options(0));
        ASSERT_TRUE(server.listen());
        const QByteArray session = startDemo(server, &expired);
        ASSERT_GT(expired, 0);
        // This request is itself what sets off the removal: with a lifetime of 0 hours the demo is
        // past its end when the request comes in, and its session is already refused.
        EXPECT_EQ(get(server, QStringLiteral("connector/api/business-details"), session).status, 401);
        EXPECT_FALSE(server.hasBusiness(expired));
        EXPECT_EQ(rowsOf("list_rows", expired), 0);
    }
    std::int64_t lapsed = 0;
    {
        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        startDemo(server, &lapsed);
        ASSERT_GT(lapsed, expired) << "the id of a removed demo is never given again";
    }
    // Its time ran out while the back-end was not running: gone when it starts.
    execute("UPDATE businesses SET demo_expires_at = '2020-01-01T00:00:00.000Z' WHERE id = " + std::to_string(lapsed));
    // The rows must still be there before the start, or finding none afterwards would prove
    // nothing.
    ASSERT_GT(rowsOf("list_rows", lapsed), 0);
    // listen() is not called here and no request is made, so the removal has to happen while the
    // server is being constructed.
    backend::LocalBackend server(options());
    EXPECT_FALSE(server.hasBusiness(lapsed));
    EXPECT_EQ(rowsOf("list_rows", lapsed), 0);
    EXPECT_EQ(rowsOf("sessions", lapsed), 0);
    EXPECT_TRUE(server.hasBusiness(backend::SampleBusiness::businessId));
}

TEST_F(BusinessesTest, AnOwnerDeletesTheBusinessWithItsOwnPasswordOnly)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const QByteArray a = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor"));
    BusinessJson other = owner("Harbour Deli", "Huda Saleh", "huda.saleh");
    // Both fields have to change together, since the form carries the password twice. The second
    // shop needs a password of its own here, because the test tries it on the first shop.
    other["password"] = other["password_confirmation"] = "Harbour456";
    const QByteArray b = signUp(server, other);
    const std::int64_t aBusiness = businessOf(server, a);
    const std::int64_t bBusiness = businessOf(server, b);
    struct Attempt {
        QByteArray session;
        std::string password;
        int status;
    };
    // The order matters. The accepted attempt ends the session, so it comes last; the refused ones
    // before it must leave the session working, or the last would get a 401 as well.
    const Attempt attempts[] = {
        {a, "Harbour456", 401},        // another business's password
        {a, server.password(), 401},   // the sample's
        {a, "Corner123", 200},
    };
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.password);
        const Reply reply = send(server, "DELETE", QStringLiteral("connector/api/pos/account"), attempt.session,
                                 {{"confirm", true}, {"password", attempt.password}});
        EXPECT_EQ(reply.status, attempt.status) << reply.bytes.toStdString();
    }
    // Deleting plans an erasure, and erasureOf() gives its time. It holds a value for the deleted
    // business and is empty for one nobody deleted.
    EXPECT_TRUE(server.erasureOf(aBusiness));
    EXPECT_FALSE(server.erasureOf(bBusiness));
    EXPECT_EQ(businessOf(server, b), bBusiness);
}

// An owner's deletion deactivates the business for the grace period the deletion dialog
// promises, then erases it with everything in it: at the first request after the grace, or at
// the back-end's start when it was not running then.
TEST_F(BusinessesTest, ADeletedBusinessIsDeactivatedForItsGraceThenErased)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    backend::LocalBackendOptions clocked = options();
    // The server asks this clock for the time, and the capture is by reference: changing "now"
    // moves the server's time forward without waiting. The variable has to outlive each server
    // that uses these options.
    clocked.clock = [&now] { return now; };
    const auto login = [this](const backend::LocalBackend &server, const char *name, const char *password) {
        return send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                    {{"username", name}, {"password", password}});
    };
    // Both rounds go through the same deletion and differ in what brings the erasure about. Each
    // starts from an empty data file and sets the clock back to the present, since the round
    // before has moved it past the grace period.
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "erased at the start" : "erased at the next request");
        now = QDateTime::currentDateTimeUtc();
        // Held by pointer so that the server can be destroyed and built again in the middle of a
        // round, as a restart needs.
        auto server = std::make_unique<backend::LocalBackend>(clocked);
        ASSERT_TRUE(server->listen());
        const QByteArray shop = signUp(*server, owner("Corner Shop", "Ali Noor", "ali.noor"));
        const QByteArray kept = signUp(*server, owner("Harbour Deli", "Huda Saleh", "huda.saleh"));
        const std::int64_t business = businessOf(*server, shop);
        ASSERT_EQ(uploadSale(*server, shop, "CS-1"), 200);
        // A second session of the same owner. The deletion is made with the first one, and both
        // have to stop working.
        const QByteArray second = tokenOf(login(*server, "ali.noor", "Corner123"));
        ASSERT_FALSE(second.isEmpty());

        const Reply deleted = send(*server, "DELETE", QStringLiteral("connector/api/pos/account"), shop,
                                   {{"confirm", true}, {"password", "Corner123"}});
        ASSERT_EQ(deleted.status, 200) << deleted.bytes.toStdString();
        EXPECT_EQ(deleted.body.value("deleted", false), true);

        // Deactivated: every session of it ended, no sign-in (the right password is told the
        // business is inactive, a wrong one is refused as ever), its names stay taken, and
        // nothing of it is served; what it holds is still in the file.
        ASSERT_TRUE(server->erasureOf(business));
        // Exact equality is possible because the clock stands still between the deletion and this
        // line. The value was asserted to exist just before, as reading an empty one is undefined.
        EXPECT_EQ(*server->erasureOf(business),
                  now.addDays(backend::LocalBackend::deletionGraceDays).toUTC());
        for (const QByteArray &session : {shop, second})
            EXPECT_EQ(get(*server, QStringLiteral("connector/api/business-details"), session).status, 401);
        const Reply refused = login(*server, "ali.noor", "Corner123");
        // The order of the checks on the server matters for what it gives away: 403 with
        // "business_inactive" comes after the password was found right, while a wrong password
        // gets the same 401 as for any account.
        EXPECT_EQ(refused.status, 403) << refused.bytes.toStdString();
        EXPECT_EQ(refused.body.value("error", ""), "business_inactive");
        EXPECT_EQ(login(*server, "ali.noor@shops.example", "Corner123").status, 403);
        EXPECT_EQ(login(*server, "ali.noor", "Corner124").status, 401);
        EXPECT_EQ(rowsOf("sessions", business), 0);
        // A new shop under the same user name, and so under the same e-mail. It is refused as a
        // form error while the deleted business is still kept, and accepted at the end of the
        // round once that is erased.
        const Reply again =
            send(*server, "POST", QStringLiteral("connector/api/pos/register"), {}, owner("New Shop", "Ali", "ali.noor"));
        EXPECT_EQ(again.status, 422) << again.bytes.toStdString();
        EXPECT_TRUE(server->hasBusiness(business));
        EXPECT_GT(rowsOf("list_rows", business), 0);
        EXPECT_GT(rowsOf("uploads", business), 0);

        // A moment before the grace is over nothing changes.
        now = now.addDays(backend::LocalBackend::deletionGraceDays).addSecs(-1);
        EXPECT_EQ(login(*server, "ali.noor", "Corner123").status, 403);
        EXPECT_TRUE(server->hasBusiness(business));

        now = now.addSecs(2);
        if (restarted) {
            // The old server has to be gone before the new one is built. Assigning directly would
            // construct the new one first, and for a moment two servers would have the same file
            // open.
            server.reset();
            server = std::make_unique<backend::LocalBackend>(clocked);
            ASSERT_TRUE(server->listen());
        } else {
            // The sign-in is the request that sets off the erasure. By the time the name is looked
            // up the account no longer exists, so the answer changes from 403 to a plain 401.
            EXPECT_EQ(login(*server, "ali.noor", "Corner123").status, 401);
        }
        EXPECT_FALSE(server->hasBusiness(business));
        EXPECT_FALSE(server->erasureOf(business));
        for (const char *table : {"list_rows", "uploads", "sessions", "business_settings"})
            EXPECT_EQ(rowsOf(table, business), 0) << table;
        // The other business goes on; the e-mail and user name are free again.
        EXPECT_EQ(get(*server, QStringLiteral("connector/api/business-details"), kept).status, 200);
        EXPECT_EQ(login(*server, "ali.noor", "Corner123").status, 401);
        EXPECT_FALSE(signUp(*server, owner("Corner Shop", "Ali Noor", "ali.noor")).isEmpty());
        // The server is closed before its file is removed, and the two SQLite side files go as
        // well: a leftover "-wal" beside a new data file would not belong to it. Their removal is
        // not checked, since SQLite normally deletes them itself when the last connection closes.
        server.reset();
        ASSERT_TRUE(QFile::remove(path()));
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
    }
}

// The sample's branches print on an 80 mm till roll with both codes and on A4; a signed-up
// business's one branch prints on the till roll.
TEST_F(BusinessesTest, BranchesCarryTheirReceiptLayouts)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const QByteArray sample = signInSample(server);
    const QByteArray shop = signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor"));
    struct Case {
        QByteArray session;
        std::size_t branch;
        ReceiptPaper paper;
        bool codes;
    };
    // The sample has two branches, the first on the 80 mm roll with barcode and QR code, the
    // second on A4 with neither. A signed-up shop's branch is like the sample's first.
    const Case cases[] = {{sample, 0, ReceiptPaper::roll80, true},
                          {sample, 1, ReceiptPaper::a4, false},
                          {shop, 0, ReceiptPaper::roll80, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.branch);
        const Reply branches = get(server, QStringLiteral("connector/api/business-location"), c.session);
        // Checked before indexing: should the branch be missing, the test stops here with a clear
        // message.
        ASSERT_GT(branches.body["data"].size(), c.branch);
        const auto location = BusinessLocation::fromJson(branches.body["data"][c.branch]);
        const auto layout = InvoiceLayout::tryParse(location->invoiceLayout);
        ASSERT_TRUE(layout);
        // "automatic" leaves the choice to the layout, so this tests the paper that follows from
        // what the back-end sent, through the same parsing classes the till uses.
        EXPECT_EQ(ReceiptPaperFormat::resolve(ReceiptPaper::automatic, layout), c.paper);
        EXPECT_EQ(layout->showBarcode, c.codes);
        EXPECT_EQ(layout->showQrCode, c.codes);
        EXPECT_TRUE(layout->showBusinessName);
    }
}

TEST_F(BusinessesTest, TheTermsPageIsServedWithoutASession)
{
    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const Reply terms = get(server, QString::fromLatin1(backend::LocalBackend::termsPath), {});
    EXPECT_EQ(terms.status, 200);
    // Compared by its start, because a character set may follow the type in this header.
    EXPECT_TRUE(terms.contentType.startsWith("text/html")) << terms.contentType.toStdString();
    EXPECT_TRUE(terms.bytes.contains("Terms and Privacy Policy"));
    // Everything else still asks for a session.
    EXPECT_EQ(get(server, QStringLiteral("connector/api/business-details"), {}).status, 401);
}

TEST(ServiceAddresses, TheRunNamesThemOrTheBuildsAreUsed)
{
    struct Case {
        const char *variable;
        const char *given; // null: unset
        std::function<QString()> read;
        QString expected;
    };
    const auto terms = [] { return termsAddress().toString(); };
    const std::vector<Case> cases = {
        {"QUILLOMAR_TERMS_URL", nullptr, terms, QStringLiteral(QUILLOMAR_TERMS_URL_FOR_TESTS)},
        {"QUILLOMAR_TERMS_URL", "  ", terms, QStringLiteral(QUILLOMAR_TERMS_URL_FOR_TESTS)},
        {"QUILLOMAR_TERMS_URL", "http://127.0.0.1:8765/terms", terms, QStringLiteral("http://127.0.0.1:8765/terms")},
        {"QUILLOMAR_SUPPORT_EMAIL", nullptr, supportEmail, QStringLiteral(QUILLOMAR_SUPPORT_EMAIL)},
        {"QUILLOMAR_SUPPORT_EMAIL", " help@shop.example ", supportEmail, QStringLiteral("help@shop.example")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " = " + (c.given ? c.given : "(unset)"));
        const QByteArray before = qgetenv(c.variable);
        // An unset variable and one set to an empty text look alike in "before", so whether it was
        // set is remembered separately and decides below between restoring and unsetting.
        const bool had = qEnvironmentVariableIsSet(c.variable);
        if (c.given)
            qputenv(c.variable, c.given);
        else
            qunsetenv(c.variable);
        // EXPECT and not ASSERT: the lines after it put the variable back, and leaving early would
        // let this case's value leak into later cases and tests of the same process.
        EXPECT_EQ(c.read(), c.expected);
        if (had)
            qputenv(c.variable, before);
        else
            qunsetenv(c.variable);
    }
}

// A data file made before businesses were told apart: the same rows without a business column,
// its registers among the file's settings, and a demo session that ran on the sample itself.
TEST_F(BusinessesTest, AFileOfThePreviousVersionKeepsWorkingAsTheSampleBusiness)
{
    QByteArray session;
    std::string registerId;
    {
        // The older file is not kept ready-made. The present server writes a file with a session,
        // a register and a sale, and the SQL below then rebuilds its tables in the older layout.
        // The token and the register id are carried over to show that a device can go on after the
        // upgrade without signing in again.
        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        session = signInSample(server);
        registerId = send(server, "POST", QStringLiteral("connector/api/cash-register"), session,
                          {{"local_id", "reg-old"}, {"location_id", "1"}, {"created_at", "2026-01-05 08:00:00"}})
                         .body["data"]["id"]
                         .dump();
        ASSERT_EQ(uploadSale(server, session, "OLD-1"), 200);
    }
    // The previous layout, and branches without receipt layouts.
    execute("BEGIN;"
            "CREATE TABLE old_rows (list TEXT NOT NULL, position INTEGER NOT NULL, json TEXT NOT NULL, "
            "PRIMARY KEY (list, position)) WITHOUT ROWID;"
            "INSERT INTO old_rows SELECT list, position, json FROM list_rows WHERE business = 1;"
            "DROP TABLE list_rows; ALTER TABLE old_rows RENAME TO list_rows;"
            "UPDATE list_rows SET json = json_remove(json, '$.invoice_layout') "
            "WHERE list = 'connector/api/business-location';"
            "CREATE TABLE old_uploads (kind INTEGER NOT NULL, local_id TEXT NOT NULL, id INTEGER NOT NULL, "
            "deliveries INTEGER NOT NULL, json TEXT NOT NULL, PRIMARY KEY (kind, local_id));"
            "INSERT INTO old_uploads SELECT kind, local_id, id, deliveries, json FROM uploads;"
            "DROP TABLE uploads; ALTER TABLE old_uploads RENAME TO uploads;"
            "CREATE TABLE old_sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL);"
            "INSERT INTO old_sessions SELECT token_digest, user_id FROM sessions;"
            "INSERT INTO old_sessions VALUES ('" + std::string(64, 'd') + "', 1);"
            "DROP TABLE sessions; ALTER TABLE old_sessions RENAME TO sessions;"
            "INSERT INTO settings SELECT key, value FROM business_settings WHERE business = 1;"
            "INSERT INTO settings VALUES ('demo_session:" + std::string(64, 'd') + "', '2099-01-01T00:00:00.000Z');"
            "DROP TABLE business_settings; DROP TABLE businesses;"
            "PRAGMA user_version = 0;"
            "COMMIT;");

    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    // The file is recognised as one in use: a server that took it for a new one would seed it
    // again.
    EXPECT_FALSE(server.seededNow());
    EXPECT_EQ(server.productCount(), 30);
    // The session, the uploads and the register are the sample business's.
    EXPECT_EQ(businessOf(server, session), backend::SampleBusiness::businessId);
    EXPECT_NE(get(server, QStringLiteral("connector/api/new_sell"), session).bytes.indexOf("OLD-1"), -1);
    EXPECT_EQ(get(server, QStringLiteral("connector/api/cash-register/") + QString::fromStdString(registerId), session)
                  .status,
              200);
    ASSERT_EQ(server.uploads().sales().size(), 1u);
    // Its branches now print on the till roll and on A4.
    const Reply branches = get(server, QStringLiteral("connector/api/business-location"), session);
    // The SQL above removed the layouts from the stored branches, so finding them here means that
    // opening the file put them back, each branch with its own design.
    EXPECT_EQ(branches.body["data"][0]["invoice_layout"].value("design", ""), "slim");
    EXPECT_EQ(branches.body["data"][1]["invoice_layout"].value("design", ""), "classic");
    // Two sessions were in the file, the sample's sign-in and the old demo's with an end far in
    // the future. One is left, so the demo's was dropped for being of the old kind and not for its
    // age. The count also shows that the table names businesses again, as rowsOf() would otherwise
    // give -1.
    EXPECT_EQ(rowsOf("sessions", backend::SampleBusiness::businessId), 1) << "the old demo session ended";
    // New businesses and demos come next to it.
    std::int64_t demo = 0;
    startDemo(server, &demo);
    EXPECT_GT(demo, backend::SampleBusiness::businessId);
    const std::int64_t shop = businessOf(server, signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor")));
    // Ids go on rising across demos and sign-ups, with the taken-over sample lowest.
    EXPECT_GT(shop, demo);
}

// A signed-up owner's password is kept as a salted hash; an owner whose account an earlier
// version kept with an unsalted digest still signs in (by e-mail too), and the digest is
// replaced by a hash at that sign-in.
TEST_F(BusinessesTest, AnOwnersOldPasswordDigestSignsInAndIsReplaced)
{
    // Reads the stored accounts straight from the file, because no answer of the API shows how a
    // password is kept. A missing row leaves the text empty, which parses to a discarded value.
    // The column's text belongs to the statement, so it is copied before the statement is
    // finalized.
    const auto accounts = [this] {
        sqlite3 *db = nullptr;
        std::string value;
        if (sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'registered_accounts'", -1, &stmt,
                                   nullptr)
                    == SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return BusinessJson::parse(value, nullptr, false);
    };
    std::int64_t business = 0;
    {
        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        business = businessOf(server, signUp(server, owner("Corner Shop", "Ali Noor", "ali.noor")));
    }
    BusinessJson kept = accounts();
    ASSERT_EQ(kept.size(), 1u);
    // rfind() with position 0 looks at the very start and nowhere else, so the result is 0 exactly
    // when the text begins with this prefix.
    EXPECT_EQ(kept[0].value("password_hash", "").rfind("$argon2id$", 0), 0u);
    kept[0].erase("password_hash");
    // Builds the older form of the account: the hash is taken out and the plain SHA-256 of the
    // same password is put in as hex, so the owner's password still fits.
    kept[0]["password_digest"] =
        QCryptographicHash::hash("Corner123", QCryptographicHash::Sha256).toHex().toStdString();
    // The JSON is placed between single quotes, so no value in the account may contain one. The
    // names used in this test do not.
    execute("UPDATE settings SET value = '" + kept.dump() + "' WHERE key = 'registered_accounts'");

    backend::LocalBackend server(options());
    ASSERT_TRUE(server.listen());
    const auto login = [&](const char *name, const char *password) {
        return send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                    {{"username", name}, {"password", password}});
    };
    EXPECT_EQ(login("ali.noor", "Corner124").status, 401);
    // A failed sign-in must leave the digest alone. The server learns the password at a sign-in
    // that succeeds, and that is the one moment at which it can make the new hash.
    EXPECT_TRUE(accounts()[0].contains("password_digest"));
    const Reply signedIn = login("ali.noor@shops.example", "Corner123");
    ASSERT_EQ(signedIn.status, 200) << signedIn.bytes.toStdString();
    EXPECT_EQ(businessOf(server, tokenOf(signedIn)), business);
    const BusinessJson upgraded = accounts();
    EXPECT_FALSE(upgraded[0].contains("password_digest"));
    EXPECT_EQ(upgraded[0].value("password_hash", "").rfind("$argon2id$", 0), 0u);
    // The digest is gone by now, so this sign-in is checked against the new hash alone.
    EXPECT_EQ(login("ali.noor", "Corner123").status, 200);
    // The owner deletes the business with the same password, checked against the new hash.
    EXPECT_EQ(send(server, "DELETE", QStringLiteral("connector/api/pos/account"), tokenOf(signedIn),
                   {{"confirm", true}, {"password", "Corner123"}})
                  .status,
              200);
    EXPECT_TRUE(server.erasureOf(business));
}

// Data files of the two versions before this one: one whose sessions end but whose rows name no
// business (and whose set-aside rows name none either), and one whose rows name their business
// but whose sessions have no end. Either opens, its session signs in to the sample business and
// gets an end, and what was set aside stays, as the sample's.
TEST_F(BusinessesTest, AFileOfEitherEarlierVersionIsTakenOver)
{
    // Turns a present file into the first of the two older layouts: the business column is taken
    // from the set-aside rows and the sessions, the business settings move back among the general
    // ones, and the table of businesses is dropped. One set-aside row is put in, so that there is
    // something to be carried over.
    const std::string withoutBusinesses =
        std::string(earlier_files::kRowsAndUploadsWithoutBusinesses)
        + "CREATE TABLE old_aside (source TEXT NOT NULL, json TEXT NOT NULL, reason TEXT NOT NULL, "
        "at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));"
        "INSERT INTO old_aside (source, json, reason) VALUES ('uploads:0:X-1', '[]', 'not a JSON object');"
        "DROP TABLE set_aside; ALTER TABLE old_aside RENAME TO set_aside;"
        "CREATE TABLE old_sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL, expires_at TEXT);"
        "INSERT INTO old_sessions SELECT token_digest, user_id, expires_at FROM sessions;"
        "DROP TABLE sessions; ALTER TABLE old_sessions RENAME TO sessions;"
        "INSERT INTO settings SELECT key, value FROM business_settings WHERE business = 1;"
        "DROP TABLE business_settings; DROP TABLE businesses;";
    // The second older layout keeps the businesses but loses the end of the sessions and the whole
    // set-aside table.
    const std::string withoutSessionEnds =
        "CREATE TABLE old_sessions (token_digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL, "
        "business INTEGER NOT NULL);"
        "INSERT INTO old_sessions SELECT token_digest, user_id, business FROM sessions;"
        "DROP TABLE sessions; ALTER TABLE old_sessions RENAME TO sessions;"
        "DROP TABLE set_aside;";
    struct Case {
        const char *name;
        std::string sql;
        // Rows expected in the set-aside table afterwards. The 0 of the second case is a real
        // check, since rowsOf() gives -1 for a missing table: opening the file has to create the
        // dropped table again.
        int setAside;
    };
    const Case cases[] = {{"sessions end, no businesses", withoutBusinesses, 1},
                          {"businesses, sessions without an end", withoutSessionEnds, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, so each clears away what the one before left. In the first
        // round there is nothing to remove, and the results are not looked at.
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
        QByteArray session;
        {
            backend::LocalBackend server(options());
            ASSERT_TRUE(server.listen());
            session = signInSample(server);
            ASSERT_EQ(uploadSale(server, session, "EARLIER-1"), 200);
        }
        // A file of an earlier version says no version of its schema.
        execute("BEGIN;" + c.sql + "PRAGMA user_version = 0;COMMIT;");

        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        EXPECT_EQ(businessOf(server, session), backend::SampleBusiness::businessId);
        EXPECT_NE(get(server, QStringLiteral("connector/api/new_sell"), session).bytes.indexOf("EARLIER-1"), -1);
        // Counted before the sign-in below, which adds a session of its own. At this point just
        // the session from before the upgrade may be there.
        EXPECT_EQ(rowsOf("sessions", backend::SampleBusiness::businessId), 1);
        EXPECT_EQ(rowsOf("set_aside", backend::SampleBusiness::businessId), c.setAside);
        const BusinessJson login = send(server, "POST", QStringLiteral("connector/api/pos/login"), {},
                                        {{"username", server.username()}, {"password", server.password()}})
                                       .body;
        // Thirty days in seconds, 2592000. The default of 0 makes a missing field fail.
        EXPECT_EQ(login.value("expires_in", 0), 30 * 86400);
        // Every session has an end now, the one kept from before too.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        // Looks for sessions without an end, which must be none. In the second case the column did
        // not exist in the older file, so the statement compiles only if opening the file added
        // it, and the kept session passes only if it was given a time as well.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sessions WHERE expires_at IS NULL", -1, &stmt, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

} // namespace
} // namespace quillomar::test
