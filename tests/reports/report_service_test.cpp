// Reading report replies, and the reports service against the test back-end.
#include "features/reports/data/reports_api.h"
#include "features/reports/domain/report_failure.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/money_literal.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using test::runTask;
using test::ScriptedReply;
using test::operator""_money;

// Puts the body under "data", where ReportResult::fromResponse looks for it. The report key is
// left to the caller, because a missing or wrong key is a case of its own.
json report(json data) { return {{"data", std::move(data)}}; }

TEST(ReportResults, ReadSummaryListsAndSeriesTolerantly)
{
    // The reply mixes readable and unreadable parts. None of them makes the whole report fail:
    // figures become empty, and series points or rows that are not objects are skipped.
    const auto result = ReportResult::fromResponse(
        ReportKey::salesSummary,
        report({{"key", "sales_summary"},
                {"summary", {{"net_sales", " 12.50 "}, {"invoices", 3}, {"bad", "abc"}, {"nan", "NaN"}, {"none", nullptr}}},
                {"series", {{{"value", "7"}}, 5, {{"label", " 2025-03-07 "}, {"value", 120}}, {{"label", "x"}}}},
                {"rows", {{{"a", 1}}, "junk"}},
                {"filters", {{"start_date", "2025-03-01"}}}}));
    EXPECT_EQ(result.key(), ReportKey::salesSummary);
    EXPECT_EQ(result.summary().at(QStringLiteral("net_sales")), 12.5);
    // An unreadable figure keeps its entry with an empty value, so it can still be told apart from
    // one that was not sent.
    EXPECT_FALSE(result.summary().at(QStringLiteral("bad")));
    EXPECT_FALSE(result.summary().at(QStringLiteral("nan")));
    EXPECT_FALSE(result.summary().at(QStringLiteral("none")));
    // summaryValue hides that difference: unreadable and missing figures both count as 0.
    EXPECT_EQ(result.summaryValue(QStringLiteral("bad")), 0);
    EXPECT_EQ(result.summaryValue(QStringLiteral("missing")), 0);
    EXPECT_EQ(result.summaryValue(QStringLiteral("invoices")), 3);
    // The bare 5 is skipped. A point without a label gets an empty one, a point without a value
    // counts as zero, and labels are trimmed.
    EXPECT_EQ(result.series(), (std::vector<ReportPoint>{{QString(), 7_money}, {QStringLiteral("2025-03-07"), 120_money},
                                                          {QStringLiteral("x"), Money()}}));
    // The text "junk" is no row, so one remains; asserted because the next line indexes it.
    ASSERT_EQ(result.rows().size(), 1u);
    EXPECT_EQ(result.rows()[0].number(QStringLiteral("a")), 1);
    EXPECT_FALSE(result.isEmpty());
}

