/*
 * Runs the suspended-sales repository through the real network service against a scripted back end
 * on the loopback, and checks which rows come back as sales. Each test scripts the reply to one
 * GET path, calls fetch with a location and looks at the outcome, in some cases also at the
 * request the back end recorded. A faulty row costs only itself, while a reply that is unusable as
 * a whole turns the load into one error key. SetUp has to start the loopback before the service is
 * built on http.
 */
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/suspended_sales_repository.h"
#include "networking/networking_app_service.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

const QString kSuspendedPath = QStringLiteral("connector/api/pos/suspended");

// One back-end transaction row; fields can be removed or replaced by the caller.
nlohmann::ordered_json suspendedRow(std::int64_t id, const nlohmann::ordered_json &location)
{
    // A braced list of string-keyed pairs becomes a JSON object; the extra braces around the sell
    // line make sell_lines an array holding one object.
    return {{"id", id},
            {"invoice_no", "S-" + std::to_string(id)},
            {"location_id", location},
            {"contact_id", 9},
            {"status", "final"},
            {"final_total", "10.0000"},
            {"sell_lines",
             {{{"product_id", 15}, {"variation_id", 9}, {"quantity", "1"}, {"unit_price", "10"},
               {"unit_price_inc_tax", "10"}, {"id", 3}}}},
            {"payment_lines", nlohmann::ordered_json::array()}};
}

class SuspendedSalesTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startLoopback());
        network_ = std::make_shared<NetworkingAppService>(http);
        network_->start();
    }
    void TearDown() override
    {
        // The service is released before the loopback it talks to is stopped. If SetUp failed
        // early, googletest still calls this, and resetting the null pointer does nothing.
        network_.reset();
        stopLoopback();
    }
    Outcome<SuspendedSalesRepository::Sales, QString> fetch(const QString &location)
    {
        return runTask(SuspendedSalesRepository::network(network_).fetch(location));
    }
    static QStringList numbersOf(const SuspendedSalesRepository::Sales &sales)
    {
        // Keeps the order of the sales. A sale without a number appears as a question mark, so it
        // fails the list comparison instead of the access.
        QStringList numbers;
        for (const auto &sale : sales)
            numbers << sale->invoiceNo.value_or(QStringLiteral("?"));
        return numbers;
    }

private:
    std::shared_ptr<NetworkingAppService> network_;
};

TEST_F(SuspendedSalesTest, RowsOfTheBranchReadAsSuspendedSalesAndBadRowsAreLeftOut)
{
    auto noId = suspendedRow(4, 2);
    noId.erase("id");
    auto noLocation = suspendedRow(5, 2);
    noLocation.erase("location_id");
    auto badPrice = suspendedRow(6, 2);
    badPrice["sell_lines"][0]["unit_price"] = "abc";
    auto textId = suspendedRow(7, 2);
    textId["id"] = "seven";
    // With location 2 asked for, sale 2 falls out for its location 3, and the rows with no id, a
    // text id, an unreadable price or no object at all are skipped. Sale 5 names no location and
    // stays; sale 8 gives its location as text and still matches.
    const nlohmann::ordered_json rows = {suspendedRow(1, 2), suspendedRow(2, 3), noId, noLocation, badPrice,
                                         textId, "not a row", suspendedRow(8, "2")};

    for (const auto &body : {nlohmann::ordered_json(rows), nlohmann::ordered_json{{"data", rows}}}) {
        backend.on("GET", kSuspendedPath, ScriptedReply::json(body));
        // Forgets the request of the previous pass, so that the count of one below holds for each
        // body.
        backend.clearRequests();
        const auto result = fetch(QStringLiteral("2"));
        ASSERT_TRUE(result.isValue()) << result.error().toStdString();
        EXPECT_EQ(numbersOf(result.value()), QStringList({"S-1", "S-5", "S-8"}));
        for (const auto &sale : result.value()) {
            // The row says final, so the status is set while reading and not copied from the row.
            EXPECT_EQ(sale->status, QStringLiteral("suspend"));
            EXPECT_TRUE(sale->isSync);
            EXPECT_TRUE(sale->transactionId);
        }
        ASSERT_EQ(backend.requests().size(), 1u);
        // The location goes out in the query, yet the reply is filtered again: the scripted back
        // end sends sale 2 regardless.
        EXPECT_EQ(backend.requests().front().queryValue(QStringLiteral("location_id")), QStringLiteral("2"));
    }
}

TEST_F(SuspendedSalesTest, WithoutALocationOnlyRowsWithoutOneStayIn)
{
    auto noLocation = suspendedRow(5, 2);
    noLocation.erase("location_id");
    backend.on("GET", kSuspendedPath,
               ScriptedReply::json({{"data", {suspendedRow(1, 2), noLocation, suspendedRow(3, "")}}}));
    const auto result = fetch(QString());
    ASSERT_TRUE(result.isValue());
    EXPECT_EQ(numbersOf(result.value()), QStringList({"S-5", "S-3"}));
    ASSERT_EQ(backend.requests().size(), 1u);
    // Without a location the parameter is left out of the query.
    EXPECT_FALSE(backend.requests().front().queryValue(QStringLiteral("location_id")));
}

TEST_F(SuspendedSalesTest, AnUnusableReplyIsOneLoadFailure)
{
    const struct {
        const char *name;
        ScriptedReply reply;
    } cases[] = {
        {"object without data", ScriptedReply::json({{"rows", nlohmann::ordered_json::array()}})},
        {"data that is no list", ScriptedReply::json({{"data", {{"id", 1}}}})},
        {"error status", ScriptedReply::json({{"error", "no_location"}}, 500)},
        {"connection dropped", ScriptedReply::dropped()},
        {"no JSON", ScriptedReply::text("<html>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.on("GET", kSuspendedPath, c.reply);
        const auto result = fetch(QStringLiteral("2"));
        // The 500 reply carries an error text of its own, and still the caller gets the one common
        // key.
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.error(), QStringLiteral("suspended_sales_load_failed"));
    }
}

} // namespace
} // namespace quillomar::test
