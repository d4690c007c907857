#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <utility>

namespace quillomar {

// The parameters of a usage event, in the order the caller gave them. Values may be a text,
// an integer, a real number, a flag or anything else (the cloud analytics keeps only the
// first four kinds).
using TelemetryParams = QList<std::pair<QString, QVariant>>;

// The value of key in params (the last entry with that key), or an invalid QVariant.
QVariant telemetryParam(const TelemetryParams &params, const QString &key);

// An error that the UI toolkit caught while building, laying out, painting or handling input.
struct FrameworkErrorDetails {
    std::exception_ptr exception;
    QString stack;
    QString library;
    QString context;
    // Errors the toolkit considers harmless; reported as non-fatal.
    bool silent = false;
};

// The state of the usage and crash reporting service.
enum class TelemetryState {
    disabled,    // not running: no consent, or consent withdrawn (the initial state)
    connecting,  // a start is running; events and errors are queued
    ready,       // consented and at least one receiver started; delivered at once
    unavailable, // consented, but no receiver started; events and errors are dropped
};

// "disabled", "connecting", "ready", "unavailable".
QString toString(TelemetryState state);

} // namespace quillomar
