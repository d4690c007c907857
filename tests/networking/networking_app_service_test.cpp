/*
 * Checks the exact HTTP request that each service call puts on the wire, and how failures come
 * back to the caller. The fixture builds the service on the loopback client and lets the back-end
 * answer any unscripted request with success. The table tests then clear the recorded requests,
 * run one call to its end and compare the single request left behind. Paths, queries and bodies
 * are compared as raw text, so escaping and key order count. The last test needs no back-end and
 * checks how one path is built.
 */
#include "http_test_helpers.h"

#include "networking/api_constants.h"
#include "networking/networking_app_service.h"

using namespace quillomar;
using namespace quillomar::test;

namespace {

// Stand-ins for the stored return and the batch upload: only what the service reads of them.
struct SampleReturn {
    // An ordered object keeps its keys in insertion order, which the exact body comparison relies
    // on.
    nlohmann::ordered_json json;
    QString id;
    nlohmann::ordered_json toJson() const { return json; }
    QString modelId() const { return id; }
};

struct SampleBatch {
    nlohmann::ordered_json map;
    bool fail = false;
    nlohmann::ordered_json toMap() const
    {
        // Throws before any map exists, which lets a test see what the service does when the batch
        // cannot be turned into JSON.
        if (fail)
            throw std::runtime_error("sale 7 cannot be written");
        return map;
    }
};

class NetworkingAppServiceTest : public BackendFixture {
protected:
    // The base set-up must come first: it creates the store and starts the client that the service
    // is built on.
    void SetUp() override
    {
        BackendFixture::SetUp();
        service = std::make_shared<NetworkingAppService>(http);
        service->start();
        // Lets the table cases run without a script of their own; the loop checks for this success
        // value in each reply.
        backend.setFallback(ScriptedReply::json({{"success", true}}));
    }

    std::shared_ptr<NetworkingAppService> service;
};

TEST_F(NetworkingAppServiceTest, EachOperationSendsItsRequest)
{
    struct Case {
        const char *name;
        // Held as a function so that nothing is sent while the table is built; the call starts
        // only after the loop has cleared the earlier requests.
        std::function<QCoro::Task<HttpResponse>()> call;
        QByteArray method;
        // Compared while still escaped. updateCustomer escapes its id, so "a/b c" becomes
        // a%2Fb%20c and its slash cannot start a new segment. sells expects an id that is escaped
        // already: INV%2F2024%2307 goes out as it is, not escaped again to %252F.
        QString path;
        QString rawQuery;
        QByteArray body;  // exact text; empty for none
    };
    // local_id sits between two other keys on purpose: its value must change from "stale" to the
    // model id while its position stays. The second object lacks the key, so there it must come
    // last.
    nlohmann::ordered_json withLocalId;
    withLocalId["invoice_no"] = "R1";
    withLocalId["local_id"] = "stale";
    withLocalId["final_total"] = 12.5;
    nlohmann::ordered_json withoutLocalId;
    withoutLocalId["invoice_no"] = "R2";
    withoutLocalId["qty"] = 2;
    nlohmann::ordered_json batch;
    batch["sells"] = nlohmann::ordered_json::array();
    // array() makes the outer level a list, while the inner name and value pair becomes an object,
    // giving [{"name":"Ali"}].
    batch["add_customer_requests"] = nlohmann::ordered_json::array({{{"name", "Ali"}}});

    const std::vector<Case> cases = {
        {"updateCustomer",
         [&] { return service->updateCustomer(QStringLiteral("15"), {{"name", "Ali"}, {"mobile", "0500"}}); },
         "PUT", QStringLiteral("connector/api/contactapi/15"), QString(),
         R"({"name":"Ali","mobile":"0500"})"},
        {"updateCustomer keeps the id one segment",
         [&] { return service->updateCustomer(QStringLiteral("a/b c"), nlohmann::json::object()); },
         "PUT", QStringLiteral("connector/api/contactapi/a%2Fb%20c"), QString(), "{}"},
        {"sells with an encoded id", [&] { return service->sells(QStringLiteral("INV%2F2024%2307")); },
         "GET", QStringLiteral("connector/api/sell/INV%2F2024%2307"), QString(), ""},
        {"addSellReturn replaces local_id in place",
         [&] { return service->addSellReturn(SampleReturn{withLocalId, QStringLiteral("RN-R1")}); },
         "POST", QStringLiteral("connector/api/sell-return"), QString(),
         R"({"invoice_no":"R1","local_id":"RN-R1","final_total":12.5})"},
        {"addSellReturn appends local_id",
         [&] { return service->addSellReturn(SampleReturn{withoutLocalId, QStringLiteral("RN-R2#3")}); },
         "POST", QStringLiteral("connector/api/sell-return"), QString(),
         R"({"invoice_no":"R2","qty":2,"local_id":"RN-R2#3"})"},
        {"syncManger without time_stamp", [&] { return service->syncManger(SampleBatch{batch}); },
         "POST", QStringLiteral("connector/api/sync-manger"), QString(),
         R"({"sells":[],"add_customer_requests":[{"name":"Ali"}]})"},
        {"suspendedSales without location", [&] { return service->suspendedSales(QString()); },
         "GET", QStringLiteral("connector/api/pos/suspended"), QString(), ""},
        {"suspendedSales with location 3", [&] { return service->suspendedSales(QStringLiteral("3")); },
         "GET", QStringLiteral("connector/api/pos/suspended"), QStringLiteral("location_id=3"), ""},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one recorded request, so those of the case before must go.
        backend.clearRequests();
        auto result = await(c.call());
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->data["success"], true);
        // Stops the test before front() is called on an empty list.
        ASSERT_EQ(backend.requests().size(), 1u);
        const RecordedRequest &sent = backend.requests().front();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.rawQuery, c.rawQuery);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    }
}

