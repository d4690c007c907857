/*
 * Runs the demo's life from start to exit over the stored record, the back-end calls and the
 * injected operations. start() obtains a demo, and enterDemo() clears foreign data, stores the
 * record and signs in; setSession() then publishes the session and arms the expiry check. Expiry,
 * a refused token, account creation and sign-out all lead to exitDemo(), which checks ownership
 * and takes the session-change lock before it clears anything. The starting and exiting flags keep
 * these flows from overlapping while they are suspended. Business details applied from a download
 * change the stored record first and then have the registered controller reload it.
 */
#include "features/demo/domain/demo_controller.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/json_fields.h"
#include "utils/stored_date_time.h"

#include <QCoroSignal>

#include <nlohmann/json.hpp>

namespace quillomar {

QString demoExitReasonName(DemoExitReason reason)
{
    switch (reason) {
    case DemoExitReason::userExit:
        return QStringLiteral("userExit");
    case DemoExitReason::createAccount:
        return QStringLiteral("createAccount");
    case DemoExitReason::expired:
        return QStringLiteral("expired");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new reason is not handled.
    return {};
}

const QString &DemoController::startedHereKey = PreferenceKeys::demoStartedBusiness;

const std::vector<QString> &DemoController::exitRemovedKeys()
{
    return PreferenceKeys::accountKeys();
}

// Members are initialised in declaration order, and both stores copy storage_, so storage_ must
// stay declared before them. All three then work on the same preference store.
DemoController::DemoController(std::shared_ptr<BaseDemoRepo> repo, Operations operations,
                               DemoSessionStore::Accessor storage, DemoSessionStore::Generator newId,
                               QObject *parent)
    : LifecycleController(parent), repo_(std::move(repo)), ops_(std::move(operations)),
      storage_(storage ? storage : DemoSessionStore::Accessor([]() -> KeyValueStore & {
          return CacheStorageManager::cacheStorage();
      })),
      store_(storage_, std::move(newId)), tourStore_(storage_)
{
}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// needs the complete type.
DemoController::~DemoController() = default;

void DemoController::onInit()
{
    LifecycleController::onInit();
    reload();
}

void DemoController::onClose()
{
    // Without its timer a closed controller starts no further expiry checks; a check already
    // running sees isClosed() and does not arm a new one.
    expiryTimer_.reset();
}

// An expired record is still published here; its timer is armed with 0 ms, and the exit follows
// from that check.
void DemoController::reload()
{
    setSession(store_.read());
}

// Falls back to the stored record, so an exit or expiry check also works before onInit() has
// loaded the session.
std::optional<DemoSession> DemoController::heldSession() const
{
    return session.value() ? session.value() : store_.read();
}

std::optional<qint64> DemoController::expiryTimerInterval() const
{
    if (!expiryTimer_ || !expiryTimer_->isActive())
        return std::nullopt;
    // This is the full delay the timer was started with, not the time left on it.
    return expiryTimerMs_;
}

// Changes of the session go through here so that the timer always belongs to the current one. The
// old timer is dropped before the early returns, or it would outlive a session that ended or lost
// its expiry.
void DemoController::setSession(std::optional<DemoSession> next)
{
    session.set(next);
    expiryTimer_.reset();
    if (!next || !next->expiresAt)
        return;
    // Whole milliseconds: the timers count in them; a part of one still left rounds up.
    const qint64 remainingMs =
        std::max<qint64>(0, Clock::current().now().msecsTo(*next->expiresAt));
    // Seven days is 604,800,000 ms, and exactly that much is still armed. With more left no timer
    // runs, and the expiry is noticed by a later reload() or endIfExpired().
    if (remainingMs > kMaxTimerMs)
        return;
    armTimer(remainingMs);
}

void DemoController::armTimer(qint64 ms)
{
    expiryTimer_ = Clock::current().createTimer();
    expiryTimerMs_ = ms;
    // Capturing this is sound because the controller owns the timer, which is destroyed with it.
    expiryTimer_->onTimeout([this] { onExpiryTimer(); });
    expiryTimer_->start(ms);
}

void DemoController::onExpiryTimer()
{
    // The controller can be destroyed while the detached check is suspended, so it is reached
    // through a QPointer that turns null, and tested again after the wait.
    QPointer<DemoController> self(this);
    startDetached([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const bool ended = co_await self->endIfExpired();
        // A demo that is still active here could not be ended, for instance because the
        // session-change lock was taken, so the check repeats in 30 seconds. A stale record was
        // dropped by exitDemo(), which leaves no session and ends the checks.
        if (!self || ended || self->isClosed() || !self->isActive())
            co_return;
        self->armTimer(kRecheckMs);
    });
}

bool DemoController::lock()
{
    // Without a lock operation there is nothing to exclude, so the lock counts as taken.
    return !ops_.beginSessionChange || ops_.beginSessionChange();
}

void DemoController::unlock()
{
    if (ops_.endSessionChange)
        ops_.endSessionChange();
}

QCoro::Task<> DemoController::start()
{
    if (starting.value() || exiting.value())
        co_return;
    QPointer<DemoController> self(this);
    // Starts as true so that an exception from the count leaves it so and the start is refused.
    bool pending = true;
    try {
        pending = ops_.hasPendingSync();
    } catch (...) {
        // Counted as pending: no demo replaces a device whose unsent work cannot be counted.
        warnCurrentError(u"Demo: unsent work could not be counted; it counts as pending");
    }
    if (pending) {
        ops_.postError(QStringLiteral("pending_config_locked"));
        co_return;
    }
    starting.set(true);
    try {
        const QString deviceId = co_await store_.deviceId();
        // Only "ar" is passed on; any other code, such as "fr", or an empty one asks for "en".
        const QString language =
            ops_.languageCode && ops_.languageCode() == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en");
        auto asking = repo_->startDemo(deviceId, language);
        Outcome<DemoStartResult> result = co_await std::move(asking);
        if (!self)
            co_return;
        if (result.isFailure())
            ops_.postError(result.errorMessage());
        else
            co_await enterDemo(result.takeValue());
    } catch (...) {
        // Also receives what enterDemo() throws, such as a failed clearing or a failed write of
        // the record.
        if (self)
            ops_.postError(QStringLiteral("demo_start_failed"));
    }
    if (self)
        starting.set(false);
}

QCoro::Task<> DemoController::enterDemo(DemoStartResult result)
{
    QPointer<DemoController> self(this);
    const std::int64_t businessId = result.session.businessId;
    bool otherBusiness = false;
    // One foreign id is enough: with demo business 12, stored ids 7 and 12 cause a clearing, while
    // 12 alone or an empty list does not.
    for (const std::int64_t id : ops_.storedBusinessIds())
        otherBusiness = otherBusiness || id != businessId;
    if (otherBusiness) {
        // A refused lock ends the entry before anything was cleared or written, so the device
        // keeps its data.
        if (!lock()) {
            ops_.postError(QStringLiteral("demo_busy_retry"));
            co_return;
        }
        try {
            co_await ops_.clearAccountData();
        } catch (...) {
            // The lock has to be released on this path too, or later session changes would stay
            // blocked; start() reports the rethrown error.
            unlock();
            throw;
        }
        unlock();
    }
    if (!self)
        co_return;

    // Ties the record to this sign-in: exitDemo() compares the fingerprint with the token stored
    // at that time.
    const DemoSession entered = result.session.withTokenHash(demoTokenFingerprint(result.loginResponse.sessionToken()));
    co_await store_.write(entered);
    // Remembered before the sign-in: only a demo started here is ever deleted on the back-end.
    co_await storage_().write(startedHereKey, businessId);
    // Published before the sign-in completes, so isActive() is already true for whatever runs
    // during it.
    setSession(entered);
    const bool signedIn = co_await ops_.completeSignIn(result.loginResponse);
    if (!self)
        co_return;
    if (signedIn) {
        ops_.reportStart();
        co_return;
    }
    // A sign-in that answers false takes back both stored entries and the published session, so no
    // demo appears to be running.
    co_await store_.clear();
    co_await storage_().remove(startedHereKey);
    setSession(std::nullopt);
}

QCoro::Task<bool> DemoController::endIfExpired()
{
    const auto held = heldSession();
    // True needs more than expiry: exitDemo() may still refuse, for example when the lock is
    // taken, and then this answers false.
    if (held && held->isExpiredAt(Clock::current().now()))
        co_return co_await exitDemo(DemoExitReason::expired);
    co_return false;
}

QCoro::Task<bool> DemoController::deleteOnBackend()
{
    // The deletion's answer is not used; a request that hangs holds the exit up for at most
    // kDeleteWaitMs.
    auto timer = Clock::current().createTimer();
    // Shared with the detached request, which may outlive this coroutine when the wait runs out
    // first.
    auto finished = std::make_shared<bool>(false);
    QPointer<ClockTimer> guard(timer.get());
    // The lambda takes its state as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    startDetached([](std::shared_ptr<BaseDemoRepo> repo, std::shared_ptr<bool> done,
                     QPointer<ClockTimer> waiter) -> QCoro::Task<> {
        co_await repo->deleteDemoAccount();
        *done = true;
        // Emitting the timer's own signal wakes the waiter early, so one wait covers both the
        // reply and the time limit. After a time-out the timer is gone and the pointer is null.
        if (waiter)
            Q_EMIT waiter->timeout();
    }(repo_, finished, guard));
    // A request that finished without suspending has already emitted its signal; waiting now would
    // miss it and last the full ten seconds.
    if (*finished)
        co_return true;
    timer->start(kDeleteWaitMs);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
    co_return *finished;
}

