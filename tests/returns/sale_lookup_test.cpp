// Finding a sale on the back-end for a return, and its returned quantities.
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/sale_lookup_service.h"
#include "networking/networking_app_service.h"
#include "return_samples.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

using ojson = nlohmann::ordered_json;

// A final sale row of the back-end with one line of 2 x 10 (sell line 71).
ojson saleRow(const char *invoiceNo, std::int64_t id = 501, const ojson &location = "1")
{
    // Quantities and prices come as strings and record ids as numbers, so the readers under test
    // have to take both. The defaults describe a row that findFinalSale accepts: location "1" is
    // in the list that service() gives, and quantity_returned "1.0000" is the figure
    // returnedQuantities later reports as 1.0.
    return {{"id", id},
            {"invoice_no", invoiceNo},
            {"type", "sell"},
            {"status", "final"},
            {"location_id", location},
            {"contact_id", 7},
            {"final_total", "20.0000"},
            {"sell_lines",
             {{{"id", 71}, {"product_id", 15}, {"variation_id", 31}, {"quantity", "2"}, {"unit_price", "10"},
               {"unit_price_inc_tax", "10"}, {"quantity_returned", "1.0000"}}}},
            {"payment_lines", ojson::array()}};
}

ojson reply(std::vector<ojson> rows)
{
    // The explicit array keeps the empty case a list: reply({}) yields {"data": []}, where a
    // default-made json value would give null and test another path.
    ojson list = ojson::array();
    for (auto &row : rows)
        list.push_back(std::move(row));
    return {{"data", std::move(list)}};
}

// The fixture draws its client and its scripted back-end from LoopbackClient, as http and backend.
// A test scripts a reply with backend.on, runs a look-up, then reads what was sent from
// backend.requests().
class SaleLookupTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startLoopback());
        network_ = std::make_shared<NetworkingAppService>(http);
        network_->start();
    }
    void TearDown() override
    {
        // Released before the loopback stops, in the reverse of the set-up order, so the fixture
        // does not keep a service on a stopped client.
        network_.reset();
        stopLoopback();
    }
    SaleLookupService service()
    {
        // The lambda supplies the branches stored on this device. With 1 and 3 listed, a row of
        // branch 9 is not found while one of branch 3 is.
        return SaleLookupService(network_, [] { return QStringList{QStringLiteral("1"), QStringLiteral("3")}; });
    }
    SaleLookupResult find(const QString &invoiceNo) { return runTask(service().findFinalSale(invoiceNo)); }
    // A synced sale of this device as the look-up sees it: back-end id 501, sell line 71.
    static std::shared_ptr<SellsRequest> syncedSale(const char *invoiceNo = "INV 5")
    {
        SampleSale s;
        s.lines = {{2, 10, QStringLiteral("15"), 31, 71}};
        s.finalTotal = QStringLiteral("20");
        auto sale = sampleSale(s, QString::fromLatin1(invoiceNo));
        sale->isSync = true;
        sale->transactionId = 501;
        return sale;
    }

private:
    std::shared_ptr<NetworkingAppService> network_;
};

TEST_F(SaleLookupTest, TheInvoiceNumberIsTrimmedAndPercentEncodedInThePath)
{
    // The wildcard accepts any encoded form, so a wrong encoding shows up in the recorded path
    // below and not as an unmatched request.
    backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json(reply({saleRow("INV 5")})));
    const auto result = find(QStringLiteral("  INV 5 "));
    ASSERT_EQ(result.status, SaleLookupStatus::found);
    EXPECT_EQ(result.sale->invoiceNo, QStringLiteral("INV 5"));
    EXPECT_EQ(result.sale->transactionId, 501);
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("connector/api/sell/INV%205"));

    // The characters a URI component keeps stay; the others are encoded as UTF-8.
    EXPECT_EQ(SaleLookupService::encodedInvoice(QStringLiteral("a-b_c.d!e~f*g'h(i)j/k?l#m&é")),
              QStringLiteral("a-b_c.d!e~f*g'h(i)j%2Fk%3Fl%23m%26%C3%A9"));
    // The slashes become %2F, so the number stays one path segment and its dots cannot lead to
    // another endpoint. The look-up's result does not matter here.
    find(QStringLiteral("A/../B"));
    EXPECT_EQ(backend.requests().back().path, QStringLiteral("connector/api/sell/A%2F..%2FB"));
}

