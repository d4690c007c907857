// What a download leaves in the boxes: downloaded records replace synced ones, local unsent
// work stays (with the variation row of an unsent product), and a failing save group leaves
// its boxes as they were.
#include "download_fixture.h"
#include "support/money_literal.h"

#include "features/core/data/model/business_details_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/products/data/product_model.h"
#include "features/products/data/repository/product_repository.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box_database.h"

#include <map>
#include <thread>

namespace quillomar::test {
namespace {

nlohmann::json saleRow(const std::string &invoice, const std::string &total)
{
    return {{"id", 501},        {"invoice_no", invoice},   {"transaction_date", "2026-02-02 10:00:00"},
            {"location_id", 1}, {"contact_id", 201},       {"status", "final"},
            {"final_total", total}, {"sell_lines", nlohmann::json::array()},
            {"payment_lines", nlohmann::json::array()}};
}

nlohmann::json returnRow(const std::string &invoice)
{
    return {{"invoice_no", invoice}, {"final_total", "12.50"}, {"return_parent_id", "77"}, {"location_id", 1}};
}

std::shared_ptr<ProductModel> localProduct(const QString &name)
{
    auto product = ProductModel::fromApi(DownloadBackendFake::product(1));
    product->id.reset();
    product->name = name;
    product->synced = false;
    return product;
}

std::shared_ptr<VariationModel> localVariationRow(const QString &productName)
{
    auto row = VariationModel::fromJson(DownloadBackendFake::variation(1, 1));
    row->variationId.reset();
    row->productName = productName;
    return row;
}

class SnapshotSaveTest : public DownloadTest {
protected:
    static QStringList keysOf(Box &box)
    {
        QStringList keys;
        for (const auto &key : box.keys())
            keys.append(key.isText() ? key.text() : QString::number(key.number()));
        return keys;
    }
};

TEST_F(SnapshotSaveTest, LocalUnsentWorkAndItsVariationRowSurviveTheSnapshot)
{
    // Synced records the back-end no longer lists, and local work it has not seen.
    PosBoxManager::productBox().put(BoxKey("555"), ProductModel::fromApi(DownloadBackendFake::product(555)));
    const auto tea = localProduct(QStringLiteral("Local Tea"));
    PosBoxManager::productBox().put(BoxKey(tea->modelId()), tea);
    PosBoxManager::variationBox().put(BoxKey("Local Tea_Local"), localVariationRow(QStringLiteral("Local Tea")));
    PosBoxManager::variationBox().put(BoxKey("Gone_Local"), localVariationRow(QStringLiteral("Gone")));
    PosBoxManager::variationBox().put(BoxKey("9999"), VariationModel::fromJson(DownloadBackendFake::variation(9999, 555)));
    auto localCustomer = CustomerModel::fromApi(DownloadBackendFake::customer(900));
    localCustomer->id.reset();
    localCustomer->modelUuid = QStringLiteral("local-900");
    localCustomer->synced = false;
    PosBoxManager::customerBox().put(BoxKey("local-900"), localCustomer);
    PosBoxManager::customerBox().put(BoxKey("300"), CustomerModel::fromApi(DownloadBackendFake::customer(300)));
    // A local sale under the invoice number the back-end also lists, and a synced return it
    // no longer lists.
    auto localSale = SellsRequest::fromApi(saleRow("POS-1", "10.0000"));
    localSale->isSync = false;
    PosBoxManager::sellsBox().put(BoxKey("POS-1"), localSale);
    PosBoxManager::sellsBox().put(BoxKey("RN-CN-OLD"), SellReturnRequest::fromApi(returnRow("CN-OLD")));

    fake_->setList(QStringLiteral("connector/api/new_sell"),
                   nlohmann::json::array({saleRow("POS-1", "99.0000"), saleRow("POS-2", "20.0000")}));
    fake_->setList(QStringLiteral("connector/api/list-sell-return"), nlohmann::json::array({returnRow("CN-3")}));
    auto controller = download();
    ASSERT_TRUE(controller->isSaved());

    EXPECT_EQ(keysOf(PosBoxManager::productBox()), (QStringList{"101", "102", "Local Tea_Local"}));
    EXPECT_EQ(keysOf(PosBoxManager::variationBox()), (QStringList{"1001", "1002", "Local Tea_Local"}))
        << "the row of an unsent product stays until the product is uploaded";
    EXPECT_EQ(keysOf(PosBoxManager::customerBox()), (QStringList{"201", "local-900"}));
    EXPECT_EQ(keysOf(PosBoxManager::sellsBox()), (QStringList{"POS-1", "POS-2", "RN-CN-3"}))
        << "sales and returns are pruned together";
    const auto kept = PosBoxManager::sellsBox().get<SellsRequest>(BoxKey("POS-1"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isSynced()) << "the local sale wins over the downloaded one";
    EXPECT_EQ(kept->finalTotal, 10_money);
}

// A return the till sent comes back from the back-end with the till's identity of it and its
// lines: after the download it keeps its number, its items and its customer, whether the till
// held it (its own copy) or only the sale it returns (a till started afresh).
TEST_F(SnapshotSaveTest, ADownloadedReturnKeepsItsNumberLinesAndCustomer)
{
    nlohmann::json sale = saleRow("POS-1", "19.0000");
    sale["sell_lines"] = nlohmann::json::array({{{"id", 9001},
                                                 {"product_id", 15},
                                                 {"variation_id", 31},
                                                 {"quantity", "2.0000"},
                                                 {"quantity_returned", "1.0000"},
                                                 {"unit_price", "9.5000"},
                                                 {"unit_price_inc_tax", "9.5000"}}});
    nlohmann::json sent = returnRow("CN-1017");
    sent["return_parent_id"] = 501;
    sent["final_total"] = "9.5000";
    sent["local_id"] = "RN-POS-1#k1";
    sent["return_lines"] = nlohmann::json::array({{{"sell_line_id", 9001}, {"quantity", "1.0000"}}});
    fake_->setList(QStringLiteral("connector/api/new_sell"), nlohmann::json::array({sale}));
    fake_->setList(QStringLiteral("connector/api/list-sell-return"), nlohmann::json::array({sent, returnRow("CN-3")}));

    auto ownLine = std::make_shared<SellReturnProductRequest>();
    ownLine->sellLineId = 9001;
    ownLine->quantity = std::int64_t(1);
    ownLine->unitPriceIncTax = Money::orZero(9.5);
    ownLine->productId = QStringLiteral("15");
    ownLine->variationId = QStringLiteral("31");
    const auto own = std::make_shared<SellReturnRequest>(501, QStringLiteral("2026-02-02 11:00:00"), QStringLiteral("POS-1"),
                                                         WholeOrReal<Money>::ofWhole(0), QStringLiteral("fixed"),
                                                         SellReturnRequest::Lines{ownLine}, true,
                                                         WholeOrReal<Money>::ofReal(Money::orZero(9.5)), QStringLiteral("Mira"),
                                                         QStringLiteral("1"), QStringLiteral("k1"));

    for (const bool heldHere : {true, false}) {
        SCOPED_TRACE(heldHere ? "the till holds its copy" : "a till started afresh");
        PosBoxManager::sellsBox().clear();
        if (heldHere)
            PosBoxManager::sellsBox().put(BoxKey("RN-POS-1#k1"), own);
        ASSERT_TRUE(download()->isSaved());

        EXPECT_EQ(keysOf(PosBoxManager::sellsBox()), (QStringList{"POS-1", "RN-CN-3", "RN-POS-1#k1"}))
            << "one number for the return, none under the back-end's own";
        const auto kept = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey("RN-POS-1#k1"));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->isSync);
        EXPECT_EQ(kept->transactionId, 501);
        EXPECT_EQ(kept->customerName, heldHere ? QStringLiteral("Mira") : QStringLiteral("Customer 201"));
        ASSERT_TRUE(kept->products);
        ASSERT_EQ(kept->products->size(), 1u);
        const auto &line = *(*kept->products)[0];
        EXPECT_EQ(line.productId, QStringLiteral("15"));
        EXPECT_EQ(line.variationId, QStringLiteral("31"));
        EXPECT_EQ(line.unitPriceIncTax, Money::orZero(9.5));
        EXPECT_EQ(line.sellLineId, 9001);
        EXPECT_FALSE(kept->awaitsLineDetails());

        // A row without the till's identity reads as it always did: its own number, no lines.
        const auto plain = PosBoxManager::sellsBox().get<SellReturnRequest>(BoxKey("RN-CN-3"));
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->products);
    }
}

