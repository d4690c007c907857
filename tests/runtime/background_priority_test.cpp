#include "runtime/background_priority.h"

#include "support/async.h"

#include <QCoroTask>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillomar {
namespace {

int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

// The nice value of the pool's thread after a task of it lowered its priority twice.
int niceOfAPoolThreadAfterLowering(QThreadPool &pool)
{
    std::promise<int> nice;
    pool.start([&nice] {
        lowerThisThreadsPriority();
        lowerThisThreadsPriority();
        nice.set_value(niceOfThisThread());
    });
    return nice.get_future().get();
}

// A pool thread that lowers its priority runs below the interface thread, by the same step
// however often its tasks ask (a long-lived page thread is not pushed lower with every page);
// and a pool task that runs on the interface thread itself (a future waited for there runs a
// task not yet started in place) leaves that thread's priority alone.
TEST(BackgroundPriority, APoolThreadGoesLowerOnceAndTheInterfaceThreadNever)
{
    const int interface = niceOfThisThread();
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    const int first = niceOfAPoolThreadAfterLowering(pool);
    // 19 is the lowest priority there is: a process started that low cannot go lower.
    EXPECT_EQ(first, std::min(19, interface + kBackgroundNiceIncrement));
    EXPECT_EQ(niceOfAPoolThreadAfterLowering(pool), first);

    lowerThisThreadsPriority();
    EXPECT_EQ(niceOfThisThread(), interface);
}

// Work handed to the background runs below the interface thread, on a pool of its own: Qt's
// global pool, whose tasks painting and the interface's own slices wait for, keeps its threads
// at the interface's priority.
TEST(BackgroundPriority, BackgroundWorkRunsLowerAndOffTheGlobalPool)
{
    const int interface = niceOfThisThread();
    const auto [nice, onGlobalPool] = runInBackground([] {
        return std::make_pair(niceOfThisThread(), QThreadPool::globalInstance()->activeThreadCount() > 0);
    }).result();
    EXPECT_EQ(nice, std::min(19, interface + kBackgroundNiceIncrement));
    EXPECT_FALSE(onGlobalPool);
    EXPECT_EQ(QtConcurrent::run([] { return niceOfThisThread(); }).result(), interface);
}

// Work a coroutine awaits in the background runs on the background pool at its lower priority;
// the coroutine goes on on the interface thread, with the work's result, or its exception.
TEST(BackgroundPriority, AnAwaitedWorksOutcomeComesBackOnTheInterfaceThread)
{
    const int interface = niceOfThisThread();
    QThread *const interfaceThread = QThread::currentThread();
    // Each awaited as a named task: the compiler destroys a temporary in a co_await twice.
    const auto [nice, resumedHere] = test::runTask([](QThread *here) -> QCoro::Task<std::pair<int, bool>> {
        auto work = [here] { return QThread::currentThread() == here ? -100 : niceOfThisThread(); };
        QCoro::Task<int> running = awaitInBackground(std::move(work));
        const int niceThere = co_await running;
        co_return std::make_pair(niceThere, QThread::currentThread() == here);
    }(interfaceThread));
    EXPECT_EQ(nice, std::min(19, interface + kBackgroundNiceIncrement));
    EXPECT_TRUE(resumedHere);

    bool ran = false;
    test::runTask([](bool &done) -> QCoro::Task<> {
        auto work = [&done] { done = true; };
        QCoro::Task<> running = awaitInBackground(std::move(work));
        co_await running;
    }(ran));
    EXPECT_TRUE(ran);

    EXPECT_THROW(test::runTask([]() -> QCoro::Task<int> {
                     auto work = []() -> int { throw std::runtime_error("an unreadable page"); };
                     QCoro::Task<int> running = awaitInBackground(std::move(work));
                     co_return co_await running;
                 }()),
                 std::runtime_error);
}

} // namespace
} // namespace quillomar
