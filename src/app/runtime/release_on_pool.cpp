#include "runtime/release_on_pool.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillomar {

namespace {

// Asked while a giving-back runs: it runs once more when done.
std::atomic<int> asked{0};

} // namespace

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // One at a time: each holds every arena of the allocator in turn while it walks it, and
    // two at once (the end of a download's save and its dialog's close, a push's end) would
    // keep the interface thread's allocations waiting twice as long. A call made meanwhile is
    // served by one more pass of the running one.
    if (asked.fetch_add(1) != 0)
        return;
    int served = 0;
    do {
        served = asked.load();
        malloc_trim(0);
    } while (asked.fetch_sub(served) != served);
#endif
}

} // namespace quillomar
