/*
 * Carries out the shift and drawer actions of the bound identity through the repository and
 * publishes the results as observables. bindIdentity has to come first, because the other
 * operations do no work on the repository while state is empty. User actions go through run, which
 * admits one at a time and replaces the whole state with the one the repository returns. The two
 * sync hooks start recover when the state holds a pending change.
 */
#include "features/shift_drawer/controller/shift_drawer_controller.h"

#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "service/telemetry/app_telemetry.h"
#include "utils/error_text.h"

#include <QPointer>

namespace quillomar {

namespace shift_drawer_detail {

// Clears the flag when the coroutine's scope ends, also when an awaited call throws, so that busy
// or summaryLoading does not stay set and block later calls.
struct ClearOnExit {
    Observable<bool> &flag;
    ~ClearOnExit() { flag.set(false); }
};

} // namespace shift_drawer_detail

using shift_drawer_detail::ClearOnExit;

// The list of known registers starts as a function that returns nothing, so a refresh works before
// setKnownRegisters is called. The other two callbacks may be empty; they are tested before use.
ShiftDrawerController::ShiftDrawerController(FlushUploads flushUploads, HasActiveSale hasActiveSale,
                                             std::shared_ptr<ShiftDrawerRepository> repository, QObject *parent)
    : LifecycleController(parent), flushUploads_(std::move(flushUploads)), hasActiveSale_(std::move(hasActiveSale)),
      knownRegisters_([] { return std::vector<KnownRegister>{}; }), repository_(std::move(repository))
{
}

ShiftDrawerController::~ShiftDrawerController() = default;

// A call made while another action runs is dropped without a message, not queued; one refused for
// an active sale leaves a message key. If action throws, the state stays as it was, busy is
// cleared and the exception goes on to the caller.
template <typename Action>
QCoro::Task<> ShiftDrawerController::run(bool guardActiveSale, Action action)
{
    if (busy() || !state())
        co_return;
    if (guardActiveSale && hasActiveSale()) {
        message.set(QStringLiteral("active_invoice_blocks_shift_change"));
        co_return;
    }
    message.set(std::nullopt);
    busy.set(true);
    const ClearOnExit done{busy};
    const ShiftDrawerState next = co_await action();
    state.set(next, true);
    // The summary is kept only for an open drawer, so a status of pendingClose already drops it.
    if (next.drawerStatus != DrawerStatus::open)
        summary.set(std::nullopt);
}

QCoro::Task<> ShiftDrawerController::flush()
{
    if (!flushUploads_)
        co_return;
    try {
        co_await flushUploads_();
    } catch (...) {
        // A failed flush must not stop the closing or the summary: the unsent uploads stay
        // stored and go with the next run.
        warnCurrentError(u"Register: the uploads could not be flushed first");
    }
}

// The summary belongs to the old key and is dropped only when the key changes. Binding the same
// identity again reloads the state but keeps the summary.
QCoro::Task<> ShiftDrawerController::bindIdentity(ShiftIdentity identity)
{
    const QString key = identity.storageKey();
    if (boundKey_ != key) {
        summary.set(std::nullopt);
        summaryUnavailable.set(false);
    }
    // Set before the first wait, so that a refreshFromServer still waiting for its answer can see
    // that the identity has changed.
    boundKey_ = key;
    const ShiftDrawerState loaded = co_await repository_->initialize(identity);
    state.set(loaded, true);
    if (loaded.hasUnsettledWork())
        state.set(co_await repository_->recover(), true);
}

// run does not tell whether it acted, so the status is compared before and after. A dropped call
// changes nothing and reports nothing; closed to pendingOpen reports true, and closed to open
// reports false.
QCoro::Task<> ShiftDrawerController::openDrawer(Money openingAmount)
{
    const auto before = state() ? std::optional<DrawerStatus>(state()->drawerStatus) : std::nullopt;
    co_await run(false, [this, openingAmount] { return repository_->openDrawer(openingAmount); });
    if (!state())
        co_return;
    const DrawerStatus after = state()->drawerStatus;
    if (before != after && (after == DrawerStatus::open || after == DrawerStatus::pendingOpen))
        AppTelemetry::registerOpened(after == DrawerStatus::pendingOpen);
}

QCoro::Task<> ShiftDrawerController::closeDrawer(Money closingAmount, int totalCardSlips, int totalCheques,
                                                 QString closingNote)
{
    const auto before = state() ? std::optional<DrawerStatus>(state()->drawerStatus) : std::nullopt;
    // The step holds a copy of the note. It is made, and handed to run, before the wait: an
    // argument passed by value to a coroutine called inside a co_await expression is destroyed
    // twice by this compiler, which frees the note's text twice.
    auto closing = [=, this]() -> QCoro::Task<ShiftDrawerState> {
        // The flush is part of the action, so busy already covers it. hasActiveSale() is asked
        // again after it, since a sale may have begun during the wait.
        co_await flush();
        co_return co_await repository_->closeDrawer(closingAmount, totalCardSlips, totalCheques, hasActiveSale(),
                                                    closingNote);
    };
    QCoro::Task<> running = run(true, std::move(closing));
    co_await std::move(running);
    if (!state())
        co_return;
    const DrawerStatus after = state()->drawerStatus;
    if (before != after && (after == DrawerStatus::closed || after == DrawerStatus::pendingClose))
        AppTelemetry::registerClosed(after == DrawerStatus::pendingClose);
}

QCoro::Task<> ShiftDrawerController::clockIn()
{
    co_await run(false, [this] { return repository_->clockIn(); });
}

QCoro::Task<> ShiftDrawerController::clockOut()
{
    co_await run(true, [this] { return repository_->clockOut(hasActiveSale()); });
}

QCoro::Task<> ShiftDrawerController::recover()
{
    co_await run(false, [this] { return repository_->recover(); });
}

QCoro::Task<> ShiftDrawerController::refreshFromServer()
{
    if (!state())
        co_return;
    // A copy, because bindIdentity may replace boundKey_ during the wait and the test below needs
    // the earlier value.
    const auto remembered = boundKey_;
    // Built before the wait: a temporary of a conditional inside a co_await expression is
    // destroyed twice by this compiler.
    std::vector<KnownRegister> known;
    if (knownRegisters_)
        known = knownRegisters_();
    const ShiftDrawerState next = co_await repository_->refreshRegister(std::move(known));
    // An answer for an identity that was replaced meanwhile is dropped.
    if (boundKey_ == remembered && remembered == next.identity.storageKey())
        state.set(next, true);
}

// Only a pending opening is sent ahead of the uploads. A pending closing or clocking is left for
// syncAfterUploads.
std::optional<QCoro::Task<>> ShiftDrawerController::syncBeforeUploads()
{
    if (!state() || busy())
        return std::nullopt;
    if (state()->drawerStatus != DrawerStatus::pendingOpen)
        return std::nullopt;
    return recover();
}

// Includes pendingOpen, so an opening that is still unsettled after the uploads gets another
// attempt.
std::optional<QCoro::Task<>> ShiftDrawerController::syncAfterUploads()
{
    if (!state() || busy())
        return std::nullopt;
    const auto &s = *state();
    if (s.attendanceStatus == AttendanceStatus::pendingIn || s.attendanceStatus == AttendanceStatus::pendingOut
        || s.drawerStatus == DrawerStatus::pendingOpen || s.drawerStatus == DrawerStatus::pendingClose)
        return recover();
    return std::nullopt;
}

QCoro::Task<> ShiftDrawerController::loadSummary()
{
    if (summaryLoading())
        co_return;
    // Without a server id there is nothing to ask for. That counts as unavailable only while the
    // drawer is open; otherwise there is simply no summary.
    if (!state() || !state()->registerServerId) {
        summary.set(std::nullopt);
        summaryUnavailable.set(state() && state()->drawerStatus == DrawerStatus::open);
        co_return;
    }
    summaryLoading.set(true);
    const ClearOnExit done{summaryLoading};
    co_await flush();
    const auto loaded = co_await repository_->registerSummary();
    summary.set(loaded, true);
    // An empty answer clears the earlier summary and marks it unavailable. If the call throws,
    // both keep their values and only the loading flag is cleared.
    summaryUnavailable.set(!loaded.has_value());
}

} // namespace quillomar
