// The client's back-end origin taken from the environment, and the local back-end in process:
// its catalogue sizes, paging edges, customer edits and suspended sales, each kept in its data
// file.
#include "backend/backend_store.h"
#include "backend/local_backend.h"
#include "support/full_disk.h"
#include "support/test_backend.h"
#include "support/test_local_backend.h"
#include "backend/sample_business.h"
#include "networking/base_http_service.h"
#include "networking/http_service.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace quillomar::test {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    // Reads the old value before it writes the new one, since afterwards there would be nothing
    // left to put back. A value of nullopt removes the variable, which is a different state from
    // setting it to an empty text.
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value) : name_(name)
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // this check is what tells the two apart and lets the destructor restore the right one.
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // An empty old_ means the variable did not exist when the scope began, so it is removed again
    // instead of being left behind with an empty value.
    ~ScopedEnvironment()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is held, and the destructor uses it again, so the text passed in has to
    // outlive the object. A string literal does.
    const char *name_;
    std::optional<QByteArray> old_;
};

// Taking the address and refusing it are two steps: defaultBaseUrl() returns the address even for
// the rows marked refused, and it is the construction of HttpService that throws. Both are checked
// for each row under the same environment value.
TEST(ApiOrigin, TheEnvironmentNamesTheBackEndAndLoopbackRuleHolds)
{
    // The macro has the same name as the environment variable but is a string literal fixed when
    // the test is built. It is the address expected when the variable is unset or holds only
    // blanks.
    const QString built = QStringLiteral(QUILLOMAR_API_ORIGIN) + QStringLiteral("/public/");
    struct Case {
        std::optional<QByteArray> env;
        QString base;       // what the client takes
        bool refused;       // the client refuses it at construction
    };
    const std::vector<Case> cases = {
        {std::nullopt, built, false},
        {QByteArray("   "), built, false},
        {QByteArray("http://127.0.0.1:8765"), QStringLiteral("http://127.0.0.1:8765/public/"), false},
        {QByteArray(" http://localhost:9000/ "), QStringLiteral("http://localhost:9000/public/"), false},
        {QByteArray("https://pos.example.com"), QStringLiteral("https://pos.example.com/public/"), false},
        {QByteArray("http://pos.example.com"), QStringLiteral("http://pos.example.com/public/"), true},
        {QByteArray("http://192.168.1.20:8765"), QStringLiteral("http://192.168.1.20:8765/public/"), true},
        {QByteArray("ftp://127.0.0.1"), QStringLiteral("ftp://127.0.0.1/public/"), true},
        {QByteArray("not an address"), QStringLiteral("not an address/public/"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env ? c.env->toStdString() : std::string("(unset)"));
        // Has to be in place before defaultBaseUrl() and HttpService() run. It goes out of scope
        // at the end of the pass, so one row's address can't reach the next row or another test.
        ScopedEnvironment env("QUILLOMAR_API_ORIGIN", c.env);
        EXPECT_EQ(defaultBaseUrl().toString(), c.base);
        if (c.refused) {
            EXPECT_THROW(HttpService(), InsecureBaseUrlError);
        } else {
            EXPECT_EQ(HttpService().baseUrl().toString(), c.base);
        }
    }
}

// Googletest builds a new fixture object for each test, so the directory, the data file and the
// session start out fresh. Within one test they are shared, and that is how a second back-end
// finds what the first one stored.
class InProcessBackendTest : public ::testing::Test {
protected:
    // The path is the same for each call within a test, so a second LocalBackend made from these
    // options opens the first one's file. The product count matters when the file is seeded; for a
    // file that already has its catalogue it changes nothing.
    backend::LocalBackendOptions options(int products = 300) const
    {
        backend::LocalBackendOptions o;
        o.databasePath = dir.filePath(QStringLiteral("b.sqlite"));
        o.productCount = products;
        return o;
    }

    // One request with a fresh session; the status and the body.
    std::pair<int, nlohmann::json> request(backend::LocalBackend &server, const QByteArray &method,
                                           const QString &path, const nlohmann::json &body = nullptr)
    {
        // One round trip, used for the sign-in and for the request itself. The session is a
        // parameter here because the sign-in has to go out without one.
        const auto send = [&](const QByteArray &m, const QString &p, const QByteArray &data,
                              const QByteArray &authorization) {
            QNetworkRequest req(QUrl(server.origin().toString() + QStringLiteral("/public/") + p));
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            if (!authorization.isEmpty())
                req.setRawHeader("Authorization", authorization);
            QNetworkReply *reply = network.sendCustomRequest(req, m, data);
            // QNetworkAccessManager reports through the event loop, so the wait has to keep that
            // loop turning; a blocking wait would never see the reply finish. The result isn't
            // checked here: when no HTTP status has come, the attribute below converts to 0 and
            // the caller's status check fails.
            spinUntil([reply] { return reply->isFinished(); }, 120000);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray bytes = reply->readAll();
            reply->deleteLater();
            // With exceptions turned off, a body that isn't JSON becomes a discarded value instead
            // of throwing, so a test can still look at the status of such a reply.
            return std::make_pair(status, nlohmann::json::parse(bytes.toStdString(), nullptr, false));
        };
        // The sign-in happens once and its session is kept for the requests after it. A test
        // clears the member to get a new session, or puts in a text such as "none" to skip the
        // sign-in. A login reply without a token leaves "Bearer " here, which isn't empty, so the
        // next request would not sign in again either.
        if (authorization.isEmpty()) {
            const auto login = send("POST", QStringLiteral("connector/api/pos/login"),
                                    QByteArray::fromStdString(nlohmann::json{{"username", server.username()},
                                                                             {"password", server.password()}}
                                                                  .dump()),
                                    QByteArray());
            authorization = "Bearer " + QByteArray::fromStdString(login.second.value("access_token", std::string()));
        }
        // A JSON null, the default, means no body. An empty object or array is different: it is
        // sent as "{}" or "[]".
        return send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), authorization);
    }

    // Fixture members outlive the locals of the test body, so the back-ends are gone before the
    // directory and the data file in it are removed.
    QTemporaryDir dir;
    QNetworkAccessManager network;
    // The whole header value, scheme included, as in "Bearer " followed by the token. Empty means
    // that nobody is signed in yet.
    QByteArray authorization;
};

