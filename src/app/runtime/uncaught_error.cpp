#include "runtime/uncaught_error.h"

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
    try {
        if (error)
            std::rethrow_exception(error);
        qWarning("%s: (no error)", what);
    } catch (const std::exception &e) {
        qWarning("%s: %s", what, e.what());
    } catch (...) {
        qWarning("%s: unknown error", what);
    }
}

} // namespace

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook)
{
    return std::exchange(installedHook(), std::move(hook));
}

void reportUncaughtError(std::exception_ptr error) noexcept
{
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