TEST_F(SnapshotSaveTest, ARowOfAProductThatWasUploadedIsPrunedLikeAnyOther)
{
    auto uploaded = localProduct(QStringLiteral("Sent Tea"));
    uploaded->synced = true;
    PosBoxManager::productBox().put(BoxKey(uploaded->modelId()), uploaded);
    PosBoxManager::variationBox().put(BoxKey("Sent Tea_Local"), localVariationRow(QStringLiteral("Sent Tea")));
    ASSERT_TRUE(download()->isSaved());
    EXPECT_FALSE(PosBoxManager::variationBox().containsKey(BoxKey("Sent Tea_Local")));
}

// Records staged on another thread and saved from their stored form (in a transaction here, or
// on the box database's writer thread) give the product and variation boxes the very index
// values that the same records put whole give: the unsent product's flag, the pending work, the
// products' own indexes and the catalogue's rows.
TEST_F(SnapshotSaveTest, StagedRecordsIndexAsRecordsPutWhole)
{
    auto unsent = localProduct(QStringLiteral("Local Tea"));
    CacheableRecords products = {ProductModel::fromApi(DownloadBackendFake::product(11)),
                                 ProductModel::fromApi(DownloadBackendFake::product(12)), unsent};
    CacheableRecords variations = {VariationModel::fromJson(DownloadBackendFake::variation(21, 11)),
                                   VariationModel::fromJson(DownloadBackendFake::variation(22, 11)),
                                   VariationModel::fromJson(DownloadBackendFake::variation(23, 12)),
                                   localVariationRow(QStringLiteral("Local Tea"))};
    std::vector<QString> productIndexes = {QString::fromLatin1(PosBoxImpl::kUnsyncedIndex),
                                           LocalAccountBoxes::pendingWorkIndex().name};
    for (const auto &index : ProductRepositoryImpl::productIndexes())
        productIndexes.push_back(index.name);
    const std::vector<QString> variationIndexes = {VariationRepositoryImpl::catalogueIndex().name};

    using Values = std::map<QString, std::vector<std::pair<QString, QString>>>;
    const auto valuesOf = [](const Box &box, const std::vector<QString> &indexes) {
        Values out;
        for (const auto &index : indexes) {
            EXPECT_TRUE(box.hasIndex(index)) << index.toStdString();
            box.forEachIndexValue(index, [&](const BoxKey &key, const QString &value) {
                out[index].emplace_back(key.toDisplayString(), value);
            });
        }
        return out;
    };
    struct Case {
        Box &box;
        bool carriesSyncFlag;
        const CacheableRecords &records;
        const std::vector<QString> &indexes;
    };
    for (const Case &c : {Case{PosBoxManager::productBox(), true, products, productIndexes},
                          Case{PosBoxManager::variationBox(), false, variations, variationIndexes}}) {
        SCOPED_TRACE(c.box.name().toStdString());
        PosBoxImpl box(c.box, c.carriesSyncFlag);
        c.box.clear();
        PosBoxManager::transaction([&] { PosCacheManager().saveToBox(c.records, box); });
        const Values whole = valuesOf(c.box, c.indexes);
        EXPECT_FALSE(whole.empty());

        c.box.clear();
        StagedRecords staged;
        std::thread([&] {
            for (const auto &record : c.records)
                staged.push_back(box.stage(record));
        }).join();
        for (const auto &record : staged)
            EXPECT_FALSE(record.stored.isEmpty()) << record.key.toStdString();
        PosBoxManager::transaction([&] { PosCacheManager().saveToBox(staged, box); });
        EXPECT_EQ(valuesOf(c.box, c.indexes), whole);
        EXPECT_EQ(c.box.length(), qsizetype(c.records.size()));

        // And saved as the download saves them, on the box database's writer thread.
        c.box.clear();
        runTask(PosCacheManager().saveSnapshotInBackground(staged, box));
        EXPECT_EQ(valuesOf(c.box, c.indexes), whole);
        EXPECT_EQ(c.box.length(), qsizetype(c.records.size()));
    }
    EXPECT_EQ(PosBoxManager::productBox().indexKeys(QString::fromLatin1(PosBoxImpl::kUnsyncedIndex), QStringLiteral("1")),
              std::vector<BoxKey>{BoxKey(unsent->modelId())});
}