// With 1200 products at 500 to a page, page 3 starts after 1000 rows, so it holds the last 200 and
// its first id is 1001. Page 4 lies past the end and is an empty page with status 200, not an
// error.
TEST_F(InProcessBackendTest, CatalogueOfAnySizeIsServedInPagesWithSafeEdges)
{
    backend::LocalBackend server(options(1200));
    ASSERT_TRUE(server.listen());
    EXPECT_TRUE(server.seededNow());
    EXPECT_EQ(server.productCount(), 1200);
    struct Case {
        QString query;
        int status;
        int rows;
        int firstId;
    };
    // 9223372036854775807 is the largest signed 64-bit number, so working out (page - 1) * 500
    // from it would overflow. The row expects the same answer as for page 4. A size or page of
    // zero and a size of 99999 are refused with 422 instead of being moved into range.
    const std::vector<Case> cases = {
        {QStringLiteral("per_page=500&page=1"), 200, 500, 1},
        {QStringLiteral("per_page=500&page=3"), 200, 200, 1001},
        {QStringLiteral("per_page=500&page=4"), 200, 0, 0},
        {QStringLiteral("per_page=500&page=9223372036854775807"), 200, 0, 0},
        {QStringLiteral("per_page=0&page=1"), 422, 0, 0},
        {QStringLiteral("per_page=500&page=0"), 422, 0, 0},
        {QStringLiteral("per_page=99999&page=1"), 422, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto [status, body] = request(server, "GET", QStringLiteral("connector/api/new_product?") + c.query);
        ASSERT_EQ(status, c.status) << body.dump();
        // A refused query carries no page, so "meta" and "data" are looked at only after a 200.
        if (status != 200)
            continue;
        // The total counts the whole catalogue, whatever the page holds, and stays 1200 on the
        // empty pages past the end.
        EXPECT_EQ(body["meta"]["total"], 1200);
        ASSERT_EQ(body["data"].size(), std::size_t(c.rows));
        // An empty page has no element 0 to read, and indexing a constant JSON array past its end
        // is undefined, so the first id is checked only where rows are expected.
        if (c.rows > 0)
            EXPECT_EQ(body["data"][0]["id"], c.firstId);
    }
    // Without "page" a list comes whole; every tenth product has three sizes.
    const auto [status, variations] = request(server, "GET", QStringLiteral("connector/api/variation"));
    ASSERT_EQ(status, 200);
    // The 1080 products of one size give one variation each and the other 120 give three, so 1080
    // + 360 = 1440, the same as one for each product plus two extra for every tenth.
    EXPECT_EQ(variations["data"].size(), 1200u + 120u * 2u);
}

// A list reply is the stored rows exactly as the file holds them, joined, with the page's place:
// checked byte for byte against the file, for pages asked for all at once, so that replies still
// being sent while the next page is written each keep their own text.
TEST_F(InProcessBackendTest, APageIsItsStoredRowsAsTheyAreWithItsPlace)
{
    constexpr int kCatalogue = 1200;
    backend::LocalBackend server(options(kCatalogue));
    ASSERT_TRUE(server.listen());
    // The requests below are built by hand and don't go through request(), so this call is made
    // first to sign in and fill the session they send.
    ASSERT_EQ(request(server, "GET", QStringLiteral("connector/api/business-details")).first, 200);
    struct Case {
        const char *list;
        QString query;
        std::int64_t offset;
        std::int64_t rows;
        // The page number and the page size. Without them the list is asked for whole, and the
        // expected text then has no "meta" part.
        std::optional<std::pair<int, int>> page;
    };
    // Worked from left to right in whole numbers: 1200 / 10 * 2 = 240 extra sizes, 1440 variations
    // together.
    const std::int64_t variations = kCatalogue + kCatalogue / 10 * 2;
    // The offset is (page - 1) * per_page, so page 7 at 100 rows starts after 600. The rows cover
    // full pages, a short last page, an empty page past the end and a list without paging.
    const std::vector<Case> cases = {
        {"connector/api/new_product", QStringLiteral("per_page=500&page=1"), 0, 500, std::make_pair(1, 500)},
        {"connector/api/new_product", QStringLiteral("per_page=500&page=2"), 500, 500, std::make_pair(2, 500)},
        {"connector/api/new_product", QStringLiteral("per_page=500&page=3"), 1000, 200, std::make_pair(3, 500)},
        {"connector/api/new_product", QStringLiteral("per_page=500&page=4"), 1200, 0, std::make_pair(4, 500)},
        {"connector/api/variation", QStringLiteral("per_page=100&page=7"), 600, 100, std::make_pair(7, 100)},
        {"connector/api/variation", QString(), 0, variations, std::nullopt},
    };
    // The requests are all sent before the first is waited for. Waiting inside the loop would
    // leave one reply under way at a time, and a reply overwritten by the next page could not show
    // up.
    std::vector<QNetworkReply *> replies;
    for (const auto &c : cases) {
        QNetworkRequest req(QUrl(server.origin().toString() + QStringLiteral("/public/") + QLatin1String(c.list)
                                 + (c.query.isEmpty() ? QString() : QStringLiteral("?") + c.query)));
        req.setRawHeader("Authorization", authorization);
        replies.push_back(network.get(req));
    }
    // ASSERT, because readAll() on a reply still under way would give part of the text and the
    // comparison below would fail for the wrong reason.
    ASSERT_TRUE(spinUntil([&replies] {
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); });
    }, 120000));
    // A second store opened on the same file while the server is still running. The expected rows
    // are thus read from the file and not taken from what the server holds in memory.
    backend::BackendStore file(dir.filePath(QStringLiteral("b.sqlite")), backend::SampleBusiness::businessId);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.list) + "?" + c.query.toStdString());
        // The third argument is where to start and the fourth is the most rows to take, so the
        // short last page asks for 500 from 1000 and gets 200. The unpaged list asks for as many
        // rows as there are variations.
        const std::vector<std::string> rows =
            file.rows(backend::SampleBusiness::businessId, c.list, c.offset, c.page ? c.page->second : variations);
        ASSERT_EQ(std::int64_t(rows.size()), c.rows);
        // The stored texts are joined without being parsed, so their key order, spacing and number
        // formats have to come back unchanged too. Parsing and dumping them again could hide such
        // a difference.
        std::string expected = "{\"data\":[";
        for (std::size_t r = 0; r < rows.size(); ++r)
            expected += (r ? "," : "") + rows[r];
        expected += ']';
        if (c.page) {
            // The list name is a plain character pointer; making one side a std::string compares
            // the characters and not the addresses.
            const std::int64_t total = c.list == std::string("connector/api/variation") ? variations : kCatalogue;
            // Both ends count from 1: offset 1000 with 200 rows gives 1001 and 1200. An empty page
            // has no first or last row, so both are null.
            const std::string from = c.rows ? std::to_string(c.offset + 1) : "null";
            const std::string to = c.rows ? std::to_string(c.offset + c.rows) : "null";
            // The comparison is of text, so the order of these keys is part of what is checked,
            // although JSON itself gives it no meaning.
            expected += ",\"meta\":{\"current_page\":" + std::to_string(c.page->first) + ",\"from\":" + from
                + ",\"to\":" + to + ",\"per_page\":" + std::to_string(c.page->second)
                + ",\"total\":" + std::to_string(total) + "}";
        }
        expected += '}';
        const QByteArray body = replies[i]->readAll();
        EXPECT_EQ(replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Compared inside EXPECT_TRUE so that a failure prints the first 300 bytes. EXPECT_EQ
        // would print both texts, and the longest holds 1440 rows.
        EXPECT_TRUE(body.toStdString() == expected) << body.left(300).toStdString();
        replies[i]->deleteLater();
    }
}

