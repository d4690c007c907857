// The start-up download of a large shop: 100,000 shop-like products in 200 pages of 500 from
// the loopback test back-end, from the first request to committed boxes (the other 16 requests
// are small). The parts of it are measured apart, to say where the time goes:
//   BM_Download100kProducts       the whole download: requests, replies, records, save
//   BM_FetchProductPages          the 200 GETs through the HTTP client (which parses the JSON)
//   BM_ParseProductPages          parsing the 200 reply bodies alone
//   BM_BuildProductRecords        ProductModel::fromApi over 100,000 parsed rows
//   BM_SaveProductSnapshot        the snapshot save of 100,000 products in one transaction
// Memory: "rss_peak_MB" is the process's peak resident size after the run, "rss_growth_MB" what
// the download added to the resident size while its records were held.
//
// Measured on the development machine (RelWithDebInfo, 8 cores shared with other builds, real
// time; a product page is about 240 KB, 48 MB in all; goal: under 5 s):
//   BM_Download100kProducts   ~2490 ms (the same on 2 cores: the download runs on one thread)
//                             peak RSS ~437 MB; ~351 MB of it the 100,000 records held until the
//                             save (every page's records are held until all pages arrived, so a
//                             failed download replaces nothing)
//   BM_FetchProductPages      ~1140 ms, of which parsing the JSON ~930 ms (BM_ParseProductPages)
//                             and the loopback HTTP itself ~210 ms
//   BM_BuildProductRecords    ~570 ms
//   BM_SaveProductSnapshot    ~1140 ms (encoding, index values and SQLite in one transaction)
// So the JSON parse is about a third of the download, the records a fifth, the save the rest.
#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/products/data/product_model.h"
#include "features/splash/data/startup_download_requests.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "networking/http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"
#include "support/download_backend_fake.h"
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillomar;
using namespace quillomar::test;

constexpr int kProducts = 100000;
constexpr int kPageSize = 500;
const QString kProductsPath = QStringLiteral("connector/api/new_product");

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A product as a shop's catalogue has it: a few texts, prices, stock settings, a category,
// a unit and a variation group with one variation.
nlohmann::json shopProduct(int id)
{
    nlohmann::json product = DownloadBackendFake::product(id);
    product["product_custom_field1"] = "shelf " + std::to_string(id % 40);
    product["brand_id"] = 8;
    product["sub_unit_ids"] = nlohmann::json::array({3});
    return product;
}

// Everything the benchmarks share: the box database, the preference store, the back-end with
// its pre-rendered product pages, and a configured, signed-in device.
struct Shop {
    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    TestBackend backend;
    std::unique_ptr<DownloadBackendFake> fake;
    std::shared_ptr<HttpService> http;
    std::vector<QByteArray> pages;

    Shop()
    {
        CacheStorageManager::setCacheStorage(store);
        runTask(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
        backend.listen();
        fake = std::make_unique<DownloadBackendFake>(backend);
        for (int page = 0; page < kProducts / kPageSize; ++page) {
            nlohmann::json rows = nlohmann::json::array();
            for (int i = 0; i < kPageSize; ++i)
                rows.push_back(shopProduct(page * kPageSize + i + 1));
            const nlohmann::json body = {{"data", rows},
                                         {"meta", {{"current_page", page + 1}, {"per_page", kPageSize}, {"total", kProducts}}}};
            pages.push_back(QByteArray::fromStdString(body.dump()));
        }
        // Pages are rendered once, so the server's own work stays out of the measurement.
        backend.on("GET", kProductsPath, [this](const RecordedRequest &request) {
            const int page = request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt();
            ScriptedReply reply;
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            reply.body = pages.at(std::size_t(std::clamp(page, 1, int(pages.size())) - 1));
            return reply;
        });
        http = std::make_shared<HttpService>(backend.baseUrl());
        http->onInit();
        PosBoxManager().configBox().put(BoxKey(ConfigModel::kBoxKey),
                                        std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                      QStringLiteral("TH-"), 0, 0, QDateTime()));
        runTask(store->write(PreferenceKeys::token, "Bearer bench"));
    }

    std::size_t pageBytes() const
    {
        std::size_t bytes = 0;
        for (const auto &page : pages)
            bytes += std::size_t(page.size());
        return bytes;
    }
};

Shop &shop()
{
    static Shop instance;
    return instance;
}

void BM_Download100kProducts(benchmark::State &state)
{
    Shop &s = shop();
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PosBoxManager().productBox().clear();
        PosBoxManager().variationBox().clear();
        const auto guard = std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(s.http->baseUrl().toString()));
        StartupDownloadContext context;
        auto controller = std::make_unique<PosCacheSyncerController>(
            defineCacheableRequests(context), s.http, downloadOperations(guard, guard->session(), {}));
        const double before = residentMb();
        state.ResumeTiming();

        runTask(controller->synchronize());

        state.PauseTiming();
        if (!controller->isSaved() || PosBoxManager().productBox().length() != kProducts)
            state.SkipWithError("the download did not complete");
        growth = std::max(growth, residentMb() - before);
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["rss_peak_MB"] = peakMb();
    state.counters["reply_MB"] = double(s.pageBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Download100kProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FetchProductPages(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        for (int page = 1; page <= kProducts / kPageSize; ++page) {
            RequestOptions options;
            options.query = {{QStringLiteral("per_page"), QStringLiteral("500")},
                             {QStringLiteral("page"), QString::number(page)}};
            benchmark::DoNotOptimize(runTask(s.http->get(kProductsPath, options)));
        }
    }
}
BENCHMARK(BM_FetchProductPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ParseProductPages(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        for (const auto &page : s.pages)
            benchmark::DoNotOptimize(nlohmann::json::parse(page.constData(), page.constData() + page.size()));
    }
}
BENCHMARK(BM_ParseProductPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::vector<nlohmann::json> parsedRows()
{
    std::vector<nlohmann::json> rows;
    rows.reserve(kProducts);
    for (const auto &page : shop().pages) {
        auto body = nlohmann::json::parse(page.constData(), page.constData() + page.size());
        for (auto &row : body["data"])
            rows.push_back(std::move(row));
    }
    return rows;
}

void BM_BuildProductRecords(benchmark::State &state)
{
    const auto rows = parsedRows();
    for (auto _ : state) {
        CacheableRecords records;
        records.reserve(rows.size());
        for (const auto &row : rows)
            records.push_back(ProductModel::fromApi(row));
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_BuildProductRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveProductSnapshot(benchmark::State &state)
{
    CacheableRecords records;
    for (const auto &row : parsedRows())
        records.push_back(ProductModel::fromApi(row));
    Box &products = PosBoxManager().productBox();
    for (auto _ : state) {
        state.PauseTiming();
        products.clear();
        PosBoxImpl box(products, true);
        state.ResumeTiming();
        PosBoxManager().transaction([&] { PosCacheManager().saveSnapshotToBox(records, box); });
    }
}
BENCHMARK(BM_SaveProductSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
