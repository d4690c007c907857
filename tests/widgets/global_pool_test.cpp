#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quillomar {
namespace {

// Qt's global pool is Qt's as much as ours: its painting cuts a large fill into slices, starts
// each on the pool and then waits for them, and our own slices are handed over the same way.
// Whatever the program links, work started on it runs on one of its threads, and the caller may
// start it first and release what it waits for after.
struct HandOff {
    QSemaphore released;
    std::atomic<QThread *> ranOn{nullptr};
    std::atomic<bool> gotRelease{false};

    void run()
    {
        ranOn = QThread::currentThread();
        // A limit only so that a pool that runs the work on the caller's thread fails the
        // test instead of waiting for ever: the release comes after start() returns.
        gotRelease = released.tryAcquire(1, 30'000);
    }
};

TEST(GlobalPool, WorkStartedOnItRunsOnAThreadOfItsOwnAndWaitsForTheCallersRelease)
{
    struct Case {
        std::string name;
        std::function<void(QThreadPool &, std::shared_ptr<HandOff>)> start;
    };
    const Case cases[] = {
        // The overload Qt's painting uses, with the priority it gives.
        {"a function", [](QThreadPool &pool, std::shared_ptr<HandOff> handOff) {
             pool.start(std::function<void()>([handOff] { handOff->run(); }), 1);
         }},
        {"a runnable", [](QThreadPool &pool, std::shared_ptr<HandOff> handOff) {
             pool.start(QRunnable::create([handOff] { handOff->run(); }));
         }},
    };
    QThreadPool &pool = *QThreadPool::globalInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto handOff = std::make_shared<HandOff>();
        c.start(pool, handOff);
        handOff->released.release();
        pool.waitForDone();
        EXPECT_NE(handOff->ranOn.load(), nullptr);
        EXPECT_NE(handOff->ranOn.load(), QThread::currentThread());
        EXPECT_TRUE(handOff->gotRelease.load());
    }
}

} // namespace
} // namespace quillomar