// In a catalogue larger than the first ids the back-end gives, a product a device creates gets
// an id of its own, and the download lists it after the sample's.
TEST_F(InProcessBackendTest, ProductsDevicesCreateGetIdsPastTheSampleCatalogue)
{
    backend::LocalBackend server(options(1200));
    ASSERT_TRUE(server.listen());
    // The product, its variation group and the variation inside it each carry a local id of their
    // own, given by the device before the back-end has assigned one.
    const nlohmann::json product{{"local_id", "prod-local-1"}, {"name", "Cardamom Coffee"}, {"type", "single"},
                                 {"sku", "6290000999991"}, {"single_dsp", "4.5000"},
                                 {"product_variations", nlohmann::json::array({{{"local_id", "pv-1"},
                                                                               {"variations", nlohmann::json::array({{{"local_id", "v-1"}}})}}})}};
    const auto [stored, reply] = request(server, "POST", QStringLiteral("connector/api/sync-manger"),
                                         nlohmann::json{{"product_requests", nlohmann::json::array({product})}});
    ASSERT_EQ(stored, 200) << reply.dump();
    // A reply without an id counts as 0, which then fails the comparison below instead of throwing
    // here.
    const std::int64_t id = reply["data"]["product_requests"][0]["data"].value("id", std::int64_t(0));
    // Sample variations are numbered three to a product, starting at three times the product's id.
    // Product 1200 is a tenth one with three sizes, so it reaches 1200 * 3 + 2 = 3602, and a new
    // id has to be at least 3603 to meet none of them.
    EXPECT_GT(id, 1200 * 3 + 2) << "past every sample product and variation id";
    const auto [status, page] = request(server, "GET", QStringLiteral("connector/api/new_product?per_page=500&page=3"));
    ASSERT_EQ(status, 200);
    EXPECT_EQ(page["meta"]["total"], 1201);
    // The first two pages take 1000 of the 1201 products, so 201 are left here and the new one is
    // at index 200, after the last sample product.
    ASSERT_EQ(page["data"].size(), 201u);
    EXPECT_EQ(page["data"][200]["name"], "Cardamom Coffee");
}

TEST_F(InProcessBackendTest, SampleBarcodesAreValidEan13)
{
    // Ids from one digit to nine, so that the padding of short ids and the room for long ones are
    // both tried against the fixed length of 13.
    for (const std::int64_t id : {3, 4, 5, 299997, 999999999}) {
        const std::string code = backend::SampleBusiness::barcode(id);
        // ASSERT, because the loop below reads thirteen characters whatever the length is.
        ASSERT_EQ(code.size(), 13u) << code;
        // The digits weigh 1 and 3 in turn from the left, the check digit last with weight 1, and
        // a valid code adds up to a multiple of ten. For 2000000000039 that is 2 + 3 * 3 + 9 = 20.
        int sum = 0;
        for (int i = 0; i < 13; ++i)
            sum += (code[std::size_t(i)] - '0') * (i % 2 == 0 ? 1 : 3);
        EXPECT_EQ(sum % 10, 0) << code;
    }
}

