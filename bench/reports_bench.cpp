// Reading a large report reply and writing its table cells. The stock report carries no row
// limit, so a business with many products sends every one: here 5,000 stock rows of 8 members,
// numbers partly as numeric texts as the back-end sends them. BM_ReadStockReply reads the
// decoded reply into a result (rows shared, never copied again); BM_FormatStockTable writes
// every cell of the stock table (40,000 cells) with one formatter, as the table and the PDF
// export do. Goal: each under 50 ms, so that opening the stock page never stalls for long.
//
// Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo, other builds running), median of 5:
//   BM_ReadStockReply      5.6 ms (8 cores), 5.5 ms (taskset -c 0,1)
//   BM_FormatStockTable    9.6 ms (8 cores), 9.6 ms (taskset -c 0,1); 20.6 ms while numeric
//                          texts were checked with a regular expression before parsing
#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/domain/report_table.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

constexpr int kRows = 5000;

nlohmann::json stockReply()
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"name", "Product " + std::to_string(i)},
                        {"sku", "SKU-" + std::to_string(100000 + i)},
                        {"location", "Main"},
                        {"quantity", std::to_string(i % 40) + ".0000"},
                        {"alert_quantity", i % 3 == 0 ? nlohmann::json("5") : nlohmann::json()},
                        {"unit_cost", 3.25 + i % 7},
                        {"unit_price", std::to_string(5 + i % 11) + ".5000"},
                        {"value", 1234.5 * (i % 13)}});
    return {{"data",
             {{"key", "stock"},
              {"summary", {{"products", kRows}, {"stock_value_cost", "81234.50"}, {"low_stock_count", 120}}},
              {"rows", std::move(rows)}}}};
}

void BM_ReadStockReply(benchmark::State &state)
{
    const auto reply = stockReply();
    for (auto _ : state) {
        auto result = ReportResult::fromResponse(ReportKey::stock, reply);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ReadStockReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatStockTable(benchmark::State &state)
{
    const auto result = ReportResult::fromResponse(ReportKey::stock, stockReply());
    const auto &table = ReportSpec::of(ReportKey::stock).tables.front();
    const ReportFormatter formatter({QStringLiteral("SAR"), 2, true});
    for (auto _ : state) {
        std::size_t characters = 0;
        for (const auto &row : table.rowSource(result))
            for (const auto &column : table.columns)
                characters += std::size_t(formatter.format(row.value(column.key), column.type).size());
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_FormatStockTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sorting the same 5,000 stock rows by a text column (name) and by a numeric one (quantity, read
// from numeric texts), as a tap on a header does before the page is rebuilt. Goal: under 20 ms.
// Measured as above: by name 2.2 ms (8 cores), 2.2 ms (taskset -c 0,1); by quantity 0.84 ms,
// 0.85 ms. Each row's key is read once before sorting.
void BM_SortStockTable(benchmark::State &state)
{
    const auto result = ReportResult::fromResponse(ReportKey::stock, stockReply());
    const auto &table = ReportSpec::of(ReportKey::stock).tables.front();
    const std::vector<ReportRow> rows = table.rowSource(result);
    const ReportSort sort{state.range(0) == 0 ? QStringLiteral("name") : QStringLiteral("quantity"), false};
    for (auto _ : state) {
        auto sorted = sortRows(rows, table, sort);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortStockTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quillomar

BENCHMARK_MAIN();
