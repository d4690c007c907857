#include "runtime/background_priority.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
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

} // namespace
} // namespace quillomar
