// The stateful upload back-end, spoken to over HTTP as the device speaks to the real one: what it
// stores, the ids it gives, that a second delivery never stores twice, and each fault it can
// be told to show.
#include "support/test_backend.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/stock/stock_reservation_ledger.h"
#include "features/sell/data/stock/stock_snapshot_response.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/sample_records.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <set>

namespace quillomar::test {
namespace {

using Json = nlohmann::ordered_json;
using Fake = SyncBackendFake;

// The spelling belongs to the route: the fault test compares the path of each recorded request
// with this very text, so it has to match what the back-end serves.
const QString kBatch = QStringLiteral("connector/api/sync-manger");
const QString kReturn = QStringLiteral("connector/api/sell-return");
// An answer that broke off after it began: the client raises whatever status it had read.
constexpr int kCutOff = -2;

// A final cash sale at branch 1: `quantity` x variation 31 of product 15 at 10, paid with
// `paid` (the change recorded when it is above the total).
std::shared_ptr<SellsRequest> cashSale(const QString &invoice, const QString &contact = QStringLiteral("7"),
                                       double quantity = 2, double paid = 20)
{
    // The total is text with four decimals worked out from the quantity: 2 gives "20.0000", 8
    // gives "80.0000". The paid amount does not follow the quantity, so a caller who raises one
    // must pass the other as well.
    SaleBuilder sale(invoice);
    sale.contact(contact)
        .at(QStringLiteral("1"))
        .total(QString::number(quantity * 10, 'f', 4))
        .coldBrews(quantity)
        .cash(paid);
    // Paid 100 for a quantity of 8 records a change of 20. With the defaults, 20 paid for 20, no
    // change is recorded at all.
    if (paid > quantity * 10)
        sale.change(paid - quantity * 10);
    return sale.build();
}

// A sale element as the batch carries it: the first "sells" element with "local_id" appended.
Json saleElement(const SellsRequest &sale)
{
    // The element is copied out of the temporary that toJson() gives, so it can be extended and
    // kept after this statement.
    Json element = sale.toJson()["sells"][0];
    // The invoice number doubles as the local id, the key by which a repeated delivery is
    // recognised. It is dereferenced unchecked, so the sale must have one.
    element["local_id"] = sale.invoiceNo->toStdString();
    return element;
}

// Builds a whole batch body. All five lists are present even when empty, and the sales come out in
// the order given, which lets the tests match answer rows to sales by index.
Json batchOf(const std::vector<std::shared_ptr<SellsRequest>> &sales, Json expenses = Json::array(),
             Json customers = Json::array(), Json products = Json::array())
{
    Json sells = Json::array();
    for (const auto &sale : sales)
        sells.push_back(saleElement(*sale));
    Json body = Json::object();
    // All sales share one request element with a single "sells" list, yet the answer carries one
    // row per sale. Without sales the outer list stays empty instead of holding an element with an
    // empty "sells".
    body["sell_requests"] = sells.empty() ? Json::array() : Json::array({Json{{"sells", sells}}});
    body["sell_return_requests"] = Json::array();
    body["expense_requests"] = std::move(expenses);
    body["add_customer_requests"] = std::move(customers);
    body["product_requests"] = std::move(products);
    return body;
}

// Each call builds fresh objects with the same two invoice numbers in the same order, so a
// separate call still describes the same sales to the back-end.
std::vector<std::shared_ptr<SellsRequest>> twoSales()
{
    return {cashSale(QStringLiteral("AB-0001")), cashSale(QStringLiteral("AB-0002"))};
}

// Accepted means that all three marks agree. The HTTP-like code alone is not enough: a customer
// refused as already stored also has status_code 200, but with status "error" and sync_status 1.
bool isAccepted(const nlohmann::json &row)
{
    // value() throws on anything but an object, hence the check in front. A missing key falls back
    // to null, which equals none of the expected values, so an incomplete row counts as not
    // accepted.
    return row.is_object() && row.value("status_code", nlohmann::json()) == 200 && row.value("status", nlohmann::json()) == "success"
        && row.value("sync_status", nlohmann::json()) == 0;
}

// What the client saw: the reply, or the status of the error (0 when no reply arrived).
struct Exchange {
    // Exactly one side is filled by a finished exchange: either the reply is set and errorStatus
    // stays -1, or the client raised and errorStatus holds its status.
    std::optional<HttpResponse> reply;
    int errorStatus = -1;
    // Without a reply this is a null value. Indexing that temporary yields further nulls, so a
    // check on it fails as a plain mismatch instead of dereferencing an empty optional.
    nlohmann::json body() const { return reply ? reply->data : nlohmann::json(); }
};

// Runs a fake back-end and a real HTTP client in one process. Tests talk to the server through
// send() and lookup(), then look straight into the fake's stored records to compare both views.
class SyncFakeTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use a
        // client that never started.
        ASSERT_TRUE(startLoopback());
        fake.onCommitted = [this](Fake::Endpoint) { ++commits; };
    }
    // Members are destroyed only after TearDown, so the loopback stops while the fake is still
    // there.
    void TearDown() override
    {
        stopLoopback();
    }

