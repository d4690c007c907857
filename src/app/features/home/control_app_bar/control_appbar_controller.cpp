/*
 * Keeps the state of a point-of-sale session: the active branch, whether checkout is available,
 * and whether the cashier may change branch or log out. refreshSession reads the local boxes,
 * picks a branch, binds the shift drawer to business, user and branch, publishes the local state
 * and then starts a re-check with the server. Availability goes out through publishAvailability
 * alone, both to checkoutAvailable and to the event bus. The controller may be destroyed while a
 * coroutine is suspended, so code that goes on using it after a co_await holds a QPointer and
 * tests it first.
 */
#include "features/home/control_app_bar/control_appbar_controller.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/home/control_app_bar/window_modes.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/shift_drawer/shift_drawer.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"
#include "utils/json_fields.h"
#include "utils/stored_date_time.h"

#include <QCoroSignal>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace quillomar {

// One server re-check of the register. Whoever waits for it watches the signal object, whose
// name is set (which signals) when the check ends.
struct RegisterCheck {
    // Lets a waiter that comes late return at once; the signal will not fire a second time for it.
    bool done = false;
    std::shared_ptr<QObject> signal = std::make_shared<QObject>();

    // done is set before the name, so code woken by the signal already sees the check as ended.
    // The name changes from empty to "done", which emits objectNameChanged once.
    void finish()
    {
        done = true;
        signal->setObjectName(QStringLiteral("done"));
    }
    // Waits until the check ends, at most limit.
    static QCoro::Task<> wait(std::shared_ptr<RegisterCheck> check, std::optional<std::chrono::milliseconds> limit)
    {
        if (check->done)
            co_return;
        // A shared copy keeps the watched object alive for as long as this wait is suspended.
        const std::shared_ptr<QObject> signal = check->signal;
        // When the limit passes, the wait simply returns and the check itself goes on.
        if (limit)
            co_await qCoro(signal.get(), &QObject::objectNameChanged, *limit);
        else
            co_await qCoro(signal.get(), &QObject::objectNameChanged);
    }
};

namespace {

// An empty id removes the entry. As storedBranchPreference answers empty for a missing entry, its
// result can be written back unchanged to undo a first choice. id is a reference, so the caller's
// string has to live until the await ends.
QCoro::Task<> writeBranchPreference(const QString &id)
{
    auto &store = CacheStorageManager::cacheStorage();
    if (id.isEmpty())
        co_await store.remove(PreferenceKeys::userBusinessLocation);
    else
        co_await store.write(PreferenceKeys::userBusinessLocation, id.toStdString());
}

// Null branches and branches without an id never match.
bool listed(const ControlAppbarController::Branches &branches, const QString &id)
{
    for (const auto &branch : branches)
        if (branch && branch->id && *branch->id == id)
            return true;
    return false;
}

} // namespace

// Empty stands both for a store that is not ready and for a missing or unusable value, so callers
// treat them alike.
QString ControlAppbarController::storedBranchPreference()
{
    if (!CacheStorageManager::isInitialized())
        return {};
    const auto value = CacheStorageManager::cacheStorage().read(PreferenceKeys::userBusinessLocation);
    return value ? fields::textOrIntegerOf(*value).value_or(QString()) : QString();
}

ControlAppbarController::ControlAppbarController() = default;

ControlAppbarController::ControlAppbarController(std::shared_ptr<BusinessLocationRepository> locations,
                                                 std::shared_ptr<ShiftDrawerController> shiftDrawer, Screens screens)
    : locations_(std::move(locations)), shiftDrawer_(std::move(shiftDrawer)), screens_(std::move(screens))
{
    // The drawer is shared and may outlive this controller, so its callback holds a QPointer and
    // answers with an empty list once the controller is gone.
    if (shiftDrawer_)
        shiftDrawer_->setKnownRegisters([self = QPointer<ControlAppbarController>(this)] {
            return self ? self->knownRegisters() : std::vector<KnownRegister>();
        });
}

ControlAppbarController::~ControlAppbarController() = default;