QCoro::Task<bool> DemoController::exitDemo(DemoExitReason reason)
{
    // Refuses to run beside a start or another exit, both of which change the same stored keys.
    if (exiting.value() || starting.value())
        co_return false;
    const auto held = heldSession();
    if (!held)
        co_return false;
    QPointer<DemoController> self(this);

    // Both must agree: the stored token is the one the record was made for, and the local data
    // belongs to the demo's business. Otherwise clearing could wipe another account's data.
    const bool owns = held->ownsToken(store_.currentToken()) && ops_.demoOwnsCache(held->businessId);
    if (!owns) {
        // The device has moved on to another account: only the stale record goes.
        try {
            co_await store_.clear();
        } catch (...) {
            // The stale record names a session that is no longer the device's; it is forgotten
            // here and read as stale again at the next start.
            warnCurrentError(u"Demo: a stale demo record could not be removed");
        }
        if (self)
            setSession(std::nullopt);
        co_return false;
    }
    if (!lock()) {
        // An expiry stays silent because no user asked for it, and the timer's check tries again
        // by itself.
        if (reason != DemoExitReason::expired)
            ops_.postError(QStringLiteral("demo_busy_retry"));
        co_return false;
    }
    exiting.set(true);
    try {
        KeyValueStore &prefs = storage_();
        const auto startedHere = prefs.read(startedHereKey);
        // With a mark of 12, a held business 12 is deleted on the back-end, while a held business
        // 15 is only cleared from the device.
        const bool ownDemo = startedHere && backendText(*startedHere) == QString::number(held->businessId);
        // Has to come before the keys are removed, because the deletion is made for the stored
        // session and "token" is the first key to go. An expired demo skips it.
        if (reason != DemoExitReason::expired && ownDemo && prefs.contains(PreferenceKeys::token))
            co_await deleteOnBackend();
        co_await ops_.clearDemoBoxes(held->businessId);
        for (const QString &key : exitRemovedKeys())
            co_await prefs.remove(key);
        co_await store_.clear();
        co_await prefs.remove(startedHereKey);
        if (self) {
            ops_.resetBusinessIds();
            ops_.resetCart();
            setSession(std::nullopt);
        }
    } catch (...) {
        // The session is still published after a failure in the clearing, and resetting the flag
        // lets the exit be tried again.
        if (self) {
            ops_.postError(QStringLiteral("demo_exit_failed"));
            exiting.set(false);
        }
        unlock();
        co_return false;
    }
    unlock();
    // The device was cleared even though the controller is gone, so the answer is true; reporting
    // and navigation need the controller and are skipped.
    if (!self)
        co_return true;
    exiting.set(false);
    ops_.reportExit(demoExitReasonName(reason));
    ops_.replaceAll(QStringLiteral("/entry"));
    if (reason == DemoExitReason::expired)
        ops_.showWarning(QStringLiteral("demo_expired_message"));
    co_return true;
}