TEST_F(SaleLookupTest, FindingAFinalSaleAsATable)
{
    struct Case {
        const char *name;
        QString invoiceNo;
        std::optional<ojson> body; // nothing: no request expected
        SaleLookupStatus status;
        int status_code = 200;
    };
    // Starting from an acceptable row, each variant spoils one field, so the outcome can be put
    // down to that field.
    ojson other = saleRow("INV 5");
    other["type"] = "sell_return";
    ojson draft = saleRow("INV 5");
    draft["status"] = "draft";
    ojson badLine = saleRow("INV 5");
    badLine["sell_lines"][0]["quantity"] = "two";
    // notFound covers answers that could be read but held no single match, such as two final rows
    // with ids 501 and 502, and numbers refused before asking. failed covers an error status or an
    // answer of the wrong shape; one unreadable quantity is enough. Branch 3 arrives as a number
    // and still matches the stored text "3".
    const std::vector<Case> cases = {
        {"blanks", QStringLiteral("   "), std::nullopt, SaleLookupStatus::notFound},
        {"a comma", QStringLiteral("INV,5"), std::nullopt, SaleLookupStatus::notFound},
        {"one final row of an allowed branch", QStringLiteral("INV 5"), reply({saleRow("INV 5", 501, 3)}),
         SaleLookupStatus::found},
        {"two final rows", QStringLiteral("INV 5"), reply({saleRow("INV 5"), saleRow("INV 5", 502)}),
         SaleLookupStatus::notFound},
        {"one of a branch not stored here", QStringLiteral("INV 5"), reply({saleRow("INV 5", 501, "9")}),
         SaleLookupStatus::notFound},
        {"another invoice number", QStringLiteral("INV 5"), reply({saleRow("INV 55")}), SaleLookupStatus::notFound},
        {"a final row of another type", QStringLiteral("INV 5"), reply({other}), SaleLookupStatus::notFound},
        {"a draft", QStringLiteral("INV 5"), reply({draft}), SaleLookupStatus::notFound},
        {"rows that are not maps are skipped", QStringLiteral("INV 5"), reply({ojson(5), saleRow("INV 5")}),
         SaleLookupStatus::found},
        {"an empty list", QStringLiteral("INV 5"), reply({}), SaleLookupStatus::notFound},
        {"data that is a map", QStringLiteral("INV 5"), ojson{{"data", saleRow("INV 5")}}, SaleLookupStatus::failed},
        {"no data", QStringLiteral("INV 5"), ojson{{"rows", ojson::array()}}, SaleLookupStatus::failed},
        {"a row that is no sale", QStringLiteral("INV 5"), reply({badLine}), SaleLookupStatus::failed},
        {"an error status", QStringLiteral("INV 5"), reply({saleRow("INV 5")}), SaleLookupStatus::failed, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is emptied so that the count below belongs to this case alone. The cases
        // without a body come first, before a reply has been scripted.
        backend.clearRequests();
        if (c.body)
            backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json(*c.body, c.status_code));
        const auto result = find(c.invoiceNo);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.sale != nullptr, c.status == SaleLookupStatus::found);
        EXPECT_EQ(backend.requests().size(), c.body ? 1u : 0u);
    }
}

TEST_F(SaleLookupTest, TheServiceMayBeDroppedWhileItsRequestRuns)
{
    backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json(reply({saleRow("INV 5")})).after(30));
    // The service is moved to the heap so that it can be destroyed while its task is pending. The
    // task must therefore hold for itself what it needs after the request, and not reach back
    // through the service.
    auto task = [this] {
        auto dropped = std::make_unique<SaleLookupService>(service());
        auto running = dropped->findFinalSale(QStringLiteral("INV 5"));
        dropped.reset();
        return running;
    }();
    EXPECT_EQ(runTask(std::move(task)).status, SaleLookupStatus::found);
}

TEST_F(SaleLookupTest, AnUnansweredRequestFails)
{
    // No answer at all must read as failed, not notFound, since it says nothing about whether the
    // sale exists.
    backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::dropped());
    EXPECT_EQ(find(QStringLiteral("INV 5")).status, SaleLookupStatus::failed);
}