// A large snapshot, planned a slice at a time and written on the writer thread, leaves the box
// as the same records saved in one transaction do; unsent work written once the save has begun
// (while it is planned, or while it is written) survives it, under a downloaded key or not.
TEST_F(SnapshotSaveTest, ALargeSnapshotLeavesWhatOneTransactionLeavesAndSparesWorkWrittenMeanwhile)
{
    Box &customers = PosBoxManager::customerBox();
    PosBoxImpl box(customers, true);
    const auto staged = [&box] {
        StagedRecords out;
        for (int i = 1; i <= 3000; ++i)
            out.push_back(box.stage(CustomerModel::fromApi(DownloadBackendFake::customer(i))));
        return out;
    };
    // Synced customers the download lists again, and some it no longer lists.
    const auto fillBefore = [&customers] {
        customers.clear();
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int i = 1; i <= 1500; ++i)
            entries.emplace_back(BoxKey(QString::number(i)), CustomerModel::fromApi(DownloadBackendFake::customer(i)));
        for (int i = 5000; i < 5100; ++i)
            entries.emplace_back(BoxKey(QString::number(i)), CustomerModel::fromApi(DownloadBackendFake::customer(i)));
        customers.putAll(entries);
    };
    const auto contentOf = [&customers] {
        std::map<QString, QString> out;
        for (const auto &key : customers.keys()) {
            const auto customer = customers.get<CustomerModel>(key);
            out[key.toDisplayString()] = customer ? customer->name.value_or(QStringLiteral("-")) : QStringLiteral("?");
        }
        return out;
    };
    const auto unsent = [](int id) {
        auto customer = CustomerModel::fromApi(DownloadBackendFake::customer(id));
        customer->name = QStringLiteral("Local %1").arg(id);
        customer->synced = false;
        return customer;
    };

    fillBefore();
    PosBoxManager::transaction([&] { PosCacheManager().saveSnapshotToBox(staged(), box); });
    std::map<QString, QString> expected = contentOf();
    ASSERT_EQ(expected.size(), 3000u);

    fillBefore();
    QCoro::Task<> saving = PosCacheManager().saveSnapshotInBackground(staged(), box);
    customers.put(BoxKey(QStringLiteral("7")), unsent(7));
    customers.put(BoxKey(QStringLiteral("5050")), unsent(5050));
    runTask(std::move(saving));
    expected[QStringLiteral("7")] = QStringLiteral("Local 7");
    expected[QStringLiteral("5050")] = QStringLiteral("Local 5050");
    EXPECT_EQ(contentOf(), expected);
    QStringList unsentKeys;
    for (const auto &key : customers.indexKeys(QString::fromLatin1(PosBoxImpl::kUnsyncedIndex), QStringLiteral("1")))
        unsentKeys << key.toDisplayString();
    unsentKeys.sort();
    EXPECT_EQ(unsentKeys, (QStringList{"5050", "7"}));
}

