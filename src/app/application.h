#pragma once

#include "service/telemetry/telemetry_types.h"

#include <QApplication>

#include <functional>

namespace quillomar {

// Where errors go that escaped an event handler, a paint or a layout step of a widget.
using FrameworkErrorHook = std::function<void(const FrameworkErrorDetails &details)>;

// Installs the hook and returns the one it replaces. Before anything else is installed the
// hook is printFrameworkError.
FrameworkErrorHook setFrameworkErrorHook(FrameworkErrorHook hook);
FrameworkErrorHook frameworkErrorHook();

// The default hook: writes the error, where it was caught and its stack (when known) to the
// debug log.
void printFrameworkError(const FrameworkErrorDetails &details);

// The text of an error: its what() for a standard exception, else "unknown error".
QString errorText(const std::exception_ptr &error);

// Hands an error to the installed hook. Never throws: a failing hook is printed.
void reportFrameworkError(const FrameworkErrorDetails &details) noexcept;

// Runs one delivery of an event. An exception escaping it is turned into error details for the
// framework hook, and the event counts as not handled; nothing is rethrown into Qt's event
// loop, which cannot unwind exceptions.
bool deliverGuarded(QObject *receiver, QEvent *event, const std::function<bool()> &deliver);

// The application object of the program: a QApplication whose event delivery passes escaped
// exceptions to the framework hook instead of ending the process.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace quillomar
