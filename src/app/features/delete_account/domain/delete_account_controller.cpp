/*
 * Deletes the signed-in account on the back-end and then removes what it left on the device. After
 * its checks, submit either ends a demo through exitDemo or calls the api and then clearDevice,
 * which is clearDeviceAfterDeletion unless another is given. That clearing holds the push job's
 * session lock while it removes drafts, configuration and preferences, and answers whether all of
 * it worked. The answer lands in clearingIncomplete, and retryClearing can repeat the clearing
 * without a second deletion. The controller may be destroyed during an await, so its members are
 * touched afterwards only while self is alive.
 */
#include "features/delete_account/domain/delete_account_controller.h"

#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "features/sync_to_online/sync_to_online.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace quillomar {

namespace {

// Suspends instead of blocking, so the event loop keeps running and an upload that holds the lock
// can finish. The timer lives in the coroutine's frame until it has fired.
QCoro::Task<> pause(std::chrono::milliseconds span)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(span);
    co_await timer;
}

// Waits, bounded, for the lock; true once it is held.
QCoro::Task<bool> takeLock(const DeviceClearing &steps)
{
    // The lock is tried before the time is checked, so there is at least one try even with a
    // lockWait of zero. With a lockWait of 1000 ms and a lockPoll of 300 ms the tries come at
    // about 0, 300, 600, 900 and 1200 ms, and after the last one it gives up.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            if (steps.beginSessionChange())
                co_return true;
        } catch (...) {
            // Not held: the clearing touches nothing and is told incomplete.
            warnCurrentError(u"Deleting the account: the push job could not be held");
            co_return false;
        }
        if (std::chrono::milliseconds(waited.elapsed()) >= steps.lockWait)
            co_return false;
        co_await pause(steps.lockPoll);
    }
}

} // namespace

const std::vector<QString> &deletionPreferenceKeys()
{
    return PreferenceKeys::accountKeys();
}

DeviceClearing DeviceClearing::standard()
{
    DeviceClearing steps;
    // Both functions hold the same job, so the lock is released on the very job it was taken from.
    if (auto job = ServiceRegistry::instance().tryFind<PosPushToOnlineSyncer>()) {
        steps.beginSessionChange = [job] { return job->beginSessionChange(); };
        steps.endSessionChange = [job] { job->endSessionChange(); };
    }
    // Drafts are picked through the index instead of emptying the box, so sales filed under
    // another index value stay.
    steps.removeLocalDrafts = [] {
        Box &sales = PosBoxManager::sellsBox();
        const auto drafts =
            sales.indexKeys(QString::fromLatin1(LocalAccountBoxes::kPendingWorkIndex),
                            QString::fromLatin1(LocalAccountBoxes::kLocalDraftValue));
        sales.deleteKeys(drafts);
    };
    steps.deleteConfig = []() -> QCoro::Task<> {
        // A local of the coroutine, so it outlives the awaited deleteConfig.
        LocalAccountBoxes boxes;
        co_await boxes.deleteConfig();
    };
    steps.removeKey = [](QString key) -> QCoro::Task<> {
        co_await CacheStorageManager::cacheStorage().remove(key);
    };
    return steps;
}

// Takes the steps by value: they live in this coroutine's frame, so the reference given to
// takeLock stays valid across its waits. True means that no removal step threw; false means that
// something may remain, because the lock was not obtained or a step failed. An empty step is
// skipped and counts as done.
QCoro::Task<bool> clearDeviceAfterDeletion(DeviceClearing steps)
{
    bool locked = false;
    if (steps.beginSessionChange) {
        locked = co_await takeLock(steps);
        // An upload still running would write into what is being removed: nothing is touched.
        if (!locked)
            co_return false;
    }
    // From here on a failure only clears this flag and the later blocks still run, so one failing
    // step does not keep the others from removing their part.
    bool complete = true;
    try {
        if (steps.removeLocalDrafts)
            steps.removeLocalDrafts();
        if (steps.deleteConfig)
            co_await steps.deleteConfig();
    } catch (...) {
        // Each step is tried; what stayed is offered for removal again.
        warnCurrentError(u"Deleting the account: the drafts or the configuration stayed");
        complete = false;
    }
    for (const QString &key : deletionPreferenceKeys()) {
        // Each key has its own try, so one that cannot be removed does not keep the rest.
        try {
            if (steps.removeKey)
                co_await steps.removeKey(key);
        } catch (...) {
            warnCurrentError(QStringLiteral("Deleting the account: the preference %1 stayed").arg(key));
            complete = false;
        }
    }
    try {
        if (steps.clearDemoRecord)
            co_await steps.clearDemoRecord();
    } catch (...) {
        warnCurrentError(u"Deleting the account: the demo record stayed");
        complete = false;
    }
    try {
        if (steps.resetIds)
            steps.resetIds();
    } catch (...) {
        warnCurrentError(u"Deleting the account: the ids were not reset");
        complete = false;
    }
    // Every path that took the lock comes through here, because the blocks above catch whatever is
    // thrown. An early return added between them would leave the push job held.
    if (locked) {
        try {
            steps.endSessionChange();
        } catch (...) {
            // The account is gone either way; what the clearing managed is still answered.
            warnCurrentError(u"Deleting the account: the push job could not be released");
        }
    }
    co_return complete;
}