    // Sends one request and turns a raised HttpClientError into a value, so a test can compare
    // failures like any other result. Other exceptions pass through and fail the test. The body is
    // used for a POST only.
    Exchange send(const QByteArray &method, const QString &path, std::optional<Json> body = std::nullopt)
    {
        RequestOptions options;
        // The time-out faults hold their answer back, so this limit is what ends such a request;
        // it then shows as error status 0. It also sets how long each of those cases takes.
        options.receiveTimeout = std::chrono::milliseconds(400);
        Exchange exchange;
        try {
            exchange.reply = method == "GET" ? runTask(http->get(path, options))
                                             : runTask(http->post(path, std::move(body), options));
        } catch (const HttpClientError &error) {
            exchange.errorStatus = error.statusCode();
        }
        return exchange;
    }
    // The invoice number is encoded before it joins the path: "AB/0001" becomes "AB%2F0001". Left
    // raw, its slash would split it into two path segments.
    Exchange lookup(const QString &invoice)
    {
        return send("GET", QStringLiteral("connector/api/sell/") + QString::fromUtf8(QUrl::toPercentEncoding(invoice)));
    }

    // The base class is constructed before this member and destroyed after it, so the backend it
    // refers to exists for the fake's whole life.
    Fake fake{backend};
    int commits = 0;
};