// Passes every write to the box, except that the put of one key fails.
class FailingBox final : public DataBox {
public:
    FailingBox(std::shared_ptr<DataBox> inner, QString failingKey)
        : inner_(std::move(inner)), failingKey_(std::move(failingKey))
    {
    }
    std::optional<QString> put(const QString &key, CacheableRecord record) override
    {
        if (key == failingKey_)
            return QStringLiteral("disk full");
        return inner_->put(key, std::move(record));
    }
    std::optional<QString> pruneTo(const QSet<QString> &keys) override { return inner_->pruneTo(keys); }

private:
    std::shared_ptr<DataBox> inner_;
    QString failingKey_;
};

TEST_F(SnapshotSaveTest, AFailingGroupLeavesItsBoxesAsTheyWereAndStopsTheSave)
{
    ASSERT_TRUE(download()->isSaved());
    PosBoxManager::productBox().put(BoxKey("555"), ProductModel::fromApi(DownloadBackendFake::product(555)));
    fake_->setObject(QStringLiteral("connector/api/business-details"), DownloadBackendFake::businessDetails(7));
    fake_->setList(QStringLiteral("connector/api/new_product"),
                   nlohmann::json::array({DownloadBackendFake::product(103), DownloadBackendFake::product(104)}));
    fake_->setList(QStringLiteral("connector/api/new_contactapi"), nlohmann::json::array({DownloadBackendFake::customer(202)}));

    auto requests = defineCacheableRequests(context_);
    CacheableRequest &products = requests[1];
    products = CacheableRequest([] { return QStringLiteral("connector/api/new_product"); },
                                std::make_shared<FailingBox>(products.box(), QStringLiteral("104")), products.mapper(),
                                false, true);
    const auto g = guard();
    PosCacheSyncerController controller(std::move(requests), http, downloadOperations(g, g->session(), {}));
    runTask(controller.synchronize());

    EXPECT_TRUE(controller.hasFailed());
    EXPECT_FALSE(controller.isSaved());
    EXPECT_TRUE(controller.canTryAgain());
    EXPECT_EQ(stateOf(controller, QStringLiteral("connector/api/new_product"))->error(),
              QStringLiteral("sync_save_failed"));
    EXPECT_FALSE(stateOf(controller, QStringLiteral("connector/api/new_contactapi"))->error());
    EXPECT_EQ(keysOf(PosBoxManager::productBox()), (QStringList{"101", "102", "555"}))
        << "the failing group's puts and prune are undone";
    EXPECT_EQ(keysOf(PosBoxManager::customerBox()), (QStringList{"201"})) << "the groups after it are not saved";
    EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1))
        << "a broken save leaves no proof of a complete cache";
    EXPECT_FALSE(guard()->canUseOffline());
}

