// The attendance operations, recovery and the register re-check of ShiftDrawerRepository.
#include "features/shift_drawer/data/shift_drawer_repository.h"

#include "features/shift_drawer/data/shift_object_rules.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/json_fields.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillomar {

using namespace shift_rules;
using fields::Policy;

namespace {

// The statuses that recoverAttendance takes to the server. For signedIn and signedOut it returns
// without a call, so a status that waits on the server has to be listed here or recovery skips it.
bool isAttendanceUnsettled(AttendanceStatus status)
{
    return status == AttendanceStatus::pendingIn || status == AttendanceStatus::pendingOut
        || status == AttendanceStatus::conflict;
}

// The drawer's counterpart: recoverDrawer returns at once for a status not listed here, such as
// open or closed.
bool isDrawerUnsettled(DrawerStatus status)
{
    return status == DrawerStatus::pendingOpen || status == DrawerStatus::pendingClose
        || status == DrawerStatus::conflict;
}

// The answer of a look-up, or nothing when it raised.
template <typename Call>
QCoro::Task<std::optional<ShiftDrawerApiResult>> ask(Call call)
{
    // The callable is held by value in this coroutine, but what it captured by reference must
    // outlive the wait; the callers meet this by awaiting at once on their own locals. Callers
    // treat nothing like a failed answer: recovery settles nothing, and refreshRegister falls back
    // on the registers it was given.
    try {
        co_return co_await call();
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

// ---- attendance

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::clockIn()
{
    // Clocking in runs as one queued step: store a pending state, send the body, then store what
    // the answer makes of it. A confirmed reply gives signedIn, a refusal goes back to the earlier
    // state, a contradiction looks for an attendance to adopt, and anything else stays pendingIn
    // for recovery. The coroutine reads its captures through the lambda, so serial must keep the
    // lambda alive until the task ends.
    return serial([this]() -> QCoro::Task<ShiftDrawerState> {
        const ShiftDrawerState earlier = state();
        // Only a signed-out cashier can start a cycle. A second call made while the first is
        // pending, or after it succeeded, gets the current state back and sends nothing, so no
        // second pair of ids is made.
        if (earlier.attendanceStatus != AttendanceStatus::signedOut)
            co_return earlier;
        // The time is read once, so the body and the stored state carry the same moment however
        // long the call takes.
        const QDateTime at = now();
        const QString cycleId = newId_();
        const QString eventId = newId_();
        // The stored state and the call share this one constant body. A replay therefore repeats
        // the same event id, cycle id and time instead of describing a second clock-in.
        auto payload = std::make_shared<const ShiftPayload>(
            shift_payloads::clockIn(eventId, cycleId, earlier.identity.locationId, at));
        const ShiftDrawerState pending = earlier.copyWith({.attendanceStatus = AttendanceStatus::pendingIn,
                                                           .attendanceLocalId = cycleId,
                                                           .attendanceEventLocalId = eventId,
                                                           .clockInAt = at,
                                                           .attendancePendingPayload = payload,
                                                           .resetAttendanceCycle = true,
                                                           .clearError = true});
        // Stored before the call goes out: if the app stops during the wait, the pending state and
        // its body are what recovery works from. If storing raises, nothing has been sent.
        persist(pending);
        ShiftDrawerApiResult result;
        try {
            result = co_await api_->clockIn(*payload);
        } catch (...) {
            // A call that raised says nothing about whether the server took the clock-in, so the
            // state stays pendingIn with its payload and recovery asks later.
            persist(pending.copyWith({.lastError = QStringLiteral("attendance_pending")}));
            co_return state();
        }
        const auto &object = result.object();
        // Being ok is not enough: the reply must carry the cycle id made above and pass sameActor.
        // With cycle "A" sent, an ok reply whose local_id is "B" skips this branch and ends in the
        // look-up below.
        if (result.ok && (fields::textAt(object, "local_id", Policy::Lenient) == cycleId) && sameActor(object)) {
            persist(pending.copyWith({.attendanceStatus = AttendanceStatus::signedIn,
                                      .attendanceServerId = fields::textAt(object, "id", Policy::Lenient),
                                      .clockInAt = fields::dateTimeAt(object, "clock_in_time", Policy::Lenient).value_or(at),
                                      .clearAttendancePendingPayload = true,
                                      .clearError = true}));
        } else if (result.isRejection()) {
            // Built from the earlier state, not the pending one, so the refused cycle's ids, time
            // and payload disappear and the cashier can try again.
            persist(earlier.copyWith(
                {.lastError = QStringLiteral("attendance_rejected"), .rejectionReason = result.serverReason()}));
        } else if (result.ok || result.conflict) {
            // The server answered, but not for this cycle, so it may already hold an open
            // attendance under another id. The earlier state is the base, which keeps the failed
            // cycle's ids out of the adopted one. Only when nothing can be adopted does the
            // pending cycle become a conflict.
            if (!co_await adoptOpenAttendance(earlier)) {
                persist(pending.copyWith(
                    {.attendanceStatus = AttendanceStatus::conflict,
                     .lastError = result.message.value_or(QStringLiteral("attendance_identity_conflict"))}));
            }
        } else {
            // Reached for a 500, 401, 408 or 429, or for no reply at all, unless the reply said
            // "success": false. The payload stays in the state so that recovery can send it again.
            persist(pending.copyWith({.lastError = waitingError(result, QStringLiteral("attendance_pending"))}));
        }
        co_return state();
    });
}

// Looks up the server's current attendance and, when it is open, makes it the local one on top of
// the given base. False means no adoption took place, and the caller must then store an outcome of
// its own.
QCoro::Task<bool> ShiftDrawerRepository::adoptOpenAttendance(ShiftDrawerState base)
{
    try {
        const ShiftDrawerApiResult answer = co_await api_->currentAttendance(state().identity.locationId);
        const auto &object = answer.object();
        // A blank local id counts as none. recoverAttendance later matches the stored local id
        // against the server's, so an attendance without one is not adopted.
        const QString serverLocalId = fields::textAt(object, "local_id", Policy::Lenient).value_or(QString()).trimmed();
        if (!answer.ok || !sameActor(object) || fields::textAt(object, "status", Policy::Lenient) != QLatin1String("open")
            || serverLocalId.isEmpty())
            co_return false;
        persist(base.copyWith({.attendanceStatus = AttendanceStatus::signedIn,
                               .attendanceLocalId = serverLocalId,
                               .attendanceServerId = fields::textAt(object, "id", Policy::Lenient),
                               .clockInAt = fields::dateTimeAt(object, "clock_in_time", Policy::Lenient),
                               .resetAttendanceCycle = true,
                               .clearAttendancePendingPayload = true,
                               .clearError = true}));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::clockOut(bool hasActiveSale)
{
    // Clocking out follows the same path as clockIn: store pending, send, store the outcome. It
    // differs on a contradiction, which becomes a conflict at once without a look-up; the next
    // recovery compares it with the server.
    return serial([this, hasActiveSale]() -> QCoro::Task<ShiftDrawerState> {
        const ShiftDrawerState earlier = state();
        // Nothing is sent while a sale is active or the drawer is anything but closed, a pending
        // close included. The server id must be present because the request names the attendance
        // by it; this test is also what allows it to be dereferenced below.
        if (hasActiveSale || earlier.attendanceStatus != AttendanceStatus::signedIn
            || earlier.drawerStatus != DrawerStatus::closed || !earlier.attendanceServerId
            || earlier.attendanceServerId->isEmpty())
            co_return earlier;
        const QDateTime at = now();
        const QString eventId = newId_();
        auto payload = std::make_shared<const ShiftPayload>(
            shift_payloads::clockOut(eventId, *earlier.attendanceServerId, earlier.attendanceLocalId,
                                     earlier.identity.locationId, at));
        const ShiftDrawerState pending = earlier.copyWith({.attendanceStatus = AttendanceStatus::pendingOut,
                                                           .attendanceEventLocalId = eventId,
                                                           .clockOutAt = at,
                                                           .attendancePendingPayload = payload,
                                                           .clearError = true});
        // The state turns pendingOut before the call, so an interrupted clock-out is found by
        // recovery with the body it was to send.
        persist(pending);
        ShiftDrawerApiResult result;
        try {
            result = co_await api_->clockOut(*payload);
        } catch (...) {
            persist(pending.copyWith({.lastError = QStringLiteral("attendance_close_pending")}));
            co_return state();
        }
        // The reply is checked against the pending state, which still holds the ids of the
        // attendance being closed.
        if (isConfirmedClockOut(result, pending, *identity_)) {
            // The server's clock-out time wins; the time taken here fills in when the reply has
            // none that can be read.
            persist(pending.copyWith({.attendanceStatus = AttendanceStatus::signedOut,
                                      .clockOutAt = fields::dateTimeAt(result.object(), "clock_out_time", Policy::Lenient).value_or(at),
                                      .clearAttendancePendingPayload = true,
                                      .clearError = true}));
        } else if (result.isRejection()) {
            // Going back to the earlier state leaves the cashier signed in and drops the clock-out
            // time and payload that the pending state had added.
            persist(earlier.copyWith(
                {.lastError = QStringLiteral("attendance_rejected"), .rejectionReason = result.serverReason()}));
        } else if (result.ok || result.conflict) {
            persist(pending.copyWith(
                {.attendanceStatus = AttendanceStatus::conflict,
                 .lastError = result.message.value_or(QStringLiteral("attendance_close_identity_conflict"))}));
        } else {
            persist(pending.copyWith({.lastError = waitingError(result, QStringLiteral("attendance_close_pending"))}));
        }
        co_return state();
    });
}

// ---- recovery

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::recover()
{
    state(); // raises before anything is queued when nothing is bound
    return serial([this]() -> QCoro::Task<ShiftDrawerState> {
        // Checked again when the queued turn comes, since the binding may have changed while
        // earlier work ran.
        state();
        // One after the other, each reading the state afresh, so the drawer step starts from what
        // the attendance step stored. If the first raises, the second does not run.
        co_await recoverAttendance();
        co_await recoverDrawer();
        co_return state();
    });
}

// Asks the server what became of an unsettled attendance, then resends the waiting change, accepts
// the server's version or marks a conflict. It looks before it resends, because a lost reply does
// not show whether the first request arrived.
QCoro::Task<> ShiftDrawerRepository::recoverAttendance()
{
    if (!isAttendanceUnsettled(state().attendanceStatus))
        co_return;
    const QString location = state().identity.locationId;
    const auto answer = co_await ask([&] { return api_->currentAttendance(location); });
    // An ended session is recorded even though nothing can be settled: the change keeps waiting,
    // but the state tells the cashier to sign in.
    if (answer)
        if (const auto told = toldToSignIn(state(), *answer))
            persist(*told);
    if (!answer || !answer->ok || !sameActor(answer->object()))
        co_return;
    // Read after the wait and after the possible store above, so the copies below build on the
    // latest state.
    const ShiftDrawerState current = state();
    const auto &object = answer->object();
    const bool localMatch = (fields::textAt(object, "local_id", Policy::Lenient) == current.attendanceLocalId);
    // While no server id is stored, the local id alone decides. With local "A" and server "7"
    // stored, a reply of "A" and "8" is no match, and an open status then ends as a conflict.
    const bool serverMatch = !current.attendanceServerId || (fields::textAt(object, "id", Policy::Lenient) == current.attendanceServerId);
    const bool both = localMatch && serverMatch;
    const auto status = fields::textAt(object, "status", Policy::Lenient);
    const bool none = status == QLatin1String("none");
    const bool open = status == QLatin1String("open");
    const bool closed = status == QLatin1String("closed");

    // The order of the branches matters. An open attendance with a waiting clock-out must be met
    // before the general open case, which would sign the cashier in again and throw the
    // clock-out's payload away.
    if (none && current.attendanceStatus == AttendanceStatus::pendingIn) {
        // The server has no attendance at all, so the clock-in did not take effect there and its
        // stored body is sent again.
        co_await replayClockIn();
    } else if (both && open && current.attendanceStatus == AttendanceStatus::pendingOut) {
        co_await replayClockOut();
    } else if (both && open) {
        // Reached from pendingIn or conflict: the server holds this very attendance as open, so
        // the clock-in did arrive and its payload is no longer needed.
        persist(current.copyWith({.attendanceStatus = AttendanceStatus::signedIn,
                                  .attendanceServerId = fields::textAt(object, "id", Policy::Lenient),
                                  .clockInAt = fields::dateTimeAt(object, "clock_in_time", Policy::Lenient),
                                  .clearAttendancePendingPayload = true,
                                  .clearError = true}));
    } else if (both && closed && !fields::textAt(object, "clock_out_time", Policy::Lenient).value_or(QString()).isEmpty()) {
        // A closed attendance is accepted only with a clock-out time; without one it falls through
        // to the conflict below.
        persist(current.copyWith({.attendanceStatus = AttendanceStatus::signedOut,
                                  .clockOutAt = fields::dateTimeAt(object, "clock_out_time", Policy::Lenient),
                                  .clearAttendancePendingPayload = true,
                                  .clearError = true}));
    } else if (!none) {
        // What is left here is an attendance with other ids, a closed one without its time, or a
        // status that is none of the three known words.
        persist(current.copyWith({.attendanceStatus = AttendanceStatus::conflict,
                                  .lastError = QStringLiteral("attendance_recovery_conflict")}));
    } else {
        // The server holds no open attendance for this cashier: a clock-out that waits, or a
        // conflict, has nothing left to settle. Kept as it was, it would block log-out and
        // branch changes for good.
        persist(current.copyWith({.attendanceStatus = AttendanceStatus::signedOut,
                                  .clearAttendancePendingPayload = true,
                                  .clearError = true}));
    }
}

// The drawer's version of recoverAttendance, with the same look-up and matching. Two results
// differ: an open register with other ids is adopted instead of becoming a conflict, and a closed
// one needs no closing time to be accepted.
QCoro::Task<> ShiftDrawerRepository::recoverDrawer()
{
    if (!isDrawerUnsettled(state().drawerStatus))
        co_return;
    const QString location = state().identity.locationId;
    const auto answer = co_await ask([&] { return api_->currentRegister(location); });
    if (answer)
        if (const auto told = toldToSignIn(state(), *answer))
            persist(*told);
    if (!answer || !answer->ok || !sameActor(answer->object()))
        co_return;
    const ShiftDrawerState current = state();
    const auto &object = answer->object();
    const bool localMatch = (fields::textAt(object, "local_id", Policy::Lenient) == current.registerLocalId);
    const bool serverMatch = !current.registerServerId || (fields::textAt(object, "id", Policy::Lenient) == current.registerServerId);
    const bool both = localMatch && serverMatch;
    const auto status = fields::textAt(object, "status", Policy::Lenient);
    const bool none = status == QLatin1String("none");
    const bool open = status == QLatin1String("open");

    if (none && current.drawerStatus == DrawerStatus::pendingOpen) {
        // The server has no register, so the waiting opening did not take effect and is sent
        // again.
        co_await replayOpenDrawer();
    } else if (none) {
        // With no register on the server, a waiting close or a conflict has nothing left to act
        // on, so the drawer is simply closed.
        persist(current.copyWith({.drawerStatus = DrawerStatus::closed,
                                  .registerCheckedAt = now(),
                                  .clearDrawerPendingPayload = true,
                                  .clearError = true}));
    } else if (both && open && current.drawerStatus == DrawerStatus::pendingClose) {
        // Must come before the general open case, which would reopen the drawer locally and lose
        // the waiting close with its count.
        co_await replayCloseDrawer();
    } else if (both && open) {
        persist(current.copyWith({.drawerStatus = DrawerStatus::open,
                                  .registerServerId = fields::textAt(object, "id", Policy::Lenient),
                                  .registerOpenedAt = openedAt(object),
                                  .expectedCash = backendDecimal4(fields::memberOrNull(object, "expected_cash")),
                                  .registerCheckedAt = now(),
                                  .clearDrawerPendingPayload = true,
                                  .clearError = true}));
    } else if (both && status == QLatin1String("closed")) {
        persist(current.copyWith({.drawerStatus = DrawerStatus::closed,
                                  .registerClosedAt = fields::dateTimeAt(object, "closed_at", Policy::Lenient),
                                  .countedCash = backendDecimal4(fields::memberOrNull(object, "closing_amount")),
                                  .registerCheckedAt = now(),
                                  .clearDrawerPendingPayload = true,
                                  .clearError = true}));
    } else if (open) {
        // The matching cases were taken above, so this open register has ids other than the stored
        // ones. The server's register replaces the local one.
        adopt(object, true, true);
    } else {
        // Left for a closed register with other ids, or a status outside none, open and closed.
        persist(current.copyWith({.drawerStatus = DrawerStatus::conflict,
                                  .lastError = QStringLiteral("register_recovery_conflict")}));
    }
}

// ---- replays: the stored body, sent again as it was first built
//
// Every replay's answer goes down the one outcome ladder (outcomeOf, through settleReplay, or
// applyOpenResult for an opening as for its first attempt); each replay says what each rung does
// to its change. Only the call may fail quietly (see sendAgain); a state that cannot be stored
// raises to the caller with the previous state kept, as for a first attempt.

namespace {

// Sends a stored body again. The API turns every failure into a failed result; a call that
// raises all the same left no answer that can be read, so the change waits as after a lost
// connection, and the next recovery asks the server what became of it.
template <typename Call>
QCoro::Task<ShiftDrawerApiResult> sendAgain(Call call)
{
    try {
        co_return co_await call();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Shift drawer: a replayed change got no readable answer:" << error.what();
        // Without a status, a conflict or a refusal, the result satisfies isWaiting, so the
        // payload stays for the next recovery.
        co_return ShiftDrawerApiResult::failure(std::nullopt);
    }
}

} // namespace

// Picks one rung by the outcome and lets it build the next state. The state is read once, after
// the call, and the same copy serves both the confirmation test and the rung. A new ChangeOutcome
// value needs its own case, since the rung is dereferenced right after the switch.
void ShiftDrawerRepository::settleReplay(const ShiftDrawerApiResult &result, const ReplayLadder &ladder)
{
    const ShiftDrawerState current = state();
    const Rung *rung = nullptr;
    switch (outcomeOf(result, ladder.confirms(result, current))) {
    case ChangeOutcome::confirmed:
        rung = &ladder.confirmed;
        break;
    case ChangeOutcome::contradicted:
        rung = &ladder.contradicted;
        break;
    case ChangeOutcome::refused:
        rung = &ladder.refused;
        break;
    case ChangeOutcome::waiting:
        rung = &ladder.waiting;
        break;
    }
    // A rung that gives nothing leaves the stored state untouched, its earlier error included.
    if (const std::optional<ShiftDrawerState> next = (*rung)(current, result))
        persist(*next);
}

QCoro::Task<> ShiftDrawerRepository::replayOpenDrawer()
{
    // The local pointer keeps the body alive through the wait, whatever happens to the state's own
    // copy. Without a stored body there is nothing to repeat and the state stays as it is.
    const std::shared_ptr<const ShiftPayload> payload = state().drawerPendingPayload;
    if (!payload)
        co_return;
    ShiftDrawerApiResult result = co_await sendAgain([&] { return api_->openRegister(*payload); });
    const ShiftDrawerState pending = state();
    // Waiting is dealt with before applyOpenResult, so the handling meant for a first attempt does
    // not touch the error already stored.
    if (outcomeOf(result, isConfirmedOpen(result, pending, *identity_)) == ChangeOutcome::waiting) {
        // The opening keeps waiting with its error as it was; only an ended session is told.
        if (const auto told = toldToSignIn(pending, result))
            persist(*told);
        co_return;
    }
    // Every other rung as for a first attempt (its contradiction asks the server again); a
    // refusal leaves the drawer closed with the cycle emptied.
    const ShiftDrawerState fallback = pending.copyWith(
        {.drawerStatus = DrawerStatus::closed, .resetDrawerCycle = true, .clearDrawerPendingPayload = true});
    co_await applyOpenResult(pending, std::move(result), fallback);
}

// Sends the stored closing body again to the register it was built for. Both the body and the
// server id are needed, as the id is part of the call; without either, the drawer stays
// pendingClose.
QCoro::Task<> ShiftDrawerRepository::replayCloseDrawer()
{
    const std::shared_ptr<const ShiftPayload> payload = state().drawerPendingPayload;
    const std::optional<QString> serverId = state().registerServerId;
    if (!payload || !serverId)
        co_return;
    const ShiftDrawerApiResult result = co_await sendAgain([&] { return api_->closeRegister(*serverId, *payload); });
    settleReplay(result, {
        .confirms = [this](const auto &answer, const auto &current) { return isConfirmedClose(answer, current, *identity_); },
        .confirmed = [this](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            const auto &object = answer.object();
            // The closing time and the counted amount are read from the server's reply rather than
            // from the body that was sent.
            return current.copyWith({.drawerStatus = DrawerStatus::closed,
                                     .registerClosedAt = fields::dateTimeAt(object, "closed_at", Policy::Lenient),
                                     .countedCash = backendDecimal4(fields::memberOrNull(object, "closing_amount")),
                                     .registerCheckedAt = now(),
                                     .clearDrawerPendingPayload = true,
                                     .clearError = true});
        },
        .contradicted = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            // The payload is kept, but a conflict is not resent: recoverDrawer replays only a
            // pendingClose, and settles a conflict by comparing it with the server's register.
            return current.copyWith({.drawerStatus = DrawerStatus::conflict,
                                     .lastError = answer.message.value_or(QStringLiteral("register_close_replay_conflict"))});
        },
        // Refused for good: the session is open again as before the closing, as after a first
        // attempt that was refused; replaying it would be refused for ever. The count stays for
        // the cashier to correct beside the back-end's reason.
        .refused = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            ShiftDrawerState reopened = current.copyWith({.drawerStatus = DrawerStatus::open,
                                                          .lastError = QStringLiteral("register_close_rejected"),
                                                          .rejectionReason = answer.serverReason(),
                                                          .clearDrawerPendingPayload = true});
            // An open register carries no closing time, so whatever the closing had set is
            // removed.
            reopened.registerClosedAt.reset();
            return reopened;
        },
        // Still waiting, its error as it was; only an ended session is told.
        .waiting = &toldToSignIn,
    });
}

QCoro::Task<> ShiftDrawerRepository::replayClockIn()
{
    const std::shared_ptr<const ShiftPayload> payload = state().attendancePendingPayload;
    if (!payload)
        co_return;
    const ShiftDrawerApiResult result = co_await sendAgain([&] { return api_->clockIn(*payload); });
    // Unlike clockIn, a contradiction here goes straight to conflict without trying to adopt; the
    // next recovery makes the look-up.
    settleReplay(result, {
        .confirms = [this](const auto &answer, const auto &current) { return isConfirmedClockIn(answer, current, *identity_); },
        .confirmed = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            const auto &object = answer.object();
            return current.copyWith({.attendanceStatus = AttendanceStatus::signedIn,
                                     .attendanceServerId = fields::textAt(object, "id", Policy::Lenient),
                                     .clockInAt = fields::dateTimeAt(object, "clock_in_time", Policy::Lenient),
                                     .clearAttendancePendingPayload = true,
                                     .clearError = true});
        },
        .contradicted = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            return current.copyWith({.attendanceStatus = AttendanceStatus::conflict,
                                     .lastError = answer.message.value_or(QStringLiteral("attendance_replay_conflict"))});
        },
        .refused = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            // The state from before the clock-in is no longer at hand, as it is in clockIn, so it
            // is rebuilt: signed out, with the cycle emptied and the refused body gone.
            return current.copyWith({.attendanceStatus = AttendanceStatus::signedOut,
                                     .lastError = QStringLiteral("attendance_rejected"),
                                     .rejectionReason = answer.serverReason(),
                                     .resetAttendanceCycle = true,
                                     .clearAttendancePendingPayload = true});
        },
        // A clock-in that still waits says why: no answer, the server's words, or the sign-in.
        .waiting = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            return current.copyWith({.lastError = waitingError(answer, QStringLiteral("attendance_pending"))});
        },
    });
}

