/*
 * Backs the checkout side panel: it publishes the cashier's details and clock state as observable
 * values, and guards the making and deleting of sales. On init it reads the signed-in user, a
 * stored flag and the clock records, and works out from them whether the cashier is clocked in.
 * Later clock changes overwrite that value, and both sale operations test it before anything else.
 * A refused operation fires a warning on the event bus and finishes normally, while one that
 * passes is handed to the sale controller.
 */
#include "features/home/invoice_side_view/invoice_side_view_controller.h"

#include "features/core/core.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/sell/sell.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <stdexcept>

namespace quillomar {

namespace {

void warn(PosWarning warning)
{
    EventBusDispatcher::fire(PosEventState{pos_event::OnWarning{std::move(warning)}});
}

// The signed-in user: the one record of the box "user"; none when it holds none or several.
std::shared_ptr<const UserModel> signedInUser()
{
    if (!PosBoxManager::isInitialized())
        return nullptr;
    // A failed read counts as nobody signed in, so onInit carries on with the clock state false
    // instead of throwing.
    try {
        return box_reads::soleRecord<UserModel>(PosBoxManager::userBox());
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::vector<std::shared_ptr<const ClockModel>> clockRecords()
{
    if (!PosBoxManager::isInitialized())
        return {};
    try {
        return PosBoxManager::clockBox().values<ClockModel>();
    } catch (const std::exception &) {
        return {};
    }
}

bool storedClockedIn()
{
    if (!CacheStorageManager::isInitialized())
        return false;
    // Only a stored boolean true counts: a missing value, or one of another type such as the
    // number 1, reads as not clocked in.
    const auto value = CacheStorageManager::cacheStorage().read(PreferenceKeys::clockedIn);
    return value && value->is_boolean() && value->get<bool>();
}

// Trimming comes first, so " ada" gives "A", and an absent or blank part gives an empty string
// that the caller can drop.
QString initialOf(const std::optional<QString> &part)
{
    if (!part)
        return {};
    const QString trimmed = part->trimmed();
    return trimmed.isEmpty() ? QString() : trimmed.left(1).toUpper();
}

} // namespace

InvoiceSideViewController::InvoiceSideViewController(std::shared_ptr<SellController> sellController,
                                                     std::shared_ptr<CustomerController> customerController,
                                                     std::shared_ptr<InvoiceSummaryController> invoiceSummaryController)
    : sellController_(std::move(sellController)), customerController_(std::move(customerController)),
      invoiceSummaryController_(std::move(invoiceSummaryController))
{
}

void InvoiceSideViewController::onInit()
{
    LifecycleController::onInit();
    const auto user = signedInUser();
    const std::optional<QString> businessId = user ? user->businessId : std::nullopt;
    const QString userId = user ? QString::number(user->id) : QString();
    // Set before the early return, so that without a user the state is firmly false; the stored
    // flag and the clock records are then not even read.
    isClockedIn.set(user && LocalSessionState::isOpen(businessId, storedClockedIn(), clockRecords(), userId));
    if (!user)
        return;
    setAvatarInitialText(*user);
    logo.set(user->logo);
    // Always two blanks: an absent part leaves its place empty.
    cashierName.set(user->surname.value_or(QString()) + QLatin1Char(' ') + user->firstName.value_or(QString()) +
                    QLatin1Char(' ') + user->lastName.value_or(QString()));
}

void InvoiceSideViewController::setAvatarInitialText(const UserModel &user)
{
    // Absent parts are skipped, so no stray blank is left: "Ada" and "Lovelace" give "A L", "Ada"
    // alone gives "A".
    QStringList initials;
    for (const auto &part : {user.firstName, user.lastName})
        if (const QString initial = initialOf(part); !initial.isEmpty())
            initials << initial;
    avatarInitialText.set(initials.join(QLatin1Char(' ')));
}

void InvoiceSideViewController::setPayableAmount(Money amount)
{
    lastPayableAmount.set(amount);
}

void InvoiceSideViewController::onConnectionChanged(bool isConnected)
{
    if (sellController_)
        sellController_->setIsConnected(isConnected);
}

void InvoiceSideViewController::onUserClockStatusChanged(bool clockedIn)
{
    isClockedIn.set(clockedIn);
}

// Asks the summary afresh at each call; the amount kept by setPayableAmount plays no part here.
Money InvoiceSideViewController::payableAmount() const
{
    if (!invoiceSummaryController_)
        return Money();
    return invoiceSummaryController_->payableTotal();
}

bool InvoiceSideViewController::isSaving() const
{
    return sellController_ && sellController_->isSaving();
}

void InvoiceSideViewController::warnNotClockedIn() const
{
    warn(pos_warning::UserNotClockedIn{});
}

// The sale is taken by value so that the coroutine holds its own reference while suspended. The
// checks run in order and the first to fail ends the call, so at most one warning is fired here.
QCoro::Task<> InvoiceSideViewController::createSell(std::shared_ptr<const SellsRequest> sale)
{
    if (!isClockedIn()) {
        warn(pos_warning::UserNotClockedIn{});
        co_return;
    }
    if (!sale || sale->products.empty()) {
        warn(pos_warning::NoProductSelected{});
        co_return;
    }
    // Unlike the refusals above, this is a wiring error: the exception reaches whoever awaits the
    // task.
    if (!sellController_)
        throw std::logic_error("the checkout has no sale controller");
    co_await sellController_->createSell(std::move(sale));
}

QCoro::Task<> InvoiceSideViewController::deleteSell(QString invoiceNo)
{
    if (!isClockedIn()) {
        warn(pos_warning::UserNotClockedIn{});
        co_return;
    }
    if (!sellController_)
        throw std::logic_error("the checkout has no sale controller");
    co_await sellController_->deleteDraftSell(std::move(invoiceNo));
}

} // namespace quillomar