TEST(ReportResults, RefuseRepliesThatAreNotTheExpectedReport)
{
    struct Case {
        json body;
        const char *message;
    };
    // A body whose data is not an object is no report at all. Otherwise the key has to match the
    // report asked for, and the message quotes it as sent, be it a known key, an unknown one or
    // the number 7.
    const std::vector<Case> cases = {
        {json("<html>"), "Not a report"},
        {json({{"data", json::array()}}), "Not a report"},
        {report({{"key", "top_products"}}), "Expected sales_summary, got top_products"},
        {report({{"key", "nonsense"}}), "Expected sales_summary, got nonsense"},
        {report({{"key", 7}}), "Expected sales_summary, got 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.dump());
        try {
            ReportResult::fromResponse(ReportKey::salesSummary, c.body);
            // Reached when the reply was taken without an exception, which fails that case.
            ADD_FAILURE() << "accepted";
        } catch (const ReportFormatError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Without a key the reply is taken as the report asked for.
    EXPECT_TRUE(ReportResult::fromResponse(ReportKey::salesSummary, report(json::object())).isEmpty());
    // A null key counts as no key, so this reply passes too, and a report without figures, series
    // or rows is empty.
    EXPECT_TRUE(ReportResult::fromResponse(ReportKey::salesSummary, report({{"key", nullptr}})).isEmpty());
}

TEST(ReportResults, TakeHourlySalesFromTheReplyOrItsSummary)
{
    // A list with a single point, used below as the summary's hourly series.
    const json hours = {{{"label", "9"}, {"value", 4}}};
    const auto fromSummary =
        ReportResult::fromResponse(ReportKey::salesSummary, report({{"summary", {{"by_hour", hours}}}}));
    EXPECT_EQ(fromSummary.byHour(), (std::vector<ReportPoint>{{QStringLiteral("9"), 4_money}}));
    // The summary's list is not a figure.
    EXPECT_FALSE(fromSummary.summary().at(QStringLiteral("by_hour")));
    // Only a non-zero hourly series: still empty.
    EXPECT_TRUE(fromSummary.isEmpty());

    // The reply's own list wins by being there, even when it is empty; the summary's series is
    // used when the reply has none.
    const auto ownEmpty = ReportResult::fromResponse(
        ReportKey::salesSummary, report({{"by_hour", json::array()}, {"summary", {{"by_hour", hours}}}}));
    EXPECT_TRUE(ownEmpty.byHour().empty());
}

TEST(ReportResults, LabelPaymentRowsByTheirMethod)
{
    // The three rows cover a blank label replaced by the method, a row with neither that stays
    // without a label, and a label of its own that the method must not overwrite.
    const auto result = ReportResult::fromResponse(
        ReportKey::paymentMethods,
        report({{"rows", {{{"label", " "}, {"method", "card"}}, {{"amount", 3}}, {{"label", "Cash"}, {"method", "cash"}}}}}));
    ASSERT_EQ(result.rows().size(), 3u);
    EXPECT_EQ(result.rows()[0].text(QStringLiteral("label")), QStringLiteral("card"));
    EXPECT_FALSE(result.rows()[1].text(QStringLiteral("label")));
    EXPECT_EQ(result.rows()[2].text(QStringLiteral("label")), QStringLiteral("Cash"));
    // Other reports keep their rows as sent.
    const auto other = ReportResult::fromResponse(ReportKey::tax, report({{"rows", {{{"method", "card"}}}}}));
    EXPECT_FALSE(other.rows()[0].text(QStringLiteral("label")));
}

TEST(ReportResults, ReadTopProductsByQuantityAndRevenue)
{
    // The rows already run 5, 2 and none by quantity, but 10, 40 and none by revenue, so the two
    // orders differ.
    const json rows = {{{"name", "Tea"}, {"quantity", "5"}, {"revenue", "10"}},
                       {{"name", " "}, {"quantity", 2}, {"revenue", 40}, {"image_url", "http://x/y.png"}},
                       {{"name", "Cake"}, {"sku", "C1"}}};
    // Without a top_by_revenue list the revenue order is made from the rows themselves: 40, then
    // 10, then the row without revenue.
    const TopProductsResult resorted(ReportResult::fromResponse(ReportKey::topProducts, report({{"rows", rows}})));
    ASSERT_EQ(resorted.byQuantity().size(), 3u);
    EXPECT_EQ(resorted.byQuantity()[0].name, QStringLiteral("Tea"));
    // A blank name is shown as a dash, so the product still has something to display.
    EXPECT_EQ(resorted.byQuantity()[1].name, QStringLiteral("\u2014"));
    EXPECT_EQ(resorted.byQuantity()[1].imageUrl, QStringLiteral("http://x/y.png"));
    // A missing quantity counts as zero and does not drop the product.
    EXPECT_EQ(resorted.byQuantity()[2].quantity, 0);
    EXPECT_EQ(resorted.byQuantity()[2].sku, QStringLiteral("C1"));
    ASSERT_EQ(resorted.byRevenue().size(), 3u);
    EXPECT_EQ(resorted.byRevenue()[0].revenue, 40_money);
    EXPECT_EQ(resorted.byRevenue()[1].name, QStringLiteral("Tea"));
    EXPECT_EQ(resorted.byRevenue()[2].name, QStringLiteral("Cake"));

    // A top_by_revenue list in the reply is used in place of the sorted rows, even though it holds
    // one product and the rows hold three.
    const TopProductsResult own(ReportResult::fromResponse(
        ReportKey::topProducts, report({{"rows", rows}, {"top_by_revenue", {{{"name", "Other"}, {"revenue", 1}}}}})));
    ASSERT_EQ(own.byRevenue().size(), 1u);
    EXPECT_EQ(own.byRevenue()[0].name, QStringLiteral("Other"));
}

TEST(ReportFailures, AreClassedByStatusAndTransportError)
{
    struct StatusCase {
        int status;
        json body;
        ReportFailureKind kind;
    };
    // The body matters for 403, where its error text separates a refused branch from a refused
    // report; a 403 without a body is a refused report. Statuses with no meaning of their own,
    // including 0, count as failed. The status is carried along in the failure.
    const std::vector<StatusCase> statuses = {
        {401, nullptr, ReportFailureKind::unauthenticated},
        {403, {{"error", "location_forbidden"}}, ReportFailureKind::locationForbidden},
        {403, {{"error", "other"}}, ReportFailureKind::forbidden},
        {403, nullptr, ReportFailureKind::forbidden},
        {422, nullptr, ReportFailureKind::invalidFilters},
        {404, nullptr, ReportFailureKind::failed},
        {500, nullptr, ReportFailureKind::failed},
        {0, nullptr, ReportFailureKind::failed},
    };
    for (const auto &c : statuses) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ReportFailure::fromStatus(c.status, c.body), ReportFailure(c.kind, c.status));
    }
    struct KindCase {
        HttpErrorKind kind;
        ReportFailureKind failure;
    };
    // Timeouts and unknown errors count as offline along with a failed connection. A bad
    // certificate, a bad response or a cancelled request does not, as those do not show that the
    // network is away.
    const std::vector<KindCase> kinds = {
        {HttpErrorKind::ConnectionError, ReportFailureKind::offline},
        {HttpErrorKind::ConnectionTimeout, ReportFailureKind::offline},
        {HttpErrorKind::SendTimeout, ReportFailureKind::offline},
        {HttpErrorKind::ReceiveTimeout, ReportFailureKind::offline},
        {HttpErrorKind::Unknown, ReportFailureKind::offline},
        {HttpErrorKind::BadCertificate, ReportFailureKind::failed},
        {HttpErrorKind::BadResponse, ReportFailureKind::failed},
        {HttpErrorKind::Cancelled, ReportFailureKind::failed},
    };
    for (const auto &c : kinds) {
        SCOPED_TRACE(HttpClientError::kindName(c.kind).toStdString());
        // No response came with the error, so the expected failure has no status.
        EXPECT_EQ(ReportFailure::fromTransportError(HttpClientError(c.kind, std::nullopt)), ReportFailure(c.failure));
    }
    // When the error does carry a response, its status and body decide: BadResponse alone would be
    // failed, but with this 403 it becomes locationForbidden.
    HttpResponse reply;
    reply.statusCode = 403;
    reply.data = {{"error", "location_forbidden"}};
    EXPECT_EQ(ReportFailure::fromTransportError(HttpClientError(HttpErrorKind::BadResponse, std::nullopt, reply)),
              ReportFailure(ReportFailureKind::locationForbidden, 403));
    // A missing status is written as null.
    EXPECT_EQ(ReportFailure(ReportFailureKind::offline).toString(), QStringLiteral("ReportFailure(offline, null)"));
    EXPECT_EQ(ReportFailure(ReportFailureKind::forbidden, 403).toString(),
              QStringLiteral("ReportFailure(forbidden, 403)"));
}

// Runs the real client against a scripted back-end on the loopback address, so requests and
// replies pass through the HTTP layer.
class NetworkReportsApiTest : public ::testing::Test, public test::LoopbackClient {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // back-end or with api unset.
        ASSERT_TRUE(startLoopback());
        api = std::make_unique<NetworkReportsApi>(http);
    }
    void TearDown() override
    {
        // The service goes first, because it was built on the HTTP client that belongs to the
        // loopback set-up.
        api.reset();
        stopLoopback();
    }
    // The failure a request raised, or nothing when it succeeded.
    template <typename T>
    std::optional<ReportFailure> failureOf(QCoro::Task<T> &&task)
    {
        // runTask drives the coroutine to its end and lets its exception through. Just
        // ReportFailure is turned into a value; any other type escapes and fails the test, which
        // is how an unclassed error shows up.
        try {
            runTask(std::move(task));
        } catch (const ReportFailure &failure) {
            return failure;
        }
        return std::nullopt;
    }

    std::unique_ptr<NetworkReportsApi> api;
};

