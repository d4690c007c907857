/*
 * Plays both telemetry receivers for a test. Each call adds its line to one shared log, so the
 * order of calls across the two can be checked, and details too rich for a line go to the lists
 * beside it. Apart from the two starts nothing here suspends, so those calls are finished by the
 * time they return.
 */
#pragma once

#include "runtime/clock.h"
#include "service/telemetry/telemetry_backend.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace quillomar::test {

// A receiver pair that records every call as one line. Each start answers after startDelayMs
// of the fake clock, so that tests can act while the service is "connecting".
class FakeTelemetryBackend final : public TelemetryBackend {
public:
    bool kitAnswer = true;
    bool cloudAnswer = true;
    qint64 startDelayMs = 0;
    QStringList log;
    QList<TelemetryParams> analyticsParams;
    QList<ReportedError> recordedErrors;
    QList<FrameworkErrorDetails> frameworkErrors;

    QCoro::Task<bool> startVantorelle(QString apiKey) override
    {
        // Logged before the wait, so a test can see that the start was asked for while it is still
        // pending.
        log << QStringLiteral("kit.start ") + apiKey;
        if (startDelayMs > 0)
            co_await Clock::current().delay(startDelayMs);
        // Read after the wait, so a change the test makes during the delay decides the result.
        co_return kitAnswer;
    }
    QCoro::Task<bool> startFirebase() override
    {
        log << QStringLiteral("cloud.start");
        if (startDelayMs > 0)
            co_await Clock::current().delay(startDelayMs);
        co_return cloudAnswer;
    }
    QCoro::Task<> sendVantorelle(QString name) override
    {
        log << QStringLiteral("kit ") + name;
        co_return;
    }
    QCoro::Task<> logAnalytics(QString name, TelemetryParams params) override
    {
        // The line holds the name alone; the parameters go to analyticsParams, in the same order
        // as the analytics lines.
        log << QStringLiteral("analytics ") + name;
        analyticsParams << params;
        co_return;
    }
    QCoro::Task<> logScreen(QString name) override
    {
        log << QStringLiteral("screen ") + name;
        co_return;
    }
    QCoro::Task<> setCollection(bool enabled) override
    {
        log << QStringLiteral("collection ") + (enabled ? QStringLiteral("on") : QStringLiteral("off"));
        co_return;
    }
    QCoro::Task<> recordError(ReportedError error, QString, bool fatal, QString reason) override
    {
        // A fatal error with reason R logs "crash.error fatal R"; the unnamed text argument is not
        // kept.
        log << QStringLiteral("crash.error %1 %2").arg(fatal ? "fatal" : "nonfatal", reason);
        recordedErrors << error;
        co_return;
    }
    QCoro::Task<> recordFrameworkError(FrameworkErrorDetails details) override
    {
        log << QStringLiteral("crash.framework");
        frameworkErrors << details;
        co_return;
    }
};

} // namespace quillomar::test
