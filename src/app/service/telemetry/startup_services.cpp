/*
 * Decides when usage events and errors may be sent, and hands them to the kit and cloud receivers
 * behind one backend. Consent and the connection state form the shared gate: a ready service with
 * consent sends at once, a connecting one queues up to a limit, and in other states the recording
 * is dropped. runStart settles the state and then flushes or empties the queues. The object can be
 * destroyed while a coroutine waits, so those that use members after an await check a QPointer
 * first. Sends are detached and hold the backend themselves.
 */
#include "service/telemetry/startup_services.h"

#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"

#include <QPointer>
#include <QMetaType>
#include <QCoroSignal>

#include <functional>

namespace quillomar {

namespace {

constexpr int kMaxNameLength = 40;
constexpr int kMaxTextLength = 100;

// Runs one call to a receiver; whatever it throws becomes false. A reporting error is never
// reported again.
QCoro::Task<bool> guardedStart(std::function<QCoro::Task<bool>()> call)
{
    // The call is made inside the try, so a throw before the task exists is caught as well as one
    // while it is awaited. call is a by-value parameter and lives in the coroutine frame, with its
    // captures, until the end.
    try {
        co_return co_await call();
    } catch (...) {
        warnCurrentError(u"Usage reporting: the receiver did not start");
        co_return false;
    }
}

// Makes and awaits one send. A send that fails, at once or later, is dropped: the usage and
// error receivers are best effort, and reporting their failure would go through them again.
// It goes to the log only.
template <typename Call>
QCoro::Task<> droppingFailure(Call call)
{
    try {
        co_await call();
    } catch (...) {
        warnCurrentError(u"Usage reporting: a send was dropped");
    }
}

// Starts a send without waiting for it.
template <typename Call>
void fireAndForget(Call call)
{
    // The send can outlast the caller, so the callable must capture by value, including a
    // shared_ptr to the backend; a captured this or a reference could dangle.
    startDetached(droppingFailure(std::move(call)));
}

} // namespace

// A null backend selects SdkTelemetryBackend. Registering in the constructor makes the object
// reachable through current() from then on; a second instance takes the first one's place in the
// registry.
StartupServices::StartupServices(std::shared_ptr<TelemetryBackend> backend,
                                 bool platformSupported, QString kitApiKey, QObject *parent)
    : QObject(parent),
      kitApiKey_(std::move(kitApiKey)),
      backend_(backend ? std::move(backend) : std::make_shared<SdkTelemetryBackend>()),
      platformSupported_(platformSupported)
{
    // The registry does not own it: its QObject parent does. It leaves the registry when it
    // goes away.
    ServiceRegistry::instance().putPermanent(std::shared_ptr<StartupServices>(this, [](StartupServices *) {}));
}

StartupServices::~StartupServices()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    // isBuilt comes first because find throws when nothing is registered. The comparison with this
    // keeps an older instance from removing a newer one that replaced it, and force is needed
    // since the entry is permanent.
    if (registry.isBuilt<StartupServices>() && registry.find<StartupServices>().get() == this)
        registry.remove<StartupServices>(true);
}

StartupServices *StartupServices::current()
{
    // The pointer carries no ownership: it is null while nothing is registered, and otherwise
    // valid only as long as the service's QObject parent keeps it.
    return ServiceRegistry::instance().tryFind<StartupServices>().get();
}

void StartupServices::setState(TelemetryState state)
{
    state_ = state;
    Q_EMIT changed();
}

void StartupServices::clearQueues()
{
    queuedEvents_.clear();
    pendingErrors_.clear();
}

QCoro::Task<> StartupServices::start()
{
    co_await initialize(consentStore_.consent());
}

QCoro::Task<> StartupServices::initialize(bool consent)
{
    // Stored ahead of the other checks, because a start already under way reads consented_ again
    // once the receivers have answered and so follows the latest decision.
    consented_ = consent;
    if (!consent) {
        clearQueues();
        co_return;
    }
    if (!platformSupported_ || state_ == TelemetryState::ready)
        co_return;
    // Only one runStart is in progress at a time; a second caller waits for its end instead of
    // starting the receivers again.
    if (startInFlight_) {
        co_await qCoro(this, &StartupServices::startFinished);
        co_return;
    }
    QPointer<StartupServices> self(this);
    startInFlight_ = true;
    co_await runStart();
    if (!self)
        co_return;
    // Cleared before the signal, so a caller that resumes from startFinished no longer sees a
    // start in progress.
    startInFlight_ = false;
    Q_EMIT startFinished();
}

