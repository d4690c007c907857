#include "runtime/background_priority.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace quillomar {

namespace {

// What the background pool's threads are called, as the system lists them.
constexpr const char *kBackgroundThreadName = "bg-pooled";

// The pieces of work queued on the background pool and not yet run.
std::atomic<int> &unfinishedWork()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

void lowerThisThreadsPriority()
{
    // A task of the pool may run on the interface thread itself: a QFuture waited for there
    // runs a task that has not started yet in place. That thread keeps its priority.
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return;
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#if defined(Q_OS_LINUX)
    // On Linux a nice value belongs to the thread (its id), not the whole process.
    const auto thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, thread, current + kBackgroundNiceIncrement);
    // Named, so that a profile or a debugger tells them apart.
    pthread_setname_np(pthread_self(), kBackgroundThreadName);
#elif defined(Q_OS_WIN)
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

std::shared_ptr<void> detail::backgroundWorkToken()
{
    unfinishedWork().fetch_add(1);
    return std::shared_ptr<void>(nullptr, [](void *) { unfinishedWork().fetch_sub(1); });
}

void waitForBackgroundWork()
{
    while (unfinishedWork().load() > 0)
        QThread::usleep(500);
}

QThreadPool &backgroundPool()
{
    // Its threads never end while the process lives: the pool is never destroyed and keeps an
    // idle thread however long it waits. A thread of it that had laid out text (a report's PDF)
    // crashed in the allocator as it ended, its font caches freed after the allocator had let
    // go of the thread: 30 s after an export, when an idle thread ends, or as the program
    // closed. Idle threads end with the process instead; the application's end waits for the
    // work (waitForBackgroundWork).
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(QThread::idealThreadCount());
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

} // namespace quillomar