TEST_F(NetworkReportsApiTest, FetchesTheCatalogueAndAReportWithItsQuery)
{
    // The reports are scripted in reverse, so the check below also shows that the fetched
    // catalogue is put in key order.
    backend.on("GET", "connector/api/pos/reports",
               ScriptedReply::json({{"data", {{"reports", {"stock", "sales_summary"}}, {"today", "2025-03-07"}}}}));
    const auto catalog = runTask(api->catalog());
    EXPECT_EQ(catalog.reports(), (std::vector<ReportKey>{ReportKey::salesSummary, ReportKey::stock}));
    const auto catalogRequest = backend.lastRequest();
    ASSERT_TRUE(catalogRequest);
    // The catalogue is asked for without filters.
    EXPECT_TRUE(catalogRequest->query.empty());
    EXPECT_EQ(catalogRequest->header("Accept"), QByteArray("application/json"));

    // The key has to match the report requested, or the reply would be refused as another report.
    backend.on("GET", "connector/api/pos/reports/top_products",
               ScriptedReply::json({{"data", {{"key", "top_products"}, {"summary", {{"total_revenue", "9.5"}}}}}}));
    const ReportQuery query = {{QStringLiteral("start_date"), QStringLiteral("2025-03-01")},
                               {QStringLiteral("end_date"), QStringLiteral("2025-03-07")},
                               {QStringLiteral("location_id"), QStringLiteral("4")},
                               {QStringLiteral("limit"), QStringLiteral("50")}};
    const auto result = runTask(api->report(ReportKey::topProducts, query));
    // The same figure can be read as a double and as Money; both come from the text "9.5".
    EXPECT_EQ(result.summaryValue(QStringLiteral("total_revenue")), 9.5);
    EXPECT_EQ(result.summaryMoney(QStringLiteral("total_revenue")), 9.5_money);
    const auto reportRequest = backend.lastRequest();
    ASSERT_TRUE(reportRequest);
    EXPECT_EQ(reportRequest->path, QStringLiteral("connector/api/pos/reports/top_products"));
    // The query has to arrive as it was passed in, with nothing added or dropped by the service.
    EXPECT_EQ(reportRequest->query, query);
}

