// The further pages of a request, asked for a few at once and built on the thread pool: replies
// that come back out of order, a failing page among them, and a download closed while pages are
// still on their way.
#include "download_fixture.h"

#include "features/products/data/product_model.h"
#include "runtime/detached_task.h"

namespace quillomar::test {
namespace {

const QString kProducts = QStringLiteral("connector/api/new_product");

nlohmann::json products(int count)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int id = 1; id <= count; ++id)
        rows.push_back(DownloadBackendFake::product(id));
    return rows;
}

// The reply the fake gives for one page of the rows, held back for a while.
ScriptedReply lateReply(const nlohmann::json &rows, int page, int delayMs)
{
    nlohmann::ordered_json body;
    nlohmann::json slice = nlohmann::json::array();
    for (std::size_t i = std::size_t(page - 1) * 500; i < rows.size() && i < std::size_t(page) * 500; ++i)
        slice.push_back(rows[i]);
    body["data"] = std::move(slice);
    body["meta"] = {{"current_page", page}, {"per_page", 500}, {"total", rows.size()}};
    ScriptedReply reply = ScriptedReply::json(body);
    reply.delayMs = delayMs;
    return reply;
}

QString productName(const QString &key)
{
    const auto product = PosBoxManager::productBox().get<ProductModel>(BoxKey(key));
    return product ? product->name.value_or(QString()) : QString();
}

using ParallelPagesTest = DownloadTest;

// Page 2 answers last, after pages 3 and 4: the pages still go in page order, so the record that
// a later page sends again under the same key is the one stored, and the row of page 3 that no
// record can be built from is left out and named with its page.
TEST_F(ParallelPagesTest, PagesAnsweredOutOfOrderAreTakenInPageOrder)
{
    nlohmann::json rows = products(1600);
    rows[700]["id"] = 1;  // page 2 sends product 1 again
    rows[700]["name"] = "Product 1 from page 2";
    rows[1100]["id"] = 1;  // and so does page 3, later in the list
    rows[1100]["name"] = "Product 1 from page 3";
    rows[1200]["product_variations"] = 5;  // page 3, row 201: unreadable
    fake_->setList(kProducts, rows);
    fake_->failNext(kProducts, {lateReply(rows, 2, 400)}, 2);

    auto controller = download();

    ASSERT_TRUE(controller->isSaved());
    using Skipped = PosCacheSyncerController::SkippedRow;
    EXPECT_EQ(controller->skippedRows(), (std::vector<Skipped>{{kProducts, 3, 201, QStringLiteral("1201")}}));
    const auto *row = stateOf(*controller, kProducts);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->current(), 4);
    EXPECT_TRUE(row->completedFetch());
    EXPECT_FALSE(row->error());
    // 1600 rows, one unreadable, two sent again under key 1.
    EXPECT_EQ(PosBoxManager::productBox().length(), 1597);
    EXPECT_EQ(productName(QStringLiteral("1")), QStringLiteral("Product 1 from page 3"));
    EXPECT_EQ(productName(QStringLiteral("1600")), QStringLiteral("Product 1600"));
    // Every page was asked for once.
    EXPECT_EQ(requestsTo(kProducts).size(), 4u);
}

// A page that fails among pages already built (and pages still on their way) fails the
// request; nothing of the download is saved, so every box keeps what the last download stored.
TEST_F(ParallelPagesTest, AFailingPageAmongOthersSavesNothing)
{
    fake_->setList(kProducts, products(3));
    ASSERT_TRUE(download()->isSaved());
    ASSERT_EQ(PosBoxManager::productBox().length(), 3);

    const nlohmann::json rows = products(2600);
    fake_->setList(kProducts, rows);
    fake_->failNext(kProducts, {lateReply(rows, 2, 200)}, 2);
    fake_->failNext(kProducts, {ScriptedReply::json({{"message", "busy"}}, 500)}, 4);
    auto controller = download();

    EXPECT_FALSE(controller->isSaved());
    EXPECT_TRUE(controller->hasFailed());
    EXPECT_TRUE(controller->isFetchFinished());
    const auto *row = stateOf(*controller, kProducts);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->error(), QStringLiteral("sync_download_failed_retry"));
    EXPECT_TRUE(row->completedFetch());
    EXPECT_LT(row->current(), 4) << "no page after the failing one counts";
    EXPECT_EQ(PosBoxManager::productBox().length(), 3);
    EXPECT_EQ(productName(QStringLiteral("3")), QStringLiteral("Product 3"));
    EXPECT_FALSE(PosBoxManager::productBox().containsKey(BoxKey(QStringLiteral("4"))));
}

// The download's owner goes (the dialog closed, the program quits) while pages are still being
// answered and built: nothing runs on into the gone controller, nothing is saved, and the next
// download runs as usual.
TEST_F(ParallelPagesTest, ADownloadClosedWhilePagesAreOnTheirWayEndsCleanly)
{
    const nlohmann::json rows = products(3000);
    fake_->setList(kProducts, rows);
    fake_->failNext(kProducts, {lateReply(rows, 3, 300)}, 3);

    auto controller = makeController();
    startDetached(controller->synchronize());
    ASSERT_TRUE(spinUntil([&] {
        for (const auto &request : requestsTo(kProducts))
            if (request.queryValue(QStringLiteral("page")) == QStringLiteral("4"))
                return true;
        return false;
    }));
    controller.reset();
    drainEvents(20);
    spinUntil([] { return false; }, 500);  // the held-back page answers into nothing

    EXPECT_EQ(PosBoxManager::productBox().length(), 0);
    auto next = download();
    EXPECT_TRUE(next->isSaved());
    EXPECT_EQ(PosBoxManager::productBox().length(), 3000);
}

} // namespace
} // namespace quillomar::test
