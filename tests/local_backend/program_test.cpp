// The local back-end program end to end, over real HTTP with the application's own client.
#include "local_backend_fixture.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/category/data/category_model.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/products/data/product_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/variation_model.h"
#include "networking/api_constants.h"
#include "packages/pos_caching/models/brand_list.h"

#include <QNetworkInterface>
#include <QTcpSocket>

#include <sqlite3.h>

#include <functional>
#include <set>

namespace quillomar::test {
namespace {

using Json = nlohmann::ordered_json;

// The HTTP status a request ended with (0 for no reply), or 200 when it succeeded.
int statusOf(QCoro::Task<HttpResponse> &&request)
{
    // The client reports a refused request by throwing, so a test that expects 401, 409 or 422
    // needs the exception turned back into a number. Exceptions of other types pass through and
    // fail the test.
    try {
        return runTask(std::move(request)).statusCode;
    } catch (const HttpClientError &error) {
        return error.statusCode();
    }
}

// A final cash sale of variation 3 (product 1) at branch 1, as the batch carries it.
Json saleElement(const std::string &invoice)
{
    // The amounts agree with each other: 2 units at 2.5 make the final_total of 5, and the single
    // cash payment of 5 covers it. The invoice number doubles as local_id, so sending the same
    // invoice again repeats both keys, which the repeated delivery after a restart relies on.
    return Json{{"location_id", "1"},
                {"contact_id", "1"},
                {"invoice_no", invoice},
                {"local_id", invoice},
                {"status", "final"},
                {"final_total", "5.0000"},
                {"products", Json::array({Json{{"product_id", "1"},
                                               {"variation_id", 3},
                                               {"quantity", 2},
                                               {"unit_price", 2.5},
                                               {"unit_price_inc_tax", 2.5}}})},
                {"payments", Json::array({Json{{"amount", 5}, {"method", "cash"}}})}};
}

// Packs all the sales into one sell_requests element, under "sells". The reply is still expected
// to hold one sell_requests row per sale, in the same order. Return and expense lists are sent
// empty, and so are customers and products unless the caller passes them.
Json batchOf(const std::vector<std::string> &invoices, Json customers = Json::array(), Json products = Json::array())
{
    Json sells = Json::array();
    for (const auto &invoice : invoices)
        sells.push_back(saleElement(invoice));
    return Json{{"sell_requests", Json::array({Json{{"sells", sells}}})},
                {"sell_return_requests", Json::array()},
                {"expense_requests", Json::array()},
                {"add_customer_requests", std::move(customers)},
                {"product_requests", std::move(products)}};
}

// Rows of the data file's upload table.
int storedUploads(const QString &path)
{
    // Reads the table straight from the file, past the HTTP interface, while the back-end may
    // still have it open. Read-only mode means the check can neither create the file nor change
    // it.
    sqlite3 *db = nullptr;
    // Stays -1 when opening, preparing or stepping fails, so an unreadable file is not mistaken
    // for an empty table.
    int count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM uploads", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        // The statement has to be finalized before the connection is closed, or sqlite3_close
        // refuses with SQLITE_BUSY. Finalizing a null statement, as after a failed prepare, does
        // nothing.
        sqlite3_finalize(stmt);
    }
    // Stands outside the branch because SQLite usually hands back a handle even when opening
    // fails, and that handle must be released too.
    sqlite3_close(db);
    return count;
}

TEST_F(LocalBackendProgramTest, PrintedAccountSignsInAndTheTokenIsNeverPrinted)
{
    start();
    EXPECT_TRUE(run->origin.startsWith(QStringLiteral("http://127.0.0.1:"))) << run->origin.toStdString();
    signIn();
    ASSERT_FALSE(token.isEmpty());
    // The range from ! to ~ is printable ASCII without the space, so the token can travel in an
    // HTTP header as it stands.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[!-~]+$")).match(QString::fromLatin1(token)).hasMatch());
    EXPECT_TRUE(session->value.startsWith("Bearer "));
    // The session opens the other paths; without it, or with a made-up one, they are refused.
    EXPECT_EQ(statusOf(http->get(ApiConstants::loggedInUser)), 200);
    // session->value is the header value the client's requests share, so the real one is set aside
    // before the loop overwrites it.
    const QByteArray signedIn = session->value;
    // Three ways to be refused: no header value, a well-formed Bearer value with an unknown token,
    // and the real token without its "Bearer " prefix.
    for (const QByteArray &header : {QByteArray(), QByteArray("Bearer 0123456789abcdef"), token}) {
        session->value = header;
        EXPECT_EQ(statusOf(http->get(ApiConstants::products)), 401) << header.toStdString();
    }
    // Puts the real session back, so that the login refusals below come from their bodies and not
    // from the last bad header.
    session->value = signedIn;
    // A wrong password and a missing field are refused as the client's status table expects.
    EXPECT_EQ(statusOf(http->post(ApiConstants::login, Json{{"username", "cashier"}, {"password", "wrong"}})), 401);
    EXPECT_EQ(statusOf(http->post(ApiConstants::login, Json{{"username", "cashier"}})), 422);
    // The program is stopped before its output is searched, so that text printed while shutting
    // down is covered as well.
    run->stop();
    EXPECT_FALSE(run->output.contains(token));
    EXPECT_FALSE(run->errors.contains(token));
}

// Walks a table of list paths and passes each row through the model parser the application uses,
// so a field the parser cannot accept shows up as a throw. The second half checks the paging
// arithmetic on the products.
TEST_F(LocalBackendProgramTest, EveryStartupListIsServedInPagesTheApplicationReads)
{
    start();
    signIn();
    using Reader = std::function<void(const nlohmann::json &)>;
    // With single set, "data" is one object and is parsed as such. Otherwise "data" is an array,
    // "meta.total" must be an integer, and read runs once per row.
    struct Endpoint {
        QString path;
        bool single;
        Reader read;
    };
    // The entries with an empty reader have only their paging envelope checked here. Rows of the
    // cash register, sell and sell return lists go through their models in the tests below, once
    // something has been stored for them.
    const std::vector<Endpoint> endpoints = {
        {ApiConstants::businessDetails, true, [](const nlohmann::json &j) { BusinessDetailsModel::fromMap(j); }},
        {ApiConstants::loggedInUser, true, [](const nlohmann::json &j) { UserModel::fromMap(j); }},
        {ApiConstants::products, false, [](const nlohmann::json &j) { ProductModel::fromApi(j); }},
        {ApiConstants::contacts, false, [](const nlohmann::json &j) { CustomerModel::fromApi(j); }},
        {ApiConstants::customerGroup(QStringLiteral("1")), false,
         [](const nlohmann::json &j) { CustomerGroupModel::fromMap(j); }},
        {ApiConstants::cashRegister, false, [](const nlohmann::json &) {}},
        {ApiConstants::users, false, [](const nlohmann::json &j) { UserModel::fromMap(j); }},
        {ApiConstants::businessLocation, false, [](const nlohmann::json &j) { BusinessLocation::fromJson(j); }},
        {ApiConstants::sellList, false, [](const nlohmann::json &) {}},
        {ApiConstants::sellReturnList, false, [](const nlohmann::json &) {}},
        {ApiConstants::expenseCategories, false, [](const nlohmann::json &j) { ExpenseCategory::fromMap(j); }},
        {ApiConstants::paymentAccounts, false, [](const nlohmann::json &j) { PaymentAccount::fromMap(j); }},
        {ApiConstants::unit, false, [](const nlohmann::json &j) { UnitModel::fromJson(j); }},
        {ApiConstants::category, false, [](const nlohmann::json &j) { CategoryModel::fromJson(j); }},
        {ApiConstants::brand, false, [](const nlohmann::json &j) { BrandList::fromJson(j); }},
        {ApiConstants::tax, false, [](const nlohmann::json &j) { TaxModel::fromJson(j); }},
        {ApiConstants::variations, false, [](const nlohmann::json &j) { VariationModel::fromJson(j); }},
    };
    ASSERT_EQ(endpoints.size(), 17u);
    // Filled from the variations list alone. A set drops duplicates, so it ends up as large as the
    // list only when no two rows share a sub_sku.
    std::set<std::string> barcodes;
    for (const auto &endpoint : endpoints) {
        SCOPED_TRACE(endpoint.path.toStdString());
        RequestOptions options;
        // 500 per page is more than the 300 products, so one page should hold a whole list. That
        // is what allows the total to be compared with the number of rows received.
        options.query = {{ApiConstants::perPageKey, QStringLiteral("500")}, {ApiConstants::pageKey, QStringLiteral("1")}};
        const HttpResponse reply = runTask(http->get(endpoint.path, options));
        if (endpoint.single) {
            ASSERT_TRUE(reply.data["data"].is_object());
            EXPECT_NO_THROW(endpoint.read(reply.data["data"]));
            continue;
        }
        const nlohmann::json &rows = reply.data["data"];
        ASSERT_TRUE(rows.is_array());
        ASSERT_TRUE(reply.data["meta"]["total"].is_number_integer());
        EXPECT_EQ(reply.data["meta"]["total"].get<std::size_t>(), rows.size());
        for (const auto &row : rows)
            EXPECT_NO_THROW(endpoint.read(row)) << row.dump();
        if (endpoint.path == ApiConstants::variations) {
            for (const auto &row : rows)
                barcodes.insert(row["sub_sku"].get<std::string>());
            EXPECT_EQ(barcodes.size(), rows.size()) << "every variation has its own barcode";
        }
    }

    // The catalogue comes in pages of what was asked for, with the record count.
    RequestOptions second;
    // With 300 products at 120 per page, page 1 holds 1 to 120, page 2 holds 121 to 240 and page 3
    // the remaining 60. The first id on page 2 is therefore 121, which also pins the order by id.
    second.query = {{ApiConstants::perPageKey, QStringLiteral("120")}, {ApiConstants::pageKey, QStringLiteral("2")}};
    const HttpResponse page = runTask(http->get(ApiConstants::products, second));
    EXPECT_EQ(page.data["meta"]["total"], 300);
    ASSERT_EQ(page.data["data"].size(), 120u);
    EXPECT_EQ(page.data["data"][0]["id"], 121);
    second.query = {{ApiConstants::perPageKey, QStringLiteral("120")}, {ApiConstants::pageKey, QStringLiteral("3")}};
    EXPECT_EQ(runTask(http->get(ApiConstants::products, second)).data["data"].size(), 60u);
    // A page size of zero is refused as invalid input instead of being answered with an empty page
    // or a default size.
    second.query = {{ApiConstants::perPageKey, QStringLiteral("0")}, {ApiConstants::pageKey, QStringLiteral("1")}};
    EXPECT_EQ(statusOf(http->get(ApiConstants::products, second)), 422);
}

// Follows one set of uploads through storing, a restart, a repeated delivery and the next
// download. The steps build on each other: the upload count goes 4, 5, 6, and the stock figures at
// the end depend on every sale and return made before them.
TEST_F(LocalBackendProgramTest, UploadedBatchIsStoredOnceAndKeptAcrossRestart)
{
    start();
    signIn();
    const Json customer{{"local_id", "cust-local-1"}, {"type", "customer"}, {"name", "Dana Youssef"},
                        {"mobile", "0501112222"}, {"business_id", 1}};
    // The selling price follows from the others: 3.0000 plus 50 percent profit is 4.5000, and 15
    // percent tax on that gives 5.1750.
    const Json product{{"local_id", "prod-local-1"}, {"name", "Cardamom Coffee"}, {"type", "single"},
                       {"sku", "6290000999991"}, {"unit_id", "1"}, {"category_id", "1"}, {"tax", "1"},
                       {"tax_type", "exclusive"}, {"enable_stock", "1"}, {"single_dpp", "3.0000"},
                       {"single_dpp_inc_tax", "3.0000"}, {"profit_percent", "50.0000"},
                       {"single_dsp", "4.5000"}, {"single_dsp_inc_tax", "5.1750"},
                       {"product_variations",
                        Json::array({Json{{"local_id", "pv-1"}, {"variations", Json::array({Json{{"local_id", "v-1"}}})}}})}};
    const HttpResponse reply = runTask(
        app->syncManger(batchOf({"QS-0001", "QS-0002"}, Json::array({customer}), Json::array({product}))));
    const nlohmann::json rows = reply.data["data"]["sell_requests"];
    ASSERT_EQ(rows.size(), 2u) << reply.data.dump();
    // Kept for after the restart, where the lookup and the repeated delivery must both give this
    // same id.
    const nlohmann::json firstId = rows[0]["data"]["id"];
    EXPECT_EQ(rows[0]["status_code"], 200);
    // Two sales, one customer and one product make four rows, so each uploaded record is stored as
    // a row of its own and not the batch as a whole.
    EXPECT_EQ(storedUploads(databasePath()), 4);
    // A return of one of the two units sold, against the sale's line.
    const HttpResponse sold = runTask(app->sells(QStringLiteral("QS-0002")));
    // The return has to name the server's id for the sold line, which the upload reply is not used
    // for, so the sale is looked up first.
    const nlohmann::json line = sold.data["data"][0]["sell_lines"][0];
    const Json saleReturn{{"transaction_id", rows[1]["data"]["id"]},
                          {"location_id", "1"},
                          {"products", Json::array({Json{{"sell_line_id", line["id"]}, {"quantity", 1}}})}};
    const HttpResponse returned = runTask(app->addSellReturn(saleReturn, QStringLiteral("RET-1")));
    // The default of 0 makes a reply without status_code fail this assertion with the body
    // printed, instead of throwing.
    ASSERT_EQ(returned.data.value("status_code", 0), 200) << returned.data.dump();
    EXPECT_EQ(storedUploads(databasePath()), 5);

    // Ending the process drops whatever it held in memory, so the answers from here on must come
    // from the data file. The new run needs its own sign-in.
    run->stop();
    start();
    signIn();
    // The sale is still there with its server id, and a second delivery stores nothing new.
    const HttpResponse lookup = runTask(app->sells(QStringLiteral("QS-0001")));
    ASSERT_EQ(lookup.data["data"].size(), 1u) << lookup.data.dump();
    EXPECT_EQ(lookup.data["data"][0]["id"], firstId);
    // Mixes a sale that is already stored with a new one. QS-0001 must answer with its old id and
    // add no row, while QS-0003 adds one, taking the count from 5 to 6.
    const HttpResponse again = runTask(app->syncManger(batchOf({"QS-0001", "QS-0003"})));
    EXPECT_EQ(again.data["data"]["sell_requests"][0]["data"]["id"], firstId);
    // Compared below with the ids of both earlier sales and of the return, so numbering that
    // started over after the restart would be caught.
    const nlohmann::json newId = again.data["data"]["sell_requests"][1]["data"]["id"];
    EXPECT_NE(newId, firstId);
    EXPECT_NE(newId, rows[1]["data"]["id"]) << "server ids never repeat after a restart";
    EXPECT_NE(newId, returned.data["data"]["id"]);
    EXPECT_EQ(storedUploads(databasePath()), 6);
    // The return and what it did to the sale's line were kept too.
    const HttpResponse afterReturn = runTask(app->sells(QStringLiteral("QS-0002")));
    // Looking up the invoice now gives two rows, the sale first and its return second.
    ASSERT_EQ(afterReturn.data["data"].size(), 2u) << afterReturn.data.dump();
    EXPECT_EQ(afterReturn.data["data"][0]["sell_lines"][0]["quantity_returned"], "1.0000");
    EXPECT_EQ(afterReturn.data["data"][1]["type"], "sell_return");

    // The next download lists what was uploaded, in rows the application reads, so that the
    // device keeps its synced sales, returns and customers.
    RequestOptions page;
    page.query = {{ApiConstants::perPageKey, QStringLiteral("500")}, {ApiConstants::pageKey, QStringLiteral("1")}};
    const HttpResponse sales = runTask(http->get(ApiConstants::sellList, page));
    // QS-0001, QS-0002 and QS-0003. The return is not counted among them; it comes from its own
    // list below.
    ASSERT_EQ(sales.data["data"].size(), 3u) << sales.data.dump();
    EXPECT_EQ(sales.data["meta"]["total"], 3);
    for (const auto &row : sales.data["data"]) {
        const auto sale = SellsRequest::fromApi(row);
        ASSERT_TRUE(sale);
        // An absent invoice number becomes an empty string, so it fails the comparison instead of
        // throwing.
        EXPECT_EQ(sale->invoiceNo.value_or(QString()).toStdString(), row["invoice_no"].get<std::string>());
    }
    const HttpResponse returns = runTask(http->get(ApiConstants::sellReturnList, page));
    ASSERT_EQ(returns.data["data"].size(), 1u) << returns.data.dump();
    EXPECT_NO_THROW(SellReturnRequest::fromApi(returns.data["data"][0])) << returns.data.dump();
    const HttpResponse contacts = runTask(http->get(ApiConstants::contacts, page));
    // Uploaded records are expected after the ones the back-end started with, so the new customer
    // is the last row.
    const nlohmann::json &last = contacts.data["data"].back();
    EXPECT_EQ(contacts.data["meta"]["total"], contacts.data["data"].size());
    EXPECT_EQ(last["name"], "Dana Youssef");
    EXPECT_NO_THROW(CustomerModel::fromApi(last)) << last.dump();
    RequestOptions tail;
    // The upload makes 301 products, so at 300 per page the second page holds just the new one.
    tail.query = {{ApiConstants::perPageKey, QStringLiteral("300")}, {ApiConstants::pageKey, QStringLiteral("2")}};
    const HttpResponse products = runTask(http->get(ApiConstants::products, tail));
    ASSERT_EQ(products.data["data"].size(), 1u) << products.data.dump();
    EXPECT_EQ(products.data["meta"]["total"], 301);
    EXPECT_EQ(products.data["data"][0]["name"], "Cardamom Coffee");
    EXPECT_NO_THROW(ProductModel::fromApi(products.data["data"][0])) << products.data.dump();
    // Sent without paging parameters, so the default reply has to reach the end of the list for
    // back() to be the new variation.
    const HttpResponse variations = runTask(http->get(ApiConstants::variations));
    const nlohmann::json &sellable = variations.data["data"].back();
    EXPECT_EQ(sellable["product_name"], "Cardamom Coffee");
    EXPECT_EQ(sellable["sub_sku"], "6290000999991");
    // Both lists must give the variation the same id, since a sale refers to it by that id.
    EXPECT_EQ(sellable["variation_id"], products.data["data"][0]["product_variations"][0]["variations"][0]["id"]);
    EXPECT_NO_THROW(VariationModel::fromJson(sellable)) << sellable.dump();

    // The stock snapshot counts what the three sales took of variation 3 (2 each) and the one
    // unit that came back, against its opening 20; a variation nobody sold keeps its opening.
    const HttpResponse snapshot = runTask(http->post(
        ApiConstants::inventorySnapshot,
        Json{{"location_id", "1"},
             {"request_nonce", "n-1"},
             {"variations", Json::array({Json{{"variation_id", 3}, {"product_id", "1"}},
                                         Json{{"variation_id", "31"}, {"product_id", "10"}}})},
             {"invoices", Json::array({Json{{"invoice_no", "QS-0003"}}})}}));
    ASSERT_EQ(snapshot.data["stocks"].size(), 2u) << snapshot.data.dump();
    // 20 opening, less 3 sales of 2, plus 1 returned, leaves 15, sent as 15 times 10000. Had the
    // repeated QS-0001 been counted twice, this would read 130000.
    EXPECT_EQ(snapshot.data["stocks"][0]["quantity_scaled"], "150000");
    // An opening stock of 30 on the same scale. This variation was asked for with its id as a
    // string and the first with a number, so both forms must be accepted.
    EXPECT_EQ(snapshot.data["stocks"][1]["quantity_scaled"], "300000");
    EXPECT_EQ(snapshot.data["invoices"][0]["status"], "included");
}

// Opens a register and clocks in, restarts, and checks that both are still in force. The register
// must also still block another one at its branch.
TEST_F(LocalBackendProgramTest, OpenRegisterAndAttendanceAreKeptAcrossRestart)
{
    start();
    signIn();
    const HttpResponse opened = runTask(http->post(
        ApiConstants::cashRegister,
        Json{{"local_id", "reg-local-1"}, {"location_id", "1"}, {"created_at", "2026-12-14 09:00:00"},
             {"cash_register_transactions", Json::array({Json{{"amount", "150.0000"}, {"pay_method", "cash"}}})}}));
    const nlohmann::json registerId = opened.data["data"]["id"];
    // Stops here if no id came back, since the comparisons after the restart would mean nothing
    // without one.
    ASSERT_FALSE(registerId.is_null()) << opened.data.dump();
    // The reply is not inspected, but a refusal would throw out of runTask and fail the test.
    runTask(http->post(ApiConstants::clockIn, Json{{"attendance_local_id", "att-1"}, {"location_id", "1"}}));

    run->stop();
    start();
    signIn();
    RequestOptions page;
    page.query = {{ApiConstants::perPageKey, QStringLiteral("500")}, {ApiConstants::pageKey, QStringLiteral("1")}};
    const HttpResponse list = runTask(http->get(ApiConstants::cashRegister, page));
    ASSERT_EQ(list.data["data"].size(), 1u) << list.data.dump();
    EXPECT_EQ(list.data["meta"]["total"], 1);
    EXPECT_EQ(list.data["data"][0]["id"], registerId);
    EXPECT_NO_THROW(CashRegisterModel::fromMap(list.data["data"][0]));
    // Still open here, so a second open at the branch is refused; new ids do not repeat.
    EXPECT_EQ(statusOf(http->post(ApiConstants::cashRegister,
                                  Json{{"local_id", "reg-local-2"}, {"location_id", "1"}})),
              409);
    RequestOptions branch;
    branch.query = {{QStringLiteral("location_id"), QStringLiteral("1")}};
    const HttpResponse attendance = runTask(http->get(ApiConstants::attendanceCurrent, branch));
    // Searches the whole reply as text, so the check does not depend on where the record sits in
    // it.
    EXPECT_NE(attendance.data.dump().find("att-1"), std::string::npos) << attendance.data.dump();
    // Branch 2 has no open register, so this one is accepted although branch 1 is still open. Its
    // id must differ from the one given before the restart.
    const HttpResponse other = runTask(http->post(ApiConstants::cashRegister,
                                                  Json{{"local_id", "reg-local-3"}, {"location_id", "2"}}));
    EXPECT_NE(other.data["data"]["id"], registerId);
}

TEST_F(LocalBackendProgramTest, ListensOnLoopbackOnly)
{
    start();
    const quint16 port = QUrl(run->origin).port();
    // Ends up holding the last IPv4 address that is not loopback, or nothing on a machine without
    // a network.
    std::optional<QHostAddress> outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    }
    // GTEST_SKIP returns from the test, so the second back-end below is started only on machines
    // that have such an address.
    if (!outside)
        GTEST_SKIP() << "this machine has no address but loopback";
    QTcpSocket socket;
    socket.connectToHost(*outside, port);
    // Passes whether the connection is refused at once or gets no answer within three seconds.
    EXPECT_FALSE(socket.waitForConnected(3000)) << outside->toString().toStdString();

