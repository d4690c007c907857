#include "runtime/background_priority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QtGlobal>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace quillomar {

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
    // Named, so that the application's end can tell when these threads are gone for good.
    pthread_setname_np(pthread_self(), kBackgroundThreadName);
#elif defined(Q_OS_WIN)
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

namespace {

#if defined(Q_OS_LINUX)
bool anyBackgroundThreadLeft()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const QByteArray path = QByteArray("/proc/self/task/") + task->d_name + "/comm";
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char name[32] = {};
        const ssize_t read = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (read > 0 && std::strncmp(name, kBackgroundThreadName, std::strlen(kBackgroundThreadName)) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(tasks);
    return found;
}
#endif

} // namespace

void endBackgroundThreads()
{
    // The work queued still runs; the threads then leave the pool.
    backgroundPool().waitForDone();
#if defined(Q_OS_LINUX)
    // A thread has left the pool a moment before the system has ended it: it still frees its
    // thread-local data then, slowly at its low priority on a busy machine. Left to go on beside
    // the application's teardown, that crashed the closing program now and then (in the
    // allocator): the teardown waits for it, a few milliseconds at most in practice.
    const QDeadlineTimer deadline(kBackgroundThreadsEndMs);
    while (anyBackgroundThreadLeft() && !deadline.hasExpired())
        QThread::usleep(500);
#endif
}

QThreadPool &backgroundPool()
{
    // Owned by the application, so that its threads are joined as the application ends; one
    // per job would join its idle threads on the interface thread when the job's owner goes.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(QThread::idealThreadCount());
    }
    return *pool;
}

} // namespace quillomar
