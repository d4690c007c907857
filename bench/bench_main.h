#pragma once

// The main of every benchmark program: the application object the measured code needs, then the
// benchmarks named on the command line (Google Benchmark's own flags), then what the program
// must stop or close before it ends.
//
//   int main(int argc, char **argv)
//   {
//       return quillomar::bench::runBenchmarks<QCoreApplication>(argc, argv);
//   }

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace quillomar::bench {

struct BenchRun {
    // The Qt platform of a program that draws: as the environment says, offscreen unless the
    // environment names one (to watch a run on a display), or offscreen always.
    enum class Platform { AsItIs, OffscreenUnlessSet, Offscreen };
    Platform platform = Platform::AsItIs;
    // Once the application object exists, before the first benchmark (filling a store, say).
    std::function<void()> before;
    // Once the benchmarks ran (stopping the shop's back-end, closing the box database).
    std::function<void()> after;
};

// App: QCoreApplication, QGuiApplication, QApplication or the till's own Application.
template <typename App>
int runBenchmarks(int argc, char **argv, const BenchRun &run = {})
{
    if (run.platform == BenchRun::Platform::Offscreen
        || (run.platform == BenchRun::Platform::OffscreenUnlessSet && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App application(argc, argv);
    if (run.before)
        run.before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (run.after)
        run.after();
    return 0;
}

} // namespace quillomar::bench