void ControlAppbarController::onInit()
{
    LifecycleController::onInit();
    // A stand-in built without collaborators has nothing to watch or reload.
    if (!locations_)
        return;
    // The isActive test keeps a repeated onInit from subscribing twice.
    if (shiftDrawer_ && !shiftStateWatcher_.isActive())
        shiftStateWatcher_ = shiftDrawer_->state.subscribe(
            [this](const std::optional<ShiftDrawerState> &state) { publishAvailability(state); });
    startDetached(refreshSession());
}

void ControlAppbarController::onClose()
{
    // Both subscriptions capture this, so they end before the rest of the closing.
    shiftStateWatcher_.cancel();
    cartWatcher_.cancel();
    LifecycleController::onClose();
}

QCoro::Task<> ControlAppbarController::refreshSession()
{
    // The boxes are opened at start and stay open; before that there is nothing to show.
    if (!PosBoxManager::isInitialized())
        co_return;
    businessDetails.set(box_reads::soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox()));
    loggedInUser.set(box_reads::soleRecord<UserModel>(PosBoxManager::userBox()));
    refreshBranches();

    QPointer<ControlAppbarController> self(this);
    co_await bindShiftDrawer();
    if (!self)
        co_return;
    // The locally known state is shown at once; the server's answer follows from the detached
    // check.
    publishCurrent();
    startServerRecheck();
}

// The branch is chosen in this order: the current one, the stored one, the first in the list. With
// branches 3 and 5 and none current, a stored 5 gives 5, while a stored 9 is not listed and gives
// 3. An empty list gives an empty id. When loading fails, the earlier list and branch stay.
void ControlAppbarController::refreshBranches()
{
    if (!locations_)
        return;
    auto outcome = locations_->getBusinessLocations();
    if (!outcome) {
        if (screens_.alert)
            screens_.alert(QStringLiteral("branches_unavailable"), true);
        return;
    }
    const QString current = businessLocationId_;
    Branches list(outcome.value().begin(), outcome.value().end());
    // Taken now because list is moved into branches further down.
    const bool single = list.size() == 1;
    QString choice;
    if (!current.isEmpty() && listed(list, current))
        choice = current;
    else if (const QString stored = storedBranchPreference(); !stored.isEmpty() && listed(list, stored))
        choice = stored;
    else if (!list.empty() && list.front() && list.front()->id)
        choice = *list.front()->id;
    branches.set(std::move(list));
    singleBranch.set(single);

    // An open invoice stays with its branch even when that branch has left the list. The id is
    // then kept, and userBusinessLocation finds no entry for it and returns null.
    if (!current.isEmpty() && current != choice && hasActiveInvoice()) {
        if (screens_.alert)
            screens_.alert(QStringLiteral("active_invoice_branch_unavailable"), true);
        return;
    }
    setBusinessLocationId(choice);
}

// The plain id and the observable one must stay equal. The plain one is set first, so observers
// that call back into the controller already read the new branch.
void ControlAppbarController::setBusinessLocationId(const QString &id)
{
    businessLocationId_ = id;
    currentBusinessLocationId.set(id);
}

std::shared_ptr<const BusinessLocation> ControlAppbarController::userBusinessLocation() const
{
    for (const auto &branch : branches())
        if (branch && branch->id && *branch->id == businessLocationId_)
            return branch;
    return nullptr;
}