    // A second back-end on the same port says so and ends instead of serving elsewhere.
    BackendRun second({QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"),
                       dir.filePath(QStringLiteral("other.sqlite"))});
    // The second run has a data file of its own, which leaves the occupied port as the reason for
    // its exit code of 1. Waiting for the exit first lets the error text arrive before it is
    // searched.
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_TRUE(second.errors.contains("Cannot listen")) << second.errors.toStdString();
}

TEST_F(LocalBackendProgramTest, EndsWithTheProcessThatStartedIt)
{
    // A plain sleep process plays the parent, so it can be killed without touching the test
    // itself.
    QProcess parent;
    parent.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(parent.waitForStarted());
    // Port 0 lets the system choose a free port, and the origin the program prints tells which one
    // it got.
    BackendRun child({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), databasePath(),
                      QStringLiteral("--parent-pid"), QString::number(parent.processId())});
    // The back-end must be up before the parent is killed, so that its exit can be put down to the
    // parent's end and not to a failed start.
    ASSERT_TRUE(child.waitForOrigin()) << child.errors.toStdString();
    parent.kill();
    // Collects the killed process. On Unix it would otherwise linger as a zombie whose process id
    // still exists, and a watcher could take it for alive.
    parent.waitForFinished();
    // Losing the parent counts as an orderly end, hence exit code 0 and not the 1 of a failed
    // start.
    EXPECT_EQ(child.waitForExit(), 0);
}

} // namespace
} // namespace quillomar::test
