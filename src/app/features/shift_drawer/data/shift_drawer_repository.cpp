/*
 * Opens and closes a register through the API for the bound identity and stores each step in a
 * box, so that a failed request leaves a waiting state behind. initialize has to run first,
 * because it sets the identity_ and state_ that the register operations rely on. openDrawer and
 * closeDrawer go through serial: they copy the state, check their guards, persist a pending state,
 * send its payload and persist what the answer amounts to. An open answer is judged in
 * applyOpenResult, and a contradicted one goes on to resolveOpenConflict and perhaps adopt, while
 * closeDrawer judges its own answer. registerSummary works outside that queue and stores nothing.
 */
#include "features/shift_drawer/data/shift_drawer_repository.h"

#include "features/core/core.h"
#include "features/shift_drawer/data/shift_object_rules.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/json_fields.h"
#include "features/shift_drawer/shift_drawer.h"
#include "packages/pos_caching/box.h"
#include "runtime/clock.h"

#include <QDebug>

#include <nlohmann/json.hpp>


namespace quillomar {

using namespace shift_rules;
using fields::Policy;

// The clock is held by reference, so it must outlive the repository.
ShiftDrawerRepository::ShiftDrawerRepository(BoxSource box, std::shared_ptr<ShiftDrawerApi> api, Clock &clock,
                                             IdSource newId)
    : box_(std::move(box)), api_(std::move(api)), clock_(clock), newId_(std::move(newId))
{
}

ShiftDrawerRepository::~ShiftDrawerRepository() = default;

// Takes op by value on purpose. The operations are lambdas that are coroutines themselves, and
// their captures live in the lambda object, not in the coroutine it starts. The copy in this frame
// keeps those captures alive until the operation has finished.
QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::serial(Operation op)
{
    // Held as a local until the operation has been awaited to its end. As a temporary it would be
    // gone before op starts, and two operations could interleave at their co_await points.
    const TurnQueue::Turn turn = co_await turns_.take();
    co_return co_await op();
}

// The reference points into state_, which persist replaces. An operation that needs the earlier
// values after a write or a co_await has to copy them first, as openDrawer and closeDrawer do with
// earlier.
const ShiftDrawerState &ShiftDrawerRepository::state() const
{
    if (!state_)
        throw ShiftDrawerStateError();
    return *state_;
}

QDateTime ShiftDrawerRepository::now() const
{
    return clock_.now().toLocalTime();
}

void ShiftDrawerRepository::persist(const ShiftDrawerState &next)
{
    // The box is asked for at each write, so no Box reference is kept across a co_await.
    Box &box = box_();
    box.putValue(next.identity.storageKey(), nlohmann::json(next.toMap()));
    box.flush();
    state_ = next;
}

// Gives false while no identity is bound, so no object can match by accident.
bool ShiftDrawerRepository::sameActor(const nlohmann::json &object) const
{
    return identity_ && isSameActor(object, *identity_);
}

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::initialize(ShiftIdentity identity)
{
    // Reads the box and sets state_ without writing the loaded state back. With nothing stored, or
    // nothing usable, the result is the initial state of this identity.
    return serial([this, identity]() -> QCoro::Task<ShiftDrawerState> {
        identity_ = identity;
        Box &box = box_();
        const QString key = identity.storageKey();
        const auto stored = box.value(key);
        ShiftDrawerState loaded = ShiftDrawerState::initial(identity);
        std::optional<QString> unusable;
        if (stored && stored->is_object()) {
            const ShiftDrawerState read = ShiftDrawerState::fromMap(*stored);
            // The key says whose state this is. A map naming someone else is damaged: taken as
            // it is, every later write would land under the other identity's key.
            if (read.identity == identity)
                loaded = read;
            else
                unusable = QStringLiteral("a shift-drawer state of another identity than its key");
        } else if (stored) {
            unusable = QStringLiteral("a shift-drawer state that is not a map");
        }
        if (unusable) {
            // Nothing can use it: kept aside, so that it neither blocks log-out for ever nor is
            // lost.
            try {
                // A failure here is only logged, so the identity is still bound and starts from
                // its initial state.
                box.quarantine(key, *unusable);
            } catch (const std::exception &error) {
                qWarning().noquote() << "Shift drawer: an unreadable state could not be moved aside:"
                                     << error.what();
            }
        }
        // For example, a stored state with the drawer unavailable and attendance pendingIn comes
        // out as closed and still pendingIn.
        if (loaded.drawerStatus == DrawerStatus::unavailable) {
            // Only the drawer's side is replaced: an attendance change waiting for the server
            // must still be sent.
            loaded.drawerStatus = DrawerStatus::closed;
            loaded.registerLocalId.reset();
            loaded.registerServerId.reset();
            loaded.registerOpenedAt.reset();
            loaded.registerClosedAt.reset();
            loaded.openingCash.reset();
            loaded.expectedCash.reset();
            loaded.countedCash.reset();
            loaded.drawerPendingPayload = nullptr;
            loaded.registerCheckedAt.reset();
            loaded.registerAdopted = false;
        }
        // The replaced drawer fields exist only in memory until the next persist writes them.
        state_ = loaded;
        co_return loaded;
    });
}

// ---- register operations

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::openDrawer(Money openingAmount)
{
    // Only a closed drawer can be opened. In any other status, or with a negative amount, the
    // current state comes back unchanged and nothing is sent; an amount of exactly 0 is accepted.
    return serial([this, openingAmount]() -> QCoro::Task<ShiftDrawerState> {
        // A copy, because persist is about to replace state_. It also serves as the state to
        // return to if the server refuses.
        const ShiftDrawerState earlier = state();
        if (earlier.drawerStatus != DrawerStatus::closed)
            co_return earlier;
        if (openingAmount < Money())
            co_return earlier;
        // The state keeps the amount the server is sent.
        const Money amount = openingAmount.rounded(currencyPlaces());
        const QDateTime at = now();
        const QString localId = newId_();
        // One payload object is both stored in the pending state and sent, so what is kept for
        // later is exactly what the server was asked, with the same local id, time and amount.
        auto payload = std::make_shared<const ShiftPayload>(
            shift_payloads::open(localId, earlier.identity.locationId, at, amount));
        const ShiftDrawerState pending = earlier.copyWith({.drawerStatus = DrawerStatus::pendingOpen,
                                                           .registerLocalId = localId,
                                                           .registerOpenedAt = at,
                                                           .openingCash = amount,
                                                           .drawerPendingPayload = payload,
                                                           .resetDrawerCycle = true,
                                                           .clearError = true});
        // Must come before the request. If the write fails, the exception leaves here and the
        // server never hears of an opening the till has no record of.
        persist(pending);
        ShiftDrawerApiResult result;
        try {
            result = co_await api_->openRegister(*payload);
        } catch (...) {
            // An exception does not tell whether the server carried out the request, so the drawer
            // stays pendingOpen with its payload instead of going back to closed.
            persist(pending.copyWith({.lastError = QStringLiteral("register_pending")}));
            co_return state();
        }
        co_await applyOpenResult(pending, std::move(result), earlier);
        co_return state();
    });
}

// Stores the outcome of an open request. pending is the state saved before sending, and fallback
// is the one to restore on refusal. An identity must be bound, since identity_ is dereferenced
// unchecked; openDrawer ensures this by calling state() first. The arguments are taken by value
// because they have to survive the co_await in the contradicted case.
QCoro::Task<> ShiftDrawerRepository::applyOpenResult(ShiftDrawerState pending, ShiftDrawerApiResult result,
                                                     ShiftDrawerState fallback)
{
    switch (outcomeOf(result, isConfirmedOpen(result, pending, *identity_))) {
    case ChangeOutcome::confirmed: {
        const auto &object = result.object();
        const auto serverOpenedAt = openedAt(object);
        // The server's opening time replaces the till's own, which stays only when the answer
        // carries none. The payload is cleared because nothing is left to send.
        persist(pending.copyWith({.drawerStatus = DrawerStatus::open,
                                  .registerServerId = fields::textAt(object, "id", Policy::Lenient),
                                  .registerOpenedAt = serverOpenedAt ? serverOpenedAt : pending.registerOpenedAt,
                                  .expectedCash = backendDecimal4(fields::memberOrNull(object, "expected_cash")),
                                  .registerCheckedAt = now(),
                                  .clearDrawerPendingPayload = true,
                                  .clearError = true}));
        break;
    }
    case ChangeOutcome::contradicted:
        co_await resolveOpenConflict(std::move(pending), std::move(fallback), std::move(result));
        break;
    case ChangeOutcome::refused:
        // Built on fallback, not on pending, so the attempt's local id, opening cash and payload
        // are dropped together.
        persist(fallback.copyWith(
            {.lastError = QStringLiteral("register_open_rejected"), .rejectionReason = result.serverReason()}));
        break;
    case ChangeOutcome::waiting:
        // Still pendingOpen with its payload; only the notice changes.
        persist(pending.copyWith({.lastError = waitingError(result, QStringLiteral("register_pending"))}));
        break;
    }
}

// Asks the server which register it holds for the location and settles the open by that. An open
// register of the same actor is adopted, "none" puts the drawer back to closed, and every other
// case, a failed query included, is stored as a conflict.
QCoro::Task<> ShiftDrawerRepository::resolveOpenConflict(ShiftDrawerState pending, ShiftDrawerState fallback,
                                                         ShiftDrawerApiResult result)
{
    std::optional<ShiftDrawerApiResult> answer;
    try {
        answer = co_await api_->currentRegister(state().identity.locationId);
    } catch (...) {
        answer.reset();
    }
    // The answer counts only if business, user and location all match, so a colleague's register
    // is not taken over.
    if (answer && answer->ok && sameActor(answer->object())) {
        const auto &object = answer->object();
        const auto status = fields::textAt(object, "status", Policy::Lenient);
        if (status == QLatin1String("open")) {
            // The last argument tells whether the register is a different one from this attempt.
            // With a pending local id of "a1", an object naming "a1" is the till's own opening and
            // gives false, while "b7" or no local id gives true.
            adopt(object, true, !(fields::textAt(object, "local_id", Policy::Lenient) == pending.registerLocalId));
            co_return;
        }
        if (status == QLatin1String("none")) {
            persist(fallback.copyWith({.drawerStatus = DrawerStatus::closed,
                                       .lastError = QStringLiteral("register_open_elsewhere"),
                                       .registerCheckedAt = now()}));
            co_return;
        }
    }
    // The text comes from the first answer, the one that contradicted the open, not from the query
    // made here. The payload stays in the state because pending carries it.
    persist(pending.copyWith({.drawerStatus = DrawerStatus::conflict,
                              .lastError = result.message.value_or(QStringLiteral("register_identity_conflict"))}));
}

// Makes the server's register the current one, on top of state() and not of a state passed in, so
// whatever was persisted last is what gets changed.
void ShiftDrawerRepository::adopt(const nlohmann::json &object, bool touch, bool adopted)
{
    ShiftDrawerChange change{.drawerStatus = DrawerStatus::open,
                             .registerLocalId = fields::textAt(object, "local_id", Policy::Lenient),
                             .registerServerId = fields::textAt(object, "id", Policy::Lenient),
                             .registerOpenedAt = openedAt(object),
                             .registerAdopted = adopted,
                             .resetDrawerCycle = true,
                             .clearDrawerPendingPayload = true,
                             .clearError = true};
    // Without touch the change leaves registerCheckedAt unnamed, so no check time is recorded.
    if (touch)
        change.registerCheckedAt = now();
    persist(state().copyWith(change));
}

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::closeDrawer(Money closingAmount, int totalCardSlips,
                                                                 int totalCheques, bool hasActiveSale,
                                                                 QString closingNote)
{
    // The arguments are captured by value because closeDrawer returns as soon as it has the task.
    // The operation may still be waiting for its turn then, and references to the parameters would
    // dangle.
    return serial([=, this]() -> QCoro::Task<ShiftDrawerState> {
        const ShiftDrawerState earlier = state();
        // The server id is required because the close request is addressed by it. Zero cash, slips
        // or cheques are valid counts, while -1 for any of them returns the state unchanged.
        if (hasActiveSale || earlier.drawerStatus != DrawerStatus::open || !earlier.registerServerId
            || earlier.registerServerId->isEmpty() || closingAmount < Money() || totalCardSlips < 0
            || totalCheques < 0)
            co_return earlier;
        const Money amount = closingAmount.rounded(currencyPlaces());
        const QDateTime at = now();
        auto payload = std::make_shared<const ShiftPayload>(
            shift_payloads::close(earlier.registerLocalId, earlier.identity.locationId, at, amount,
                                  totalCardSlips, totalCheques, closingNote));
        const ShiftDrawerState pending = earlier.copyWith({.drawerStatus = DrawerStatus::pendingClose,
                                                           .registerClosedAt = at,
                                                           .countedCash = amount,
                                                           .drawerPendingPayload = payload,
                                                           .clearError = true});
        // Stored before sending, as in openDrawer, so a failed write also stops the request.
        persist(pending);
        ShiftDrawerApiResult result;
        try {
            result = co_await api_->closeRegister(*earlier.registerServerId, *payload);
        } catch (...) {
            persist(pending.copyWith({.lastError = QStringLiteral("register_close_pending")}));
            co_return state();
        }
        // Unlike an open, a contradicted close is not looked up with currentRegister; it is stored
        // as a conflict at once.
        if (isConfirmedClose(result, pending, *identity_)) {
            const auto &object = result.object();
            // The server's closing time and amount win over the till's. If the answer gives no
            // usable closing_amount, a count of 120.50 entered here simply stays 120.50.
            persist(pending.copyWith({.drawerStatus = DrawerStatus::closed,
                                      .registerClosedAt = fields::dateTimeAt(object, "closed_at", Policy::Lenient).value_or(at),
                                      .countedCash = backendDecimal4(fields::memberOrNull(object, "closing_amount")).value_or(amount),
                                      .registerCheckedAt = now(),
                                      .clearDrawerPendingPayload = true,
                                      .clearError = true}));
        } else if (result.isRejection()) {
            // Open again as before the attempt, but the count stays for the cashier to correct
            // beside the back-end's reason.
            persist(earlier.copyWith({.countedCash = amount,
                                      .lastError = QStringLiteral("register_close_rejected"),
                                      .rejectionReason = result.serverReason()}));
        } else if (result.ok || result.conflict) {
            persist(pending.copyWith(
                {.drawerStatus = DrawerStatus::conflict,
                 .lastError = result.message.value_or(QStringLiteral("register_close_identity_conflict"))}));
        } else {
            // Neither confirmed, refused nor contradicted, so the drawer stays pendingClose and
            // keeps its payload.
            persist(pending.copyWith({.lastError = waitingError(result, QStringLiteral("register_close_pending"))}));
        }
        co_return state();
    });
}

// ---- the register summary

QCoro::Task<std::optional<RegisterSummary>> ShiftDrawerRepository::registerSummary()
{
    if (!state_ || !state_->registerServerId || state_->registerServerId->isEmpty())
        co_return std::nullopt;
    // Both ids are copied because this runs outside the queue: another operation may replace
    // state_ during the request, and the answer must be compared with what was asked for.
    const QString serverId = *state_->registerServerId;
    const QString userId = state_->identity.userId;
    try {
        const ShiftDrawerApiResult result = co_await api_->registerDetails(serverId);
        const auto &object = result.object();
        if (!result.ok || fields::textAt(object, "id", Policy::Lenient) != serverId || fields::textAt(object, "user_id", Policy::Lenient) != userId)
            co_return std::nullopt;
        const auto transactions = object.find("cash_register_transactions");
        if (transactions != object.end() && transactions->is_array())
            co_return RegisterSummary::fromTransactions(*transactions);
        // A matching register without a transaction list still gives a summary, built from an
        // empty array. Nothing is returned only when there is no register to ask about, the answer
        // does not match or something failed.
        co_return RegisterSummary::fromTransactions(nlohmann::json::array());
    } catch (...) {
        co_return std::nullopt;
    }
}

// Works on a stored value alone, with no repository or bound identity. A value that is not a map
// raises instead of giving false, so the caller cannot mistake it for a state that allows log-out.
bool storedShiftStateBlocksLogout(const nlohmann::json &stored)
{
    if (!stored.is_object())
        throw std::invalid_argument("a shift-drawer state that is not a map");
    return ShiftDrawerState::fromMap(stored).blocksLogout();
}

} // namespace quillomar
