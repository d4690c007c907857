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
//
// BM_OpenReports/0, /1: opening the reports page as the header menu does, in a 1920 x 1080
// window (offscreen), to the dashboard drawn with both of its reports and the tiles of the
// others: the page built, the catalogue's reply, then the top products' and the sales summary's
// replies, each on a turn of its own as replies from the network come (/0 the top products
// first, /1 the sales summary first), shaped as the local back-end writes them (today by the hour, ten products). The figure
// is the longest stall of the interface thread from the open to the drawn dashboard
// ("longest_stall_ms"); the time is the whole opening, replies' delays included. Goal: longest
// stall < 50 ms on 8 cores and on 2 (taskset -c 0,1).
//   16 December 2026, the machine shared with seven other engineers' builds and tests (load 24
//   to 30 on 8 cores), 8 cores: /1 longest 132 to 363 ms, 196 to 262 ms an opening, of which the
//   interface thread's own CPU is 15 to 35 ms in each stall (QUILLOMAR_BENCH_STALLS=30 prints
//   each): the page with its skeletons, then each card's content when its reply comes (the
//   sales summary's charts the largest); the rest is the thread waiting for a core. Not yet
//   measured at low load nor on 2 cores. Before, every reply rebuilt the whole dashboard, both
//   cards and their charts again (the real program: 67 to 128 ms).
//   16 December 2026, shared with five other engineers' builds. Where an opening's interface
//   CPU went (perf, /1): widgets put into place and restyled (QWidget::setParent and the style
//   sheets' cascade, 25 %), painting (20 %), the dashboard built on the catalogue's reply (20 %,
//   its filter bar 8.5 %, the more-reports tiles 7 %), each card's content on its reply (17 %).
//   With the report labels' colours set through their palettes instead of a style sheet each
//   (forty screenshots of the dashboard and pages pixel for pixel the same): 8 cores, load 7.4
//   to 7.7, 80 to 98 ms of CPU an opening, longest stall 41 to 85 ms; 2 cores (taskset -c 0,1)
//   80 to 85 ms of CPU, longest 42 to 55 ms. Before, load 4.1 to 4.3: 102 to 108 ms of CPU,
//   longest 44 to 86 ms. The goal is not shown reliably met on a shared machine.
//   With the dashboard made in its place instead of moved into the page when finished (a moved
//   widget tree is styled again, every widget of it): 2 cores (taskset -c 6,7), load 3.0 to 3.5:
//   /1 longest 27.7 to 28.8 ms (43 to 53 ms before, the same load), /0 40.6 to 59.6 ms in the
//   first opening (fonts and glyphs loaded) and 24 to 27 ms in every later one; 78 to 85 ms of
//   CPU an opening.
//   16 December 2026, later, load 2 to 3: the page made under the navigator's stack, the
//   dashboard's cards, its more-reports block and tiles and the filter bar's lines made under
//   their parents (each was made alone and moved, its widgets styled again): 2 cores (taskset
//   -c 0,1) /0 38.6 to 44.7 ms (50 to 54 ms before, the same hour), /1 19.6 to 22.3 ms (40
//   ms); 8 cores /0 42.9 ms, /1 37.3 ms; 70 to 80 ms of CPU an opening.
//   The longest stall of /0 is its first opening, the first text this process lays out: the
//   font database filled (fontconfig's files read), the first fonts and glyphs loaded, the
//   allocator's first pages taken. The program never opens the reports in that state: the
//   font database is filled once per process, on the interface thread, while the program
//   starts and before its sign-in screen shows (a probe on
//   QFontconfigDatabase::populateFontDatabase in the real program: one call, 35 ms, at start),
//   and the reports are reached from the sales screen only. /1, run after /0 in the same
//   process, is the state the program opens them in. 16 December 2026, 2 cores (taskset -c 6,7),
//   median of three: /0 quiet 49.7 ms, busy 87.4 ms; /1 quiet 30.3 ms, busy 41.9 ms (load 9 to 31).
//   From 16 December 2026, evening, the window under the page shows a line of text drawn before the
//   first opening (the program shows its sign-in and sales screens before the reports can be
//   opened), so /0 no longer times the process's first text layout. Median of three, taskset -c 6,7,
//   the machine otherwise idle: /0 quiet 31.8 ms, busy (busy-machine -c 0-5) 67.0 ms; /1 quiet 25.5
//   ms (before this day's work, 8719d6d8: 31.7 ms), busy 43.7 ms. /0 busy is over the goal.
#include "bench_main.h"
#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/domain/report_table.h"
#include "features/reports/controller/reports_controller.h"
#include "features/reports/presentation/report_parts.h"
#include "features/reports/presentation/reports_screen.h"
#include "application.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"
#include "stall_probe.h"
#include "styles/theme_controller.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStackedWidget>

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

// The filters of the visit, in memory: the preference file is not what is measured.
class MemoryFilters final : public ReportFiltersStore {
public:
    ReportFilters read() const override { return {}; }
    QCoro::Task<> write(ReportFilters) override { co_return; }
};