QCoro::Task<bool> DemoController::onTokenRejected()
{
    if (!heldSession())
        co_return false;
    // Handled as an expiry, so no deletion is attempted with the session that was just refused,
    // and the user sees the expiry message.
    co_return co_await exitDemo(DemoExitReason::expired);
}

// Removes the started-here mark along with the record, so a later demo of the same business is not
// taken for one started on this device.
QCoro::Task<> DemoController::clearDemoRecord()
{
    co_await store_.clear();
    co_await storage_().remove(startedHereKey);
    setSession(std::nullopt);
}

QCoro::Task<> DemoController::createAccount()
{
    QPointer<DemoController> self(this);
    const bool ended = co_await exitDemo(DemoExitReason::createAccount);
    // The exit has already replaced the routes with "/entry", so sign-up opens on top of it. A
    // refused exit leaves the user where they are.
    if (self && ended && ops_.hasRoute && ops_.hasRoute(QStringLiteral("/sign-up")))
        ops_.push(QStringLiteral("/sign-up"));
}

QCoro::Task<bool> DemoController::endDemoInsteadOfSignOut()
{
    if (!isActive())
        co_return false;
    QPointer<DemoController> self(this);
    // A sign-out never ends (and deletes) a demo behind the user's back: the exit dialog asks
    // first, and a declined question keeps both the demo and the session.
    const bool confirmed = ops_.confirmExit ? co_await ops_.confirmExit() : false;
    if (!self)
        co_return true;
    if (!confirmed)
        co_return true;
    if (co_await exitDemo(DemoExitReason::userExit))
        co_return true;
    // Tells two failed exits apart: a refused one leaves the demo active and answers true, while a
    // stale record has been dropped, so false lets the ordinary sign-out go on.
    co_return self && isActive();
}

