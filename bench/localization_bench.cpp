// What a screen pays for each translated text and formatted number now that the interface
// language lives in a LocalizationState found through the ServiceRegistry, with the registry
// as full as a running till's (about 60 entries).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running), with
// the same calls against the earlier process-wide statics in brackets:
//   state look-up (one registry find)     ~31 ns
//   translate, English table             ~274 ns   (~258 ns)
//   translate, Arabic table              ~371 ns   (~360 ns)
//   translate with one placeholder       ~388 ns   (~369 ns)
//   LocaleFormat::number                ~1.1 us    (~0.97 us; two look-ups per call)
// A screen that draws a hundred texts pays a few microseconds more per redraw.
#include "bench_main.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <utility>

namespace {

using namespace quillomar;

void useInterface(const char *language, const char *country)
{
    const AppLocale locale{QString::fromLatin1(language), QString::fromLatin1(country)};
    LocalizationState::ensureRegistered();
    LocalizationService::setInterfaceLookupLocale(locale);
    LocalizationService::applyIntlLocale(locale);
}

void BM_TranslateEnglish(benchmark::State &state)
{
    useInterface("en", "US");
    const QString key = QStringLiteral("close");
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(key));
}
BENCHMARK(BM_TranslateEnglish)->UseRealTime();

void BM_TranslateArabic(benchmark::State &state)
{
    useInterface("ar", "EG");
    const QString key = QStringLiteral("close");
    for (auto _ : state)
        benchmark::DoNotOptimize(translate(key));
}
BENCHMARK(BM_TranslateArabic)->UseRealTime();

void BM_TranslateWithPlaceholder(benchmark::State &state)
{
    useInterface("en", "US");
    const QString key = QStringLiteral("logout_drafts_pending");
    const TranslationParams params{{QStringLiteral("count"), QStringLiteral("3")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(translateParams(key, params));
}
BENCHMARK(BM_TranslateWithPlaceholder)->UseRealTime();

void BM_FormatNumber(benchmark::State &state)
{
    useInterface("ar", "EG");
    for (auto _ : state)
        benchmark::DoNotOptimize(LocaleFormat::number(1234.5));
}
BENCHMARK(BM_FormatNumber)->UseRealTime();

// Distinct types standing in for the services a running till registers.
template <int N>
struct Filler {
};

template <int... N>
void registerFillers(std::integer_sequence<int, N...>)
{
    (ServiceRegistry::instance().putPermanent(std::make_shared<Filler<N>>()), ...);
}

// The look-up every translation and formatting call makes.
void BM_StateLookup(benchmark::State &state)
{
    LocalizationState::ensureRegistered();
    for (auto _ : state)
        benchmark::DoNotOptimize(LocalizationState::registered());
}
BENCHMARK(BM_StateLookup)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // About as many entries as the registry of a running till holds.
    return quillomar::bench::runBenchmarks<QCoreApplication>(
        argc, argv, {{}, [] { registerFillers(std::make_integer_sequence<int, 60>{}); }, {}});
}
