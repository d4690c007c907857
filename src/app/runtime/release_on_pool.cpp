#include "runtime/release_on_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillomar {

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quillomar