// The catalogue and the dashboard's reports as the local back-end answers them, each reply after
// its own delay (the network's), so that each is taken in on a turn of its own.
class DelayedReportsApi final : public ReportsApi {
public:
    explicit DelayedReportsApi(bool salesFirst) : salesFirst_(salesFirst) {}

    QCoro::Task<ReportCatalog> catalog() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return ReportCatalog::fromResponse(
            {{"data",
              {{"reports",
                {"top_products", "sales_summary", "profit_loss", "payment_methods", "product_sales", "top_customers",
                 "sales_by_user", "registers", "expenses", "stock", "tax"}},
               {"locations", {{{"id", 1}, {"name", "Main street"}}}},
               {"currency", {{"symbol", "SAR"}, {"precision", 2}}},
               {"today", QDate::currentDate().toString(Qt::ISODate).toStdString()}}}});
    }
    QCoro::Task<ReportResult> report(ReportKey key, ReportQuery) override
    {
        const bool first = (key == ReportKey::salesSummary) == salesFirst_;
        co_await QCoro::sleepFor(std::chrono::milliseconds(first ? 20 : 40));
        co_return ReportResult::fromResponse(key, {{"data", key == ReportKey::topProducts ? topProducts() : salesSummary()}});
    }

private:
    static nlohmann::json topProducts()
    {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 10; ++i)
            rows.push_back({{"name", "Product " + std::to_string(100 + i)},
                            {"sku", "SKU-" + std::to_string(100 + i)},
                            {"category", "Category " + std::to_string(i % 4)},
                            {"quantity", std::to_string(40 - 3 * i) + ".0000"},
                            {"revenue", std::to_string(900 - 61 * i) + ".50"},
                            {"image_url", nullptr}});
        return {{"summary", {{"total_quantity", "265.0000"}, {"total_revenue", "6255.00"}, {"products_count", 214}}},
                {"rows", rows},
                {"top_by_revenue", rows}};
    }
    static nlohmann::json salesSummary()
    {
        nlohmann::json hours = nlohmann::json::array();
        for (int hour = 0; hour < 24; ++hour)
            hours.push_back({{"label", std::to_string(hour)},
                             {"value", hour >= 8 && hour <= 20 ? std::to_string(100 + (hour * 53) % 400) + ".25" : "0.00"}});
        return {{"summary",
                 {{"net_sales", "6255.00"}, {"invoices", 143}, {"average_sale", "43.74"}, {"items_sold", "265.0000"},
                  {"gross_sales", "6400.00"}, {"discounts", "105.00"}, {"returns", "40.00"}, {"tax", "815.87"},
                  {"shipping", "0.00"}}},
                {"series", {{{"label", QDate::currentDate().toString(Qt::ISODate).toStdString()}, {"value", "6255.00"}}}},
                {"by_hour", hours}};
    }

    bool salesFirst_;
};

void BM_OpenReports(benchmark::State &state)
{
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>())->setTheme(AppTheme::light());
    auto api = std::make_shared<DelayedReportsApi>(state.range(0) == 1);
    QStackedWidget window;
    window.resize(1920, 1080);
    // The program reaches the reports from the sales screen only, so text has been laid out and
    // drawn before (the font database filled, the interface font loaded): the home page shows a
    // line of text, and its first frame is drawn before the first opening is timed.
    auto *home = new QLabel(QStringLiteral("Sales screen"));
    window.addWidget(home);
    window.show();
    QCoreApplication::processEvents();
    home->grab();
    bench::StallProbe probe;
    double stall = 0;
    for (auto _ : state) {
        probe.start();
        // As the page's route does: its binding registers the visit's controller, then the page
        // is built and shown.
        ReportsController::Operations collaborators;
        collaborators.online = [] { return true; };
        collaborators.filtersStore = std::make_shared<MemoryFilters>();
        ServiceRegistry::instance().put<ReportsController>(
            std::make_shared<ReportsController>(api, QStringLiteral("Shop"), collaborators));
        auto *page = new ReportsScreen;
        window.addWidget(page);
        window.setCurrentWidget(page);
        const auto drawn = [page] {
            for (const char *name : {"top-products-list", "report-kpi-grid", "reports-more-grid"}) {
                auto *part = page->findChild<QWidget *>(QLatin1String(name));
                if (!part || !part->isVisibleTo(page))
                    return false;
            }
            return true;
        };
        QElapsedTimer limit;
        limit.start();
        while (!drawn() && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // The frame that shows it.
        QCoreApplication::processEvents();
        stall = std::max(stall, probe.stopMs());
        if (!drawn()) {
            state.SkipWithError("the dashboard did not show both reports");
            break;
        }
        state.PauseTiming();
        window.setCurrentWidget(home);
        window.removeWidget(page);
        delete page;
        ServiceRegistry::instance().remove<ReportsController>(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    ServiceRegistry::instance().reset();
}
BENCHMARK(BM_OpenReports)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    using quillomar::bench::BenchRun;
    return quillomar::bench::runBenchmarks<quillomar::Application>(argc, argv, {BenchRun::Platform::OffscreenUnlessSet});
}