QCoro::Task<> ShiftDrawerRepository::replayClockOut()
{
    const std::shared_ptr<const ShiftPayload> payload = state().attendancePendingPayload;
    // The body names the attendance by its server id, and the reply is matched against the stored
    // one, so a state without that id is left as it is.
    if (!payload || !state().attendanceServerId)
        co_return;
    const ShiftDrawerApiResult result = co_await sendAgain([&] { return api_->clockOut(*payload); });
    settleReplay(result, {
        .confirms = [this](const auto &answer, const auto &current) { return isConfirmedClockOut(answer, current, *identity_); },
        .confirmed = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            return current.copyWith({.attendanceStatus = AttendanceStatus::signedOut,
                                     .clockOutAt = fields::dateTimeAt(answer.object(), "clock_out_time", Policy::Lenient),
                                     .clearAttendancePendingPayload = true,
                                     .clearError = true});
        },
        .contradicted = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            return current.copyWith({.attendanceStatus = AttendanceStatus::conflict,
                                     .lastError = answer.message.value_or(QStringLiteral("attendance_close_replay_conflict"))});
        },
        // Refused for good: still clocked in, as after a first attempt that was refused.
        .refused = [](const ShiftDrawerState &current, const ShiftDrawerApiResult &answer) -> std::optional<ShiftDrawerState> {
            ShiftDrawerState back = current.copyWith({.attendanceStatus = AttendanceStatus::signedIn,
                                                      .lastError = QStringLiteral("attendance_rejected"),
                                                      .rejectionReason = answer.serverReason(),
                                                      .clearAttendancePendingPayload = true});
            // clockOut stored its own time here before the first call; a cashier who is still
            // clocked in must not keep it.
            back.clockOutAt.reset();
            return back;
        },
        .waiting = &toldToSignIn,
    });
}