TEST_F(InProcessBackendTest, CustomerEditIsKeptAndTheFileIsNotSeededTwice)
{
    {
        // The inner block ends this back-end before the second one opens the same file, so what
        // the second one shows can only have come from the file.
        backend::LocalBackend server(options());
        ASSERT_TRUE(server.listen());
        // The body also tries to move the contact to id 99 and business 42. The contact is the one
        // named in the path, and neither value is taken: the reply still says 5, and the row read
        // back later still says business 1.
        const auto [status, body] = request(server, "PUT", QStringLiteral("connector/api/contactapi/5"),
                                            nlohmann::json{{"mobile", "0555123456"}, {"id", 99}, {"business_id", 42}});
        ASSERT_EQ(status, 200) << body.dump();
        EXPECT_EQ(body["data"]["id"], 5);
        // An empty object is an acceptable body, so the 404 is about the unknown contact. The call
        // after it turns this round: a contact that exists and a body that is an array, which
        // gives 422.
        EXPECT_EQ(request(server, "PUT", QStringLiteral("connector/api/contactapi/404"), nlohmann::json::object()).first,
                  404);
        EXPECT_EQ(request(server, "PUT", QStringLiteral("connector/api/contactapi/5"), nlohmann::json::array()).first,
                  422);
    }
    authorization.clear();
    // Asks for 50 products on a file seeded with 300. Had the file been seeded again, the count
    // below would be 50 and the customer's new number would be lost.
    backend::LocalBackend again(options(50));
    ASSERT_TRUE(again.listen());
    EXPECT_FALSE(again.seededNow());
    EXPECT_EQ(again.productCount(), 300);
    const auto [status, contacts] = request(again, "GET", QStringLiteral("connector/api/new_contactapi"));
    ASSERT_EQ(status, 200);
    // The contacts are listed by id from 1, so contact 5 is at index 4. The id check below guards
    // that assumption.
    const auto &row = contacts["data"][4];
    EXPECT_EQ(row["id"], 5);
    EXPECT_EQ(row["mobile"], "0555123456");
    EXPECT_EQ(row["business_id"], 1);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

TEST_F(InProcessBackendTest, RegisteredAccountsAreKeptAndDeletionEndsTheSession)
{
    const nlohmann::json owner{{"business_name", "Nile Beans"},     {"owner_name", "Mona Adel"},
                               {"email", "Mona@Nile.example"},      {"username", "mona.adel"},
                               {"password", "secret123"},           {"password_confirmation", "secret123"},
                               {"currency_code", "EGP"},            {"language", "en"}};
    // Declared outside the block because the session from the first back-end is used again on the
    // second one, after the restart.
    QByteArray session;
    {
        backend::LocalBackend server(options(20));
        ASSERT_TRUE(server.listen());
        // Any text that isn't empty keeps request() from signing in as the sample user.
        // Registering has to work for someone who has no session yet.
        authorization = "none";
        const auto [status, reply] = request(server, "POST", QStringLiteral("connector/api/pos/register"), owner);
        ASSERT_EQ(status, 201);
        EXPECT_EQ(reply.value("token_type", ""), "Bearer");
        session = "Bearer " + QByteArray::fromStdString(reply.value("access_token", std::string()));
        // The new owner's session opens the download.
        authorization = session;
        EXPECT_EQ(request(server, "GET", QStringLiteral("connector/api/user/loggedin")).first, 200);
        // Refused values come back per field, as the sign-up form maps them.
        nlohmann::json bad = owner;
        // Two values are spoiled in one request, and both are looked for in the answer, so a check
        // that stopped at the first bad field would fail here. A business name of one blank counts
        // as missing.
        bad["password_confirmation"] = "other1234";
        bad["business_name"] = " ";
        authorization = "none";
        const auto refused = request(server, "POST", QStringLiteral("connector/api/pos/register"), bad);
        EXPECT_EQ(refused.first, 422);
        EXPECT_EQ(refused.second["codes"].value("password", ""), "confirmed");
        EXPECT_TRUE(refused.second["errors"].contains("business_name"));
    }
    // The file keeps the account: the same e-mail (any capitals) is taken after a restart.
    backend::LocalBackend server(options(20));
    ASSERT_TRUE(server.listen());
    nlohmann::json again = owner;
    again["email"] = "mona@nile.EXAMPLE";
    // The user name is left empty so that the e-mail is the clash to report; "mona.adel" is taken
    // by now as well and could otherwise be the reason for the 422.
    again["username"] = "";
    authorization = "none";
    const auto taken = request(server, "POST", QStringLiteral("connector/api/pos/register"), again);
    EXPECT_EQ(taken.first, 422);
    EXPECT_EQ(taken.second.value("error", ""), "email_taken");

    // The token was given out before the restart and is used without signing in again, so this
    // also shows that the file keeps sessions.
    authorization = session;
    const auto wrong = request(server, "DELETE", QStringLiteral("connector/api/pos/account"),
                               nlohmann::json{{"confirm", true}, {"password", "nope"}});
    // A wrong password gives 401, the same status as an ended session, so the error name is what
    // tells them apart. The account is untouched by the failed attempt: the next request deletes
    // it with the same session.
    EXPECT_EQ(wrong.first, 401);
    EXPECT_EQ(wrong.second.value("error", ""), "invalid_password");
    const auto deleted = request(server, "DELETE", QStringLiteral("connector/api/pos/account"),
                                 nlohmann::json{{"confirm", true}, {"password", "secret123"}});
    EXPECT_EQ(deleted.first, 200);
    EXPECT_EQ(deleted.second.value("deleted", false), true);
    // The session that has just asked for the deletion is refused from the next request on.
    EXPECT_EQ(request(server, "GET", QStringLiteral("connector/api/user/loggedin")).first, 401);
    // The business is only deactivated until it is erased: its e-mail stays taken meanwhile.
    authorization = "none";
    EXPECT_EQ(request(server, "POST", QStringLiteral("connector/api/pos/register"), owner).first, 422);
}

TEST_F(InProcessBackendTest, EndingEverySessionRefusesThemUntilTheDeviceSignsInAgain)
{
    const QString loggedIn = QStringLiteral("connector/api/user/loggedin");
    QByteArray first;
    QByteArray second;
    {
        backend::LocalBackend server(options(20));
        ASSERT_TRUE(server.listen());
        ASSERT_EQ(request(server, "GET", loggedIn).first, 200);
        first = authorization;
        // Clearing the member makes the next request sign in again, which gives a second session
        // beside the first.
        authorization.clear();
        ASSERT_EQ(request(server, "GET", loggedIn).first, 200);
        second = authorization;
        // Were the two tokens equal, the loop below would try one session twice and say nothing
        // about ending several.
        ASSERT_NE(first, second);

        server.endSessions();
        for (const QByteArray &session : {first, second}) {
            authorization = session;
            const auto [status, reply] = request(server, "GET", loggedIn);
            EXPECT_EQ(status, 401);
            EXPECT_EQ(reply.value("message", ""), "Unauthenticated.");
        }
        // Signing in again gives a session that works.
        authorization.clear();
        EXPECT_EQ(request(server, "GET", loggedIn).first, 200);
    }
    // The file keeps them ended across a restart.
    backend::LocalBackend server(options(20));
    ASSERT_TRUE(server.listen());
    // Set by hand, so request() doesn't sign in and the old token itself is what the restarted
    // back-end judges.
    authorization = first;
    EXPECT_EQ(request(server, "GET", loggedIn).first, 401);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// A suspended sale uploaded by one device is listed for its branch by "pos/suspended", so that
// a till can resume it, until a sale that completes it (naming its id) is uploaded; the list
// is kept in the data file.
TEST_F(InProcessBackendTest, SuspendedSalesAreListedForTheirBranchUntilASaleCompletesThem)
{
    const auto sale = [](const std::string &invoice, const std::string &location, bool suspended) {
        nlohmann::json element{{"invoice_no", invoice}, {"local_id", invoice},      {"location_id", location},
                               {"contact_id", "1"},     {"status", "final"},        {"final_total", 11.5},
                               {"products", nlohmann::json::array({{{"product_id", 1}, {"variation_id", 1},
                                                                    {"quantity", 1}, {"unit_price", 10},
                                                                    {"unit_price_inc_tax", 11.5}}})},
                               {"payments", nlohmann::json::array()}};
        // The status stays "final" for a suspended sale too. This flag alone marks it as held, so
        // code that looks only at the status would take it for a completed one.
        if (suspended)
            element["is_suspend"] = 1;
        return element;
    };
    // The sales travel together in one group, but the reply has one row for each sale in the order
    // sent, so ids[0] belongs to the first sale of the call. A row without an id gives 0.
    const auto upload = [&](backend::LocalBackend &server, nlohmann::json sells) {
        const auto [status, reply] = request(server, "POST", QStringLiteral("connector/api/sync-manger"),
                                             nlohmann::json{{"sell_requests", {{{"sells", std::move(sells)}}}}});
        EXPECT_EQ(status, 200) << reply.dump();
        std::vector<std::int64_t> ids;
        for (const auto &row : reply["data"]["sell_requests"])
            ids.push_back(row["data"].value("id", std::int64_t(0)));
        return ids;
    };
    // The invoice numbers listed, for a branch or (empty) for all.
    const auto listed = [&](backend::LocalBackend &server, const QString &location) {
        // With an empty location the query is left off altogether, which asks for the suspended
        // sales of all branches.
        const auto [status, reply] = request(server, "GET",
                                             QStringLiteral("connector/api/pos/suspended")
                                                 + (location.isEmpty() ? QString() : QStringLiteral("?location_id=") + location));
        EXPECT_EQ(status, 200) << reply.dump();
        std::vector<std::string> invoices;
        for (const auto &row : reply["data"]) {
            EXPECT_EQ(row.value("is_suspend", 0), 1);
            invoices.push_back(row.value("invoice_no", std::string()));
        }
        return invoices;
    };
    using Invoices = std::vector<std::string>;
    // The invoice numbers of the sales download, sorted.
    const auto downloaded = [&](backend::LocalBackend &server) {
        // The download's own order is not under test, hence the sorting. The page of 50 is far
        // larger than the three transactions the test makes, so nothing falls on a second page.
        const auto [status, sales] = request(server, "GET", QStringLiteral("connector/api/new_sell?page=1&per_page=50"));
        EXPECT_EQ(status, 200) << sales.dump();
        Invoices invoices;
        for (const auto &row : sales["data"])
            invoices.push_back(row.value("invoice_no", std::string()));
        std::sort(invoices.begin(), invoices.end());
        return invoices;
    };
    {
        backend::LocalBackend server(options(20));
        ASSERT_TRUE(server.listen());
        EXPECT_EQ(listed(server, QString()), Invoices{});
        const auto ids = upload(server, {sale("S-1", "1", true), sale("S-2", "2", true), sale("F-1", "1", false)});
        ASSERT_EQ(ids.size(), 3u);
        // F-1 was uploaded for branch 1 as well but isn't suspended, so S-1 stands alone here.
        EXPECT_EQ(listed(server, QStringLiteral("1")), Invoices{"S-1"});
        EXPECT_EQ(listed(server, QStringLiteral("2")), Invoices{"S-2"});
        EXPECT_EQ(listed(server, QString()), (Invoices{"S-1", "S-2"}));

        // Completed by another sale: the same transaction, no longer held.
        nlohmann::json completing = sale("F-2", "1", false);
        // Naming the id given to S-1 makes this upload take over that transaction instead of
        // starting a new one. That is why the next line expects the same id back, and why branch 1
        // has nothing left to resume.
        completing["transaction_id"] = ids[0];
        EXPECT_EQ(upload(server, {completing}), std::vector<std::int64_t>{ids[0]});
        EXPECT_EQ(listed(server, QStringLiteral("1")), Invoices{});
        EXPECT_EQ(listed(server, QString()), Invoices{"S-2"});
        // The download lists the transaction once, as the sale that completed it.
        EXPECT_EQ(downloaded(server), (Invoices{"F-1", "F-2", "S-2"}));
    }
    authorization.clear();
    backend::LocalBackend again(options(20));
    ASSERT_TRUE(again.listen());
    EXPECT_EQ(listed(again, QString()), Invoices{"S-2"});
    // Read back from the file, the transaction is still listed once, in its place.
    EXPECT_EQ(downloaded(again), (Invoices{"F-1", "F-2", "S-2"}));
    // A branch without suspended sales gets an empty list, not an error and not the list of
    // another branch.
    EXPECT_EQ(listed(again, QStringLiteral("3")), Invoices{});
}

// Sends one request with the session given (none when empty): the status and the body.
std::pair<int, nlohmann::json> sendWith(QNetworkAccessManager &network, backend::LocalBackend &server,
                                        const QByteArray &method, const QString &path, const QByteArray &body,
                                        const QByteArray &authorization)
{
    // Unlike the fixture's request(), this never signs in by itself. The session is passed in, so
    // a test can switch between two businesses without touching the shared member.
    QNetworkRequest req(QUrl(server.origin().toString() + QStringLiteral("/public/") + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // With no session the header is left out completely, which is how the demo and sign-in
    // requests are sent.
    if (!authorization.isEmpty())
        req.setRawHeader("Authorization", authorization);
    QNetworkReply *reply = network.sendCustomRequest(req, method, body);
    spinUntil([reply] { return reply->isFinished(); }, 120000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return {status, nlohmann::json::parse(bytes.toStdString(), nullptr, false)};
}

// Variation 3 * i belongs to product i, so the pairs run 3 and 1, 6 and 2, and so on, in line with
// the sample catalogue. Invoices count from 0, so the prefix "S-" names the stored sales S-0, S-1
// and onwards. A count of zero leaves an empty array, not a null.
nlohmann::json snapshotOf(int variations, int invoices, const std::string &invoicePrefix)
{
    nlohmann::json body{{"protocol_version", 1},
                        {"request_nonce", "3f1c2a9e-8d7b-4c6a-9e5f-1b2c3d4e5f60"},
                        {"location_id", "1"},
                        {"variations", nlohmann::json::array()},
                        {"invoices", nlohmann::json::array()}};
    for (int i = 1; i <= variations; ++i)
        body["variations"].push_back({{"variation_id", std::to_string(3 * i)}, {"product_id", std::to_string(i)}});
    for (int i = 0; i < invoices; ++i)
        body["invoices"].push_back({{"invoice_no", invoicePrefix + std::to_string(i)},
                                    {"fingerprint", std::string(64, 'a')}});
    return body;
}

// An inventory snapshot names what a till sends (at most 250 variations and 100 invoices); a
// longer one is refused (422), a body past what such a one needs before it is read (413). A
// snapshot is answered from the sales looked up by invoice number, so that a demo holding
// thousands of suspended sales does not hold the back-end: after each case a signed-in till's
// reads and uploads are answered.
TEST_F(InProcessBackendTest, AnInventorySnapshotNamesWhatATillSendsAndTheTillsGoOn)
{
    // 300 products are enough for the largest snapshot here, whose 251 variations name products 1
    // to 251.
    backend::LocalBackend server(options(300));
    ASSERT_TRUE(server.listen());
    // The demo request needs no session and returns one for a business of its own. Its sales are
    // therefore kept apart from those of the till that signs in further down.
    const auto [demoStatus, demo] = sendWith(network, server, "POST", QStringLiteral("connector/api/pos/demo"),
                                             R"({"device_id":"device-9","language":"en"})", QByteArray());
    ASSERT_EQ(demoStatus, 200) << demo.dump();
    const QByteArray neighbour = "Bearer " + QByteArray::fromStdString(demo.value("access_token", std::string()));
    // The demo holds 3,000 suspended sales, S-0 to S-2999, each of two units of variation 6.
    for (int first = 0; first < 3000; first += 1000) {
        // Three uploads of 1,000 sales each, so that no single body has to carry all 3,000.
        nlohmann::json sells = nlohmann::json::array();
        for (int i = first; i < first + 1000; ++i)
            sells.push_back({{"invoice_no", "S-" + std::to_string(i)}, {"local_id", "S-" + std::to_string(i)},
                             {"location_id", "1"}, {"status", "final"}, {"is_suspend", 1}, {"final_total", 8},
                             {"products", nlohmann::json::array({{{"product_id", 2}, {"variation_id", 6},
                                                                  {"quantity", 2}, {"unit_price", 4}}})},
                             {"payments", nlohmann::json::array()}});
        const auto [status, reply] = sendWith(network, server, "POST", QStringLiteral("connector/api/sync-manger"),
                                              QByteArray::fromStdString(
                                                  nlohmann::json{{"sell_requests", {{{"sells", sells}}}}}.dump()),
                                              neighbour);
        ASSERT_EQ(status, 200) << reply.dump();
    }
    const auto [signedIn, login] = sendWith(
        network, server, "POST", QStringLiteral("connector/api/pos/login"),
        QByteArray::fromStdString(nlohmann::json{{"username", server.username()}, {"password", server.password()}}.dump()),
        QByteArray());
    ASSERT_EQ(signedIn, 200);
    const QByteArray till = "Bearer " + QByteArray::fromStdString(login.value("access_token", std::string()));

    struct Case {
        const char *name;
        int variations;
        int invoices;
        int status;
    };
    // Each of the first two refusals goes over one limit by one while the other count stays low,
    // so it is clear which limit answered. The last row is stopped for its size in bytes and gets
    // 413, not the 422 of a body that was read and counted.
    const Case cases[] = {
        {"as many as a till sends", 250, 100, 200},
        {"one variation more", 251, 1, 422},
        {"one invoice more", 1, 101, 422},
        {"30,000 invoices", 0, 30000, 413},
    };
    // Runs on through the cases. It gives each sale an invoice number of its own and is also the
    // number of sales the till's business should hold after that case.
    int tillSales = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Half the invoices named are stored sales, half are not.
        nlohmann::json body = snapshotOf(c.variations, c.invoices, "S-");
        // Odd positions are renamed to numbers that were never uploaded and even ones keep theirs:
        // S-0, N-1, S-2, N-3. The checks on the reply use the same odd and even split, so the two
        // have to be changed together.
        for (std::size_t i = 1; i < body["invoices"].size(); i += 2)
            body["invoices"][i]["invoice_no"] = "N-" + std::to_string(i);
        const auto [status, reply] = sendWith(network, server, "POST",
                                              QStringLiteral("connector/api/inventory-snapshot"),
                                              QByteArray::fromStdString(body.dump()), neighbour);
        EXPECT_EQ(status, c.status) << reply.dump().substr(0, 300);
        if (status == 200) {
            // There is one row for each item asked about, in the order asked, which lets the rows
            // below be matched by index.
            ASSERT_EQ(reply["stocks"].size(), std::size_t(c.variations));
            ASSERT_EQ(reply["invoices"].size(), std::size_t(c.invoices));
            for (std::size_t i = 0; i < reply["invoices"].size(); ++i) {
                const auto &row = reply["invoices"][i];
                EXPECT_EQ(row.value("invoice_no", ""), body["invoices"][i].value("invoice_no", ""));
                EXPECT_EQ(row.value("status", ""), i % 2 == 0 ? "included" : "absent");
                if (i % 2 == 0) {
                    // The quantity is in ten-thousandths, as text: the two units of a stored sale
                    // are 2 * 10000 = "20000". The ids come back as text as well, although the
                    // sale was uploaded with numbers.
                    const nlohmann::json effects = nlohmann::json::array(
                        {{{"variation_id", "6"}, {"product_id", "2"}, {"quantity_scaled", "20000"}}});
                    EXPECT_EQ(row["stock_effects"], effects);
                }
            }
        } else {
            // A refusal needs a message only if its body is a JSON object. The test for an object
            // comes first because value() throws on anything else, including a body that could not
            // be parsed.
            EXPECT_FALSE(reply.is_object() && reply.value("message", "").empty()) << reply.dump();
        }
        // The till signed in meanwhile is answered, its reads and its uploads.
        EXPECT_EQ(sendWith(network, server, "GET", QStringLiteral("connector/api/user/loggedin"), QByteArray(), till)
                      .first,
                  200);
        const std::string invoice = "T-" + std::to_string(++tillSales);
        const nlohmann::json sale{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"},
                                  {"status", "final"}, {"final_total", 4},
                                  {"products", nlohmann::json::array({{{"product_id", 2}, {"variation_id", 6},
                                                                       {"quantity", 1}, {"unit_price", 4}}})},
                                  {"payments", nlohmann::json::array({{{"amount", 4}, {"method", "cash"}}})}};
        const auto [uploaded, answer] = sendWith(
            network, server, "POST", QStringLiteral("connector/api/sync-manger"),
            QByteArray::fromStdString(nlohmann::json{{"sell_requests", {{{"sells", {sale}}}}}}.dump()), till);
        EXPECT_EQ(uploaded, 200) << answer.dump();
        // Counts the till's own business only; the 3,000 sales of the demo are not in it. The
        // count goes up by one after each case, the refused snapshots included.
        EXPECT_EQ(server.uploads().sales().size(), std::size_t(tillSales));
    }
    // The suspended sales are listed for resuming, one each.
    const auto [listed, suspended] = sendWith(network, server, "GET", QStringLiteral("connector/api/pos/suspended"),
                                              QByteArray(), neighbour);
    EXPECT_EQ(listed, 200);
    // The list comes whole because no page is asked for, and none of the snapshots has changed or
    // completed a suspended sale.
    EXPECT_EQ(suspended["data"].size(), 3000u);
}

// Each request writes only the records it stored or changed, and what it changed is all
// written: a second delivery (its count), a return (the returned quantity of the sale's line),
// the completion of a suspended sale, customers and products. A write that fails leaves memory
// as the file is; the resend is stored; a back-end started again on the file holds exactly what
// memory held.
TEST_F(InProcessBackendTest, WhatARequestChangedIsWrittenAndNothingElse)
{
    using Kind = SyncBackendFake::Kind;
    // Every record of the business, by kind and local id: its id, row and deliveries.
    const auto held = [](const backend::LocalBackend &server) {
        // The id, the full row and the delivery count become one text under the record's kind and
        // local id. Comparing two such maps therefore compares the whole state, and a changed
        // field in an old record shows up as well as a missing record.
        std::map<std::pair<int, std::string>, std::string> all;
        for (const Kind kind : {Kind::sale, Kind::saleReturn, Kind::expense, Kind::customer, Kind::product})
            for (const auto &record : server.uploads().records(kind))
                all[{int(kind), record.localId.toStdString()}] =
                    std::to_string(record.id) + " " + record.row.dump() + " " + std::to_string(record.deliveries);
        return all;
    };
    const auto sale = [](const std::string &invoice, const nlohmann::json &changes = nlohmann::json::object()) {
        nlohmann::json element{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", "1"},
                               {"status", "final"}, {"final_total", 8},
                               {"products", nlohmann::json::array({{{"product_id", 2}, {"variation_id", 6},
                                                                    {"quantity", 2}, {"unit_price", 4}}})},
                               {"payments", nlohmann::json::array({{{"amount", 8}, {"method", "cash"}}})}};
        // Replaces or adds top-level fields only. This is how a sale becomes suspended or is made
        // to name the transaction it completes, with the rest unchanged.
        element.update(changes);
        return element;
    };
    const auto batch = [](const nlohmann::json &sells, const nlohmann::json &extra = nlohmann::json::object()) {
        nlohmann::json body{{"sell_requests", {{{"sells", sells}}}}};
        // Puts further groups, such as customers and products, beside the sales, so that one
        // request stores records of several kinds.
        body.update(extra);
        return body;
    };
    // Kept outside the block so that the state of the first back-end can be compared after that
    // back-end has gone.
    std::map<std::pair<int, std::string>, std::string> before;
    {
        // Declared before the back-end, so it is there when the file is opened and is destroyed
        // only after the back-end has gone.
        FullDisk disk(options().databasePath);
        backend::LocalBackend server(options(20));
        ASSERT_TRUE(server.listen());
        const auto first = request(server, "POST", QStringLiteral("connector/api/sync-manger"),
                                   batch(nlohmann::json::array({sale("A-1"), sale("A-2"), sale("H-1", {{"is_suspend", 1}})}),
                                         {{"add_customer_requests", {{{"local_id", "c-1"}, {"name", "Amal"}}}},
                                          {"product_requests", {{{"local_id", "p-1"}, {"name", "Tea"}, {"sku", "T1"}}}}}));
        ASSERT_EQ(first.first, 200) << first.second.dump();
        // The reply's rows follow the order of the upload: 0 is A-1, which is returned later, and
        // 2 is the suspended H-1, which is completed later.
        const std::int64_t sold = first.second["data"]["sell_requests"][0]["data"].value("id", std::int64_t(0));
        const std::int64_t heldId = first.second["data"]["sell_requests"][2]["data"].value("id", std::int64_t(0));
        const std::int64_t line = first.second["data"]["sell_requests"][0]["data"]["sell_lines"][0].value("id", std::int64_t(0));
        // Delivered again: stored once, counted twice.
        EXPECT_EQ(request(server, "POST", QStringLiteral("connector/api/sync-manger"), batch(nlohmann::json::array({sale("A-2")}))).first, 200);
        // One of the two units goes back, so the amount is 4 out of 8 and the sale's line has to
        // show one unit returned.
        const nlohmann::json giveBack{{"local_id", "R-1"}, {"transaction_id", sold}, {"location_id", "1"},
                                      {"final_total", 4},
                                      {"products", {{{"sell_line_id", line}, {"quantity", 1}}}}};
        // A return whose write fails changes nothing; its resend is kept.
        const auto beforeFailure = held(server);
        // From here the write to the file fails, and the request is answered with 500. The call
        // with -1 lets writes through again before the resend.
        disk.failWriteAfter(0);
        EXPECT_EQ(request(server, "POST", QStringLiteral("connector/api/sell-return"), giveBack).first, 500);
        disk.failWriteAfter(-1);
        // A return both adds a record and changes the line of the sale it belongs to. Comparing
        // the full state catches either of them being left in memory when the file has neither.
        EXPECT_EQ(held(server), beforeFailure);
        const auto returned = request(server, "POST", QStringLiteral("connector/api/sell-return"), giveBack);
        ASSERT_EQ(returned.first, 200) << returned.second.dump();
        // The reply carries a second status in its body besides the HTTP one, and both have to say
        // that the return was taken.
        ASSERT_EQ(returned.second.value("status_code", 0), 200) << returned.second.dump();
        EXPECT_EQ(request(server, "POST", QStringLiteral("connector/api/sync-manger"),
                          batch(nlohmann::json::array({sale("B-1", {{"transaction_id", heldId}})})))
                      .first,
                  200);
        before = held(server);
        // The sales A-1, A-2, H-1 and B-1, the return R-1, the customer and the product. H-1 keeps
        // its record next to B-1, which completed it, while the repeated A-2 and the resent R-1
        // add none.
        ASSERT_EQ(before.size(), 7u);
        EXPECT_EQ(server.uploads().sale(QStringLiteral("A-2"))->deliveries, 2);
        // One unit, not two: the failed attempt left nothing behind for the resend to add to.
        // Quantities are kept as text with four decimals.
        EXPECT_EQ(server.uploads().sale(QStringLiteral("A-1"))->row["sell_lines"][0].value("quantity_returned", ""),
                  "1.0000");
    }
    // There is no need to listen here, since the records are read directly from the object. They
    // are loaded from the file when it is constructed.
    backend::LocalBackend again(options(20));
    EXPECT_EQ(held(again), before);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// What devices upload is booked on the register open at its branch, as the back-end's register
// details list it (and the device's register summary reads it): each payment of a final sale,
// the change given back, a refund and an expense's payments. A restart keeps the bookings and
// books nothing twice.
TEST_F(InProcessBackendTest, UploadsAreBookedOnTheRegisterOpenAtTheirBranch)
{
    // The change is given beside the payments and not taken off them: a sale of 7.03 paid with 10
    // in cash carries a payment of 10 and a change of 2.97.
    const auto sale = [](const char *invoice, const char *location, const char *status, nlohmann::json payments,
                         double change) {
        return nlohmann::json{{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", location},
                              {"status", status},      {"final_total", "7.0300"},
                              {"products", nlohmann::json::array({{{"product_id", 2}, {"variation_id", 6},
                                                                   {"quantity", 1}, {"unit_price", 7.03}}})},
                              {"payments", std::move(payments)}, {"change_return", change}};
    };
    const auto details = [&](backend::LocalBackend &server, const std::string &id) {
        const auto [status, body] =
            request(server, "GET", QStringLiteral("connector/api/cash-register/") + QString::fromStdString(id));
        EXPECT_EQ(status, 200) << body.dump();
        return body["data"][0]["cash_register_transactions"];
    };
    // Outlives the block, because the restarted back-end is asked for the same register by this
    // id.
    std::string registerId;
    {
        backend::LocalBackend server(options(20));
        ASSERT_TRUE(server.listen());
        // The register must be open before the batch arrives, as uploads are booked on the
        // register open at their branch. Its 100.00 of opening cash is its first transaction.
        const auto [opened, reg] = request(
            server, "POST", QStringLiteral("connector/api/cash-register"),
            {{"local_id", "r-1"}, {"location_id", "1"}, {"created_at", "2026-01-05 08:00:00"},
             {"cash_register_transactions",
              nlohmann::json::array({{{"amount", "100.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}})}});
        ASSERT_EQ(opened, 200) << reg.dump();
        registerId = reg["data"]["id"].dump();

        // The expense names its branch as the number 1 and the sales name theirs as text, and both
        // reach the same register. B-1 is paid at branch 2, where no register has been opened, and
        // must not appear in branch 1's list.
        const nlohmann::json batch{
            {"sell_requests",
             nlohmann::json::array({{{"sells", nlohmann::json::array({
                 sale("A-1", "1", "final", {{{"amount", 10}, {"method", "cash"}}}, 2.97),
                 sale("A-2", "1", "final", {{{"amount", 7.03}, {"method", "card"}}}, 0),
                 // A draft takes no money; a sale of another branch goes to that branch's register.
                 sale("A-3", "1", "draft", nlohmann::json::array(), 0),
                 sale("B-1", "2", "final", {{{"amount", 7.03}, {"method", "cash"}}}, 0)})}}})},
            {"expense_requests",
             nlohmann::json::array({{{"local_id", "7 Expense"}, {"location_id", 1}, {"final_total", 12.35},
                                     {"payment", nlohmann::json::array({{{"amount", "12.35"}, {"method", "cash"}}})}}})}};
        ASSERT_EQ(request(server, "POST", QStringLiteral("connector/api/sync-manger"), batch).first, 200);
        const std::int64_t saleId = server.uploads().sale(QStringLiteral("A-1"))->id;
        const std::int64_t lineId = server.uploads().sale(QStringLiteral("A-1"))->row["sell_lines"][0]["id"];
        // The return names neither a branch nor a payment method. It is still booked on the
        // register of branch 1, where the sale was made, and as cash.
        const auto [returned, body] = request(
            server, "POST", QStringLiteral("connector/api/sell-return"),
            {{"local_id", "RN-A-1"}, {"transaction_id", saleId}, {"final_total", 7.03},
             {"products", nlohmann::json::array({{{"sell_line_id", lineId}, {"quantity", 1}}})}});
        ASSERT_EQ(returned, 200) << body.dump();
        // The same batch again is stored and booked once.
        ASSERT_EQ(request(server, "POST", QStringLiteral("connector/api/sync-manger"), batch).first, 200);

        struct Booked {
            const char *type, *method, *amount;
        };
        // In booking order, with the change directly after its payment as a negative "sell". The
        // expense and the return are listed as positive amounts, and their type says that the
        // money went out. Uploaded amounts are written with four decimals, while the opening
        // amount stays as it was sent.
        const Booked expected[] = {{"initial", "cash", "100.00"}, {"sell", "cash", "10.0000"},
                                   {"sell", "cash", "-2.9700"},   {"sell", "card", "7.0300"},
                                   {"expense", "cash", "12.3500"}, {"sell_return", "cash", "7.0300"}};
        const auto transactions = details(server, registerId);
        // ASSERT, because the loop below reads as many transactions as are expected. The draft
        // would add a row of its own if it had been booked.
        ASSERT_EQ(transactions.size(), std::size(expected)) << transactions.dump();
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(transactions[i].value("transaction_type", ""), expected[i].type) << i;
            EXPECT_EQ(transactions[i].value("pay_method", ""), expected[i].method) << i;
            EXPECT_EQ(transactions[i].value("amount", ""), expected[i].amount) << i;
        }
        // The card payment of 7.03 is in the list above but not in this sum, since it puts no cash
        // in the drawer.
        EXPECT_EQ(server.shifts().registers().front().expectedCash.text(2), "87.65"); // 100 + 10 - 2.97 - 12.35 - 7.03
    }
    authorization.clear();
    backend::LocalBackend again(options(20));
    ASSERT_TRUE(again.listen());
    EXPECT_EQ(details(again, registerId).size(), 6u) << "kept, and nothing booked again";
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The back-end routes every path of the upload and register stores through its one table
// straight to the business's store: a request to each is answered by its own endpoint of the
// store, which sees it once (and no other endpoint sees it), and a path beside them that no
// store answers is not found. The table below names every path the stores answer.
TEST_F(InProcessBackendTest, EachStorePathReachesItsStoreOnce)
{
    TestLocalBackend server(options(20));
    ASSERT_TRUE(server.listen());
    using Upload = SyncBackendFake::Endpoint;
    // The position in this list is the position in the counts below, and the main loop relies on
    // that to find the number that should go up.
    const std::vector<Upload> uploadEndpoints = {Upload::batch, Upload::sellReturn, Upload::sellLookup,
                                                 Upload::inventorySnapshot};
    const auto counts = [&] {
        std::vector<int> seen;
        for (const Upload endpoint : uploadEndpoints)
            seen.push_back(server.uploads().received(endpoint));
        return seen;
    };
    const nlohmann::json sale{{"invoice_no", "S-1"}, {"local_id", "S-1"}, {"location_id", "1"}, {"status", "final"},
                              {"final_total", 8},
                              {"products", {{{"product_id", 2}, {"variation_id", 6}, {"quantity", 2}, {"unit_price", 4}}}},
                              {"payments", {{{"amount", 8}, {"method", "cash"}}}}};
    // Filled in by the checks of earlier rows and read by later ones, so the order of the table
    // matters: a register is opened before it is read or closed, and the sale is uploaded before
    // it is looked up or returned.
    std::string registerId, attendanceId, saleId, lineId;
    struct Case {
        const char *name;
        QByteArray method;
        // Path and body are functions because some need ids that don't exist yet when the table is
        // built. They are called when their row runs.
        std::function<QString()> path;
        std::function<nlohmann::json()> body;
        // The upload endpoint that answers; none for a register path or a path no store answers.
        std::optional<Upload> upload;
        std::function<void(int, const nlohmann::json &)> check;
    };
    const auto fixed = [](const char *path) { return [path] { return QString::fromLatin1(path); }; };
    // A JSON null, which request() sends as no body at all.
    const auto none = [] { return nlohmann::json(); };
    const std::vector<Case> cases = {
        {"open a register", "POST", fixed("connector/api/cash-register"),
         [] {
             return nlohmann::json{{"local_id", "reg-1"}, {"location_id", "1"}, {"created_at", "2026-01-05 08:00:00"},
                                   {"cash_register_transactions",
                                    {{{"amount", "50.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}}}};
         },
         std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             // ASSERT inside a lambda leaves only the lambda. If opening fails, registerId stays
             // empty and the loop goes on, so the rows that depend on it fail too.
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply["data"].value("status", ""), "open");
             // dump() writes a number as its plain digits, ready to be put into a path.
             registerId = reply["data"]["id"].dump();
             EXPECT_EQ(server.shifts().registers().size(), 1u);
         }},
        {"the register open now", "GET", fixed("connector/api/cash-register/current?location_id=1"), none,
         std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply["data"].value("status", ""), "open");
             EXPECT_EQ(reply["data"]["id"].dump(), registerId);
         }},
        {"a register's details", "GET", [&] { return QStringLiteral("connector/api/cash-register/") + QString::fromStdString(registerId); },
         none, std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             ASSERT_EQ(reply["data"].size(), 1u) << reply.dump();
             // Just the opening amount, since nothing has been sold at this point of the table.
             EXPECT_EQ(reply["data"][0]["cash_register_transactions"].size(), 1u);
         }},
        {"close the register", "PUT", [&] { return QStringLiteral("connector/api/cash-register/") + QString::fromStdString(registerId); },
         [] { return nlohmann::json{{"closed_at", "2026-01-05 18:00:00"}, {"closing_amount", "50.00"}}; },
         std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply["data"].value("status", ""), "closed");
             EXPECT_EQ(server.shifts().registers().front().status.toStdString(), "closed");
         }},
        {"clock in", "POST", fixed("connector/api/attendance/clock-in"),
         [] {
             return nlohmann::json{{"attendance_local_id", "att-1"}, {"location_id", "1"},
                                   {"occurred_at", "2026-01-05 08:01:00"}};
         },
         std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             attendanceId = reply["data"]["id"].dump();
             EXPECT_EQ(server.shifts().attendances().size(), 1u);
         }},
        {"the attendance open now", "GET", fixed("connector/api/attendance/current?location_id=1"), none, std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply["data"]["id"].dump(), attendanceId);
         }},
        {"clock out", "POST", fixed("connector/api/attendance/clock-out"),
         [&] { return nlohmann::json{{"attendance_id", attendanceId}, {"occurred_at", "2026-01-05 18:00:00"}}; },
         std::nullopt,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(server.shifts().attendances().front().status.toStdString(), "closed");
         }},
        {"a batch", "POST", fixed("connector/api/sync-manger"),
         [&] { return nlohmann::json{{"sell_requests", {{{"sells", {sale}}}}}}; }, Upload::batch,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             const auto &row = reply["data"]["sell_requests"][0];
             // A batch answers 200 as a whole and gives each sale a status of its own, so the
             // second check is the one that shows the sale was stored.
             EXPECT_EQ(row.value("status_code", 0), 200) << row.dump();
             saleId = row["data"]["id"].dump();
             lineId = row["data"]["sell_lines"][0]["id"].dump();
         }},
        {"a sale looked up", "GET", fixed("connector/api/sell/S-1"), none, Upload::sellLookup,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             ASSERT_EQ(reply["data"].size(), 1u) << reply.dump();
             EXPECT_EQ(reply["data"][0]["id"].dump(), saleId);
         }},
        {"a return", "POST", fixed("connector/api/sell-return"),
         [&] {
             // The ids are kept as text and are turned back into numbers here. std::stoll throws
             // on an empty text, so the batch row has to have succeeded before this one runs.
             return nlohmann::json{{"local_id", "R-1"}, {"transaction_id", std::stoll(saleId)}, {"location_id", "1"},
                                   {"final_total", 4}, {"products", {{{"sell_line_id", std::stoll(lineId)}, {"quantity", 1}}}}};
         },
         Upload::sellReturn,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply.value("status_code", 0), 200) << reply.dump();
             EXPECT_EQ(server.uploads().returns().size(), 1u);
         }},
        {"the inventory snapshot", "POST", fixed("connector/api/inventory-snapshot"),
         [] {
             return nlohmann::json{{"protocol_version", 1}, {"request_nonce", "3f1c2a9e-8d7b-4c6a-9e5f-1b2c3d4e5f60"},
                                   {"location_id", "1"}, {"variations", {{{"variation_id", "6"}, {"product_id", "2"}}}},
                                   {"invoices", {{{"invoice_no", "S-1"}, {"fingerprint", std::string(64, 'a')}}}}};
         },
         Upload::inventorySnapshot,
         [&](int status, const nlohmann::json &reply) {
             ASSERT_EQ(status, 200) << reply.dump();
             EXPECT_EQ(reply["stocks"].size(), 1u);
             // S-1 is known to the store because the batch row uploaded it; without that it would
             // be reported as absent.
             EXPECT_EQ(reply["invoices"][0].value("status", ""), "included");
         }},
        {"an attendance path no store answers", "POST", fixed("connector/api/attendance/clock-sideways"),
         [] { return nlohmann::json::object(); }, std::nullopt,
         [&](int status, const nlohmann::json &reply) { EXPECT_EQ(status, 404) << reply.dump(); }},
    };

    // Every path the stores answer is one of the table's.
    const auto covered = [&cases](const QByteArray &method, const QString &pattern) {
        return std::any_of(cases.begin(), cases.end(), [&](const Case &c) {
            // The query isn't part of a route, so it is cut off before comparing. The paths are
            // built here before any request has run, when registerId is still empty, and the
            // register's path then ends at its slash, which is enough for a prefix match.
            const QString path = c.path().section(QLatin1Char('?'), 0, 0);
            // A route ending in "*" stands for whatever follows it, so only the part before the
            // star has to match. Other routes must be equal in full, and the method must agree in
            // both cases.
            return c.method == method
                   && (pattern.endsWith(QLatin1Char('*')) ? path.startsWith(pattern.chopped(1)) : path == pattern);
        });
    };
    // The routes come from the store itself, so adding one without a row in the table fails here.
    // The register store is treated the same way below.
    for (const auto &route : backend::UploadStore::routes())
        EXPECT_TRUE(covered(route.method, route.path)) << route.path.toStdString();
    for (const auto &route : backend::RegisterStore::routes())
        EXPECT_TRUE(covered(route.method, route.path)) << route.path.toStdString();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the request, so the comparison is about this request alone and not about
        // those of earlier rows.
        std::vector<int> expected = counts();
        // Rows without an upload endpoint leave the counts as they are, which shows that register,
        // attendance and unknown paths don't reach the upload store.
        if (c.upload)
            ++expected[std::size_t(std::find(uploadEndpoints.begin(), uploadEndpoints.end(), *c.upload)
                                   - uploadEndpoints.begin())];
        const nlohmann::json body = c.body();
        const auto [status, reply] = request(server, c.method, c.path(), body);
        c.check(status, reply);
        // The whole list is compared, so a request counted twice, one missed and one counted at a
        // different endpoint all fail.
        EXPECT_EQ(counts(), expected) << "the upload store saw the request other than once, at its own endpoint";
    }
}

} // namespace
} // namespace quillomar::test
