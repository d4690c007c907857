#include <QThreadPool>

#include <functional>
#include <utility>

#if defined(__ELF__)
#include <dlfcn.h>

// Qt's painting cuts its larger pieces of work into slices, hands the slices to
// QThreadPool::globalInstance() and waits until they are done: an antialiased fill of more than
// about a hundred spans (a progress ring, a rounded card, a scaled logo), the smooth scaling and
// the conversion of a large image. On a busy two-core till the interface thread then sleeps until
// the pool's threads get a core, behind our own background work or behind a core the host has
// stopped: 75 to 100 ms for one ring of the download dialog. The slices are independent of each
// other and waited for at once, so run one after the other on the thread that asked for them they
// give the same pixels, without the wait.
//
// Qt's painting is the only caller of this overload in the program (our own code queues
// QRunnables), so the overload is taken over for the whole program: on the global pool the work
// runs at once on the calling thread, and any other pool gets Qt's own behaviour. The program's
// libraries come before Qt's in the dynamic linker's search order, so this definition is the one
// Qt's libraries call. The Windows program keeps Qt's.
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using QtStart = void (*)(QThreadPool *, std::function<void()>, int);
    static const auto qtStart =
        reinterpret_cast<QtStart>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (this == QThreadPool::globalInstance() || !qtStart) {
        functionToRun();
        return;
    }
    qtStart(this, std::move(functionToRun), priority);
}
#endif
