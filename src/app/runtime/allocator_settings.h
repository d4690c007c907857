#pragma once

namespace quillomar {

// The memory allocator settings the application runs with, in the form of GNU libc's
// GLIBC_TUNABLES: the heap grows in steps of 64 MB and asks the kernel for transparent huge
// pages. Opening a large catalogue fills hundreds of megabytes at once; in 2 MB pages the
// kernel hands that memory over several times faster than in 4 KB pages.
const char *allocatorTunables();

// The allocator reads its settings only when a process starts. Call first thing in main: when
// the settings are not in force yet, the program starts itself again with them (the same
// arguments; settings of the user's own in GLIBC_TUNABLES still win). Returns when the settings
// are in force, when the platform has no such allocator, when the restart is refused, or when
// QUILLOMAR_ALLOCATOR_SET is in the environment (which also stops it for tools that run the
// program under them).
void restartWithAllocatorSettings(char **argv);

} // namespace quillomar
