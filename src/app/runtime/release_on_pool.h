#pragma once

#include "runtime/background_priority.h"

#include <utility>

namespace quillomar {

// Lets go of what is held (records, staged downloads, and what holds them) on the background pool:
// freeing thousands of them, or hundreds of megabytes, is work of its own that would hold the
// interface thread. What is handed over must be safe to destroy on any thread.
//
// Nothing here asks the allocator to hand its free memory back to the system: a process-wide
// trim walks every heap of the allocator under its locks, and the interface thread's next
// allocation would wait for it (hundreds of milliseconds on a busy machine). The memory goes
// back as the allocator returns free pages of its own accord, and what a large job stages it
// keeps in blocks of its own that go back whole (see StagingArena).
template <typename T>
void releaseOnPool(T held)
{
    backgroundPool().start(atBackgroundPriority([held = std::move(held)]() mutable { held = T{}; }));
}

} // namespace quillomar