QCoro::Task<> StartupServices::runStart()
{
    QPointer<StartupServices> self(this);
    setState(TelemetryState::connecting);

    // Both receivers start at once; the start waits for both answers.
    const std::shared_ptr<TelemetryBackend> backend = backend_;
    const QString apiKey = kitApiKey_;
    // QCoro tasks begin running when they are created, so the cloud start is under way while the
    // kit's answer is awaited. guardedStart turns an exception into false, so one failing receiver
    // does not prevent the other's result from being used.
    QCoro::Task<bool> kitStart =
        guardedStart([backend, apiKey] { return backend->startVantorelle(apiKey); });
    QCoro::Task<bool> cloudStart = guardedStart([backend] { return backend->startFirebase(); });
    const bool kit = co_await std::move(kitStart);
    const bool cloud = co_await std::move(cloudStart);
    // Both results are held in locals until here, as the members may be gone after either await.
    if (!self)
        co_return;
    kitReady_ = kit;
    cloudReady_ = cloud;

    if (!consented_) {
        // Consent was withdrawn while the receivers were starting.
        if (cloudReady_)
            fireAndForget([backend] { return backend->setCollection(false); });
        // Assigned without setState so that changed() is emitted only after the queues are empty.
        state_ = TelemetryState::disabled;
        clearQueues();
        Q_EMIT changed();
        co_return;
    }

    // One receiver is enough to become ready; sendEvent and deliverError test each flag
    // separately.
    if (!kitReady_ && !cloudReady_) {
        setState(TelemetryState::unavailable);
        clearQueues();
        co_return;
    }

    // The state turns ready before anything is sent, so events recorded from now on bypass the
    // queue. app_open goes out ahead of the events queued while connecting.
    setState(TelemetryState::ready);
    sendEvent(QStringLiteral("app_open"), {{QStringLiteral("phase"), QStringLiteral("cold_start")}});
    // Empty each queue before sending, so that whatever a send records goes out on its own.
    const auto events = std::exchange(queuedEvents_, {});
    for (const auto &[name, params] : events)
        sendEvent(name, params);
    const auto errors = std::exchange(pendingErrors_, {});
    for (const PendingError &error : errors)
        deliverError(error);
}

QCoro::Task<bool> StartupServices::enableAfterConsent()
{
    if (!platformSupported_)
        co_return false;
    QPointer<StartupServices> self(this);
    const bool saved = co_await consentStore_.save(true);
    if (!saved || !self)
        co_return false;
    co_await initialize(true);
    // True means that consent was saved and the start attempt has ended, not that a receiver
    // answered; state_ tells that.
    co_return true;
}

QCoro::Task<> StartupServices::declineConsent()
{
    QPointer<StartupServices> self(this);
    co_await consentStore_.save(false);
    if (!self)
        co_return;
    // The refusal has just been saved, so withdrawConsent is told not to save it again.
    co_await withdrawConsent(false);
}

QCoro::Task<> StartupServices::withdrawConsent(bool save)
{
    QPointer<StartupServices> self(this);
    // Done before the first await, so sending stops at the call itself and not when the save or
    // the receiver finishes.
    consented_ = false;
    clearQueues();
    if (save) {
        co_await consentStore_.save(false);
        if (!self)
            co_return;
    }
    if (cloudReady_) {
        const std::shared_ptr<TelemetryBackend> backend = backend_;
        try {
            co_await backend->setCollection(false);
        } catch (...) {
            // Nothing is sent either way: the queues are empty and consent is withdrawn here.
            warnCurrentError(u"Usage reporting: collection could not be switched off at the receiver");
        }
        if (!self)
            co_return;
    }
    // A connecting service keeps its state here: runStart finds consented_ false when the
    // receivers answer, empties the queues and sets disabled itself.
    if (state_ == TelemetryState::ready || state_ == TelemetryState::unavailable)
        state_ = TelemetryState::disabled;
    Q_EMIT changed();
}

void StartupServices::event(const QString &name, const TelemetryParams &params)
{
    if (!platformSupported_)
        return;
    if (consented_ && state_ == TelemetryState::ready) {
        // Consent is tested here but not for queueing below, because runStart checks it before it
        // flushes the queue.
        sendEvent(name, params);
    } else if (state_ == TelemetryState::connecting) {
        // When the queue is full the new event is dropped and the earlier ones stay. Names and
        // parameters are queued as given and cleaned in sendEvent.
        if (queuedEvents_.size() < static_cast<std::size_t>(kMaxQueuedEvents))
            queuedEvents_.emplace_back(name, params);
    }
}

void StartupServices::sendEvent(const QString &name, const TelemetryParams &params)
{
    const std::shared_ptr<TelemetryBackend> backend = backend_;
    // The kit receives the bare event name, without parameters and without the cleaning applied
    // for the cloud receiver.
    if (kitReady_)
        fireAndForget([backend, name] { return backend->sendVantorelle(name); });
    if (!cloudReady_)
        return;
    // A screen view goes to logScreen instead of logAnalytics. Without a text screen_name the
    // cloud receiver gets nothing for it.
    if (name == QLatin1String("screen_view")) {
        const QVariant screen = telemetryParam(params, QStringLiteral("screen_name"));
        if (screen.typeId() == QMetaType::QString) {
            const QString screenName = screen.toString();
            fireAndForget([backend, screenName] { return backend->logScreen(screenName); });
        }
        return;
    }
    const QString cleanName = analyticsName(name);
    const TelemetryParams cleanParams = analyticsParameters(params);
    fireAndForget([backend, cleanName, cleanParams] {
        return backend->logAnalytics(cleanName, cleanParams);
    });
}