// The program quits while the download saves: its controller goes, then the box database closes
// (as at the end of a run), while the products' write is on the writer thread. The close waits
// for that write, so each box holds all of its old content or all of the new, the file is sound,
// no proof of a complete cache is left, and nothing runs on what is gone.
TEST_F(SnapshotSaveTest, AQuitWhileSavingLeavesEachBoxWholeAndTheFileSound)
{
    ASSERT_TRUE(download()->isSaved());
    const QStringList oldProducts = keysOf(PosBoxManager::productBox());
    const QStringList oldCustomers = keysOf(PosBoxManager::customerBox());
    fake_->setList(QStringLiteral("connector/api/new_product"),
                   nlohmann::json::array({DownloadBackendFake::product(103), DownloadBackendFake::product(104)}));
    fake_->setList(QStringLiteral("connector/api/new_contactapi"), nlohmann::json::array({DownloadBackendFake::customer(202)}));

    auto controller = makeController();
    // The first group (the business details) is saved; its notice comes while the next is written.
    bool quit = false;
    const auto watch = PosBoxManager::businessDetailsBox().watch([&] {
        if (std::exchange(quit, true))
            return;
        controller.reset();
        PosBoxManager::closeDatabase();
    });
    runTask(controller->synchronize());
    ASSERT_TRUE(quit);
    EXPECT_EQ(controller, nullptr);

    runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
    EXPECT_EQ(PosBoxManager::database().integrityCheck(), QStringLiteral("ok"));
    const QStringList products = keysOf(PosBoxManager::productBox());
    EXPECT_TRUE(products == (QStringList{"103", "104"}) || products == oldProducts) << products.join(',').toStdString();
    EXPECT_EQ(keysOf(PosBoxManager::customerBox()), oldCustomers) << "the groups after the quit are not saved";
    EXPECT_FALSE(store_->contains(PreferenceKeys::verifiedInitialCacheV1));
}

