#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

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

} // namespace quillomar
