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
//   BM_SaveStagedProductSnapshot  the same save of the products staged ahead (stored bytes and
//                                 index values made on the pool), all on the interface thread
//   BM_SaveStagedProductSnapshotInBackground  the same save as the download makes it: its SQLite
//                                 work on the box database's writer thread
// Memory: "rss_peak_MB" is the process's peak resident size after the run, "rss_growth_MB" what
// the download left added to the resident size, "rss_after_MB" the resident size after it (at
// rest: once the objects the download let go at its end are deleted), "heap_after_MB" what the
// allocator (mimalloc) holds committed then: live blocks and free pages it has not yet given
// back. Set QUILLOMAR_BENCH_MALLOC_INFO to a file name for the allocator's own statistics.
// The back-end makes its catalogue once per run before the first benchmark (20 to 60 s, not
// measured; see bench_shop.h to keep it across runs).
//
// BM_Download100kProducts runs the download as the splash does, its syncing dialog shown over a
// window (offscreen) and redrawn at every change of the download's state. Goals: under 10 s on
// 8 cores and under 25 s on 2 (taskset -c 0,1); "longest_stall_ms" under 50 ms on both; peak
// RSS under 1 GB and under 500 MB at rest after it.
//
// "till_cpu_s" is the CPU the till spent on every thread, "backend_cpu_s" what the back-end
// spent serving: the till's share apart from the back-end's. "main_cpu_s" is the till's
// interface thread alone, "longest_stall_ms" the longest it went without turning its event loop
// (what a cashier sees as the window not answering), "save_s" the save phase (from the end of
// the fetching to the saved snapshot).
//
// Measured on the development machine (RelWithDebInfo, real time) on 15 December 2026, with the
// builds of other engineers running; each line's "main" is the build before, run in the same
// minutes (goal: under 10 s on 8 cores, under 25 s on 2, peak RSS under 1 GB and under 500 MB
// at rest after it):
//   The interface thread's stalls (set QUILLOMAR_BENCH_STALLS=30 to have each stall of 30 ms
//   or more printed with its time and the CPU the thread used in it, and match it against
//   "perf record -k CLOCK_MONOTONIC -e sched:sched_switch --call-graph dwarf -t <pid>"): most of
//   the longest were the syncing dialog's spinner waiting, off the CPU, inside Qt's raster
//   engine, which splits a large fill over Qt's global thread pool and waits for it, while that
//   pool was full of the download's pages; then adding a page moving every record before it
//   when the list grew, and copying each built page out of its future. With the pages on a pool
//   of the download's own, the list's room made once and the page handed back behind a pointer,
//   at load 25 to 30 (8 cores, the same half hour): longest_stall_ms 73 to 186 where before 571
//   to 774 (the rest is mostly the thread waiting for a core: 1 to 30 ms of CPU in each), 16.7 to
//   18.8 s (before 17.5 to 19.4 s), main_cpu_s 2.5 to 2.8 s, peak RSS 557 to 580 MB, 262 to
//   302 MB at rest. 2 cores (taskset -c 0,1) at load 30: 30.2 s, longest_stall_ms 82, peak
//   492 MB, 230 MB at rest. Later that hour, the machine slower (the same download 29 to 31 s
//   at load 21 to 26): longest_stall_ms 270 to 440, again mostly off the CPU (8 to 12 ms of CPU
//   in the longest); what the thread waits on then is freeing each added page's list (memory of
//   the pool threads' heaps, whose locks it takes) and Qt's fill waiting for its pool's threads.
//   All of it together (the pages read apart, the save on the writer thread, the staged records
//   and the boxes' texts in blocks), nothing else running (load 1.0 to 1.4):
//   BM_Download100kProducts   8 cores: 9.66 s (till_cpu_s 24.1, main_cpu_s 1.43, longest_stall_ms
//                             279, save_s 4.4), peak RSS 529 MB, 242 MB at rest (102 MB of it
//                             live heap); 2 cores (taskset -c 0,1): 13.1 s (till_cpu_s 20.7),
//                             peak 499 MB, 193 MB at rest. At load 7 to 8: 9.72 s and 15.7 s.
//   Each change alone, as measured before they were joined:
//   The save (each save group's SQLite inserts and commit on the box database's writer thread, in
//   key order; the interface thread only plans the writes and then takes the committed entries
//   in at once, a large box rebuilding its indexes when next asked):
//   BM_Download100kProducts   8 cores: 28.7 s at load 13 to 16 (main: 31.1 s); 20.8 s at load
//                             11 (main: 16.7 s); 13.2 s at load 7 to 8. The wall time follows the
//                             machine's load far more than the save. main_cpu_s 3.2 to 3.7 s
//                             (main: 7.0 to 7.8 s), longest_stall_ms 220 to 430 (main: the whole
//                             save, seconds: planning the 100,000 products' writes takes about
//                             50 to 220 ms, taking them in 65 to 140 ms), save_s 5.3 s (the
//                             writer: SQLite for 220,000 rows and their 300 MB), till_cpu_s
//                             45.7 s. Peak RSS 605 MB, 602 MB after it (main: 654 / 642 MB).
//                             2 cores (taskset -c 0,1): 23.4 s at load 12 to 15, 30.7 to 33.6 s
//                             at load 10 to 17 (main: 29.2 s at load 11); main_cpu_s 2.1 to 3.5 s
//                             (main: 5.9 s), longest_stall_ms 240 to 340.
//   BM_SaveStagedProductSnapshot  4.27 s at load 14 (2.29 s at load 9), all of it on the
//                             interface thread (main_cpu_s 3.6 s, 1.8 s at load 9);
//   BM_SaveStagedProductSnapshotInBackground  2.40 s (2.11 s at load 10; 2.76 s before the
//                             writes went in key order, whose commit was 1.4 s against 0.8 s),
//                             main_cpu_s 0.42 s, longest_stall_ms 83 to 205.
//   With the pages read apart (each list page kept as its text by the client and read on the pool with a compact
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
//                             The reading alone, over the 200 product pages (load 8 to 13):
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
//   Memory now (staged records wait for the save in a few blocks of 32 MB, which go back to the
//   system whole after it; the boxes keep their keys and index values in blocks of their own;
//   the save's undo room goes with its transaction), load 9 to 13:
//   BM_Download100kProducts   8 cores: 342 MB at rest (124 MB of it live heap), peak 666 MB,
//                             27.8 s at load 13. 2 cores: 273 MB at rest, peak 598 MB, 40.0 s at
//                             load 10 to 12. Before, the same hour: 641 to 646 MB at rest of
//                             which 194 MB live: the rest was the pool threads' heaps (about
//                             60 MB each), full of the records staged there one allocation each
//                             and held until the save, which the C library kept after it.
//   Before (records' index values made on the pool, the save on the interface thread): 28.4 s
//   at load 13 on 8 cores (main_cpu_s 8.4 s: SQLite's inserts 30 %, the commit 18 %, index
//   inserts 10 %), 34.9 s on 2 cores; peak RSS 650 MB, 638 MB after it.
//   Before that (list pages parsed and built on the pool, four pages of a request in flight):
//   41.3 s on 8 cores (load 14 to 15), 35.9 s on 2 (load 11 to 14); peak RSS 651 MB.
//   Before (pages one at a time, records built on the interface thread and held decoded until
//   the save): 77.1 s on 8 cores (load 4 to 9), 99.8 s on 2; peak RSS 2.99 GB, all of it
//   still resident after it. Its steps then, 8 cores, load 14 to 18, over the back-end's 200
//   product pages: BM_FetchProductPages 38.4 s (one page at a time), BM_ParseProductPages
//   13.0 s, BM_BuildProductRecords 23.9 s, BM_SaveProductSnapshot 10.9 s.
// Before, over 48 MB of generated, cut-down products without variations from an in-process
// fake: the whole download ~2.5 s, peak RSS ~437 MB.
//   16 December 2026, afternoon (the machine shared, load 27 to 52; 2 cores, taskset -c 6,7, the
//   builds on cores 0-5; median of three): without the process-wide trim after the save and
//   on mimalloc, BM_Download100kProducts quiet 24.5 s, longest stall 166 ms (before 25.8 to
//   38.6 s, 206 ms), 185 to 191 MB at rest (before 216 to 220), peak 481 to 483 MB (before 497
//   to 504). The allocators compared first on the build before (one run each, 2 cores of a
//   busy 0-5; memory at rest after the download, then after BM_SalesScreenAfterDownload100kShop):
//   the C library with its trim 233 and 221 MB, without it 259 and 290 MB (6 cores: 247 and
//   311 MB after the download), jemalloc 214 and 239 MB (6 cores: 198), mimalloc 196 and 245 MB
//   (6 cores: 216). The stalls busy are mostly off the CPU: the interface thread waits for a
//   core while the pages are read on the other (20 to 30 ms of CPU in 120 to 250 ms).
//   16 December 2026, later, the page threads at a lower priority than the interface thread (2
//   cores, taskset -c 6,7; "busy" with ../shared/tools/busy-machine -c 0-5): at load 8 to 13,
//   quiet 63.8 ms, 17.1 s (before 51.9 to 168 ms, 17.3 to 17.9 s at load 12 to 13); busy 59.8 ms,
//   26.4 s (before 71.1 ms, 29.7 s): the stalls of 40 to 70 ms with 7 to 23 ms of CPU in them
//   are gone, what is left is CPU of the interface thread's own (the dialog first shown, 60 ms).
//   At load 19 to 27 with another engineer's benchmark sharing cores 6 and 7 no gain showed:
//   busy 206.8 and 251.3 ms, 50.8 and 56.3 s, against 228.2 and 317.0 ms, 43.4 and 48.8 s before
//   in the same minutes (quiet, the same hour: 63.1 to 266 ms, 25.8 to 41.2 s against 101 to
//   168 ms, 27.3 to 35.0 s). Not yet measured at a steady low load.
//   16 December 2026, evening, the machine otherwise idle, taskset -c 6,7, median of three, the
//   page threads at a lower priority: BM_Download100kProducts longest stall quiet 22.0 ms (wall
//   12.1 to 13.5 s), before this day's work (8719d6d8, interleaved) 31.1 ms (13.3 to 15.4 s); busy
//   (busy-machine -c 0-5) 56.9 ms (26.4 to 31.4 s): over the goal.
//   17 December 2026 (taskset -c 6,7, busy-machine -c 0-5, the back-end on cores 0 to 5 as the
//   other machine it stands for; it used to follow the free cores to 6 and 7 and the interface
//   thread then waited up to 25 ms behind it): 102.8, 27.0 and 101.8 ms, 17.5 to 18.6 s. Each
//   stall of 100 ms is the virtual machine's host not running the interface thread's CPU at all:
//   with every core busy, the host stops a virtual CPU for a whole 100 ms period now and then
//   (31 to 40 such stops in 20 s over 8 CPUs with no program of ours running, none with one core
//   left free). bench/real_program/host_stops.py records the stops beside a run and tells
//   each printed stall's share of them: 0 to 15 ms of each long stall was left, the longest stall
//   without them 30 ms.
#include "bench_main.h"
#include "bench_shop.h"
#include "stall_probe.h"