bool DemoController::shouldShowTour() const
{
    const auto &held = session.value();
    // No running demo means no tour; otherwise it shows until this business is marked seen.
    return held && !tourStore_.seen(held->businessId);
}

QCoro::Task<> DemoController::markTourSeen()
{
    if (const auto held = session.value())
        co_await tourStore_.markSeen(held->businessId);
}

QCoro::Task<> DemoController::onDemoHomeShown()
{
    // The refresh operation is optional and is used only while a demo runs.
    if (!isActive() || !ops_.refreshRegister)
        co_return;
    try {
        co_await ops_.refreshRegister();
    } catch (...) {
        // The register card keeps the state it has; the next check brings it up to date.
        warnCurrentError(u"Demo: the register could not be refreshed");
    }
}

namespace {

} // namespace

// Takes the details by value because the caller does not wait; the coroutine needs its own copy.
// It works on the preference file directly, so it also runs when no controller is registered.
QCoro::Task<> applyDemoFlagFromBusinessDetails(nlohmann::json details)
{
    try {
        if (!details.is_object())
            co_return;
        const auto idText = backendText(details, "id");
        const auto id = idText ? parseWholeNumber(*idText) : std::nullopt;
        if (!id || *id < 1)
            co_return;
        DemoSessionStore store;
        const auto stored = store.read();
        const bool isDemo = details.contains("is_demo")
            && fields::flagOf(details["is_demo"], fields::FlagRule::WholeOneOrTrue);
        // Left empty, it means the stored record is to be dropped.
        std::optional<DemoSession> target;
        const bool sameBusiness = stored && stored->businessId == *id;
        if (!isDemo) {
            // A missing flag says nothing about the same business: with 12 stored, details for 12
            // without "is_demo" keep the record, while an explicit false, or details for 15
            // without the flag, drop it.
            if (!details.contains("is_demo") && sameBusiness)
                target = stored;
        } else {
            DemoSession next;
            next.businessId = *id;
            // Only an absent expiry falls back to the stored one; a text that cannot be parsed
            // leaves the record without an expiry.
            if (const auto expiry = backendText(details, "demo_expires_at")) {
                if (const auto parsed = parseStoredDateTime(*expiry))
                    next.expiresAt = *parsed;
            } else if (sameBusiness) {
                next.expiresAt = stored->expiresAt;
            }
            // Fingerprinting the current token anew keeps the record valid after the token has
            // changed, or ownsToken() would call it stale.
            if (const auto token = store.currentToken())
                next.tokenHash = demoTokenFingerprint(*token);
            else if (sameBusiness)
                next.tokenHash = stored->tokenHash;
            target = next;
        }
        // An unchanged record is neither written nor reloaded, which also leaves the running
        // expiry timer alone.
        if (target == stored)
            co_return;
        // The started-here mark is not set here, so a demo known only through this flag is cleared
        // on exit but not deleted on the back-end.
        if (target)
            co_await store.write(*target);
        else
            co_await store.clear();
        // Comes after the write because reload() reads the preference file.
        if (const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>())
            demo->reload();
    } catch (...) {
        // Part of the download that never waits for it: the next download applies the flag.
        warnCurrentError(u"Demo: the business's demo flag could not be applied");
    }
}

} // namespace quillomar
