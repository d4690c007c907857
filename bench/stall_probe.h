#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quillomar::bench {

// The longest gap between two ticks of a 1 ms timer on the calling thread's event loop, from
// start() on. With QUILLOMAR_BENCH_STALLS set to a number of milliseconds, each gap at least that
// long is printed with its start and end on the monotonic clock in seconds, the clock of
// "perf record -k CLOCK_MONOTONIC": "perf script --tid <pid> --time <start>,<end>" then shows
// what the thread did meanwhile.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        if (const char *report = std::getenv("QUILLOMAR_BENCH_STALLS"))
            reportFromNs_ = qint64(std::atof(report) * 1e6);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longestNs_ = 0;
        clock_.start();
        lastNs_ = 0;
        lastCpuNs_ = threadCpuNs();
        timer_.start();
    }
    // Counts the time since the last tick too: a stall at the very end is a stall.
    double stopMs()
    {
        tick();
        timer_.stop();
        return double(longestNs_) / 1e6;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        if (reportFromNs_ > 0 && now - lastNs_ >= reportFromNs_) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            const double end = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
            const qint64 cpu = threadCpuNs();
            std::fprintf(stderr, "stall %.1f ms (%.1f ms on the CPU): %.6f,%.6f\n", double(now - lastNs_) / 1e6,
                         double(cpu - lastCpuNs_) / 1e6, end - double(now - lastNs_) / 1e9, end);
        }
        longestNs_ = std::max(longestNs_, now - lastNs_);
        lastNs_ = now;
        if (reportFromNs_ > 0)
            lastCpuNs_ = threadCpuNs();
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 longestNs_ = 0;
    qint64 reportFromNs_ = 0;
    qint64 lastCpuNs_ = 0;
};

} // namespace quillomar::bench
