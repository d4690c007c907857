#pragma once

#include "service/telemetry/telemetry_backend.h"
#include "service/telemetry/telemetry_consent_store.h"
#include "service/telemetry/telemetry_types.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// The process-wide usage and crash reporting service. Nothing leaves the device unless the
// platform supports reporting, the user consented and at least one receiver started. On this
// build the platform does not support it: every operation returns without effect and nothing
// is queued or sent. The full behaviour runs when a test (or a future build) switches the
// platform flag on and passes a back-end.
//
// Events and errors recorded while a start runs wait in bounded queues (20 events, 10 errors)
// and go out after "app_open" once the service is ready; they are dropped when the start ends
// without a receiver or when consent goes. Error texts are scrubbed before they are handed on.
// The service never throws to its callers.
class StartupServices : public QObject {
    Q_OBJECT
public:
    static constexpr bool defaultPlatformSupported = false;
    static constexpr int kMaxQueuedEvents = 20;
    static constexpr int kMaxPendingErrors = 10;

    // Registers the new object in the ServiceRegistry, where StartupServices::current() finds
    // it. A null backend means the adapter of
    // this build (SdkTelemetryBackend). kitApiKey is handed only to the kit's start; it is
    // never logged or reported.
    explicit StartupServices(std::shared_ptr<TelemetryBackend> backend = nullptr,
                             bool platformSupported = defaultPlatformSupported,
                             QString kitApiKey = QString(), QObject *parent = nullptr);
    ~StartupServices() override;

    // The registered service, or null before start-up made one (AppTelemetry then does
    // nothing).
    static StartupServices *current();

    bool platformSupported() const { return platformSupported_; }
    TelemetryState state() const { return state_; }
    bool kitReady() const { return kitReady_; }
    bool cloudReady() const { return cloudReady_; }
    bool consented() const { return consented_; }
    bool isStarting() const { return startInFlight_; }
    int queuedEventCount() const { return static_cast<int>(queuedEvents_.size()); }
    int pendingErrorCount() const { return static_cast<int>(pendingErrors_.size()); }
    const CacheTelemetryConsentStore &consentStore() const { return consentStore_; }

    // Reads the stored consent and applies it.
    QCoro::Task<> start();
    // Applies a consent: false empties the queues; true starts the receivers unless the
    // platform is unsupported or the service is ready. A start asked for while one runs waits
    // for that one.
    QCoro::Task<> initialize(bool consent);
    // The user has just agreed: stores true and starts. False when unsupported or when the
    // consent could not be stored (reporting then stays off).
    QCoro::Task<bool> enableAfterConsent();
    // The user said no the first time: stores false, then withdraws without saving again.
    QCoro::Task<> declineConsent();
    // Turns reporting off: empties the queues, stores false when save is set, turns cloud
    // collection off when the cloud services started, and leaves "ready"/"unavailable".
    QCoro::Task<> withdrawConsent(bool save = false);

    // Records a usage event.
    void event(const QString &name, const TelemetryParams &params = {});
    // Reports an error caught anywhere; source labels where it was caught.
    void reportError(std::exception_ptr error, const QString &stackTrace, const QString &source,
                     bool fatal = false);
    // Reports an error caught by the UI toolkit; fatal unless marked silent.
    void reportFrameworkError(const FrameworkErrorDetails &details);

    // A copy of details whose exception is replaced by its scrubbed ReportedError.
    static FrameworkErrorDetails scrubbedDetails(const FrameworkErrorDetails &details);
    // Cleaning for the cloud analytics: names and keys keep A-Z, a-z, 0-9 and "_" (anything
    // else becomes "_") and at most 40 characters; flags become 1/0, numbers stay, texts are
    // cut to 100 characters, other values drop their entry; a later duplicate key wins.
    static TelemetryParams analyticsParameters(const TelemetryParams &params);
    static QString analyticsName(const QString &name);

Q_SIGNALS:
    // The state (or what the listeners show of the service) may have changed.
    void changed();
    // A start ended; callers that asked for a start meanwhile resume.
    void startFinished();

private:
    struct PendingError {
        std::exception_ptr error;
        QString stackTrace;
        QString source;
        bool fatal = false;
        std::optional<FrameworkErrorDetails> details;
    };

    QCoro::Task<> runStart();
    void setState(TelemetryState state);
    void clearQueues();
    void sendEvent(const QString &name, const TelemetryParams &params);
    void queueOrDeliver(PendingError error);
    void deliverError(const PendingError &error);

    QString kitApiKey_;
    std::shared_ptr<TelemetryBackend> backend_;
    CacheTelemetryConsentStore consentStore_;
    bool platformSupported_;
    TelemetryState state_ = TelemetryState::disabled;
    bool kitReady_ = false;
    bool cloudReady_ = false;
    bool consented_ = false;
    std::vector<std::pair<QString, TelemetryParams>> queuedEvents_;
    std::vector<PendingError> pendingErrors_;
    bool startInFlight_ = false;
};

} // namespace quillomar