void StartupServices::reportError(std::exception_ptr error, const QString &stackTrace,
                                  const QString &source, bool fatal)
{
    // With no details, deliverError takes the recordError path; reportFrameworkError fills them in
    // and takes the other.
    queueOrDeliver(PendingError{std::move(error), stackTrace, source, fatal, std::nullopt});
}

void StartupServices::reportFrameworkError(const FrameworkErrorDetails &details)
{
    // A silent framework error counts as not fatal, so the kit sees "app_error" for it and
    // "app_crash" for the rest.
    queueOrDeliver(PendingError{details.exception, details.stack, QString(), !details.silent, details});
}

void StartupServices::queueOrDeliver(PendingError error)
{
    if (!platformSupported_)
        return;
    if (consented_ && state_ == TelemetryState::ready) {
        deliverError(error);
    } else if (state_ == TelemetryState::connecting) {
        // As with events, the earliest errors are kept and those beyond the limit are dropped.
        if (pendingErrors_.size() < static_cast<std::size_t>(kMaxPendingErrors))
            pendingErrors_.push_back(std::move(error));
    }
}

void StartupServices::deliverError(const PendingError &error)
{
    const std::shared_ptr<TelemetryBackend> backend = backend_;
    if (kitReady_) {
        const QString name = error.fatal ? QStringLiteral("app_crash") : QStringLiteral("app_error");
        fireAndForget([backend, name] { return backend->sendVantorelle(name); });
    }
    if (!cloudReady_)
        return;
    // Scrubbing and copying run here, before the detached send and its own catch exist, so their
    // exceptions need this handler.
    try {
        if (error.details) {
            const FrameworkErrorDetails scrubbed = scrubbedDetails(*error.details);
            fireAndForget([backend, scrubbed] { return backend->recordFrameworkError(scrubbed); });
        } else {
            // The values are copied out of error because the send may still run after the caller's
            // PendingError is gone.
            const ReportedError reported = ErrorScrubber::reported(error.error);
            const QString stack = error.stackTrace;
            const bool fatal = error.fatal;
            const QString reason = error.source;
            fireAndForget([backend, reported, stack, fatal, reason] {
                return backend->recordError(reported, stack, fatal, reason);
            });
        }
    } catch (...) {
        // Reporting a failure to report would go through the same receiver: the log only.
        warnCurrentError(u"Usage reporting: an error could not be handed to the receiver");
    }
}

FrameworkErrorDetails StartupServices::scrubbedDetails(const FrameworkErrorDetails &details)
{
    FrameworkErrorDetails copy;
    // Only the exception is replaced, by a new one holding the scrubbed form; the remaining fields
    // are copied unchanged.
    copy.exception = std::make_exception_ptr(ErrorScrubber::reported(details.exception));
    copy.stack = details.stack;
    copy.library = details.library;
    copy.context = details.context;
    copy.silent = details.silent;
    return copy;
}

QString StartupServices::analyticsName(const QString &name)
{
    // Cut first, then replaced one character for one, so the result stays within 40 UTF-16 units:
    // "sale-held now" becomes "sale_held_now". Different names can become equal, as "a-b" and
    // "a.b" both give "a_b".
    QString clean = name.left(kMaxNameLength);
    for (QChar &c : clean) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
                             || (u >= u'0' && u <= u'9') || u == u'_';
        if (!allowed)
            c = u'_';
    }
    return clean;
}

TelemetryParams StartupServices::analyticsParameters(const TelemetryParams &params)
{
    TelemetryParams clean;
    // Cleaned keys can collide, so each one is looked up before it is added: "a-b" = 1 followed by
    // "a.b" = 2 leaves a single "a_b" = 2 in the first position.
    auto put = [&clean](const QString &key, QVariant value) {
        for (auto &entry : clean) {
            if (entry.first == key) {
                entry.second = std::move(value); // a later duplicate wins, in the first place
                return;
            }
        }
        clean.append({key, std::move(value)});
    };
    for (const auto &[key, value] : params) {
        const QString cleanKey = analyticsName(key);
        switch (value.typeId()) {
        case QMetaType::Bool:
            // A bool is sent as the integer 1 or 0; numbers pass unchanged and text is cut to 100
            // units.
            put(cleanKey, QVariant(qlonglong(value.toBool() ? 1 : 0)));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            put(cleanKey, value);
            break;
        case QMetaType::QString:
            put(cleanKey, QVariant(value.toString().left(kMaxTextLength)));
            break;
        default:
            break; // absent, lists, maps and other objects are not sent
        }
    }
    return clean;
}

} // namespace quillomar