TEST_F(SnapshotSaveTest, AFailingTransactionsGroupMarksTheSalesAndTheReturnsRows)
{
    fake_->setList(QStringLiteral("connector/api/new_sell"), nlohmann::json::array({saleRow("POS-2", "20.0000")}));
    auto requests = defineCacheableRequests(context_);
    CacheableRequest &sales = requests[8];
    sales = CacheableRequest([] { return QStringLiteral("connector/api/new_sell"); },
                             std::make_shared<FailingBox>(sales.box(), QStringLiteral("POS-2")), sales.mapper(), false,
                             true, QStringLiteral("transactions"));
    const auto g = guard();
    PosCacheSyncerController controller(std::move(requests), http, downloadOperations(g, g->session(), {}));
    runTask(controller.synchronize());

    for (const char *path : {"connector/api/new_sell", "connector/api/list-sell-return"})
        EXPECT_EQ(stateOf(controller, QString::fromLatin1(path))->error(), QStringLiteral("sync_save_failed")) << path;
    EXPECT_EQ(PosBoxManager::productBox().length(), 2) << "the groups before it are saved";
    EXPECT_EQ(PosBoxManager::taxBox().length(), 0) << "the groups after it are not";
    EXPECT_EQ(PosBoxManager::sellsBox().length(), 0);
}

// One row of a list that no record can be built from (a sale whose date is a list of lists, a
// sale nested deeper than any reply may be, a product on the third page whose groups are no
// list) is left out and named; the rest of its list and every other list is saved.
TEST_F(SnapshotSaveTest, AnUnreadableRowIsLeftOutAndTheRestOfItsListIsSaved)
{
    const QString salesPath = QStringLiteral("connector/api/new_sell");
    const QString productsPath = QStringLiteral("connector/api/new_product");
    nlohmann::json listDate = saleRow("POS-2", "20.0000");
    listDate["id"] = 502;
    listDate["transaction_date"] = nlohmann::json::parse(R"([[["2026-01-05"]]])");
    nlohmann::json deep = saleRow("POS-3", "30.0000");
    deep["id"] = 503;
    deep["sell_lines"] = nlohmann::json::parse(std::string(100, '[') + std::string(100, ']'));
    nlohmann::json first = saleRow("POS-1", "10.0000");
    nlohmann::json last = saleRow("POS-4", "40.0000");
    last["id"] = 504;
    fake_->setList(salesPath, nlohmann::json::array({first, listDate, deep, last}));
    nlohmann::json products = nlohmann::json::array();
    for (int id = 1; id <= 1001; ++id)
        products.push_back(DownloadBackendFake::product(id));
    products[1000]["product_variations"] = 5;
    fake_->setList(productsPath, products);

    auto controller = download();
    ASSERT_TRUE(controller->isSaved());
    using Skipped = PosCacheSyncerController::SkippedRow;
    EXPECT_EQ(controller->skippedRows(), (std::vector<Skipped>{{salesPath, 1, 2, QStringLiteral("502")},
                                                               {salesPath, 1, 3, QStringLiteral("503")},
                                                               {productsPath, 3, 1, QStringLiteral("1001")}}));
    EXPECT_FALSE(stateOf(*controller, salesPath)->error());
    EXPECT_FALSE(stateOf(*controller, productsPath)->error());
    EXPECT_EQ(PosBoxManager::sellsBox().length(), 2);
    EXPECT_EQ(PosBoxManager::productBox().length(), 1000);
}

} // namespace
} // namespace quillomar::test