DeleteAccountController::DeleteAccountController(std::shared_ptr<AccountApi> api, Operations surroundings,
                                                 QObject *parent)
    : LifecycleController(parent), api_(std::move(api)), surroundings_(std::move(surroundings))
{
    // These two operations get a default, so kind, submit and retryClearing call them without a
    // test. The other ones may stay empty and are tested at each use.
    if (!surroundings_.readKind)
        surroundings_.readKind = &DeleteAccountController::currentAccountKind;
    if (!surroundings_.clearDevice)
        surroundings_.clearDevice = [] { return clearDeviceAfterDeletion(DeviceClearing::standard()); };
}

AccountKind DeleteAccountController::kind() const
{
    try {
        return surroundings_.readKind();
    } catch (...) {
        // The kind that asks for a password: an unreadable account is never treated as a demo.
        warnCurrentError(u"Deleting the account: the account's kind could not be read");
        return AccountKind::staff;
    }
}

std::optional<QString> DeleteAccountController::blockedReason() const
{
    // Without a reader nothing blocks the deletion; in the same way localDraftCount falls back to
    // 0 and registerOpen to false.
    return surroundings_.readBlockedReason ? surroundings_.readBlockedReason() : std::nullopt;
}

int DeleteAccountController::localDraftCount() const
{
    return surroundings_.readDraftCount ? surroundings_.readDraftCount() : 0;
}

bool DeleteAccountController::registerOpen() const
{
    return surroundings_.readRegisterOpen && surroundings_.readRegisterOpen();
}

// clearingIncomplete is left as it is, so the offer to clear again survives a reset.
void DeleteAccountController::reset()
{
    busy.set(false);
    error.set(std::nullopt);
}

QString DeleteAccountController::messageFor(DeleteAccountOutcome outcome)
{
    // There is no default label, so a compiler that checks enum switches can point out a new
    // outcome that has no message.
    switch (outcome) {
    case DeleteAccountOutcome::deleted:
        return {};
    case DeleteAccountOutcome::wrongPassword:
        return QStringLiteral("delete_account_wrong_password");
    case DeleteAccountOutcome::signedOut:
        return QStringLiteral("delete_account_signed_out");
    case DeleteAccountOutcome::tooManyAttempts:
        return QStringLiteral("delete_account_too_many");
    case DeleteAccountOutcome::notAllowed:
        return QStringLiteral("delete_account_not_allowed");
    case DeleteAccountOutcome::failed:
        break;
    }
    return QStringLiteral("delete_account_failed");
}

