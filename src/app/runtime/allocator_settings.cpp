#include "runtime/allocator_settings.h"

#include <cstdlib>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace quillomar {

namespace {
constexpr const char *kTunablesVariable = "GLIBC_TUNABLES";
// Set across the restart to kRestarted followed by the user's own GLIBC_TUNABLES (possibly
// empty), so that it can be put back for the programs this one starts.
constexpr const char *kMarkerVariable = "QUILLOMAR_ALLOCATOR_SET";
constexpr const char kRestarted[] = "restarted:";
} // namespace

const char *allocatorTunables()
{
    return "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864";
}

void restartWithAllocatorSettings(char **argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    if (const char *marker = std::getenv(kMarkerVariable)) {
        const std::string value = marker;
        if (value.rfind(kRestarted, 0) != 0)
            return; // asked not to restart
        // Restarted: programs started from here get the user's own settings back, and decide
        // for themselves.
        const std::string own = value.substr(sizeof kRestarted - 1);
        if (own.empty())
            unsetenv(kTunablesVariable);
        else
            setenv(kTunablesVariable, own.c_str(), 1);
        unsetenv(kMarkerVariable);
        return;
    }
    if (!argv || !argv[0])
        return;
    const char *existing = std::getenv(kTunablesVariable);
    const std::string own = existing ? existing : "";
    std::string tunables = allocatorTunables();
    if (!own.empty())
        tunables += ":" + own; // later settings win, so the user's own come last
    if (setenv(kMarkerVariable, (kRestarted + own).c_str(), 1) != 0
        || setenv(kTunablesVariable, tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Could not start again: carry on with the allocator as it is.
    if (existing)
        setenv(kTunablesVariable, own.c_str(), 1);
    else
        unsetenv(kTunablesVariable);
    unsetenv(kMarkerVariable);
#else
    (void)argv;
#endif
}

} // namespace quillomar
