#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

// Why a demonstration ends. The name is the usage-report value.
enum class DemoExitReason { userExit, createAccount, expired };
QString demoExitReasonName(DemoExitReason reason);

// The demonstration mode, as the rest of the application sees it. The demo controller is
// registered under this type; without one no demo can be running. Every operation but the
// sign-out's has the answer of "no demo runs", so a stand-in overrides only what it needs.
class DemoEntry {
public:
    virtual ~DemoEntry() = default;

    // The entry screen's try-demo action: asks the back-end for a demo business and signs in.
    virtual QCoro::Task<> start() { co_return; }
    // A demonstration is running.
    virtual bool isActive() const { return false; }
    // Ends the running demo (deleting it on the back-end unless it expired), clears what it
    // brought and returns to "/entry"; true when the device was cleared. Only a demo this device
    // started and still holds is deleted.
    virtual QCoro::Task<bool> exitDemo(DemoExitReason reason = DemoExitReason::userExit)
    {
        Q_UNUSED(reason);
        co_return false;
    }
    // Ends an expired demo; true when it did (the splash then stops routing).
    virtual QCoro::Task<bool> endIfExpired() { co_return false; }
    // The back-end refused the session at start-up; true when a demo was ended.
    virtual QCoro::Task<bool> onTokenRejected() { co_return false; }
    // Forgets the stored demo record and the running session without touching anything else;
    // for an account deletion that has already cleared the device by itself.
    virtual QCoro::Task<> clearDemoRecord() { co_return; }
    // Reads the stored demo record again, after something else wrote or removed it.
    virtual void reload() {}

    // When a demo session is active, ends the demo instead of signing out and answers true
    // (also when the exit was refused and the demo session is still active); answers false
    // when no demo runs, and the ordinary sign-out goes on.
    virtual QCoro::Task<bool> endDemoInsteadOfSignOut() = 0;
};

// Follows the demo flag of a downloaded business-details object: a business the back-end marks
// as a demo becomes (or stays) the running demo, and any other drops the stored record. Never
// raises; not awaited by the download.
QCoro::Task<> applyDemoFlagFromBusinessDetails(nlohmann::json details);

} // namespace quillomar