// The first check that fails decides the message: blocked, then not confirmed, then no password.
// None of them awaits, so busy is set before a second call can get past its test. The result tells
// whether the account, or the demo, is gone, not whether the device was cleared.
QCoro::Task<bool> DeleteAccountController::submit(bool confirmed, std::optional<QString> password)
{
    if (busy())
        co_return false;
    if (const auto reason = blockedReason()) {
        error.set(reason);
        co_return false;
    }
    if (!confirmed) {
        error.set(QStringLiteral("delete_account_confirm_required"));
        co_return false;
    }
    const AccountKind accountKind = kind();
    // An absent and an empty password are treated alike, and both are refused before any request
    // is made.
    if (accountKind != AccountKind::demo && password.value_or(QString()).isEmpty()) {
        error.set(QStringLiteral("delete_account_password_required"));
        co_return false;
    }
    error.set(std::nullopt);
    busy.set(true);
    // Turns null when the controller is destroyed during an await; no member may be used after
    // that.
    QPointer<DeleteAccountController> self(this);
    if (accountKind == AccountKind::demo && surroundings_.exitDemo) {
        // Starts as false, so an exception ends like an exitDemo that answered false. This path
        // calls neither the api nor clearDevice.
        bool ended = false;
        try {
            auto exiting = surroundings_.exitDemo();
            ended = co_await std::move(exiting);
        } catch (...) {
            // Not ended: the dialog shows "delete_account_failed" below.
            warnCurrentError(u"Deleting the account: the demo could not be ended");
        }
        if (!self)
            co_return ended;
        if (!ended)
            error.set(QStringLiteral("delete_account_failed"));
        busy.set(false);
        co_return ended;
    }
    // A demo without an exitDemo goes through the api like other accounts, but sends no password
    // even if the caller passed one.
    if (accountKind == AccountKind::demo)
        password.reset();
    bool deleted = false;
    try {
        auto sending = api_->deleteAccount(password);
        const DeleteAccountOutcome outcome = co_await std::move(sending);
        if (!self)
            co_return false;
        if (outcome == DeleteAccountOutcome::deleted) {
            // Set before the clearing, so nothing that goes wrong afterwards can turn the answer
            // back into false.
            deleted = true;
            // The account is gone on the server whatever the clearing manages: the user goes
            // to "/entry" in every case, told when something stayed behind.
            bool complete = false;
            try {
                auto clearing = surroundings_.clearDevice();
                complete = co_await std::move(clearing);
            } catch (...) {
                // Incomplete: the user is told and offered to clear again.
                warnCurrentError(u"Deleting the account: clearing the device failed");
            }
            if (!self)
                co_return true;
            clearingIncomplete.set(!complete);
            if (surroundings_.openEntry)
                surroundings_.openEntry();
        } else {
            error.set(messageFor(outcome));
        }
    } catch (...) {
        // Told on the dialog while the account is still there; once it is gone the clearing's
        // own result says what stayed.
        warnCurrentError(u"Deleting the account: the deletion failed");
        // An exception thrown after the deletion, for instance by openEntry, shows no failure
        // message.
        if (self && !deleted)
            error.set(QStringLiteral("delete_account_failed"));
    }
    // Reached after a success, a refusal and an exception alike; the earlier returns since the
    // request was sent are taken only when the controller is gone.
    if (self)
        busy.set(false);
    co_return deleted;
}

// Only the device is cleared again, no request for deletion is sent. Steps that succeeded the
// first time run once more, so each must cope with finding nothing left to remove.
QCoro::Task<bool> DeleteAccountController::retryClearing()
{
    QPointer<DeleteAccountController> self(this);
    bool complete = false;
    try {
        auto clearing = surroundings_.clearDevice();
        complete = co_await std::move(clearing);
    } catch (...) {
        // Still incomplete: the user is offered to clear again.
        warnCurrentError(u"Deleting the account: clearing the device again failed");
    }
    if (self)
        clearingIncomplete.set(!complete);
    co_return complete;
}

// The flags win over the ids, and demo wins over sample. After that, an owner id of "7" and a user
// id of " 7 " give owner, since both are trimmed, while "7" and "8" give staff.
AccountKind DeleteAccountController::resolveAccountKind(bool isDemo, const std::optional<QString> &ownerId,
                                                        const std::optional<QString> &userId, bool isSample)
{
    if (isDemo)
        return AccountKind::demo;
    if (isSample)
        return AccountKind::sample;
    const QString owner = ownerId.value_or(QString()).trimmed();
    // Decided before the comparison, so a missing owner id cannot equal a blank user id and pass
    // for an owner.
    if (owner.isEmpty())
        return AccountKind::staff;
    if (userId && owner == userId->trimmed())
        return AccountKind::owner;
    return AccountKind::staff;
}

AccountKind DeleteAccountController::currentAccountKind()
{
    bool isDemo = false;
    bool isSample = false;
    std::optional<QString> ownerId;
    std::optional<QString> userId;
    // Before the boxes are set up nothing is read, and the empty values resolve to staff.
    if (PosBoxManager::isInitialized()) {
        try {
            // Only the first record counts. The callback has no way to stop the walk, so the flag
            // makes it ignore the records that follow; it is cleared again for the users.
            bool seen = false;
            PosBoxManager::businessDetailsBox().forEachOf<BusinessDetailsModel>(
                [&](const BoxKey &, const BusinessDetailsModel &details) {
                    if (seen)
                        return;
                    seen = true;
                    isDemo = details.isDemo;
                    isSample = details.isSample;
                    ownerId = details.ownerId;
                });
            seen = false;
            PosBoxManager::userBox().forEachOf<UserModel>([&](const BoxKey &, const UserModel &user) {
                if (seen)
                    return;
                seen = true;
                // Turned into text because the owner id it is compared with is text.
                userId = QString::number(user.id);
            });
        } catch (...) {
            // What was read before the failure decides; nothing read leaves a staff account,
            // which asks for the password.
            warnCurrentError(u"Deleting the account: the stored business or user could not be read");
        }
    }
    return resolveAccountKind(isDemo, ownerId, userId, isSample);
}

} // namespace quillomar
