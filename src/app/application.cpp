#include "application.h"

#include "runtime/background_priority.h"
#include "utils/error_text.h"

#include <QEvent>
#include <QMetaEnum>
#include <QtDebug>

#include <mimalloc.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace quillomar {
namespace {

QString describeDelivery(QObject *receiver, QEvent *event)
{
    const QString type = event ? QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()))
                               : QString();
    QString target = QStringLiteral("(none)");
    if (receiver) {
        target = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            target += QStringLiteral(" \"") + receiver->objectName() + u'"';
    }
    return QStringLiteral("while delivering %1 to %2").arg(type.isEmpty() ? QStringLiteral("an event") : type, target);
}

} // namespace

void printFrameworkError(const FrameworkErrorDetails &details)
{
    qCritical().noquote() << "Error caught by" << (details.library.isEmpty() ? QStringLiteral("the widgets library") : details.library)
                          << (details.context.isEmpty() ? QString() : details.context) << ":"
                          << errorText(details.exception);
    if (!details.stack.isEmpty())
        qCritical().noquote() << details.stack;
}

void reportFrameworkError(const FrameworkErrorDetails &details) noexcept
{
    try {
        Application *application = Application::current();
        // A copy: the hook may install another while it runs.
        const FrameworkErrorHook hook = application ? application->frameworkErrorHook() : FrameworkErrorHook();
        if (hook)
            hook(details);
        else
            printFrameworkError(details);
    } catch (...) {
        try {
            qCritical().noquote() << "The framework error hook failed:" << errorText(std::current_exception());
            printFrameworkError(details);
        } catch (const std::exception &error) {
            // The log itself failed (out of memory): the plain stream is all that is left,
            // and it needs no memory of its own.
            std::fprintf(stderr, "A framework error could not be logged: %s\n", error.what());
        } catch (...) {
            std::fputs("A framework error could not be logged\n", stderr);
        }
    }
}

bool deliverGuarded(QObject *receiver, QEvent *event, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        FrameworkErrorDetails details;
        details.exception = std::current_exception();
        details.library = QStringLiteral("widgets library");
        details.context = describeDelivery(receiver, event);
        reportFrameworkError(details);
        return false;
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The allocator hands the pages of a thread's freed blocks back to the system (an madvise
    // each) once they have stayed unused this long, and does it on that thread, in the middle
    // of its next allocation. At its own 25 ms the interface thread gave back, and faulted in
    // again, the memory of every screen it rebuilt, hundreds of times in a start-up: each call
    // stops the process's threads on the other cores to flush their address caches, about a
    // third of a millisecond quiet and one to one and a half on a busy two-core till, up to
    // 50 ms of a single turn. Half a second keeps what a screen frees and takes again in the
    // next turns, and gives the rest back in fewer, larger calls; memory at rest grows by
    // some 30 MB.
    mi_option_set(mi_option_decommit_delay, kFreedPagesKeptMs);
}

Application::~Application()
{
    // The background work still queued runs before anything of the application goes.
    waitForBackgroundWork();
}

Application *Application::current()
{
    return dynamic_cast<Application *>(QCoreApplication::instance());
}

FrameworkErrorHook Application::setFrameworkErrorHook(FrameworkErrorHook hook)
{
    return std::exchange(frameworkErrorHook_, std::move(hook));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    return deliverGuarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

} // namespace quillomar
