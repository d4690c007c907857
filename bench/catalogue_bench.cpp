// The catalogue on the paths a cashier waits on, over 100,000 shop-like products sold at one
// branch: opening the boxes and the catalogue panel, one keystroke of search, and a scanned code
// becoming a cart line.
//
// The search and the scan run over a generated shop: unique names from a few hundred words, a
// unique 13-digit variation code and product code each, 40 categories, 60 brands, prices, a tax
// on most, stock at the branch, the branch in the product's locations, and the back-end's
// default picture on most.
// That database is written once, closed and opened again as at start (the opening computes the
// box's catalogue texts), then both benchmarks run over it.
//
//   BM_OpenCatalogue100k    over the store that the start-up download of the local back-end's
//                           100,000 products writes (120,000 variation rows; see bench_shop.h):
//                           the box database opened as at start (every box, which computes
//                           the catalogue texts), then the list controller reads every row's
//                           catalogue text (no row is decoded), works out the branch's
//                           sellable rows, and maps the first 40 tiles. The database is closed
//                           between runs, so the process's heap is warm (a fresh process: see
//                           BM_OpenProductBox100k in box_database_bench)
//   BM_SearchKeystroke100k  one keystroke of a cashier typing product names and codes: the new
//                           filter, the rows that pass it, and the 40 tiles the grid draws
//                           first (counters p50_ms and p95_ms; goal p95 under 16 ms)
//   BM_ScanToCartLine       a code looked up, the add-product event posted and delivered, and
//                           the cart line added (goal under 5 ms; the first scan after a load
//                           builds the code index and is reported on its own as first_scan_ms)
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, other builds running beside, load
// average 5 to 7; BM_OpenCatalogue100k on 15 December 2026 with the builds of eight other
// engineers running, load average 17 to 23):
//   BM_OpenCatalogue100k    8 cores: p50 4.7 s, max 7.7 s, of it the box database's opening
//                           p50 4.3 s, reading the 120,000 catalogue rows 120 ms; 2 cores
//                           (taskset -c 0,1): p50 7.5 s, max 11.0 s, opening p50 7.0 s, rows
//                           1.4 s; resident after it 586 MB. With a large box's bytes kept
//                           in the blocks they were read into, 8 cores at load 9 to 13: p50
//                           2.0 s, max 3.6 s, opening p50 1.7 s (goal: under 300 ms). Before the
//                           opening was counted, over 100,000 generated rows in a box of
//                           their own: 175 to 185 ms, of it reading the catalogue texts 70 ms
//                           With the box opened from the index cache (every later start;
//                           15 December 2026, load average 28 to 31, every engineer building):
//                           8 cores: p50 747 ms, of it the box database's opening p50 283 ms;
//                           2 cores: p50 1.24 s, opening 355 ms. The rows' reading (120,000
//                           catalogue texts unpacked, read_rows_ms) took 1.0 to 1.4 s of it
//                           at that load, 120 ms at load 17 to 23 before. At load 4 to 5:
//                           8 cores p50 256 ms, max 511 ms (the first), opening p50 56 ms,
//                           rows 195 ms; 2 cores p50 183 ms, max 362 ms, opening 51 ms (goal:
//                           under 300 ms). With the box's keys and index values in blocks of
//                           its own (the rows share them as before), 15 December 2026 at load
//                           10 to 12, the build just before measured the same hour: mean 463
//                           -> 285 ms, p50 310 -> 300 ms, opening p50 79 -> 47 ms, resident
//                           after it 232 -> 210 MB. All of that day's changes joined, load
//                           1.4: mean 162 ms, p50 156 ms, opening p50 33 ms
//   BM_SearchKeystroke100k  p50 7.7 to 8.4 ms, p95 8.5 to 9.1 ms, max 9.6 ms (goal: p95 under
//                           16 ms). At load 28 to 31: p50 17.6 ms, p95 41.9 ms, 6.2 ms of CPU
//                           a keystroke on 8 cores; 2 cores p50 18.1 ms, p95 39.7 ms, 6.9 ms CPU
//                           (the wall time is the machine's load: the CPU time is what it was).
//                           At load 4 to 5: 8 cores p50 5.9 ms, p95 6.9 ms; 2 cores p50 5.5 ms,
//                           p95 7.6 ms. At load 10 to 11 (15 December 2026, the box's texts in
//                           blocks of its own), run alone, back to back with the build before:
//                           p50 5.3 and 5.4 ms, p95 6.1 and 6.2 ms; before: p50 5.2, p95 6.1 ms.
//                           With the start's and the download's changes of that day joined,
//                           nothing else running (load 1.1), back to back with the build
//                           before: p50 5.3 ms, p95 6.0 and 5.9 ms; before: p95 6.3 and 6.0 ms
//   BM_ScanToCartLine       p50 0.010 ms, p95 0.011 ms (goal: under 5 ms); the code index is
//                           built once the panel has drawn (68 ms, off the scan's path)
//   On 2 cores (taskset -c 0,1) the same: 177 ms, p95 8.6 ms, 0.011 ms (all three ran on the
//   interface thread alone before the opening was counted). Opening the generated box, which
//   computes the catalogue texts on the thread pool, took 140 to 240 ms on 8 cores and 340 ms
//   on 2.
//   Memory: the box keeps each product's catalogue text beside its bytes (45 MB for 100,000
//   products, computed when the box opens); the list controller's rows share those texts and
//   add 31 MB (their field offsets and search texts). No row is decoded to list the catalogue.
#include "application.h"
#include "bench_main.h"
#include "bench_shop.h"

