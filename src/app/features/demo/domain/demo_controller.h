#pragma once

#include "features/auth/auth.h"
#include "features/demo/data/demo_repo.h"
#include "features/demo/data/demo_session.h"
#include "features/demo/demo_entry.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ClockTimer;

// Starts, expires and ends the demonstration mode, and answers the banner and the tour.
class DemoController final : public LifecycleController, public DemoEntry {
    Q_OBJECT
public:
    // What the controller does to the rest of the application. The composition root fills
    // every member; tests replace them.
    struct Operations {
        // Local work is not yet on the server.
        std::function<bool()> hasPendingSync;
        // The language code of the interface ("ar", "en", ...; empty when none is set).
        std::function<QString()> languageCode;
        // The business ids of the stored business-details records.
        std::function<std::vector<std::int64_t>()> storedBusinessIds;
        // The push job's session-change lock; empty when no push job is registered.
        std::function<bool()> beginSessionChange;
        std::function<void()> endSessionChange;
        // Entering over another business's data: the account boxes, the start-up cache markers
        // and the five session keys.
        std::function<QCoro::Task<>()> clearAccountData;
        // The first-sign-in completion with the demo's session.
        std::function<QCoro::Task<bool>(LoginResponse)> completeSignIn;
        // The local data belongs to the demo business (or is empty with nothing pending).
        std::function<bool(std::int64_t)> demoOwnsCache;
        // Empties every box the demo wrote and the device configuration.
        std::function<QCoro::Task<>(std::int64_t)> clearDemoBoxes;
        // Empties "currentBusinessId" and "currentBusinessLocationId".
        std::function<void()> resetBusinessIds;
        // Forgets the sale in progress.
        std::function<void()> resetCart;
        std::function<void(const QString &)> replaceAll;
        std::function<void(const QString &)> push;
        std::function<bool(const QString &)> hasRoute;
        // An error event with a translation key, and the warning alert with translated text.
        std::function<void(const QString &)> postError;
        std::function<void(const QString &)> showWarning;
        std::function<void()> reportStart;
        std::function<void(const QString &reason)> reportExit;
        // The header bar's refresh of the register state from the server.
        std::function<QCoro::Task<>()> refreshRegister;
        // Asks the user before a sign-out ends the demo; true when confirmed.
        std::function<QCoro::Task<bool>()> confirmExit;
    };

    // The preference key that remembers which demo business this device started through the
    // back-end's demo service; only that business's account is deleted on exit.
    static const QString &startedHereKey;
    // Every key an exit removes, in removal order ("token" first).
    static const std::vector<QString> &exitRemovedKeys();
    static constexpr qint64 kMaxTimerMs = 7LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kRecheckMs = 30 * 1000;
    static constexpr qint64 kDeleteWaitMs = 10 * 1000;

    DemoController(std::shared_ptr<BaseDemoRepo> repo, Operations operations,
                   DemoSessionStore::Accessor storage = {}, DemoSessionStore::Generator newId = {},
                   QObject *parent = nullptr);
    ~DemoController() override;

    Observable<std::optional<DemoSession>> session;
    Observable<bool> starting{false};
    Observable<bool> exiting{false};

    QCoro::Task<> start() override;
    bool isActive() const override { return session.value().has_value(); }
    QCoro::Task<bool> exitDemo(DemoExitReason reason = DemoExitReason::userExit) override;
    QCoro::Task<bool> endIfExpired() override;
    QCoro::Task<bool> onTokenRejected() override;
    QCoro::Task<> clearDemoRecord() override;
    QCoro::Task<bool> endDemoInsteadOfSignOut() override;
    QCoro::Task<> createAccount();
    void reload() override;

    bool shouldShowTour() const;
    QCoro::Task<> markTourSeen();
    QCoro::Task<> onDemoHomeShown();

    // The pending expiry check's delay in milliseconds; none when no timer is armed.
    std::optional<qint64> expiryTimerInterval() const;

    void onInit() override;
    void onClose() override;

    DemoSessionStore &store() { return store_; }

private:
    QCoro::Task<> enterDemo(DemoStartResult result);
    void setSession(std::optional<DemoSession> next);
    void armTimer(qint64 ms);
    void onExpiryTimer();
    std::optional<DemoSession> heldSession() const;
    QCoro::Task<bool> deleteOnBackend();
    bool lock();
    void unlock();

    std::shared_ptr<BaseDemoRepo> repo_;
    Operations ops_;
    DemoSessionStore::Accessor storage_;
    DemoSessionStore store_;
    DemoTourStore tourStore_;
    std::unique_ptr<ClockTimer> expiryTimer_;
    qint64 expiryTimerMs_ = 0;
};

} // namespace quillomar
