// The start-up download of a large shop: the local back-end's own catalogue of 100,000
// products (120,000 variations; 441 pages of 500, about 620 MB of JSON), served by the back-end
// in a process of its own over loopback, downloaded by the application's start-up download from
// the first request to the saved snapshot. The parts of it are measured apart, over the same
// back-end's product pages, to say where the time goes:
//   BM_Download100kProducts       the whole download: requests, replies, records, save
//   BM_FetchProductPages          the product pages' GETs through the HTTP client (which parses
//                                 the JSON), the back-end's serving included
//   BM_ParseProductPages          parsing the product pages' bodies alone, each as one tree
//   BM_ReadProductPageRows        reading them as the download does: a compact parse, then
//                                 each row's JSON in turn
//   BM_BuildProductRecords        ProductModel::fromApi over 100,000 parsed rows
//   BM_SaveProductSnapshot        the snapshot save of 100,000 products in one transaction
//   BM_SaveStagedProductSnapshot  the same save of the products staged ahead (as the download
//                                 saves them: stored bytes and index values made on the pool)
// Memory: "rss_peak_MB" is the process's peak resident size after the run, "rss_growth_MB" what
// the download left added to the resident size, "rss_after_MB" the resident size after it.
// The back-end makes its catalogue once per run before the first benchmark (20 to 60 s, not
// measured; see bench_shop.h to keep it across runs).
//
// "till_cpu_s" is the CPU the till spent on every thread, "backend_cpu_s" what the back-end
// spent serving: the till's share apart from the back-end's. "main_cpu_s" is the till's
// interface thread alone (where the save runs).
//
// Measured on the development machine (RelWithDebInfo, real time) on 15 December 2026, with the
// builds of other engineers running (goal: under 10 s on 8 cores, under 25 s on 2, peak RSS
// under 1 GB and under 500 MB at rest after it):
//   Now (each list page kept as its text by the client and read on the pool with a compact
//   JSON reader where its body lies, each row turned into JSON only when its turn comes and
//   freed before the next; as many pages in flight as the pool has cores, 4 to 8):
//   BM_Download100kProducts   Against the build just before, run in turns in the same minutes
//                             (load 13.3 falling to 7.2): 8 cores 13.6 s and 13.8 s (the till
//                             29.0 and 33.4 s of CPU, main_cpu_s 6.9 and 7.3 s, the back-end
//                             2.9 s) where before 16.1 s and 14.6 s (the till 42.6 and 42.3 s);
//                             2 cores (taskset -c 0,1) 18.6 s (the till 30.0 s, main_cpu_s
//                             5.5 s) where before 27.5 s (the till 46.1 s). Peak RSS 621 MB on
//                             8 cores (before 647 MB), 577 MB on 2 (before 610 MB); 618-622 MB
//                             after it. At lower load: 8 cores 10.8 s (load 7.0) and 11.2 s
//                             (load 5.5, the till 26.6 s); 2 cores 15.6 s (load 4.9 to 6.1, the
//                             till 24.2 s).
//                             The parts over the 200 product pages (load 8 to 13):
//                             BM_ParseProductPages 9.4 s, BM_ReadProductPageRows 3.8 s.
//                             Where the till's CPU goes (perf with DWARF call stacks, the till's
//                             threads, 8 cores, the same hour; 44.8 s sampled before, 29.3 s
//                             now): parsing the pages 14.5 s (a whole nlohmann tree per page)
//                             -> 8.1 s (the compact parse 1.3 s, 0.8 s of it a copy of the
//                             body since avoided; each row's JSON 6.4 s);
//                             freeing the JSON 5.3 -> 2.8 s; building the records
//                             (ProductModel::fromApi, VariationModel::fromJson) 7.5 -> 3.6 s
//                             (each row's JSON still in the cache when it is read); stored
//                             bytes, read-back and index values 7.4 -> 7.7 s (half of it the
//                             read-back); the save on the interface thread 6.9 -> 5.2 s; reply
//                             handling 0.8 -> 0.6 s; the rest 2.4 -> 1.3 s. On 8 cores the
//                             save on the interface thread after the last page is now most of
//                             the wall time; on 2 cores the rows' JSON and the stored form.
//   Before (the whole page parsed by the client, four pages in flight), the same hour under
//   perf: 15.1 s on 8 cores (load 1.6 to 2.2; the till 43.6 s of CPU); earlier that day 28.4 s
//   (load 13) on 8 cores and 34.9 s (load 9.4 to 9.7; the till 39.4 s of CPU) on 2 cores.
//   Before that (records built on the interface thread and held decoded until the save): 77.1 s
//   on 8 cores, 99.8 s on 2 cores, peak RSS 2.99 GB.
#include "bench_shop.h"

#include "binding/box_table.h"
#include "features/products/data/product_model.h"
#include "features/splash/data/list_page_text.h"
#include "networking/http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <ctime>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillomar;
using namespace quillomar::bench;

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