// Changes the branch in steps that can be undone: store the preference, set the ids, bind the
// drawer, publish. True means the branch is now active, also when it already was. False means it
// was refused, failed, or the controller went away meanwhile.
QCoro::Task<bool> ControlAppbarController::selectBusinessLocation(QString id)
{
    if (changingBranch_)
        co_return false;
    if (id == businessLocationId_)
        co_return true;
    if (!listed(branches(), id))
        co_return false;
    const auto warn = [this](const char *key) {
        if (screens_.alert)
            screens_.alert(QLatin1String(key), false);
    };
    if (shiftDrawer_ && shiftDrawer_->state() && shiftDrawer_->state()->blocksBranchChange()) {
        raiseRevision();
        warn("finish_shift_before_branch_change");
        co_return false;
    }
    if (hasActiveInvoice()) {
        raiseRevision();
        warn("finish_invoice_before_branch_change");
        co_return false;
    }

    QPointer<ControlAppbarController> self(this);
    // Set only after the refusals above, so they need not clear it. Each path below that ends with
    // the controller still alive must clear it, or later changes would all be refused.
    changingBranch_ = true;
    const QString previous = businessLocationId_;
    // This can differ from the active branch, for instance when a stored 9 was not listed and the
    // first branch was taken instead. An undo after a failure has to bring back the 9.
    const QString previousStored = storedBranchPreference();
    bool preferenceWritten = false;
    bool failed = false;
    try {
        co_await writeBranchPreference(id);
        preferenceWritten = true;
        if (!self)
            co_return false;
        // A sale may have begun while the write was suspended, so the question is asked again
        // before the ids change.
        if (hasActiveInvoice()) {
            co_await writeBranchPreference(previous);
            if (!self)
                co_return false;
            warn("finish_invoice_before_branch_change");
            changingBranch_ = false;
            raiseRevision();
            co_return false;
        }
        // Has to precede bindShiftDrawer, which builds the identity from businessLocationId_.
        setBusinessLocationId(id);
        co_await bindShiftDrawer();
        if (!self)
            co_return false;
        publishCurrent();
        startServerRecheck();
        // Still inside the try block: an exception from this callback undoes the change like any
        // other failure.
        if (screens_.locationChanged)
            screens_.locationChanged(id);
    } catch (...) {
        // Undone below, and the cashier is told.
        warnCurrentError(u"Changing the branch failed");
        // co_await is not allowed in a catch handler, so the failure is only noted here and undone
        // after the block.
        failed = true;
    }
    if (!self)
        co_return false;
    if (failed) {
        // A change that failed part-way must not leave sales stamped with a branch whose
        // register state was never checked: the stored preference, the ids and the drawer's
        // binding go back to the previous branch, and availability is published again.
        try {
            if (preferenceWritten)
                co_await writeBranchPreference(previousStored);
        } catch (...) {
            // The rest is still undone and the cashier told; the next start may open on the
            // branch that was chosen, as the cashier last asked.
            warnCurrentError(u"Changing the branch: the previous branch could not be stored again");
        }
        if (!self)
            co_return false;
        // As on the way in, the id is set back before the drawer is bound.
        setBusinessLocationId(previous);
        try {
            co_await bindShiftDrawer();
        } catch (...) {
            // Availability is published from the state as it is, and the cashier is told.
            warnCurrentError(u"Changing the branch: the drawer could not be bound to the previous branch again");
        }
        if (!self)
            co_return false;
        publishCurrent();
        if (screens_.alert)
            screens_.alert(QStringLiteral("branch_change_not_saved"), true);
        changingBranch_ = false;
        raiseRevision();
        co_return false;
    }
    changingBranch_ = false;
    raiseRevision();
    co_return true;
}

bool ControlAppbarController::holdsCashRegister() const
{
    return ServiceRegistry::instance().tryFind<ControlAppbarController>() != nullptr;
}

// A callback in screens_ takes precedence over the panel. Otherwise an invoice is active when it
// has lines or is being edited, even if the edited one has no lines left; without a panel there is
// none.
bool ControlAppbarController::hasActiveInvoice() const
{
    if (screens_.activeInvoice)
        return screens_.activeInvoice();
    auto *panel = ServiceRegistry::instance().existing<HomeLeftController>();
    if (!panel)
        return false;
    return !panel->sellLines().empty() || panel->isInEditMode();
}

// Binding needs the business, the user and the branch. If one is missing this returns without a
// call, and the drawer keeps the identity it had.
QCoro::Task<> ControlAppbarController::bindShiftDrawer()
{
    const auto user = loggedInUser();
    if (!shiftDrawer_ || !user || !user->businessId || user->businessId->isEmpty() || businessLocationId_.isEmpty())
        co_return;
    ShiftIdentity identity{*user->businessId, QString::number(user->id), businessLocationId_};
    co_await shiftDrawer_->bindIdentity(std::move(identity));
}

void ControlAppbarController::publishCurrent()
{
    if (shiftDrawer_)
        publishAvailability(shiftDrawer_->state());
}

