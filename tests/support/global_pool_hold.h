#pragma once

// Whether drawing something waits for Qt's global thread pool. Qt's raster engine cuts a large
// fill that is not one opaque colour (a gradient, a translucent colour, a picture) into slices,
// starts each on QThreadPool::globalInstance() and waits until all have run; on a busy two-core
// till every such wait is a wait for a core. While `draw` runs, every thread of that pool is
// held busy, so that work started on it stays queued: a drawing that waits for it cannot end
// until the threads are let go, which happens only once a safety limit has passed, and is
// reported. A drawing that never waits for the pool ends at its own pace.

#include <QSemaphore>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillomar::test {

inline bool drawingWaitsForGlobalPool(const std::function<void()> &draw)
{
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    QSemaphore holding;
    QSemaphore letGo;
    for (int i = 0; i < threads; ++i)
        pool.start([&holding, &letGo] {
            holding.release();
            letGo.acquire();
        });
    holding.acquire(threads);

    std::mutex mutex;
    std::condition_variable changed;
    bool drawn = false;
    bool waited = false;
    std::thread limit([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return drawn; })) {
            waited = true;
            letGo.release(threads);
        }
    });
    draw();
    {
        std::lock_guard lock(mutex);
        drawn = true;
    }
    changed.notify_all();
    limit.join();
    if (!waited)
        letGo.release(threads);
    pool.waitForDone();
    return waited;
}

} // namespace quillomar::test
