// What the sales screen's keyboard shortcuts cost: parsing the business's shortcut settings
// (done only when the business details' texts change) against finding the binding of one key
// event in the parsed list (done for every key event while the sales screen is shown).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   parse the default set (no settings text)          ~6.0 us
//   parse a configured set with switches              ~11 us
//   match one key event against the six bindings      ~18 ns
// So the header bar controller keeps the parsed list and parses again only when a text
// changes: a key event then costs the match alone.
#include "features/home/control_app_bar/pos_shortcut_config.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quillomar;

void BM_ParseDefaultShortcuts(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PosShortcutConfig::fromBusiness(std::nullopt, std::nullopt));
}
BENCHMARK(BM_ParseDefaultShortcuts)->UseRealTime();

void BM_ParseConfiguredShortcuts(benchmark::State &state)
{
    const QString shortcuts = QStringLiteral(
        R"({"pos":{"express_checkout":"shift+e","pay_n_ckeckout":"ctrl+shift+p","draft":"f2","cancel":"shift+c","edit_discount":"alt+i","add_new_product":"f4"}})");
    const QString settings = QStringLiteral(R"({"disable_draft":"0","disable_discount":0,"allow_overselling":1})");
    for (auto _ : state)
        benchmark::DoNotOptimize(PosShortcutConfig::fromBusiness(shortcuts, settings));
}
BENCHMARK(BM_ParseConfiguredShortcuts)->UseRealTime();

void BM_MatchOneKeyEvent(benchmark::State &state)
{
    const auto bindings = PosShortcutConfig::fromBusiness(std::nullopt, std::nullopt);
    int key = Qt::Key_A;
    for (auto _ : state) {
        const PosShortcutBinding *match = nullptr;
        for (const auto &binding : bindings) {
            if (binding.activator.matches(key, Qt::NoModifier)) {
                match = &binding;
                break;
            }
        }
        benchmark::DoNotOptimize(match);
        key = key == Qt::Key_Z ? Qt::Key_A : key + 1;
    }
}
BENCHMARK(BM_MatchOneKeyEvent)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
