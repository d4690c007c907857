#pragma once

#include <exception>
#include <functional>

namespace quillomar {

// Where errors go that escaped every handler (an event-bus listener, a detached task).
// Start-up installs the reporting hook; until then the error is written to the debug log.
using UncaughtErrorHook = std::function<void(std::exception_ptr)>;

// Installs the hook and returns the one it replaces, so that the new hook can chain to it.
UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook);

// Hands an escaped error to the installed hook. Never throws: a failing hook is logged.
void reportUncaughtError(std::exception_ptr error) noexcept;

} // namespace quillomar
