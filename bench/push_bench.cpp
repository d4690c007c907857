// The push job's two steps that grow with the number of offline sales: writing the batch body,
// and applying its acknowledgement. Cash sales of three lines each (bench/offline_sales.h),
// written through the sales repository into a box database that is then opened again, so
// that the body is written from the sales as the till reads them after a long day offline.
//   BM_BatchBody1000Sales, BM_BatchBody10000Sales: SyncManagerCompactRequest::toText, the
//     body's JSON text as it is sent (written on the thread pool). Goals < 100 ms for 1,000;
//     for 10,000 < 400 ms on 8 cores and < 800 ms on 2.
//   BM_ApplyAck1000Sales: the reply's 1,000 rows matched and every sale written back synced
//     with its transaction id (matched and prepared on the thread pool, then written in slices
//     of up to 1,000 sales or 4 ms of writes, each committed: WAL, synchronous=FULL; the
//     interface gets its turn between slices). Goal < 300 ms.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo; load average from /proc/loadavg):
//   BM_BatchBody10000Sales  15 December 2026, load 4.9 to 5.3: 8 cores 158 ms (body 7.5 MiB);
//                           2 cores (taskset -c 0,1) 85.1 ms. Earlier the same day, load 5.9 to
//                           6.5: 102 ms and 97 ms; before the body was written a record at a
//                           time (one JSON document, then dumped): 1,059 ms at load 33.
//   BM_BatchBody1000Sales   load 4.9 to 5.3: 8 cores 19.9 ms (body 752 KiB); 2 cores 13.6 ms.
//   BM_ApplyAck1000Sales    load 4.9 to 5.3: 8 cores 25.2 ms; 2 cores 23.0 ms (the interface
//                           thread's own share 7.9 to 10.5 ms of CPU). Before the matching moved to
//                           the pool (slices of 100): 22.5 to 28.1 ms and 23.0 ms at load 6.
#include "bench_main.h"
#include "offline_sales.h"

#include "binding/box_table.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "packages/secure_store/protected_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <vector>

namespace quillomar {
namespace {


// A long day offline: `count` sales written through the sales repository into a box database
// of its own, which is then closed and opened again, so that the sales are read as stored.
class StoredOfflineDay {
public:
    explicit StoredOfflineDay(int count)
    {
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        const QString folder = dir_.filePath(QStringLiteral("db"));
        QCoro::waitFor(openBoxDatabase(folder, std::make_shared<InMemoryProtectedStore>()));
        stored_ = bench::storeOfflineSales(QStringLiteral("DAY"), count);
        PosBoxManager::closeDatabase();
        QCoro::waitFor(openBoxDatabase(folder, std::make_shared<InMemoryProtectedStore>()));
    }
    ~StoredOfflineDay()
    {
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    bool stored() const { return stored_; }

private:
    QTemporaryDir dir_;
    bool stored_ = false;
};

// The batch body's text for the unsent sales of a stored day, as the push job sends it.
void batchBodyOfStoredSales(benchmark::State &state, int count)
{
    StoredOfflineDay day(count);
    SyncManagerCompactRequest request;
    {
        PosPushToOnlineSyncer push(nullptr);
        request.sellRequests = push.getUnSyncedSellRequests();
    }
    if (!day.stored() || request.sellRequests.size() != std::size_t(count)) {
        state.SkipWithError("the sales were not stored");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = request.toText();
        bytes = std::size_t(body.size());
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["body_kib"] = double(bytes) / 1024;
}

void BM_BatchBody1000Sales(benchmark::State &state)
{
    batchBodyOfStoredSales(state, 1000);
}
BENCHMARK(BM_BatchBody1000Sales)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BatchBody10000Sales(benchmark::State &state)
{
    batchBodyOfStoredSales(state, 10000);
}
BENCHMARK(BM_BatchBody10000Sales)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ApplyAck1000Sales(benchmark::State &state)
{
    QTemporaryDir dir;
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    QCoro::waitFor(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
    {
        PosPushToOnlineSyncer push(nullptr);
        Box &sales = PosBoxManager::sellsBox();
        // The reply: one accepted row per sale.
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 1000; ++i) {
            const auto sale = bench::offlineCashSale(bench::offlineInvoiceNo(QStringLiteral("BM"), i));
            rows.push_back({{"status_code", 200},
                            {"status", "success"},
                            {"sync_status", 0},
                            {"data",
                             {{"type", "sell"},
                              {"id", 10'000 + i},
                              {"local_id", sale->invoiceNo->toStdString()},
                              {"invoice_no", sale->invoiceNo->toStdString()},
                              {"location_id", "1"},
                              {"status", "final"},
                              {"final_total", sale->finalTotal->text(Money::kPlaces).toStdString()}}}});
        }
        const SyncResponse reply = SyncResponse::fromJson(nlohmann::json{{"data", {{"sell_requests", rows}}}});
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<std::pair<BoxKey, RecordPtr>> entries;
            PosPushToOnlineSyncer::Records sent;
            for (int i = 0; i < 1000; ++i) {
                auto sale = bench::offlineCashSale(bench::offlineInvoiceNo(QStringLiteral("BM"), i));
                entries.emplace_back(*sale->invoiceNo, sale);
                sent.push_back(sale);
            }
            sales.putAll(entries);
            push.setEntitiesToSync({{PosPushToOnlineSyncer::sellRequestsKey, sent}});
            QCoreApplication::processEvents();
            state.ResumeTiming();
            QCoro::waitFor(push._onSyncCompleted(reply));
        }
        QCoreApplication::processEvents();
        if (!sales.get<SellsRequest>(bench::offlineInvoiceNo(QStringLiteral("BM"), 999))->isSynced())
            state.SkipWithError("the acknowledgement was not applied");
    }
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}
BENCHMARK(BM_ApplyAck1000Sales)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    return quillomar::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