// Covers how the stored value ends up in the query: an absent key and a stored null both give no
// query at all, text is percent-escaped (space to %20, colon to %3A), and a number is written as
// plain digits.
TEST_F(NetworkingAppServiceTest, SyncMangerSendsCreatedAtOnlyWhileTimeStampHoldsAValue)
{
    struct Case {
        const char *name;
        // nullopt leaves the key out of the store, whereas a JSON null is really written to it.
        std::optional<nlohmann::json> stored;
        QString rawQuery;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, QString()},
        {"null", nlohmann::json(nullptr), QString()},
        {"text", nlohmann::json("2024-05-01 10:00:00"), QStringLiteral("created_at=2024-05-01%2010%3A00%3A00")},
        {"number", nlohmann::json(1714557600), QStringLiteral("created_at=1714557600")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store lives through the whole loop, so the key is removed first to keep each case
        // independent of the one before.
        runTask(store->remove(QStringLiteral("time_stamp")));
        if (c.stored)
            runTask(store->write(QStringLiteral("time_stamp"), *c.stored));
        backend.clearRequests();
        ASSERT_TRUE(await(service->syncManger(nlohmann::json::object())).response);
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests().front().rawQuery, c.rawQuery);
    }
}

TEST_F(NetworkingAppServiceTest, ClientErrorsReachTheCallerUnchanged)
{
    // This script takes the place of the fixture's success fallback for this path.
    backend.on("GET", "connector/api/pos/suspended", ScriptedReply::json({{"error", "no_location"}}, 422));
    auto result = await(service->suspendedSales(QStringLiteral("9")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), HttpErrorKind::BadResponse);
    EXPECT_EQ(result.error->response()->data["error"], "no_location");

    // An error of the upload's map form is raised as it is, and nothing is sent.
    backend.clearRequests();
    // The result is never awaited, so this passes only if the exception leaves the call itself
    // instead of being kept in the returned task. The batch's map is empty because fail makes
    // toMap throw before reading it.
    EXPECT_THROW(service->syncManger(SampleBatch{{}, true}), std::runtime_error);
    // Gives a request that was queued by mistake the chance to go out before the list is checked.
    drainEvents();
    EXPECT_TRUE(backend.requests().empty());
}

// The fixed part already ends in a slash, so "12" gives business/12, and an empty id leaves the
// path ending in that slash.
TEST(ApiConstants, CustomerGroupAppendsTheBusinessIdWithoutSeparator)
{
    EXPECT_EQ(ApiConstants::customerGroup(QStringLiteral("12")),
              QStringLiteral("connector/api/customer-group/business/12"));
    EXPECT_EQ(ApiConstants::customerGroup(QString()), QStringLiteral("connector/api/customer-group/business/"));
}

} // namespace
