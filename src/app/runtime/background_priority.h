#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillomar {

// Lowers the calling thread's scheduling priority (once per thread; later calls do nothing), so
// that bulk work on a pool yields the cores to the interface thread whenever it has something
// to do, instead of sharing them evenly with it: on a till of two cores, a download's page
// threads would otherwise keep the interface waiting for a core for a good part of a second.
// The work still gets every core the interface leaves idle, and a fair share on a machine busy
// with other programs (a lower priority, not an idle-only one), so it is never starved. Called
// on the application's own (interface) thread, it does nothing.
void lowerThisThreadsPriority();

// The priority lowerThisThreadsPriority gives, as a Unix nice value above the process's own.
inline constexpr int kBackgroundNiceIncrement = 10;

// The pool of the work the interface does not wait for in its turn (a download's pages, the
// catalogue's lists, a batch's body, memory let go), as long-lived as the process, its
// threads at the lower priority and never ended. Never Qt's global pool for it: Qt's painting
// splits a large fill over the global pool and waits for it there, and slices the interface
// waits for (forEachSlice, a box's decoding) run there at the interface's own priority, so
// that no thread of lowered priority ever holds them up. Work queued here must not wait for
// other work queued here.
QThreadPool &backgroundPool();

namespace detail {
// Counts one piece of background work until the returned token goes (with the work, once run).
std::shared_ptr<void> backgroundWorkToken();
} // namespace detail

// Waits until every piece of work queued on the background pool has run: the application's end
// does, before it tears anything down (the pool's threads themselves never end).
void waitForBackgroundWork();

// Work made to run at the background pool's lower priority.
template <typename Work>
auto atBackgroundPriority(Work &&work)
{
    return [work = std::forward<Work>(work), counted = detail::backgroundWorkToken()]() mutable {
        lowerThisThreadsPriority();
        return work();
    };
}

// Runs work on the background pool at its lower priority; the future gives its result.
template <typename Work>
auto runInBackground(Work &&work)
{
    return QtConcurrent::run(&backgroundPool(), atBackgroundPriority(std::forward<Work>(work)));
}

// Runs work on the background pool at its lower priority, for a coroutine of the interface
// thread to await: the result (or the work's exception) comes back by a queued call made once the
// work is done. Not through the work's QFuture: the thread that reports a future's result holds
// the future's lock while it wakes the thread waiting for it, so a woken interface thread that
// took the result waited for a thread of lower priority to let go of that lock, behind every
// other thread of a busy two-core till (or behind a core its virtual machine's host stopped).
// Call it outside the co_await and await the named task: this compiler (GCC 12) destroys a
// temporary made inside a co_await expression twice, and a work holding shared memory then
// releases it twice.
template <typename Work>
auto awaitInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<Result>, std::monostate, Result>> result;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The relay belongs to this (the interface) thread and is deleted there, whichever thread
    // lets go of it last.
    std::shared_ptr<QTimer> relay(new QTimer, [](QTimer *timer) { timer->deleteLater(); });
    relay->setSingleShot(true);
    // The future is not waited for: the outcome is read once the relay fires.
    (void)runInBackground([work = std::move(work), outcome, relay]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome->result.emplace();
            } else {
                outcome->result.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        QTimer *const timer = relay.get();
        QMetaObject::invokeMethod(timer, [timer] { timer->start(0); }, Qt::QueuedConnection);
    });
    co_await qCoro(relay.get(), &QTimer::timeout);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->result);
}

} // namespace quillomar