TEST_F(SaleLookupTest, ReturnedQuantitiesOfASyncedSale)
{
    backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json(reply({saleRow("INV 5")})));
    const auto answer = runTask(service().returnedQuantities(syncedSale()));
    ASSERT_TRUE(answer);
    // The key is the line's index in the local sale, 0, not the sell line id 71; the value is
    // "1.0000" read as a number.
    EXPECT_EQ(*answer, (ReturnSelection{{0, 1.0}}));
    EXPECT_EQ(backend.requests().back().path, QStringLiteral("connector/api/sell/INV%205"));

    struct Case {
        const char *name;
        std::function<void(SellsRequest &)> sale;
        std::function<void(ojson &)> row;
        bool asks;
    };
    // In the first three cases the sale itself rules out a request. In the others the answer
    // arrives but does not fit the sale, and the result is still nothing, not a selection of
    // zeros. Branch 3 is one the service allows, yet the row is refused.
    const std::vector<Case> cases = {
        {"a sale not yet synced", [](SellsRequest &s) { s.isSync = false; }, [](ojson &) {}, false},
        {"a sale without back-end id", [](SellsRequest &s) { s.transactionId.reset(); }, [](ojson &) {}, false},
        {"an invoice number with a comma", [](SellsRequest &s) { s.invoiceNo = QStringLiteral("INV,5"); },
         [](ojson &) {}, false},
        {"another back-end id", [](SellsRequest &) {}, [](ojson &r) { r["id"] = 777; }, true},
        {"another branch", [](SellsRequest &) {}, [](ojson &r) { r["location_id"] = 3; }, true},
        {"no line list", [](SellsRequest &) {}, [](ojson &r) { r.erase("sell_lines"); }, true},
        {"a line that pairs with nothing", [](SellsRequest &) {}, [](ojson &r) { r["sell_lines"][0]["id"] = 72; },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        auto sale = syncedSale();
        c.sale(*sale);
        ojson row = saleRow("INV 5");
        c.row(row);
        backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json(reply({row})));
        EXPECT_EQ(runTask(service().returnedQuantities(sale)), std::nullopt);
        EXPECT_EQ(backend.requests().size(), c.asks ? 1u : 0u);
    }
}

TEST(ServerReturnedFromLines, PairsEachLineOnceAndReadsItsFigure)
{
    struct Case {
        const char *name;
        std::vector<SampleLine> lines;
        const char *backEnd;
        std::optional<ReturnSelection> answer;
    };
    // Without ids given, this line pairs with product 15, variation 31 in the cases below.
    const SampleLine plain{2, 10};
    const SampleLine second{1, 5, QStringLiteral("16"), 32};
    const std::vector<Case> cases = {
        {"by product and variation", {plain, second},
         R"([{"product_id": 16, "variation_id": "32", "quantity_returned": 1},
             {"product_id": "15", "variation_id": 31, "quantity_returned": " 0.5 "}])",
         ReturnSelection{{0, 0.5}, {1, 1}}},
        {"by sell line id", {{2, 10, QStringLiteral("15"), 31, 71}},
         R"([{"id": 70, "quantity_returned": 2}, {"id": "71", "quantity_returned": "2"}])", ReturnSelection{{0, 2}}},
        {"a missing figure counts 0", {plain}, R"([{"product_id": 15, "variation_id": 31}])", ReturnSelection{{0, 0}}},
        {"elements that are not maps are skipped", {plain},
         R"([7, null, {"product_id": 15, "variation_id": 31, "quantity_returned": 1}])", ReturnSelection{{0, 1}}},
        {"two lines of one item answered by two back-end lines", {plain, plain},
         R"([{"product_id": 15, "variation_id": 31}, {"product_id": 15, "variation_id": 31}])", std::nullopt},
        {"no back-end line for a sale line", {plain, second},
         R"([{"product_id": 15, "variation_id": 31}])", std::nullopt},
        {"a negative figure", {plain}, R"([{"product_id": 15, "variation_id": 31, "quantity_returned": -1}])",
         std::nullopt},
        {"a figure that is no number", {plain},
         R"([{"product_id": 15, "variation_id": 31, "quantity_returned": "one"}])", std::nullopt},
        {"an infinite figure", {plain},
         R"([{"product_id": 15, "variation_id": 31, "quantity_returned": "Infinity"}])", std::nullopt},
        {"not a list", {plain}, R"({"product_id": 15})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleSale s;
        s.lines = c.lines;
        EXPECT_EQ(PartialReturnService::serverReturnedFromLines(*sampleSale(s), nlohmann::json::parse(c.backEnd)),
                  c.answer);
    }
}

} // namespace
} // namespace quillomar::test