TEST_F(SyncFakeTest, StoresEachKindOnceWithServerIdsTheDeviceCanRead)
{
    // The uuid "c-41" is the customer's only identity so far. The second sale names it as its
    // contact, and the back-end has to replace it with the id it gives out.
    auto customer = offlineCustomer(QStringLiteral("c-41"), QStringLiteral("Dana Reyes"));
    customer->firstName = QStringLiteral("Dana");
    auto product = std::make_shared<ProductModel>();
    product->name = QStringLiteral("Oat latte");
    product->sku = QStringLiteral("OL-1");
    product->singleDsp = QStringLiteral("4.5000");
    auto expense = sampleExpense(1767600000000001);
    // The second sale is of the customer sent in the same batch, paid 100 for 80.
    const std::vector<std::shared_ptr<SellsRequest>> sales{
        cashSale(QStringLiteral("AB/0001")), cashSale(QStringLiteral("AB-0002"), QStringLiteral("c-41"), 8, 100)};

    // In the body the sales stand before the customer list, yet the second sale depends on that
    // customer. The contact check further down therefore also shows that resolving it does not
    // depend on the order of the keys.
    const Exchange exchange = send("POST", kBatch,
                                   batchOf(sales, Json::array({expense->toJson()}), Json::array({customer->toJson()}),
                                           Json::array({product->toRequestJson()})));
    ASSERT_TRUE(exchange.reply);
    // The value is copied because body() gives a temporary; a reference into it would dangle after
    // this line. The row references below point into this copy.
    const nlohmann::json data = exchange.body()["data"];
    ASSERT_EQ(data["sell_requests"].size(), 2u);
    // Gathers the ids of two sales, one customer, one product and one expense. An id shared
    // between kinds would collapse in the set and leave fewer than 5.
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json &row = data["sell_requests"][i];
        ASSERT_TRUE(isAccepted(row)) << row.dump();
        EXPECT_EQ(row["data"]["type"], "sell");
        EXPECT_EQ(row["data"]["local_id"], sales[i]->invoiceNo->toStdString());
        EXPECT_EQ(row["data"]["invoice_no"], sales[i]->invoiceNo->toStdString());
        EXPECT_EQ(row["data"]["location_id"], "1");
        EXPECT_EQ(row["data"]["status"], "final");
        EXPECT_EQ(row["data"]["final_total"], decimalText(sales[i]->finalTotal).toStdString());
        EXPECT_EQ(row["data"]["id"], fake.sale(*sales[i]->invoiceNo)->id);
        ids.insert(row["data"]["id"].get<std::int64_t>());
    }
    // The answer's key for returns is spelled differently from the request's
    // "sell_return_requests". A reader that reuses the request key would miss the list.
    EXPECT_EQ(data["sell_returns_request"], nlohmann::json::array());

    ASSERT_TRUE(isAccepted(data["add_customer_requests"][0]));
    // The row goes through the device's own reader, so the test covers not just that the fields
    // are there but that the device can take them in.
    const auto serverCustomer = CustomerModel::fromApi(data["add_customer_requests"][0]["data"]);
    ASSERT_TRUE(fake.customer(QStringLiteral("c-41")));
    EXPECT_EQ(serverCustomer->id, fake.customer(QStringLiteral("c-41"))->id);
    EXPECT_EQ(serverCustomer->modelUuid, QStringLiteral("c-41"));
    ids.insert(*serverCustomer->id);

    ASSERT_TRUE(isAccepted(data["product_requests"][0]));
    const nlohmann::json &productData = data["product_requests"][0]["data"];
    // The product was sent without a server id; its local id is its name followed by "_Local". The
    // same text is the key for finding it in the fake.
    EXPECT_EQ(productData["local_id"], "Oat latte_Local");
    const auto serverProduct = ProductModel::fromApi(productData);
    // These three assertions guard the nested pointer and the list accesses: a product without
    // variations would otherwise crash the test instead of failing it.
    ASSERT_TRUE(serverProduct->productVariations);
    ASSERT_EQ(serverProduct->productVariations->size(), 1u);
    ASSERT_EQ((*serverProduct->productVariations)[0]->variations->size(), 1u);
    // The device's product model holds its id as text while the fake stores a number, hence the
    // conversion here and back again for the id set.
    EXPECT_EQ(serverProduct->id, QString::number(fake.product(QStringLiteral("Oat latte_Local"))->id));
    EXPECT_EQ(serverProduct->name, QStringLiteral("Oat latte"));
    ids.insert(serverProduct->id->toLongLong());

    ASSERT_TRUE(isAccepted(data["expense_requests"][0]));
    EXPECT_EQ(data["expense_requests"][0]["data"]["local_id"], "1767600000000001 Expense");
    ids.insert(fake.expense(QStringLiteral("1767600000000001 Expense"))->id);
    EXPECT_EQ(ids.size(), 5u) << "every record has its own server id";

    // The look-up answers with the stored row, which the device's own reader takes back.
    const Exchange found = lookup(QStringLiteral("AB-0002"));
    ASSERT_TRUE(found.reply);
    ASSERT_EQ(found.body()["data"].size(), 1u);
    const nlohmann::json row = found.body()["data"][0];
    // The sale was sent with contact "c-41"; the stored row must show the customer's server id,
    // written as text.
    EXPECT_EQ(row["contact_id"], std::to_string(*serverCustomer->id)) << "the offline customer resolved";
    EXPECT_EQ(row["sell_lines"][0]["quantity"], "8.0000");
    EXPECT_EQ(row["sell_lines"][0]["unit_price_before_discount"], "10.0000");
    const auto serverSale = SellsRequest::fromApi(row);
    EXPECT_EQ(serverSale->transactionId, fake.sale(QStringLiteral("AB-0002"))->id);
    EXPECT_EQ(serverSale->finalTotal, 80_money);
    // One payment only: the 100 tendered. The 20 of change, 100 less the 80 total, must be read
    // into changeReturn and not show up as a second payment.
    ASSERT_EQ(serverSale->payments.size(), 1u);
    EXPECT_EQ(serverSale->payments[0]->amount, 100_money);
    EXPECT_EQ(serverSale->changeReturn, 20_money) << "the change comes back as a change row";

    // An invoice with a "/" travels percent-encoded as one path segment.
    const Exchange slashed = lookup(QStringLiteral("AB/0001"));
    ASSERT_TRUE(slashed.reply);
    ASSERT_EQ(slashed.body()["data"].size(), 1u);
    EXPECT_EQ(slashed.body()["data"][0]["invoice_no"], "AB/0001");
    // An unknown invoice is a normal answer with an empty list, not an error. A raised error would
    // give null here and fail the comparison.
    EXPECT_EQ(lookup(QStringLiteral("ZZ-404")).body()["data"], nlohmann::json::array());
}

