/*
 * Holds the one shared ProcessSingletons, built on the first call.
 */
#include "runtime/process_singletons.h"

namespace quillomar {

ProcessSingletons &processSingletons()
{
    static ProcessSingletons singletons;
    return singletons;
}

} // namespace quillomar