// The CPU seconds of this process so far, every thread (user and system).
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU seconds of the calling thread so far (the benchmark's thread is the interface thread
// of the download).
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The device: its box database, its preference store, signed in to the shop's back-end.
struct Shop {
    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    std::shared_ptr<HttpService> http;
    QByteArray authorization;
    std::vector<QByteArray> pages;

    Shop()
    {
        BackendProcess &backend = shopBackend();
        CacheStorageManager::setCacheStorage(store);
        QCoro::waitFor(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
        if (!backend.running())
            return;
        authorization = backend.signIn();
        signInDevice(store, authorization);
        http = std::make_shared<HttpService>(backend.baseUrl());
        http->onInit();
    }

    bool ready() const { return http != nullptr; }

    // The back-end's product pages as it sends them, fetched once.
    const std::vector<QByteArray> &productPages()
    {
        if (pages.empty() && ready()) {
            for (int page = 1; page <= (kShopProducts + kPageSize - 1) / kPageSize; ++page)
                pages.push_back(shopBackend().get(
                    kProductsPath + QStringLiteral("?per_page=%1&page=%2").arg(kPageSize).arg(page), authorization));
        }
        return pages;
    }

    std::size_t pageBytes()
    {
        std::size_t bytes = 0;
        for (const auto &page : productPages())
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
    if (!s.ready()) {
        state.SkipWithError("the local back-end did not start");
        return;
    }
    double growth = 0;
    double after = 0;
    double tillCpu = 0;
    double backendCpu = 0;
    double mainCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PosBoxManager().productBox().clear();
        PosBoxManager().variationBox().clear();
        const double before = residentMb();
        const double tillCpuBefore = ownCpuSeconds();
        const double mainCpuBefore = threadCpuSeconds();
        const double backendCpuBefore = shopBackend().cpuSeconds();
        state.ResumeTiming();

        const bool saved = downloadToSaved(s.http);

        state.PauseTiming();
        tillCpu += ownCpuSeconds() - tillCpuBefore;
        mainCpu += threadCpuSeconds() - mainCpuBefore;
        backendCpu += shopBackend().cpuSeconds() - backendCpuBefore;
        if (!saved || PosBoxManager().productBox().length() != kShopProducts)
            state.SkipWithError("the download did not complete");
        after = residentMb();
        growth = std::max(growth, after - before);
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["rss_after_MB"] = after;
    state.counters["rss_peak_MB"] = peakMb();
    // Where the time went: the till's CPU on every thread, and the back-end's own serving.
    state.counters["till_cpu_s"] = tillCpu / double(state.iterations());
    state.counters["backend_cpu_s"] = backendCpu / double(state.iterations());
    state.counters["main_cpu_s"] = mainCpu / double(state.iterations());
    state.counters["products"] = double(PosBoxManager().productBox().length());
    state.counters["variations"] = double(PosBoxManager().variationBox().length());
}
// First, so that its peak memory is its own.
BENCHMARK(BM_Download100kProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FetchProductPages(benchmark::State &state)
{
    Shop &s = shop();
    const int pages = int(s.productPages().size());
    for (auto _ : state) {
        for (int page = 1; page <= pages; ++page) {
            RequestOptions options;
            options.query = {{QStringLiteral("per_page"), QStringLiteral("500")},
                             {QStringLiteral("page"), QString::number(page)}};
            benchmark::DoNotOptimize(QCoro::waitFor(s.http->get(kProductsPath, options)));
        }
    }
}
BENCHMARK(BM_FetchProductPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ParseProductPages(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        for (const auto &page : s.productPages())
            benchmark::DoNotOptimize(nlohmann::json::parse(page.constData(), page.constData() + page.size()));
    }
}
BENCHMARK(BM_ParseProductPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The product pages read as the download reads them: the compact parse, then each row's JSON
// made and freed in turn.
void BM_ReadProductPageRows(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        std::size_t rows = 0;
        for (const auto &page : s.productPages()) {
            ListPageText list(page);
            list.forEachRow([&rows](const nlohmann::json &row) { rows += row.size(); });
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ReadProductPageRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::vector<nlohmann::json> parsedRows()
{
    std::vector<nlohmann::json> rows;
    rows.reserve(kShopProducts);
    for (const auto &page : shop().productPages()) {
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

void BM_SaveStagedProductSnapshot(benchmark::State &state)
{
    Box &products = PosBoxManager().productBox();
    PosBoxImpl box(products, true);
    StagedRecords records;
    for (const auto &row : parsedRows())
        records.push_back(box.stage(ProductModel::fromApi(row)));
    for (auto _ : state) {
        state.PauseTiming();
        products.clear();
        state.ResumeTiming();
        PosBoxManager().transaction([&] { PosCacheManager().saveSnapshotToBox(records, box); });
    }
}
BENCHMARK(BM_SaveStagedProductSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopShopBackend();
    return 0;
}
