#pragma once

#include <QThreadPool>

#include <utility>

namespace quillomar {

// Hands the free memory the C library keeps back to the system. After a large, short-lived
// load (a long day's push, a first download's staged records) is freed, the library otherwise
// keeps most of it, scattered between live blocks, and the till's resident size stays where
// the load took it.
void giveBackFreedMemory();

// Lets go of what is held (records, staged downloads, and what holds them) on the thread pool:
// freeing thousands of them, or hundreds of megabytes, is work of its own that would hold the
// interface thread. With giveBack, the freed memory then goes back to the system as well. What
// is handed over must be safe to destroy on any thread.
template <typename T>
void releaseOnPool(T held, bool giveBack = false)
{
    QThreadPool::globalInstance()->start([held = std::move(held), giveBack]() mutable {
        held = T{};
        if (giveBack)
            giveBackFreedMemory();
    });
}

} // namespace quillomar
