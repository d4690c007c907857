// The download controller against the loopback back-end: first pages in order, paging, the
// throttle, early stops, and what reaches the boxes.
#include "download_fixture.h"

#include "features/customer/data/model/customer_model.h"
#include "features/products/data/product_model.h"
#include "features/variations/data/variation_model.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"

#include <QSignalSpy>

namespace quillomar::test {
namespace {

// The request path as the download names it for the fake's route.
QString downloadPath(const QString &route)
{
    if (route.endsWith(QLatin1Char('*')))
        return route.chopped(1) + QStringLiteral("7");
    if (route == QLatin1String("connector/api/taxonomy"))
        return route + QStringLiteral("?type=product");
    return route;
}

// The route of a recorded request, as the fake names it.
QString routeOf(const RecordedRequest &request)
{
    // A route ending in * matches every path that begins with the text before it; the others must
    // match exactly. The first match in table order wins.
    for (const auto &route : DownloadBackendFake::routes()) {
        if (route.endsWith(QLatin1Char('*')) ? request.path.startsWith(route.chopped(1)) : request.path == route)
            return route;
    }
    // An unknown path is returned as it is, so it shows up by name when the list of routes is
    // compared.
    return request.path;
}

// A request without a page number counts as a first page too, because some routes, such as the
// units, are asked for without one.
bool isFirstPage(const RecordedRequest &request)
{
    const auto page = request.queryValue(QStringLiteral("page"));
    return !page || *page == QLatin1String("1");
}

TEST_F(DownloadTest, FirstPagesGoOneAtATimeInTableOrderAndEverythingIsSaved)
{
    // A slow first answer: the second request must still wait for it.
    fake_->failNext(DownloadBackendFake::routes()[0],
                    {ScriptedReply::json({{"data", DownloadBackendFake::businessDetails()}}).after(150)});
    std::vector<int> inFlightAtArrival;
    int answered = 0;
    // Requests are numbered from 0, so request i should arrive when exactly i answers are in,
    // which gives 0. If the second were sent during the slow first answer, it would give 1 - 0 =
    // 1.
    QObject::connect(&backend, &TestBackend::requestRecorded, [&](int index) {
        inFlightAtArrival.push_back(index - answered);
    });
    auto controller = makeController();
    // The number of request states stands for the number of answers. That holds here because each
    // list fits on one page; a further page would add a request but no state.
    QObject::connect(controller.get(), &PosCacheSyncerController::changed, [&] {
        answered = int(controller->requestStates().size());
    });
    runTask(controller->synchronize());

    std::vector<QString> firstPages;
    for (const auto &request : backend.requests())
        if (isFirstPage(request))
            firstPages.push_back(routeOf(request));
    // Compares order and count at once: a route that is missing, repeated or out of turn fails.
    EXPECT_EQ(firstPages, DownloadBackendFake::routes());
    for (int i = 0; i < int(inFlightAtArrival.size()); ++i)
        EXPECT_EQ(inFlightAtArrival[i], 0) << "request " << i << " was sent before the one before it was answered";
    EXPECT_EQ(requestsTo(QStringLiteral("connector/api/customer-group/business/7")).size(), 1u);
    EXPECT_EQ(requestsTo(QStringLiteral("connector/api/taxonomy")).front().queryValue(QStringLiteral("type")),
              QStringLiteral("product"));
    EXPECT_FALSE(requestsTo(QStringLiteral("connector/api/unit")).front().queryValue(QStringLiteral("page")));

    // The message reads the error's text, but it is evaluated only when the check fails, and then
    // there is an error to read.
    for (const auto &[key, state] : controller->requestStates())
        EXPECT_FALSE(state.error()) << key.toStdString() << ": " << state.error()->toStdString();
    EXPECT_TRUE(controller->isSaved());
    EXPECT_FALSE(controller->hasFailed());
    EXPECT_TRUE(controller->canCloseSyncDialog());
    EXPECT_EQ(controller->requestStates().size(), 17u);
    EXPECT_EQ(PosBoxManager::productBox().length(), 2);
    EXPECT_EQ(PosBoxManager::variationBox().length(), 2);
    EXPECT_EQ(PosBoxManager::customerBox().length(), 1);
    EXPECT_EQ(PosBoxManager::businessDetailsBox().length(), 1);
    EXPECT_EQ(PosBoxManager::brandBox().length(), 1);
    // The download also sets the current business, as text, from the details it received.
    EXPECT_EQ(*context_.currentBusinessId, QStringLiteral("7"));
}

// At 500 rows a page, 1001 customers need three pages, the last holding a single row. One row
// fewer would need only two.
TEST_F(DownloadTest, ATotalOf1001GivesPagesTwoAndThreeInTheSecondPhase)
{
    nlohmann::json customers = nlohmann::json::array();
    for (int id = 1; id <= 1001; ++id)
        customers.push_back(DownloadBackendFake::customer(id));
    fake_->setList(QStringLiteral("connector/api/new_contactapi"), customers);
    auto controller = download();

    const auto calls = requestsTo(QStringLiteral("connector/api/new_contactapi"));
    ASSERT_EQ(calls.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(calls[page - 1].queryValue(QStringLiteral("page")), QString::number(page));
        EXPECT_EQ(calls[page - 1].queryValue(QStringLiteral("per_page")), QStringLiteral("500"));
    }
    // Pages 2 and 3 come after every first page.
    const auto &all = backend.requests();
    // Searches from the back for the variations' first page, the last of the first phase.
    const auto lastFirstPage = std::find_if(all.rbegin(), all.rend(), [](const RecordedRequest &r) {
        return r.path == QLatin1String("connector/api/variation") && isFirstPage(r);
    });
    const auto pageTwo = std::find_if(all.begin(), all.end(), [](const RecordedRequest &r) {
        return r.path == QLatin1String("connector/api/new_contactapi") && r.queryValue(QStringLiteral("page")) == QStringLiteral("2");
    });
    // Turns the reverse position into a forward index. With 19 requests and the variations at
    // index 16, rend minus the iterator is 17, less one is 16, so page two must come at 17 or
    // later.
    EXPECT_GT(pageTwo - all.begin(), (all.rend() - lastFirstPage) - 1);

    const auto *row = stateOf(*controller, QStringLiteral("connector/api/new_contactapi"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->current(), 3);
    EXPECT_EQ(row->total(), 3);
    EXPECT_TRUE(row->completedFetch());
    // The ids are all different, so the full count shows that the rows of all three pages reached
    // the box and none replaced another.
    EXPECT_EQ(PosBoxManager::customerBox().length(), 1001);
}

TEST_F(DownloadTest, PageCountsAndMissingMeta)
{
    // An empty list that still has its meta is a valid answer: zero pages, and complete at once.
    fake_->setList(QStringLiteral("connector/api/variation"), nlohmann::json::array());
    // Without meta the number of pages cannot be known, so the request counts as failed even
    // though its rows arrived.
    fake_->dropMeta(QStringLiteral("connector/api/cash-register"));
    auto controller = download();
    const auto *empty = stateOf(*controller, QStringLiteral("connector/api/variation"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->total(), 0);
    EXPECT_TRUE(empty->completedFetch());
    const auto *noMeta = stateOf(*controller, QStringLiteral("connector/api/cash-register"));
    ASSERT_NE(noMeta, nullptr);
    EXPECT_EQ(noMeta->error(), translate(QStringLiteral("total_page_fetch_error")));
    EXPECT_TRUE(controller->hasFailed());
    EXPECT_FALSE(controller->isSaved());
    // The products were not the request that failed, yet they are held back too: saving is all or
    // nothing.
    EXPECT_EQ(PosBoxManager::productBox().length(), 0) << "nothing is saved when a request failed";
}

} // namespace
} // namespace quillomar::test
