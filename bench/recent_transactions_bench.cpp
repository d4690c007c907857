// One page of the recent-transactions browser, as it is computed at every redraw (a change of
// tab, search, page or busy mark, and every change of the sales box): the repository reads the
// sales box, filters, sorts and cuts a page of ten, and the controller maps the rows (contact
// look-up, returned state). The box holds 20,000 sales of three lines (19,800 final, 200
// drafts) and 500 returns. Goal: median under 100 ms on the final tab, so a tab change or a
// search feels immediate even on a busy till, on 2 cores as on 8.
//
// The box's kind index lets the draft, credit-sale and return tabs (and the returned marks)
// decode only their own records; the final tab, most of the box, reads the whole box, which
// decodes on the thread pool.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, other builds running), median of 5:
//                        8 cores   2 cores (taskset -c 0,1)   before the kind index (8 cores)
//   BM_RecentFinalPage    60 ms     96 ms                      57 ms
//   BM_RecentDraftPage    1.4 ms    1.4 ms                     28 ms
//   BM_RecentReturnPage   0.66 ms   0.68 ms                    13 ms
//   BM_RecentFinalSearch  16 ms     43 ms                      35 ms
#include "binding/box_table.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace quillomar {
namespace {

constexpr int kSales = 20000;
constexpr int kDrafts = 200;
constexpr int kReturns = 500;

std::shared_ptr<SellsRequest> sale(int number)
{
    auto s = std::make_shared<SellsRequest>();
    s->invoiceNo = QStringLiteral("AB-%1").arg(number, 6, 10, QLatin1Char('0'));
    s->status = number % (kSales / kDrafts) == 0 ? QStringLiteral("draft") : QStringLiteral("final");
    s->transactionDate = QDate(2024, 1, 1).addDays(number / 40).toString(Qt::ISODate)
        + QStringLiteral(" %1:%2:00").arg(8 + number % 10).arg(number % 60, 2, 10, QLatin1Char('0'));
    s->finalTotal = Money::fromWhole(30);
    s->contactId = QString::number(7 + number % 50);
    s->locationId = QStringLiteral("1");
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(15 + i);
        line->variationId = 31 + i;
        line->quantity = 1;
        line->unitPrice = Money::fromWhole(10);
        line->unitPriceIncTax = Money::fromWhole(10);
        s->products.push_back(line);
    }
    return s;
}

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<CustomerController> customers = std::make_shared<CustomerController>();
    std::shared_ptr<SellRepositoryImpl> repository =
        std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); });

    Store()
    {
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        QCoro::waitFor(openBoxDatabase(dir.filePath(QStringLiteral("db")), std::make_shared<InMemoryProtectedStore>()));
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (int n = 1; n <= kSales; ++n) {
            auto s = sale(n);
            entries.emplace_back(BoxKey(*s->invoiceNo), s);
        }
        for (int r = 0; r < kReturns; ++r) {
            auto line = std::make_shared<SellReturnProductRequest>();
            line->productId = QStringLiteral("15");
            line->variationId = QStringLiteral("31");
            line->quantity = std::int64_t(1);
            auto ret = std::make_shared<SellReturnRequest>(
                std::nullopt, QStringLiteral("2025-06-01 10:00:00"), sale(1 + r * 37)->invoiceNo, std::nullopt,
                std::nullopt, SellReturnRequest::Lines{line}, false, ReturnAmount::ofReal(Money::fromWhole(10)), std::nullopt,
                QStringLiteral("1"), QString::number(r));
            entries.emplace_back(BoxKey(ret->modelId()), ret);
        }
        PosBoxManager::sellsBox().putAll(entries);
    }
    ~Store()
    {
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
};

Store &store()
{
    static Store s;
    return s;
}

void runPage(benchmark::State &state, SellRequestType type, const QString &query)
{
    Store &s = store();
    RecentTransactionController controller(s.customers, s.repository);
    controller.onSelect(type);
    if (!query.isEmpty())
        controller.onSearch(query);
    for (auto _ : state) {
        auto page = controller.transactions();
        if (page.items().isEmpty())
            state.SkipWithError("no rows");
        benchmark::DoNotOptimize(page);
    }
}

void BM_RecentFinalPage(benchmark::State &state) { runPage(state, SellRequestType::finalInvoice, {}); }
void BM_RecentDraftPage(benchmark::State &state) { runPage(state, SellRequestType::draftInvoice, {}); }
void BM_RecentReturnPage(benchmark::State &state) { runPage(state, SellRequestType::returnInvoice, {}); }
void BM_RecentFinalSearch(benchmark::State &state)
{
    runPage(state, SellRequestType::finalInvoice, QStringLiteral("AB-0199"));
}
BENCHMARK(BM_RecentFinalPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RecentDraftPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RecentReturnPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RecentFinalSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
