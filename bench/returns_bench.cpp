// Judging and pricing a return, as the return dialog does on every change and the sale manager
// does before it stores the return: a large sale of 200 lines (each a distinct item with a
// sell line id, 2.5 units at a price with four decimals, a 7.5 per cent discount) with 100
// earlier returns of one line each stored on the device. BM_EvaluateReturn places the earlier
// returns and checks the totals; BM_QuoteAndBuildReturn prices and builds a return of one unit
// of every line. Goal: median under 2 ms each, so the dialog keeps up with typing.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, other builds running), median of 5:
//   BM_EvaluateReturn         0.150 ms (8 cores), 0.148 ms (taskset -c 0,1)
//   BM_QuoteAndBuildReturn    0.179 ms (8 cores), 0.178 ms (taskset -c 0,1)
#include "bench_main.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/domain/partial_return_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

namespace quillomar {
namespace {

constexpr int kLines = 200;
constexpr int kEarlierReturns = 100;

struct LargeSale {
    std::shared_ptr<SellsRequest> sale;
    std::vector<std::shared_ptr<const SellReturnRequest>> returns;
};

LargeSale largeSale()
{
    LargeSale out;
    out.sale = std::make_shared<SellsRequest>();
    out.sale->invoiceNo = QStringLiteral("BIG-1");
    out.sale->status = QStringLiteral("final");
    out.sale->locationId = QStringLiteral("1");
    out.sale->discountType = QStringLiteral("percentage");
    out.sale->discountAmount = Money(75000);
    Money::Rep subtotal8 = 0;
    for (int i = 0; i < kLines; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(1000 + i);
        line->variationId = 5000 + i;
        line->sellLineId = 9000 + i;
        line->quantity = 2.5;
        line->unitPrice = Money(12345 + Money::Rep(i) * 10000);
        line->unitPriceIncTax = line->unitPrice;
        out.sale->products.push_back(line);
        subtotal8 += Money::Rep(25000) * (12345 + Money::Rep(i) * 10000);
    }
    const Money::Rep total4 = pricing::roundDiv(subtotal8 * (1000000 - 75000), Money::Rep(10000000000LL));
    out.sale->finalTotal = Money(total4);
    for (int r = 0; r < kEarlierReturns; ++r) {
        auto returned = std::make_shared<SellReturnProductRequest>();
        returned->sellLineId = 9000 + r;
        returned->quantity = std::int64_t(1);
        returned->unitPriceIncTax = Money::fromWhole(1);
        out.returns.push_back(std::make_shared<SellReturnRequest>(
            std::nullopt, QStringLiteral("2026-01-01 10:00:00.000"), QStringLiteral("BIG-1"), std::nullopt,
            QStringLiteral("percentage"), SellReturnRequest::Lines{returned}, r % 2 == 0, WholeOrReal<Money>::ofReal(Money::fromWhole(1)),
            std::nullopt, QStringLiteral("1"), QString::number(r)));
    }
    return out;
}

void BM_EvaluateReturn(benchmark::State &state)
{
    const LargeSale s = largeSale();
    for (auto _ : state) {
        auto outcome = PartialReturnService::evaluate(s.sale, s.returns);
        if (outcome.blockReason)
            state.SkipWithError("the sample sale does not verify");
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_EvaluateReturn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuoteAndBuildReturn(benchmark::State &state)
{
    const LargeSale s = largeSale();
    const ReturnableSale returnable = PartialReturnService::evaluate(s.sale, s.returns);
    ReturnSelection selection;
    for (int i = 0; i < kLines; ++i)
        selection[i] = 1;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        auto record = PartialReturnService::build(returnable, selection, QStringLiteral("Walk-in"), now);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_QuoteAndBuildReturn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    return quillomar::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