#include "application.h"
#include "binding/box_table.h"
#include "features/splash/presentation/syncing_dialog.h"
#include "features/products/data/product_model.h"
#include "features/splash/data/list_page_text.h"
#include "networking/http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QWidget>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <mimalloc.h>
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

// What the heap holds in live allocations (every arena, and the blocks mapped on their own):
// beside the resident size, it tells memory in use from memory the allocator keeps free.
double heapCommittedMb()
{
    std::size_t elapsedMs = 0, userMs = 0, systemMs = 0, rss = 0, peakRss = 0, commit = 0, peakCommit = 0, faults = 0;
    mi_process_info(&elapsedMs, &userMs, &systemMs, &rss, &peakRss, &commit, &peakCommit, &faults);
    return double(commit) / (1024.0 * 1024.0);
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

// The download as the splash runs it: the syncing dialog shown over the window (offscreen),
// redrawn at every change of the download's state. True when the snapshot was saved.
bool downloadWithDialog(QWidget &window, const std::shared_ptr<HttpService> &http, double *saveSeconds)
{
    const auto guard = std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(http->baseUrl().toString()));
    StartupDownloadContext context;
    auto controller = std::make_shared<PosCacheSyncerController>(defineCacheableRequests(context), http,
                                                                 downloadOperations(guard, guard->session(), {}));
    std::optional<std::chrono::steady_clock::time_point> fetched;
    const auto watch = controller->isFetchFinished.subscribe([&fetched](bool finished) {
        if (finished && !fetched)
            fetched = std::chrono::steady_clock::now();
    });
    QPointer<SyncingDialog> dialog = new SyncingDialog(controller, &window);
    dialog->open();
    QCoro::waitFor(controller->synchronize());
    if (saveSeconds && fetched)
        *saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *fetched).count();
    const bool saved = controller->isSaved.value() && dialog && dialog->findChild<QWidget *>(QStringLiteral("done"));
    delete dialog.data();
    return saved;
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
    double heapAfter = 0;
    double tillCpu = 0;
    double backendCpu = 0;
    double mainCpu = 0;
    double stall = 0;
    double save = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PosBoxManager::productBox().clear();
        PosBoxManager::variationBox().clear();
        const double before = residentMb();
        const double tillCpuBefore = ownCpuSeconds();
        const double mainCpuBefore = threadCpuSeconds();
        const double backendCpuBefore = shopBackend().cpuSeconds();
        // The download starts from the sign-in screen, so the window is up and text has been
        // laid out and drawn (the font database filled, the interface font loaded): a line of
        // text, its first frame drawn before the download is timed.
        QLabel window(QStringLiteral("Sign in"));
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        window.grab();
        state.ResumeTiming();

        // The longest the interface thread went without turning its event loop: what a cashier
        // would see as the window not answering.
        StallProbe probe;
        probe.start();
        double saving = 0;
        const bool saved = downloadWithDialog(window, s.http, &saving);
        stall = std::max(stall, probe.stopMs());
        save += saving;

        state.PauseTiming();
        tillCpu += ownCpuSeconds() - tillCpuBefore;
        mainCpu += threadCpuSeconds() - mainCpuBefore;
        backendCpu += shopBackend().cpuSeconds() - backendCpuBefore;
        if (!saved || PosBoxManager::productBox().length() != kShopProducts)
            state.SkipWithError("the download did not complete");
        // At rest: the objects the download let go at its end (the watcher of its last page
        // holds that page) are deleted, as the application's event loop does at its next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        after = residentMb();
        heapAfter = heapCommittedMb();
        if (const QByteArray path = qgetenv("QUILLOMAR_BENCH_MALLOC_INFO"); !path.isEmpty()) {
            if (FILE *out = std::fopen(path.constData(), "w")) {
                mi_stats_print_out([](const char *text, void *file) { std::fputs(text, static_cast<FILE *>(file)); },
                                   out);
                std::fclose(out);
            }
        }
        growth = std::max(growth, after - before);
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["rss_after_MB"] = after;
    state.counters["rss_peak_MB"] = peakMb();
    state.counters["heap_after_MB"] = heapAfter;
    // Where the time went: the till's CPU on every thread, and the back-end's own serving.
    state.counters["till_cpu_s"] = tillCpu / double(state.iterations());
    state.counters["backend_cpu_s"] = backendCpu / double(state.iterations());
    state.counters["main_cpu_s"] = mainCpu / double(state.iterations());
    state.counters["longest_stall_ms"] = stall;
    state.counters["save_s"] = save / double(state.iterations());
    state.counters["products"] = double(PosBoxManager::productBox().length());
    state.counters["variations"] = double(PosBoxManager::variationBox().length());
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
    Box &products = PosBoxManager::productBox();
    for (auto _ : state) {
        state.PauseTiming();
        products.clear();
        PosBoxImpl box(products, true);
        state.ResumeTiming();
        PosBoxManager::transaction([&] { PosCacheManager().saveSnapshotToBox(records, box); });
    }
}
BENCHMARK(BM_SaveProductSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The shop's products staged for the box as the download stages them.
StagedRecords stagedProducts(const PosBoxImpl &box)
{
    StagedRecords records;
    for (const auto &row : parsedRows())
        records.push_back(box.stage(ProductModel::fromApi(row)));
    return records;
}

// The shop's product box and its products staged for it, as the download stages them.
struct StagedProductSave {
    Box &products = [] () -> Box & {
        shop(); // the box database, when no benchmark before opened it
        return PosBoxManager::productBox();
    }();
    PosBoxImpl box{products, true};
    const StagedRecords records = stagedProducts(box);
};

void BM_SaveStagedProductSnapshot(benchmark::State &state)
{
    StagedProductSave save;
    double mainCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        save.products.clear();
        const double mainCpuBefore = threadCpuSeconds();
        state.ResumeTiming();
        PosBoxManager::transaction([&] { PosCacheManager().saveSnapshotToBox(save.records, save.box); });
        mainCpu += threadCpuSeconds() - mainCpuBefore;
    }
    // All of it on the interface thread: the stall is the whole save.
    state.counters["main_cpu_s"] = mainCpu / double(state.iterations());
}
BENCHMARK(BM_SaveStagedProductSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same save as the download makes it: its SQLite work on the box database's writer thread,
// the interface thread turning its event loop meanwhile.
void BM_SaveStagedProductSnapshotInBackground(benchmark::State &state)
{
    StagedProductSave save;
    double mainCpu = 0;
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        save.products.clear();
        StagedRecords copy = save.records;
        const double mainCpuBefore = threadCpuSeconds();
        state.ResumeTiming();
        StallProbe probe;
        probe.start();
        QCoro::waitFor(PosCacheManager().saveSnapshotInBackground(std::move(copy), save.box));
        stall = std::max(stall, probe.stopMs());
        mainCpu += threadCpuSeconds() - mainCpuBefore;
    }
    state.counters["main_cpu_s"] = mainCpu / double(state.iterations());
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_SaveStagedProductSnapshotInBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // A widget application: the whole download runs with its dialog shown.
    return runBenchmarks<quillomar::Application>(argc, argv,
                                                 {BenchRun::Platform::Offscreen, {}, [] { stopShopBackend(); }});
}
