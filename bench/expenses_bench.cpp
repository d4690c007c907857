// Numbering and storing an expense on a device that holds many. The first number of a run is
// seeded from the highest stored number (read from the box keys, nothing decoded), so a clock
// set back can never hand out a stored number again. The box holds 20,000 expenses, half of
// them synced. BM_FirstLocalIdOfARun is that seeding; BM_NumberAndStoreExpense numbers, checks
// and writes one expense (a committed write). Goal: the seeding under 5 ms, so the first save
// of a run never waits on it.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, other builds running), median of 5:
//   BM_FirstLocalIdOfARun      2.2 ms (8 cores), 2.7 ms (taskset -c 0,1)
//   BM_NumberAndStoreExpense   0.09 to 3.7 ms (8 cores), 0.09 to 0.14 ms (taskset -c 0,1): the
//                              committed write's flush to disk, which other builds contend for
#include "bench_main.h"
#include "binding/box_table.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <optional>

namespace quillomar {
namespace {

constexpr int kStored = 20000;
constexpr std::int64_t kFirstId = 1767600000000000;

std::shared_ptr<ExpenseRequest> expense(std::int64_t id, bool synced)
{
    auto e = std::make_shared<ExpenseRequest>();
    e->id = id;
    e->locationId = 4;
    e->finalTotal = Money(125000);
    e->transactionDate = QStringLiteral("2026-01-05 09:30:00");
    e->expenseFor = 3;
    e->additionalNotes = QStringLiteral("fuel");
    e->payment = ExpenseRequest::Payments{};
    e->expenseCategoryId = 9;
    e->synced = synced;
    return e;
}

void fill()
{
    std::vector<std::pair<BoxKey, RecordPtr>> entries;
    for (int i = 0; i < kStored; ++i) {
        auto e = expense(kFirstId + i, i % 2 == 0);
        entries.emplace_back(e->modelId(), e);
    }
    PosBoxManager::expensesBox().putAll(entries);
}

// The first number of a run: seeded from every stored key.
void BM_FirstLocalIdOfARun(benchmark::State &state)
{
    for (auto _ : state) {
        ExpenseRepositoryImpl repository;
        benchmark::DoNotOptimize(repository.nextLocalId(kFirstId)); // the clock set back below them all
    }
}
BENCHMARK(BM_FirstLocalIdOfARun)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoro::Task<> store(ExpenseRepositoryImpl &repository, std::shared_ptr<ExpenseRequest> e, bool &stored)
{
    stored = !(co_await repository.createExpense(std::move(e))).isFailure();
}

void BM_NumberAndStoreExpense(benchmark::State &state)
{
    ExpenseRepositoryImpl repository;
    for (auto _ : state) {
        auto e = expense(repository.nextLocalId(kFirstId), false);
        bool stored = false;
        QCoro::waitFor(store(repository, e, stored));
        if (!stored)
            state.SkipWithError("the expense was not stored");
    }
}
BENCHMARK(BM_NumberAndStoreExpense)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    std::optional<QTemporaryDir> dir;
    const auto open = [&dir] {
        dir.emplace();
        quillomar::PosBoxManager::openDatabase(
            dir->path(), quillomar::appBoxTable(std::make_shared<quillomar::InMemoryProtectedStore>()));
        quillomar::fill();
    };
    return quillomar::bench::runBenchmarks<QCoreApplication>(
        argc, argv, {{}, open, [] { quillomar::PosBoxManager::closeDatabase(); }});
}