#include "binding/box_table.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/products/data/repository/product_repository.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "runtime/background_priority.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace quillomar {
namespace {

constexpr int kProducts = 100000;
constexpr int kFirstTiles = 40;

double residentMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

const char *const kWords[] = {"organic", "green", "tea", "coffee", "beans", "espresso", "milk", "oat", "almond",
                              "sugar", "brown", "white", "rice", "pasta", "olive", "oil", "salt", "pepper",
                              "chili", "sauce", "tomato", "cheese", "butter", "bread", "flour", "honey", "jam",
                              "soap", "dish", "shampoo", "paper", "towel", "cotton", "shirt", "socks", "red",
                              "blue", "black", "large", "small", "family", "pack", "classic", "fresh", "dark",
                              "chocolate", "vanilla", "mint", "lemon", "orange"};

QString eanOf(int i)
{
    return QStringLiteral("40%1").arg(1000000000 + i * 7, 11, 10, QLatin1Char('0'));
}

nlohmann::json shopRow(int i, std::mt19937 &random)
{
    auto word = [&] { return std::string(kWords[random() % (sizeof(kWords) / sizeof(*kWords))]); };
    std::string name = word() + " " + word() + " " + word() + " " + std::to_string(100 + i % 900) + "g";
    name[0] = char(std::toupper(name[0]));
    const int category = int(random() % 40) + 1;
    const int brand = int(random() % 60) + 1;
    const double price = 1 + double(random() % 5000) / 100.0;
    return {
        {"variation_id", i + 1},
        {"variation_name", "DUMMY"},
        {"product_id", std::to_string(i + 1)},
        {"product_name", name},
        {"sub_sku", eanOf(i).toStdString()},
        {"sku", "P" + std::to_string(500000 + i)},
        {"type", "single"},
        {"product_variation_id", std::to_string(i + 1)},
        {"category_id", std::to_string(category)},
        {"category", "Category " + std::to_string(category)},
        {"brand_id", brand},
        {"brand_name", "Brand " + std::to_string(brand)},
        {"tax_id", i % 5 == 0 ? nlohmann::json(nullptr) : nlohmann::json(1)},
        {"default_purchase_price", std::to_string(price * 0.7)},
        {"dpp_inc_tax", std::to_string(price * 0.805)},
        {"default_sell_price", std::to_string(price)},
        {"sell_price_inc_tax", std::to_string(price * 1.15)},
        {"not_for_selling", "0"},
        {"product_image_url", i % 10 == 0 ? "https://shop.example.test/uploads/" + std::to_string(i) + ".jpg"
                                          : "https://shop.example.test/img/default.png"},
        {"variation_location_details", {{{"location_id", "1"}, {"qty_available", std::to_string(random() % 200) + ".0000"}}}},
        {"product_locations", {{{"id", 1}, {"location_id", "BL0001"}, {"name", "Main"}}}},
    };
}

// The database with the catalogue, written once and opened again as at start.
struct Catalogue {
    QTemporaryDir dir;
    double openMs = 0;
    Catalogue()
    {
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        const QString path = dir.filePath(QStringLiteral("db"));
        const auto store = std::make_shared<InMemoryProtectedStore>();
        QCoro::waitFor(openBoxDatabase(path, store));
        std::mt19937 random(20261214);
        std::vector<std::pair<BoxKey, RecordPtr>> rows;
        rows.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            auto row = VariationModel::fromJson(shopRow(i, random));
            rows.emplace_back(BoxKey(row->modelId()), std::move(row));
        }
        PosBoxManager::variationBox().putAll(rows);
        rows.clear();
        PosBoxManager::closeDatabase();
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(openBoxDatabase(path, store));
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    static Catalogue &instance()
    {
        static Catalogue catalogue;
        return catalogue;
    }
};

std::shared_ptr<HomeRightController> newCatalogue()
{
    auto list = std::make_shared<VariationListController>(
        std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
        std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
    return std::make_shared<HomeRightController>(list, [] { return QStringLiteral("1"); });
}

std::size_t firstTiles(const HomeRightController &catalogue)
{
    // A large store's rows are read on the pool and taken in over later turns: the tiles show
    // once they have come. The thread sleeps until the next event meanwhile, as the program's
    // does, and leaves the cores to the pool (a loop given a time to turn for does not wait).
    const QDeadlineTimer deadline(60000);
    QTimer wake; // bounds each wait, so that the deadline is noticed
    wake.start(50);
    while (catalogue.productPositions().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto &positions = catalogue.productPositions();
    const std::size_t shown = std::min<std::size_t>(positions.size(), kFirstTiles);
    for (std::size_t i = 0; i < shown; ++i)
        benchmark::DoNotOptimize(catalogue.productAt(positions[i]));
    return positions.size();
}

void percentiles(benchmark::State &state, std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    if (millis.empty())
        return;
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["max_ms"] = millis.back();
}

void BM_OpenCatalogue100k(benchmark::State &state)
{
    const QString store = bench::downloadedShopStore();
    if (store.isEmpty()) {
        state.SkipWithError("the shop's store could not be downloaded");
        return;
    }
    const auto protectedStore = std::make_shared<InMemoryProtectedStore>();
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    std::shared_ptr<HomeRightController> kept;
    std::vector<double> millis;
    std::vector<double> openMillis;
    double before = 0;
    std::size_t shown = 0;
    // A start before this one closed the database, which left the index cache that a start
    // reads (the first start after a download decodes every record: BM_OpenProductBox100k's
    // uncached_open_ms).
    QCoro::waitFor(openBoxDatabase(store, protectedStore));
    PosBoxManager::closeDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        kept.reset();
        PosBoxManager::closeDatabase();
        // The work the last run left on the background pool (its code index, the memory let
        // go) ends before this run starts, as a start begins with none.
        waitForBackgroundWork();
        before = residentMb("VmRSS:");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(openBoxDatabase(store, protectedStore));
        const auto opened = std::chrono::steady_clock::now();
        auto catalogue = newCatalogue();
        catalogue->onInit();
        shown = firstTiles(*catalogue);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        openMillis.push_back(std::chrono::duration<double, std::milli>(opened - start).count());
        if (shown == 0) {
            state.SkipWithError("the catalogue shows no product");
            break;
        }
        state.PauseTiming();
        kept = std::move(catalogue); // one catalogue held at a time, as in the application
        state.ResumeTiming();
    }
    percentiles(state, millis);
    std::sort(openMillis.begin(), openMillis.end());
    state.counters["box_open_p50_ms"] = openMillis.empty() ? 0 : openMillis[openMillis.size() / 2];
    state.counters["shown"] = double(shown);
    {
        const auto start = std::chrono::steady_clock::now();
        const auto rows = VariationRepositoryImpl().getCatalogueRows();
        state.counters["read_rows_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        double own = 0;
        double packed = 0;
        for (const auto &row : rows.value()) {
            own += sizeof(CatalogueRow) + 2.0 * row.searchText().size();
            packed += 2.0 * row.packed().size();
        }
        // The controller's rows, and the packed texts the box keeps and the rows share.
        state.counters["rows_own_mb"] = own / (1024.0 * 1024.0);
        state.counters["packed_mb"] = packed / (1024.0 * 1024.0);
    }
    state.counters["store_and_catalogue_mb"] = residentMb("VmRSS:") - before;
    state.counters["rss_mb"] = residentMb("VmRSS:");
    kept.reset();
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}
BENCHMARK(BM_OpenCatalogue100k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchKeystroke100k(benchmark::State &state)
{
    Catalogue::instance();
    auto catalogue = newCatalogue();
    catalogue->onInit();
    firstTiles(*catalogue);
    // A cashier typing, deleting and typing again: names, a code, digits in Arabic-Indic form.
    QStringList keystrokes;
    for (const QString &typed : {QStringLiteral("green tea"), QStringLiteral("choc"), QStringLiteral("4010"),
                                 QStringLiteral("\u0664\u0660\u0661"), QStringLiteral("olive oil 5"),
                                 QStringLiteral("p5001"), QStringLiteral("family pack")}) {
        for (int i = 1; i <= typed.size(); ++i)
            keystrokes.append(typed.left(i));
        for (int i = typed.size() - 1; i >= 0; --i)
            keystrokes.append(typed.left(i));
    }
    std::vector<double> millis;
    qsizetype next = 0;
    for (auto _ : state) {
        const QString query = keystrokes[next++ % keystrokes.size()];
        const auto start = std::chrono::steady_clock::now();
        catalogue->onProductSearch(query);
        benchmark::DoNotOptimize(firstTiles(*catalogue));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    percentiles(state, millis);
}
BENCHMARK(BM_SearchKeystroke100k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_ScanToCartLine(benchmark::State &state)
{
    Catalogue::instance();
    auto catalogue = newCatalogue();
    catalogue->onInit();
    firstTiles(*catalogue); // the panel has shown the catalogue before the first scan
    const auto idle = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(); // the code index is built when the panel has drawn
    state.counters["code_index_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - idle).count();
    BarcodeScannerService scanner(catalogue);
    scanner.setMessageSink([](const QString &) {});
    auto cart = std::make_shared<InvoiceOrdersController>();
    HomeLeftControllerImpl panel(std::make_shared<InvoiceSummaryController>(), std::make_shared<CustomerController>(), cart,
                                 std::make_shared<InvoiceManager>(),
                                 std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); }));
    BusSubscription delivery = EventBusDispatcher::stream().listen([&panel](const PosEventState &event) {
        if (const auto *added = std::get_if<pos_event::AddProductToInvoice>(&event))
            panel.addProductToInvoice(added->product);
    });
    std::mt19937 random(7);
    std::vector<double> millis;
    double first = -1;
    for (auto _ : state) {
        const QString code = eanOf(int(random() % kProducts));
        const std::size_t before = cart->orders.value().size();
        const auto start = std::chrono::steady_clock::now();
        const bool added = scanner.processBarcode(code);
        while (cart->orders.value().size() == before && added)
            QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!added) {
            state.SkipWithError("a code was not found");
            break;
        }
        if (first < 0)
            first = ms;
        else
            millis.push_back(ms);
        state.PauseTiming();
        if (cart->orders.value().size() > 50)
            panel.onCancelInvoice();
        state.ResumeTiming();
    }
    percentiles(state, millis);
    state.counters["first_scan_ms"] = first;
}
BENCHMARK(BM_ScanToCartLine)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    // The till's own application object: the catalogue opens under the allocator as the till
    // sets it up (how long freed pages are kept), not under the library's defaults.
    return quillomar::bench::runBenchmarks<quillomar::Application>(argc, argv, {quillomar::bench::BenchRun::Platform::Offscreen, {}, [] {
        quillomar::bench::stopShopBackend();
        quillomar::PosBoxManager::closeDatabase();
    }});
}
