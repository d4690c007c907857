// Storing one completed sale through the sale controller, as the checkout does when the cashier
// pays: the controller fills the values the sale lacks, the repository checks the stored sale
// under the number and commits the write to the box database (WAL, synchronous=FULL), and the
// sale-created event is posted. Each iteration stores a new sale of three lines and one cash
// payment into a box that already holds the sales stored before it. Goal: median under 5 ms.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, load average about 2), 500 sales:
//   BM_StoreCompletedSale   8 cores: median 0.13 to 0.14 ms, p99 0.22 to 0.33 ms
//                           2 cores (taskset -c 0,1): median 0.15 to 0.18 ms, p99 0.27 to 0.34 ms
#include "bench_main.h"
#include "binding/box_table.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/sell_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sale_bus_notices.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace quillomar {
namespace {

std::shared_ptr<SellsRequest> completedSale(int number)
{
    std::vector<ProductSellLinePtr> lines;
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(15 + i);
        line->variationId = 31 + i;
        line->quantity = 1 + i;
        line->unitPrice = Money(105000 + Money::Rep(i) * 10000);
        line->unitPriceIncTax = Money(120750 + Money::Rep(i) * 10000);
        line->taxRateId = 3;
        line->discountAmount = Money();
        line->discountType = QStringLiteral("fixed");
        lines.push_back(std::move(line));
    }
    auto cash = std::make_shared<PaymentSellLine>(Money::fromWhole(100), QStringLiteral("cash"));
    cash->paidOn = QStringLiteral("2026-03-01 09:15:02.123");
    SellsRequest::Required required;
    required.changeReturn = Money(125000);
    required.contactId = QStringLiteral("7");
    required.finalTotal = Money(875000);
    required.invoiceNo = QStringLiteral("BM-%1").arg(number);
    required.locationId = QStringLiteral("2");
    required.payments = {cash};
    required.products = std::move(lines);
    required.status = QStringLiteral("final");
    required.transactionDate = QStringLiteral("2026-03-01 09:15:02.123");
    return std::make_shared<SellsRequest>(std::move(required));
}

void BM_StoreCompletedSale(benchmark::State &state)
{
    QTemporaryDir dir;
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    QCoro::waitFor(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
    {
        SellControllerNotices notices;
        postSaleNoticesOnBus(notices);
        SellController controller(std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("2"); }), notices);
        int created = 0;
        BusSubscription subscription = EventBusDispatcher::stream().listen([&created](const PosEventState &event) {
            if (std::holds_alternative<pos_event::OnSellCreated>(event))
                ++created;
        });
        std::vector<double> millis;
        int number = 0;
        for (auto _ : state) {
            auto sale = completedSale(++number);
            const auto start = std::chrono::steady_clock::now();
            QCoro::waitFor(controller.createSell(std::move(sale)));
            const auto end = std::chrono::steady_clock::now();
            millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            // Delivers the posted event outside the timing.
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        if (created != number || PosBoxManager::sellsBox().length() != number)
            state.SkipWithError("a sale was not stored or not announced");
        std::sort(millis.begin(), millis.end());
        if (!millis.empty()) {
            state.counters["median_ms"] = millis[millis.size() / 2];
            state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
        }
    }
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}
BENCHMARK(BM_StoreCompletedSale)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    return quillomar::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
