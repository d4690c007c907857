// Decoding a large back-end reply: the nesting check that every JSON reply passes before it is
// parsed, against the parse itself. The reply is a page of 50,000 product rows (about 8.6 MB).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   nesting check   ~10 ms  (~0.9 GB/s)
//   parse           ~183 ms (~47 MB/s)
// so the check adds about 5 % to decoding a reply.
#include "utils/json_nesting.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string &productPage()
{
    static const std::string page = [] {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 50000; ++i) {
            rows.push_back({{"id", i},
                            {"name", "Product " + std::to_string(i) + " \"special\" [large]"},
                            {"sku", "SKU-" + std::to_string(100000 + i)},
                            {"variations", {{{"id", i * 2}, {"price", "12.50"}, {"stock", {{"qty", 4}}}}}},
                            {"category", {{"id", i % 40}, {"name", "Category {" + std::to_string(i % 40) + "}"}}}});
        }
        return nlohmann::json{{"data", rows}, {"meta", {{"total", 50000}}}}.dump();
    }();
    return page;
}

void NestingCheck(benchmark::State &state)
{
    const std::string &page = productPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(quillomar::jsonTextNestingExceeds(page));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}
BENCHMARK(NestingCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void Parse(benchmark::State &state)
{
    const std::string &page = productPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(page));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