// ---- the register re-check

QCoro::Task<ShiftDrawerState> ShiftDrawerRepository::refreshRegister(std::vector<KnownRegister> known)
{
    // A pending or conflicting change has to be settled first, and recovery asks for the register
    // itself when the drawer is the unsettled part.
    if (state().hasUnsettledWork())
        return recover();
    return serial([this, known = std::move(known)]() -> QCoro::Task<ShiftDrawerState> {
        // Earlier queued work may have left something unsettled since the first check. The state
        // is returned as it is, because calling recover here would queue another turn from inside
        // this one.
        if (state().hasUnsettledWork())
            co_return state();
        const QString location = state().identity.locationId;
        const auto answer = co_await ask([&] { return api_->currentRegister(location); });
        const ShiftDrawerState current = state();
        if (!answer || !answer->ok || !sameActor(answer->object())) {
            // The known registers are used only when the drawer is closed and has not yet been
            // checked. Once a reply of "none" has set registerCheckedAt, a later failed look-up
            // keeps that answer instead of reviving an older register.
            if (current.drawerStatus != DrawerStatus::closed || current.registerCheckedAt)
                co_return current;
            std::vector<KnownRegister> mine;
            for (const auto &reg : known) {
                // Only open registers of the same business, user and location qualify, so another
                // cashier's session is not taken over.
                if (reg.isOpen() && reg.businessId == identity_->businessId && reg.userId == identity_->userId
                    && reg.locationId == identity_->locationId)
                    mine.push_back(reg);
            }
            if (mine.empty())
                co_return current;
            // Stands in for a missing creation time and sorts before any real one.
            const QDateTime earliest(QDate(-1, 1, 1), QTime(0, 0));
            // Newest first, with equal times left in the order given. Times of 10:00, none and
            // 12:00 become 12:00, 10:00, none, and only the front one is used.
            std::stable_sort(mine.begin(), mine.end(), [&](const KnownRegister &a, const KnownRegister &b) {
                return a.createdAt.value_or(earliest) > b.createdAt.value_or(earliest);
            });
            // Shaped like a server reply, with the two fields known here, so that adopt can read
            // it in the same way. An unknown creation time is written as null.
            nlohmann::json object = nlohmann::json::object();
            object["id"] = mine.front().id.toStdString();
            object["created_at"] = mine.front().createdAt
                ? nlohmann::json(shift_time::storedText(*mine.front().createdAt).toStdString())
                : nlohmann::json();
            // The first flag is false here and true where the object came from the server.
            adopt(object, false, true);
            co_return state();
        }
        const auto &object = answer->object();
        const auto status = fields::textAt(object, "status", Policy::Lenient);
        if (status == QLatin1String("open")) {
            if (current.drawerStatus == DrawerStatus::open
                && (fields::textAt(object, "id", Policy::Lenient) == current.registerServerId)) {
                // The register already held is confirmed, not adopted anew: a known opening time
                // is kept, a missing one is taken from the reply, and the check time moves on.
                persist(current.copyWith({.registerOpenedAt = current.registerOpenedAt ? current.registerOpenedAt
                                                                                       : openedAt(object),
                                          .registerCheckedAt = now()}));
            } else {
                // The drawer was not open locally, or was open on a register with another id, so
                // the server's register is taken over.
                adopt(object, true, true);
            }
        } else if (status == QLatin1String("none")) {
            // The server has no register, so a drawer thought open is closed. Any status other
            // than open and none changes nothing, not even the check time.
            persist(current.copyWith(
                {.drawerStatus = DrawerStatus::closed, .registerCheckedAt = now(), .registerAdopted = false}));
        }
        co_return state();
    });
}

} // namespace quillomar