TEST_F(NetworkReportsApiTest, ClassesEveryFailure)
{
    struct Case {
        const char *what;
        ScriptedReply reply;
        std::optional<ReportFailure> failure;
    };
    // The first two replies come with status 200, yet their content is not the report asked for,
    // so they end as failed and keep the 200. A dropped connection has no status at all and counts
    // as offline.
    const std::vector<Case> cases = {
        {"another report", ScriptedReply::json({{"data", {{"key", "stock"}}}}),
         ReportFailure(ReportFailureKind::failed, 200)},
        {"an HTML page", ScriptedReply::text("<html>oops</html>", 200, "text/html"),
         ReportFailure(ReportFailureKind::failed, 200)},
        {"expired sign-in", ScriptedReply::json({{"message", "Unauthenticated."}}, 401),
         ReportFailure(ReportFailureKind::unauthenticated, 401)},
        {"branch refused", ScriptedReply::json({{"error", "location_forbidden"}}, 403),
         ReportFailure(ReportFailureKind::locationForbidden, 403)},
        {"report refused", ScriptedReply::json({{"error", "forbidden"}}, 403),
         ReportFailure(ReportFailureKind::forbidden, 403)},
        {"bad filters", ScriptedReply::json({{"errors", {{"end_date", {"bad"}}}}}, 422),
         ReportFailure(ReportFailureKind::invalidFilters, 422)},
        {"server error", ScriptedReply::text("boom", 500), ReportFailure(ReportFailureKind::failed, 500)},
        {"connection dropped", ScriptedReply::dropped(), ReportFailure(ReportFailureKind::offline)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is scripted anew in each round, so the reply has to be set before the
        // request is made.
        backend.on("GET", "connector/api/pos/reports/sales_summary", c.reply);
        EXPECT_EQ(failureOf(api->report(ReportKey::salesSummary, {})), c.failure);
    }
    // The catalogue follows the same rule: a text where the reports list belongs is refused, and
    // the failure keeps the status 200.
    backend.on("GET", "connector/api/pos/reports", ScriptedReply::json({{"data", {{"reports", "stock"}}}}));
    EXPECT_EQ(failureOf(api->catalog()), ReportFailure(ReportFailureKind::failed, 200));
}

TEST_F(NetworkReportsApiTest, ReportsAnUnreachableBackEndAsOffline)
{
    // Declared outside the block because the address has to outlive the back-end that supplied it.
    QUrl base;
    {
        // Listening for a moment gives a real local address; once the block ends the back-end is
        // destroyed and nothing answers there.
        test::TestBackend gone;
        ASSERT_TRUE(gone.listen());
        base = gone.baseUrl();
    }
    // A client of its own, hiding the fixture's http, since that one still points at a running
    // back-end.
    auto http = std::make_shared<HttpService>(base);
    http->start();
    NetworkReportsApi unreachable(http);
    EXPECT_EQ(failureOf(unreachable.catalog()), ReportFailure(ReportFailureKind::offline));
}

} // namespace
} // namespace quillomar
