#pragma once

#include "features/delete_account/data/account_api.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

// sample: the back-end's shared sample account, kept for everyone; its deletion only signs
// this device out (the back-end ends this session and keeps the account).
enum class AccountKind { owner, staff, demo, sample };

// What removing the account's data from this device does, step by step; tests replace steps.
struct DeviceClearing {
    // The push job's session-change lock: one try each; empty when there is no push job (then
    // no upload can run and no lock is needed).
    std::function<bool()> beginSessionChange;
    std::function<void()> endSessionChange;
    // How long to wait for a running upload to end before giving up on the lock.
    std::chrono::milliseconds lockWait{std::chrono::seconds(20)};
    std::chrono::milliseconds lockPoll{100};
    // Removes the local drafts from "SellsRequest" (they go with the account).
    std::function<void()> removeLocalDrafts;
    // Empties the account boxes, then the device configuration "client".
    std::function<QCoro::Task<>()> deleteConfig;
    // Removes one preference key (the session token from the protected store).
    std::function<QCoro::Task<>(QString key)> removeKey;
    // Removes the demonstration session record (kept by the demo feature).
    std::function<QCoro::Task<>()> clearDemoRecord;
    // Forgets the signed-in business and branch held in memory (whoever holds them: the caller
    // sets this step).
    std::function<void()> resetIds;

    // The steps of this build that lie in the boxes and the preference store: the registered
    // push job, the local boxes, the preference store.
    static DeviceClearing standard();
};

// Removes the deleted account's data from this device: only under the push job's lock (waited
// for, bounded), the local drafts, the account boxes and the configuration, the session token,
// the session keys of an account change and the cache markers, the demo record, and the
// business and branch held in memory. Answers whether everything was removed; never throws.
// When the lock is not had in time nothing is removed.
QCoro::Task<bool> clearDeviceAfterDeletion(DeviceClearing steps);

// The preference keys removed after a deletion, in order: the session token, the session keys
// of an account change, then the two cache markers.
const std::vector<QString> &deletionPreferenceKeys();

// The signed-in user deletes their account (an owner the business, a staff member their user,
// a demo its shop); after a deletion the device is cleared and "/entry" opens.
class DeleteAccountController final : public LifecycleController {
    Q_OBJECT
public:
    struct Operations {
        std::function<AccountKind()> readKind;
        std::function<std::optional<QString>()> readBlockedReason;
        std::function<int()> readDraftCount;
        // Whether the signed-in user's cash register is open (empty: it is not).
        std::function<bool()> readRegisterOpen;
        // Answers whether the device was cleared completely.
        std::function<QCoro::Task<bool>()> clearDevice;
        std::function<void()> openEntry;
        // A demo account leaves through the demo mode's own exit (which deletes the demo this
        // device started, clears everything the demo brought and opens "/entry"), so no demo
        // state stays behind; answers whether the demo ended. Empty: the plain deletion.
        std::function<QCoro::Task<bool>()> exitDemo;
    };

    DeleteAccountController(std::shared_ptr<AccountApi> api, Operations surroundings, QObject *parent = nullptr);

    Observable<bool> busy{false};
    Observable<std::optional<QString>> error;
    // After the last deletion some of the device's data could not be removed.
    Observable<bool> clearingIncomplete{false};

    AccountKind kind() const;
    std::optional<QString> blockedReason() const;
    int localDraftCount() const;
    bool registerOpen() const;

    void reset();
    // True only when the account was deleted on the back-end (the device clearing has run and
    // "/entry" is open; see clearingIncomplete).
    QCoro::Task<bool> submit(bool confirmed, std::optional<QString> password);
    // Runs the device clearing again after an incomplete one; answers whether it is complete.
    QCoro::Task<bool> retryClearing();

    // The kind of the account signed in on this device, read from the boxes.
    static AccountKind currentAccountKind();
    // demo before sample, sample before owner and staff.
    static AccountKind resolveAccountKind(bool isDemo, const std::optional<QString> &ownerId,
                                          const std::optional<QString> &userId, bool isSample = false);
    static QString messageFor(DeleteAccountOutcome outcome);

private:
    std::shared_ptr<AccountApi> api_;
    Operations surroundings_;
};

} // namespace quillomar