// Turns a drawer state into the published availability. Without a state nothing is published and
// the last value stands.
void ControlAppbarController::publishAvailability(const std::optional<ShiftDrawerState> &state)
{
    if (!state)
        return;
    bool availability = state->canCheckout();
    const bool active = hasActiveInvoice();
    // A register known to be closed takes no sale, whatever the age of the cart: a sale paid
    // then would be stored on no register. The grace is for a register whose state cannot be
    // told for a moment.
    const bool closed = !availability && state->drawerStatus == DrawerStatus::closed;
    // Grace example: true was published last, the cart has lines, and the new state allows no
    // checkout without being closed. Grace begins and true is published again. Once the cart
    // empties, watchCart publishes anew, grace ends and false goes out.
    if (!availability && active && lastPublishedAvailability_ == true && !closed) {
        checkoutGrace_ = true;
        watchCart();
    }
    // Grace ends at whichever comes first: the cart is empty, checkout is really available again,
    // or the register is known to be closed.
    if (checkoutGrace_) {
        if (!active || availability || closed)
            checkoutGrace_ = false;
        else
            availability = true;
    }
    // Stores the value after grace was applied, so this is what was published and not what the
    // drawer state alone would give.
    lastPublishedAvailability_ = availability;
    checkoutAvailable.set(availability);
    EventBusDispatcher::fire(PosEventState{pos_event::OnUserClockStatusChanged{availability}});
}

// Subscribes once and keeps the subscription until onClose. Without an orders controller
// cartWatched_ stays false, so the next start of grace tries again.
void ControlAppbarController::watchCart()
{
    if (cartWatched_)
        return;
    auto *orders = ServiceRegistry::instance().existing<InvoiceOrdersController>();
    if (!orders)
        return;
    cartWatched_ = true;
    cartWatcher_ = orders->orders.subscribe([this](const auto &) {
        // An emptied cart need not change the drawer's state, so without this nothing would end
        // the grace.
        if (checkoutGrace_ && !hasActiveInvoice())
            publishCurrent();
    });
}

// Callers that arrive while a check is running join it instead of starting a second request; each
// returns when that shared check ends.
QCoro::Task<> ControlAppbarController::refreshRegisterFromServer()
{
    auto check = pendingRegisterCheck_;
    if (!check) {
        check = std::make_shared<RegisterCheck>();
        // Stored before the coroutine starts, because it may run to its end before startDetached
        // returns and then has to find its own entry to clear.
        pendingRegisterCheck_ = check;
        // The values are passed as parameters and not captured: a coroutine keeps its parameters,
        // while the captures go with the temporary lambda at its first suspension.
        startDetached([](QPointer<ControlAppbarController> self, std::shared_ptr<RegisterCheck> check,
                         std::shared_ptr<ShiftDrawerController> drawer) -> QCoro::Task<> {
            try {
                if (drawer)
                    co_await drawer->refreshFromServer();
            } catch (...) {
                // Availability follows the state as it is; the next check tries again.
                warnCurrentError(u"The register's re-check failed");
            }
            // Cleared before finish, so a waiter that wakes and asks again starts a new check.
            if (self && self->pendingRegisterCheck_ == check)
                self->pendingRegisterCheck_.reset();
            // Runs after a failure too, and when the controller is gone; otherwise those waiting
            // without a limit would never resume.
            check->finish();
        }(QPointer<ControlAppbarController>(this), check, shiftDrawer_));
    }
    co_await RegisterCheck::wait(check, std::nullopt);
}

void ControlAppbarController::startServerRecheck()
{
    startDetached(refreshRegisterFromServer());
}

// timeout limits the waiting, not the request. After it the answer rests on the state known so
// far, and a later change of state still arrives through the subscription made in onInit.
QCoro::Task<bool> ControlAppbarController::recheckRegisterBeforePrompt(std::chrono::milliseconds timeout)
{
    QPointer<ControlAppbarController> self(this);
    startServerRecheck();
    // Empty when the check has already ended, and then there is nothing to wait for.
    if (const auto check = pendingRegisterCheck_)
        co_await RegisterCheck::wait(check, timeout);
    if (!self)
        co_return false;
    publishCurrent();
    co_return checkoutAvailable();
}

QCoro::Task<> ControlAppbarController::clockIn()
{
    co_await requestOpenRegister();
}

QCoro::Task<> ControlAppbarController::requestOpenRegister()
{
    // The conditional yields a copy that the reference keeps alive, so both tests below look at
    // the same snapshot.
    const auto &state = shiftDrawer_ ? shiftDrawer_->state() : std::optional<ShiftDrawerState>();
    // An unknown state is treated like a closed register and leads to the opening dialog; any
    // other state leads to the dialog of the register in use.
    if (!state || state->drawerStatus == DrawerStatus::closed) {
        if (screens_.openRegisterDialog)
            co_await screens_.openRegisterDialog();
        co_return;
    }
    co_await openRegisterDialog();
}