// Covers both ways of meeting a known local id: the default policy answers with the record already
// stored, the refusing one with an error row. Neither may add a record.
TEST_F(SyncFakeTest, ASecondDeliveryOfAKnownLocalIdStoresNothing)
{
    auto customer = offlineCustomer(QStringLiteral("c-9"), QStringLiteral("Ola Berg"));
    const Json body = batchOf(twoSales(), Json::array(), Json::array({customer->toJson()}));

    // The same request arriving twice on the way, and the device sending it again itself.
    fake.failNext(Fake::Endpoint::batch, Fake::Fault::duplicateDelivery());
    // The fault applies to this request alone and delivers it twice; the resend below adds one
    // more. That makes the 3 receipts, and the 3 deliveries counted on the first sale.
    const Exchange first = send("POST", kBatch, body);
    const Exchange again = send("POST", kBatch, body);
    EXPECT_EQ(fake.received(Fake::Endpoint::batch), 3);
    ASSERT_EQ(fake.sales().size(), 2u);
    ASSERT_EQ(fake.customers().size(), 1u);
    for (const Exchange *exchange : {&first, &again}) {
        ASSERT_TRUE(exchange->reply);
        const nlohmann::json rows = exchange->body()["data"]["sell_requests"];
        ASSERT_EQ(rows.size(), 2u);
        // Both answers are compared with the same stored ids, so the device gets a usable
        // acceptance even when its first answer was lost and it has to ask again.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(isAccepted(rows[i]));
            EXPECT_EQ(rows[i]["data"]["id"], fake.sales()[i].id) << "the first stored id, every time";
        }
    }
    EXPECT_EQ(fake.sales()[0].deliveries, 3);

    // Refusing duplicates: the sale gets an error row, the customer the "already known" row.
    fake.setDuplicatePolicy(Fake::DuplicatePolicy::refuse);
    // Nothing is reset in between, so the records from the earlier deliveries are the duplicates
    // refused here.
    const nlohmann::json refused = send("POST", kBatch, body).body()["data"];
    // The whole row is compared, so an extra key such as "data" would fail the test. Key order
    // does not matter for this JSON type.
    EXPECT_EQ(refused["sell_requests"][0],
              (nlohmann::json{{"status_code", 409}, {"status", "error"}, {"sync_status", 1}, {"message", "Already stored."},
                    {"local_id", "AB-0001"}}));
    // Unlike the sale's 409, the customer's row says 200; only status and sync_status tell it from
    // an acceptance.
    EXPECT_EQ(refused["add_customer_requests"][0],
              (nlohmann::json{{"status_code", 200}, {"status", "error"}, {"sync_status", 1}, {"message", "Already stored."},
                    {"local_id", "c-9"}}));
    EXPECT_EQ(fake.sales().size(), 2u);
    EXPECT_EQ(fake.customers().size(), 1u);
}

