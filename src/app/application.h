#pragma once

#include "service/telemetry/telemetry_types.h"

#include <QApplication>

#include <functional>

namespace quillomar {

// Where errors go that escaped an event handler, a paint or a layout step of a widget.
using FrameworkErrorHook = std::function<void(const FrameworkErrorDetails &details)>;

// The default hook: writes the error, where it was caught and its stack (when known) to the
// debug log.
void printFrameworkError(const FrameworkErrorDetails &details);

// Hands an error to the hook of the running Application; printed when the process has no
// Application object or its hook fails. Never throws.
void reportFrameworkError(const FrameworkErrorDetails &details) noexcept;

// Runs one delivery of an event. An exception escaping it is turned into error details for the
// framework hook, and the event counts as not handled; nothing is rethrown into Qt's event
// loop, which cannot unwind exceptions.
bool deliverGuarded(QObject *receiver, QEvent *event, const std::function<bool()> &deliver);

// How long the allocator keeps the pages of freed blocks before giving them back (see the
// constructor).
inline constexpr long kFreedPagesKeptMs = 500;

// The application object of the program: a QApplication whose event delivery passes escaped
// exceptions to its framework hook instead of ending the process.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    ~Application() override;

    // The running application object, or null when the process has another kind (or none).
    static Application *current();

    // Installs the hook and returns the one it replaces. Until something else is installed the
    // hook is printFrameworkError.
    FrameworkErrorHook setFrameworkErrorHook(FrameworkErrorHook hook);
    const FrameworkErrorHook &frameworkErrorHook() const { return frameworkErrorHook_; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    FrameworkErrorHook frameworkErrorHook_ = &printFrameworkError;
};

} // namespace quillomar
