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
//
// BM_OpenReturnSheet100kShop: the cashier opens a return from the browser in the 100,000-product
// shop (120,000 variation rows, the store its start-up download wrote; see bench_shop.h): a
// final sale of three lines whose variations lie at the start, middle and end of the catalogue,
// the browser shown (offscreen) over the real controller, "Return Sell" clicked. The figure is
// the longest stall of the interface thread from the click to the return sheet shown and
// painted. Goal < 50 ms on 8 cores and on 2 (taskset -c 0,1). Run it with
// --benchmark_filter=BM_OpenReturnSheet100kShop (the shop takes minutes to make once).
//   Measured 16 December 2026, quiet (load 1.9 to 2.2): 8 cores 14.2 to 19.3 ms a run on
//   average, longest 17.7 to 23.0 ms; 2 cores (taskset -c 0,1) 14.4 ms, longest 17.3 to 18.4 ms.
//   The same day with the machine shared with other builds (load average 23 to 28):
//   8 cores 19.8 to 57.9 ms a run on average, longest 24.2 to 76.6 ms (once 203 ms);
//   2 cores (taskset -c 0,1) 84.3 ms, longest 137.9 ms. Each opening costs the interface thread
//   25 to 35 ms of CPU, all of it building, laying out and painting the two dialogs (style
//   sheet, text layout); the rest of the longest stalls is waiting for a CPU at that load. The
//   sale's lines are named by looking up their few variations by key; before, reading all
//   120,000 variation records to name them froze the real program 475 to 766 ms (8 cores) and
//   1.29 to 1.40 s (2 cores).
#include "bench_main.h"
#include "bench_shop.h"
#include "stall_probe.h"

#include "application.h"
#include "binding/box_table.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_dialog.h"
#include "features/variations/data/variation_model.h"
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
#include "support/async.h"
#include "widgets/widget_test_support.h"

#include <benchmark/benchmark.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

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
                std::nullopt, SellReturnRequest::Lines{line}, false, WholeOrReal<Money>::ofReal(Money::fromWhole(10)), std::nullopt,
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

// A final sale of three lines, of the variations stored under the given keys.
std::shared_ptr<SellsRequest> shopSale(const QString &invoiceNo, const std::vector<BoxKey> &variationKeys)
{
    auto s = std::make_shared<SellsRequest>();
    s->invoiceNo = invoiceNo;
    s->status = QStringLiteral("final");
    s->transactionDate = QStringLiteral("2026-12-15 10:00:00");
    s->finalTotal = Money::of(QStringLiteral("30.0000"));
    s->contactId = QStringLiteral("1");
    s->locationId = QStringLiteral("1");
    for (const BoxKey &key : variationKeys) {
        const auto variation = PosBoxManager::variationBox().get<VariationModel>(key);
        if (!variation || !variation->variationId)
            return nullptr;
        auto line = std::make_shared<ProductSellLine>();
        line->productId = variation->productId.value_or(QStringLiteral("1"));
        line->variationId = *variation->variationId;
        line->quantity = 1;
        line->unitPrice = Money::fromWhole(10);
        line->unitPriceIncTax = Money::fromWhole(10);
        s->products.push_back(line);
    }
    return s;
}

QDialog *shownDialog(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        for (auto *dialog : widget->findChildren<QDialog *>(objectName))
            if (dialog->isVisible())
                return dialog;
    return nullptr;
}

void BM_OpenReturnSheet100kShop(benchmark::State &state)
{
    if (PosBoxManager::isInitialized()) {
        state.SkipWithError("another benchmark's store is open: run this one on its own");
        return;
    }
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("device"));
    if (!bench::copyDownloadedShopStore(device)) {
        state.SkipWithError("the shop's store could not be downloaded");
        return;
    }
    bench::stopShopBackend(); // the store is all this needs
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    test::runTask(openBoxDatabase(device, std::make_shared<InMemoryProtectedStore>()));
    const auto themes = test::startInterface();
    double worstMs = 0;
    {
        const std::vector<BoxKey> keys = PosBoxManager::variationBox().keys();
        std::vector<BoxKey> chosen;
        if (keys.size() > 100)
            chosen = {keys[10], keys[keys.size() / 2], keys[keys.size() - 10]};
        const auto sale = chosen.empty() ? nullptr : shopSale(QStringLiteral("RET-1"), chosen);
        if (!sale) {
            state.SkipWithError("the shop's catalogue has no variations to sell");
        } else {
            PosBoxManager::sellsBox().put(BoxKey(*sale->invoiceNo), sale);
            QWidget window;
            window.resize(1400, 900);
            window.show();
            auto controller = std::make_shared<RecentTransactionController>(
                std::make_shared<CustomerController>(),
                std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); }));
            controller->onInit();
            auto *dialog = new RecentTransactionDialog(controller, &window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
            test::drainEvents();
            bench::StallProbe probe;
            for (auto _ : state) {
                auto *returnButton = dialog->findChild<QPushButton *>(QStringLiteral("recent-return-RET-1"));
                if (!returnButton) {
                    state.SkipWithError("the browser offers no return of the sale");
                    break;
                }
                probe.start();
                QTest::mouseClick(returnButton, Qt::LeftButton);
                const bool shown = test::spinUntil([] { return shownDialog(QStringLiteral("return-lines-dialog")); }, 10000);
                test::drainEvents();
                const double stallMs = probe.stopMs();
                state.SetIterationTime(stallMs / 1000);
                worstMs = std::max(worstMs, stallMs);
                if (!shown) {
                    state.SkipWithError("the return sheet did not open");
                    break;
                }
                shownDialog(QStringLiteral("return-lines-dialog"))->reject();
                test::drainEvents();
            }
            dialog->reject();
            test::drainEvents();
            controller->onClose();
        }
    }
    state.counters["stall_ms"] = worstMs;
    state.counters["variations"] = double(PosBoxManager::variationBox().length());
    test::endInterface();
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}
// The manual time is the stall, measured on the wall clock.
BENCHMARK(BM_OpenReturnSheet100kShop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    using quillomar::bench::BenchRun;
    return quillomar::bench::runBenchmarks<quillomar::Application>(
        argc, argv, {BenchRun::Platform::OffscreenUnlessSet, {}, [] { quillomar::bench::stopShopBackend(); }});
}
