/*
 * Keeps one process-wide hook for escaped errors; with no hook installed, or when the hook itself
 * throws, the error is written as a warning instead.
 */
#include "runtime/uncaught_error.h"

#include "utils/error_text.h"

#include <QDebug>

#include <utility>

namespace quillomar {
namespace {

UncaughtErrorHook &installedHook()
{
    static UncaughtErrorHook hook;
    return hook;
}

void logError(const char *what, std::exception_ptr error)
{
    qWarning("%s: %s", what, qUtf8Printable(errorText(error)));
}

} // namespace

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook)
{
    return std::exchange(installedHook(), std::move(hook));
}

void reportUncaughtError(std::exception_ptr error) noexcept
{
    // A copy, so a hook that installs another one while running does not destroy itself mid-call.
    const UncaughtErrorHook hook = installedHook();
    if (!hook) {
        logError("Uncaught error", error);
        return;
    }
    try {
        hook(error);
    } catch (...) {
        logError("Uncaught error hook failed", std::current_exception());
        logError("Uncaught error", error);
    }
}

} // namespace quillomar
