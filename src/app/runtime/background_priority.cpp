#include "runtime/background_priority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QtGlobal>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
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
#elif defined(Q_OS_WIN)
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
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
