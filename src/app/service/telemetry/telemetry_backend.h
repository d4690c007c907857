#pragma once

#include "service/telemetry/telemetry_types.h"
#include "utils/error_scrubber.h"

#include <QCoroTask>

namespace quillomar {

// The receivers of usage events and error reports: the maker's service kit and the cloud
// analytics and crash services. Implementations never fail towards the service: they swallow
// their own errors and time-outs. The service starts the sends without waiting for them.
class TelemetryBackend {
public:
    virtual ~TelemetryBackend() = default;

    // Starts the service kit with its API key; true when its analytics is ready.
    virtual QCoro::Task<bool> startVantorelle(QString apiKey) = 0;
    // Starts the cloud analytics and crash services; true when they are set up.
    virtual QCoro::Task<bool> startFirebase() = 0;
    // A kit analytics event (the name only).
    virtual QCoro::Task<> sendVantorelle(QString name) = 0;
    // An analytics event ("app_open" is logged as the app-open event).
    virtual QCoro::Task<> logAnalytics(QString name, TelemetryParams params) = 0;
    // A screen view whose screen name and class are both name.
    virtual QCoro::Task<> logScreen(QString name) = 0;
    // Crash collection, analytics collection and analytics storage consent, in that order.
    virtual QCoro::Task<> setCollection(bool enabled) = 0;
    // A non-framework error; reason is the source label.
    virtual QCoro::Task<> recordError(ReportedError error, QString stackTrace, bool fatal,
                                      QString reason) = 0;
    // A framework error; fatal unless the details are marked silent.
    virtual QCoro::Task<> recordFrameworkError(FrameworkErrorDetails details) = 0;
};

// The adapter of this build. The cloud services are not part of the desktop program, and the
// service kit, though built in, stays dormant: this adapter never starts it. Both starts answer
// false and every send does nothing: nothing ever leaves the device through it.
class SdkTelemetryBackend final : public TelemetryBackend {
public:
    QCoro::Task<bool> startVantorelle(QString apiKey) override;
    QCoro::Task<bool> startFirebase() override;
    QCoro::Task<> sendVantorelle(QString name) override;
    QCoro::Task<> logAnalytics(QString name, TelemetryParams params) override;
    QCoro::Task<> logScreen(QString name) override;
    QCoro::Task<> setCollection(bool enabled) override;
    QCoro::Task<> recordError(ReportedError error, QString stackTrace, bool fatal,
                              QString reason) override;
    QCoro::Task<> recordFrameworkError(FrameworkErrorDetails details) override;
};

} // namespace quillomar