QCoro::Task<> ControlAppbarController::openRegisterDialog()
{
    if (screens_.registerDialog)
        co_await screens_.registerDialog();
}

// True means that OnLogOut was fired; this method clears no session data itself. A shift that
// blocks logout is reported before an active invoice.
QCoro::Task<bool> ControlAppbarController::logout()
{
    if (shiftDrawer_ && shiftDrawer_->state() && shiftDrawer_->state()->blocksLogout()) {
        if (screens_.alert)
            screens_.alert(QStringLiteral("finish_shift_before_logout"), false);
        co_return false;
    }
    if (hasActiveInvoice()) {
        if (screens_.alert)
            screens_.alert(QStringLiteral("finish_invoice_before_session_end"), false);
        co_return false;
    }
    EventBusDispatcher::fire(PosEventState{pos_event::OnLogOut{}});
    co_return true;
}

QCoro::Task<> ControlAppbarController::toggleFullScreenMode()
{
    QPointer<ControlAppbarController> self(this);
    // A local copy, so the awaits below do not reach into screens_, which goes with the
    // controller.
    const auto modes = screens_.windowModes;
    if (fullScreen()) {
        // Leaving undoes the steps of entering in reverse order and then maximises the window.
        // Without window modes only the flag changes.
        if (modes) {
            co_await modes->setFullScreen(false);
            co_await modes->setAlwaysOnTop(false);
            co_await modes->maximize();
        }
        if (self)
            fullScreen.set(false);
    } else {
        if (modes) {
            co_await modes->setAlwaysOnTop(true);
            co_await modes->setFullScreen(true);
        }
        if (self)
            fullScreen.set(true);
    }
}

bool ControlAppbarController::isDemoBusiness() const
{
    const auto details = businessDetails();
    return details && details->isDemo;
}

// Both separators are always present: a user with only the first name Ana gives " Ana " with a
// space on each side, and no user gives the same two spaces as a user without names.
QString ControlAppbarController::userName() const
{
    const auto user = loggedInUser();
    if (!user)
        return QStringLiteral("  ");
    return user->surname.value_or(QString()) + QLatin1Char(' ') + user->firstName.value_or(QString()) +
           QLatin1Char(' ') + user->lastName.value_or(QString());
}

// The bindings are parsed again only when one of the two raw settings texts changes. The returned
// reference stays valid, but the list behind it may be replaced by a later call.
const std::vector<PosShortcutBinding> &ControlAppbarController::shortcutBindings()
{
    static const std::vector<PosShortcutBinding> none;
    const auto details = businessDetails();
    if (!details)
        return none;
    const QString key = details->keyboardShortcuts.value_or(QString()) + QLatin1Char('|') +
                        details->posSettingsRaw.value_or(QString());
    if (key != shortcutCacheKey_) {
        shortcutCacheKey_ = key;
        cachedShortcutBindings_ = PosShortcutConfig::fromBusiness(details->keyboardShortcuts, details->posSettingsRaw);
    }
    return cachedShortcutBindings_;
}

// Answers the drawer's callback set in the constructor with the registers stored locally. Null
// records are skipped, and a record without a creation time leaves createdAt unset.
std::vector<KnownRegister> ControlAppbarController::knownRegisters() const
{
    std::vector<KnownRegister> known;
    try {
        if (!PosBoxManager::isInitialized())
            return {};
        for (const auto &record : PosBoxManager::cashRegisterBox().values<CashRegisterModel>()) {
            if (!record)
                continue;
            KnownRegister entry;
            entry.id = QString::number(record->id);
            entry.businessId = record->businessId.value_or(QString());
            entry.userId = record->userId.value_or(QString());
            entry.locationId = record->locationId;
            entry.status = record->status;
            if (record->createdAt)
                entry.createdAt = parseStoredDateTime(*record->createdAt);
            known.push_back(std::move(entry));
        }
    } catch (...) {
        // Drops what was read so far, so the caller gets the whole list or none of it.
        return {};
    }
    return known;
}

} // namespace quillomar
