#pragma once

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

} // namespace quillomar