// Each fault of the batch: what the device sees, what the server kept, and that a clean
// resend afterwards leaves every sale stored exactly once under its first id.
TEST_F(SyncFakeTest, BatchFaultsAndTheCleanResendAfterThem)
{
    struct Case {
        const char *name;
        Fake::Fault fault;
        int errorStatus;  // -1: a reply arrived; kCutOff: the answer broke off (the client's error)
        // What the server holds before the resend. It can differ from what the device was told: a
        // partial acknowledgement stores 2 sales but answers for 1.
        std::size_t storedAfterFault;
        // Looked at only when a reply arrived, so it is 0 in the cases that raise.
        std::size_t rowsInReply;
        bool committed;
    };
    const Case cases[] = {
        {"lost reply", Fake::Fault::lostReply(), kCutOff, 2, 0, true},
        {"500 before storing", Fake::Fault::serverError(false), 500, 0, 0, false},
        {"500 after storing", Fake::Fault::serverError(true), 500, 2, 0, true},
        {"time-out after storing", Fake::Fault::timeOut(true), 0, 2, 0, true},
        {"time-out before storing", Fake::Fault::timeOut(false), 0, 0, 0, false},
        {"partial acknowledgement", Fake::Fault::partialAcknowledgement(1), -1, 2, 1, true},
        {"duplicate delivery", Fake::Fault::duplicateDelivery(), -1, 2, 2, true},
        {"401", Fake::Fault::unauthorized(), 401, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, client and fake, so ids, counters and unused faults
        // cannot carry over from the case before. The fixture's own pair plays no part in this
        // loop.
        LoopbackClient client;
        ASSERT_TRUE(client.startLoopback());
        Fake caseFake(client.backend);
        int caseCommits = 0;
        int arrivals = 0;
        caseFake.onCommitted = [&caseCommits](Fake::Endpoint) { ++caseCommits; };
        // Every arrival is seen before the server stores anything, whatever the fault.
        caseFake.onReceived = [&](Fake::Endpoint, const RecordedRequest &request) {
            ++arrivals;
            EXPECT_EQ(request.path, kBatch);
            // Checked for the first arrival only, since later ones, such as the clean resend, may
            // find sales already stored.
            if (arrivals == 1)
                EXPECT_TRUE(caseFake.sales().empty());
        };
        // Mirrors the fixture's send(), but through this case's client; the fixture's would reach
        // the other back-end.
        auto post = [&client](const Json &body) {
            RequestOptions options;
            options.receiveTimeout = std::chrono::milliseconds(400);
            Exchange exchange;
            try {
                exchange.reply = runTask(client.http->post(kBatch, body, options));
            } catch (const HttpClientError &error) {
                exchange.errorStatus = error.statusCode();
            }
            return exchange;
        };
        const Json body = batchOf(twoSales());

        caseFake.failNext(Fake::Endpoint::batch, c.fault);
        const Exchange faulted = post(body);
        // The status of a broken-off answer depends on how much of it had been read, so the test
        // asks only that the request raised, not with which number.
        if (c.errorStatus == kCutOff)
            EXPECT_NE(faulted.errorStatus, -1) << "the request raised";
        else
            EXPECT_EQ(faulted.errorStatus, c.errorStatus);
        if (c.errorStatus == -1)
            EXPECT_EQ(faulted.body()["data"]["sell_requests"].size(), c.rowsInReply);
        EXPECT_EQ(caseFake.sales().size(), c.storedAfterFault);
        // The duplicate fault doubles the request by itself, hence 2. In the other cases a second
        // receipt would mean that the client had retried on its own. Requests turned away with 401
        // are counted too.
        EXPECT_EQ(caseFake.received(Fake::Endpoint::batch), c.fault.kind == Fake::FaultKind::duplicateDelivery ? 2 : 1)
            << "the client did not quietly send it again";
        // Compares whether anything was committed, not how often, so the duplicate delivery needs
        // no count of its own.
        EXPECT_EQ(caseCommits > 0, c.committed);
        EXPECT_EQ(arrivals, caseFake.received(Fake::Endpoint::batch));
        // Stays empty where the fault struck before storing. The ids are then given by the resend,
        // and the comparison below is skipped for lack of an earlier one.
        std::vector<std::int64_t> firstIds;
        for (const auto &stored : caseFake.sales())
            firstIds.push_back(stored.id);

        // The fault was used up by the first request, so the unchanged body now meets a normal
        // back-end.
        const Exchange clean = post(body);
        ASSERT_TRUE(clean.reply);
        const nlohmann::json rows = clean.body()["data"]["sell_requests"];
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(caseFake.sales().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(isAccepted(rows[i]));
            EXPECT_EQ(rows[i]["data"]["id"], caseFake.sales()[i].id);
            if (i < firstIds.size())
                EXPECT_EQ(caseFake.sales()[i].id, firstIds[i]) << "a resend never gives a new id";
        }
        client.stopLoopback();
    }
}

// Starts from one sale of quantity 2 and returns 1 of it. The remaining 1 is the limit that the
// later refusals are measured against.
TEST_F(SyncFakeTest, ReturnsAreCheckedAgainstTheSaleStoredOnceAndRefusedDefinitely)
{
    ASSERT_TRUE(send("POST", kBatch, batchOf({cashSale(QStringLiteral("AB-0001"))})).reply);
    const std::int64_t saleId = fake.sale(QStringLiteral("AB-0001"))->id;
    // A return refers to the server's id of the sold line, which the test learns only by looking
    // the sale up.
    const nlohmann::json soldLine = lookup(QStringLiteral("AB-0001")).body()["data"][0]["sell_lines"][0];
    // The local id, quantity and parent vary per call; the total follows at 10 a piece. Each new
    // attempt needs a new local id, or it would be taken for a repeat of a stored return.
    auto returnBody = [&](const char *localId, double quantity, std::int64_t parent) {
        Json line{{"sell_line_id", soldLine["id"]}, {"quantity", quantity}, {"unit_price_inc_tax", 10},
                  {"product_id", "15"}, {"variation_id", "31"}};
        return Json{{"is_sync", false}, {"sell_type", 1}, {"transaction_id", parent}, {"invoice_no", "AB-0001"},
                    {"products", Json::array({line})}, {"final_total", quantity * 10}, {"location_id", "1"},
                    {"local_id", localId}};
    };

    const Exchange accepted = send("POST", kReturn, returnBody("RN-AB-0001", 1, saleId));
    ASSERT_TRUE(accepted.reply);
    // This endpoint answers with the row itself, not with lists under "data" as the batch does, so
    // the row can go to isAccepted() directly.
    const nlohmann::json row = accepted.body();
    ASSERT_TRUE(isAccepted(row)) << row.dump();
    EXPECT_EQ(row["data"]["type"], "sell_return");
    EXPECT_EQ(row["data"]["return_parent_id"], saleId);
    EXPECT_EQ(row["data"]["local_id"], "RN-AB-0001");
    EXPECT_EQ(row["data"]["location_id"], "1");
    EXPECT_EQ(row["data"]["status"], "final");
    EXPECT_EQ(row["data"]["final_total"], "10.0000");

    // The look-up shows the returned quantity on the line, and the return as a row of its own.
    const nlohmann::json afterReturn = lookup(QStringLiteral("AB-0001")).body()["data"];
    // A look-up by the sale's invoice number now gives two rows, the sale first and its return
    // second.
    ASSERT_EQ(afterReturn.size(), 2u);
    EXPECT_EQ(afterReturn[0]["sell_lines"][0]["quantity_returned"], "1.0000");
    EXPECT_EQ(afterReturn[1]["type"], "sell_return");
    EXPECT_EQ(afterReturn[1]["local_id"], "RN-AB-0001");

    // The same return again: the stored one, not a second.
    const Exchange again = send("POST", kReturn, returnBody("RN-AB-0001", 1, saleId));
    // The repeat asks for the last remaining piece, but its local id is known: it gets the first
    // return's id, and only the delivery count rises to 2.
    EXPECT_EQ(again.body()["data"]["id"], row["data"]["id"]);
    EXPECT_EQ(fake.returns().size(), 1u);
    EXPECT_EQ(fake.saleReturn(QStringLiteral("RN-AB-0001"))->deliveries, 2);

    // Definite rejections come with HTTP 200, a 4xx row, sync status 2 and no data; nothing is
    // stored and the sale is left as it was.
    struct Refusal {
        const char *name;
        Json body;
        int statusCode;
        const char *message;
    };
    // Of 2 sold, 1 is already returned, so asking for 2 exceeds the 1 left. The second body asks
    // for a permitted quantity but names a sale id that does not exist.
    const Refusal refusals[] = {
        {"more than is left", returnBody("RN-AB-0001#2", 2, saleId), 422,
         "The quantity to return exceeds what was sold."},
        {"unknown sale", returnBody("RN-AB-0001#3", 1, saleId + 999), 404, "The sale to return was not found."},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const Exchange refused = send("POST", kReturn, refusal.body);
        ASSERT_TRUE(refused.reply);
        // The refusal code sits in the row while HTTP says 200, so the client does not raise. A
        // caller has to read the row to notice the refusal.
        EXPECT_EQ(refused.reply->statusCode, 200);
        EXPECT_EQ(refused.body(), (nlohmann::json{{"status_code", refusal.statusCode}, {"status", "error"},
                                        {"sync_status", 2}, {"message", refusal.message}}));
    }
    EXPECT_EQ(fake.returns().size(), 1u);
    EXPECT_EQ(lookup(QStringLiteral("AB-0001")).body()["data"][0]["sell_lines"][0]["quantity_returned"], "1.0000");

    // A told rejection, once with the back-end's HTTP 200 and once with an error status.
    fake.failNext(Fake::Endpoint::sellReturn, Fake::Fault::rejection(QStringLiteral("Closed period")));
    fake.failNext(Fake::Endpoint::sellReturn, Fake::Fault::rejection(QStringLiteral("Closed period"), 422));
    // Faults queued for an endpoint are used in order: this request meets the one with HTTP 200,
    // the next the one with 422. The piece asked for is still available, so only the fault refuses
    // it.
    const Exchange told = send("POST", kReturn, returnBody("RN-AB-0001#4", 1, saleId));
    ASSERT_TRUE(told.reply);
    EXPECT_EQ(told.body()["message"], "Closed period");
    EXPECT_EQ(told.body()["sync_status"], 2);
    // The same local id may be used again because the rejected attempt stored nothing. This time
    // the error status makes the client raise.
    EXPECT_EQ(send("POST", kReturn, returnBody("RN-AB-0001#4", 1, saleId)).errorStatus, 422);
    EXPECT_EQ(fake.returns().size(), 1u);
}

TEST_F(SyncFakeTest, LookupFaultsAndTheInventorySnapshotTheDeviceAccepts)
{
    ASSERT_TRUE(send("POST", kBatch, batchOf({cashSale(QStringLiteral("AB-0001"))})).reply);

    // Three faults are queued at once and each look-up uses up one, so the order of the checks
    // below must follow this order. The fourth look-up finds the queue empty and succeeds.
    fake.failNext(Fake::Endpoint::sellLookup, Fake::Fault::serverError());
    fake.failNext(Fake::Endpoint::sellLookup, Fake::Fault::unauthorized());
    fake.failNext(Fake::Endpoint::sellLookup, Fake::Fault::lostReply());
    EXPECT_EQ(lookup(QStringLiteral("AB-0001")).errorStatus, 500);
    EXPECT_EQ(lookup(QStringLiteral("AB-0001")).errorStatus, 401);
    EXPECT_NE(lookup(QStringLiteral("AB-0001")).errorStatus, -1) << "the lost answer raised";
    EXPECT_EQ(lookup(QStringLiteral("AB-0001")).body()["data"].size(), 1u);

    // A twin planted on the server: the look-up gives both rows, a resend still stores nothing.
    const std::int64_t twin = fake.plantSale(saleElement(*cashSale(QStringLiteral("AB-0001"))));
    const nlohmann::json rows = lookup(QStringLiteral("AB-0001")).body()["data"];
    // Planting skips the check for a known local id, which is how two sales under one invoice
    // number can exist. The original comes first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["id"], twin);
    EXPECT_NE(rows[0]["id"], twin);
    ASSERT_TRUE(send("POST", kBatch, batchOf({cashSale(QStringLiteral("AB-0001"))})).reply);
    // Still 2, the original and its twin: the resend matched a stored sale and did not add a
    // third.
    EXPECT_EQ(fake.sales().size(), 2u);

    StockSnapshotRequest request;
    request.businessId = QStringLiteral("7");
    request.userId = QStringLiteral("5");
    request.locationId = QStringLiteral("1");
    request.requestNonce = QStringLiteral("5f0c1e4e-7f43-4f7a-9f64-1d2b8f1f0a11");
    // Each pair is a variation and its product. Variation 31 is the one sold and gets a stock
    // below; 32 is left unset to see what the answer gives for it.
    request.variations.emplace_back(QStringLiteral("31"), QStringLiteral("15"));
    request.variations.emplace_back(QStringLiteral("32"), QStringLiteral("16"));
    // One invoice the server has stored and one it has never seen, to get both "included" and
    // "absent" in a single answer.
    request.invoices.emplace_back(QStringLiteral("AB-0001"), QString(64, QLatin1Char('b')));
    request.invoices.emplace_back(QStringLiteral("AB-0099"), QString(64, QLatin1Char('c')));
    // Set to the same id as in the request, so that both sides speak of one business.
    fake.setBusinessId(QStringLiteral("7"));
    fake.setStock(QStringLiteral("31"), 85000);

    const Exchange snapshot = send("POST", QStringLiteral("connector/api/inventory-snapshot"), request.toJson());
    ASSERT_TRUE(snapshot.reply);
    // The request goes into the parser along with the answer. The at() calls below throw on a
    // missing entry, so an incomplete snapshot fails the test.
    const StockSnapshotResponse parsed = StockSnapshotResponse::parse(snapshot.body(), request);
    EXPECT_EQ(parsed.invoices.at(QStringLiteral("AB-0001")), QStringLiteral("included"));
    EXPECT_EQ(parsed.invoices.at(QStringLiteral("AB-0099")), QStringLiteral("absent"));
    // Quantities here are whole numbers of ten-thousandths: 2 sold is 20000. The planted twin has
    // the same invoice number, but the effect is that of one sale, not 40000.
    EXPECT_EQ(parsed.stockEffects.at(QStringLiteral("AB-0001")).at(QStringLiteral("31")), 20000);
    // The 85000 set above reads back as 8.5, with the sale of 2 not taken off it. Variation 32,
    // which was given no stock, comes back as 0 and is not left out.
    EXPECT_EQ(parsed.stocks.at(QStringLiteral("31")), 8.5);
    EXPECT_EQ(parsed.stocks.at(QStringLiteral("32")), 0);
}

} // namespace
} // namespace quillomar::test
