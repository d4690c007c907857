#pragma once

#include "features/shift_drawer/data/shift_drawer_api.h"
#include "features/shift_drawer/domain/register_summary.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "runtime/latch.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillomar {

class Box;
class Clock;

// Raised by an operation that needs the bound identity's state before one was bound.
class ShiftDrawerStateError : public std::logic_error {
public:
    ShiftDrawerStateError() : std::logic_error("Shift drawer is not initialized.") {}
};

// The offline-first store of the shift drawer and the only writer of its states: one state
// per identity in the outbox box, the bound identity's also in memory. Every change is stored
// as waiting first, then settled by the server's answer or left for a replay. Operations run
// one after another, each seeing what the previous one left.
class ShiftDrawerRepository {
public:
    using BoxSource = std::function<Box &()>;
    using IdSource = std::function<QString()>;

    // box gives the outbox box "shift_drawer_outbox_v1"; newId a new version-4 UUID text.
    ShiftDrawerRepository(BoxSource box, std::shared_ptr<ShiftDrawerApi> api, Clock &clock, IdSource newId);
    ~ShiftDrawerRepository();
    ShiftDrawerRepository(const ShiftDrawerRepository &) = delete;
    ShiftDrawerRepository &operator=(const ShiftDrawerRepository &) = delete;

    // Binds the identity and gives its stored state (or its initial one).
    QCoro::Task<ShiftDrawerState> initialize(ShiftIdentity identity);
    // Raises ShiftDrawerStateError while no identity is bound.
    const ShiftDrawerState &state() const;
    const std::optional<ShiftDrawerState> &currentState() const { return state_; }

    // An amount below 0 changes nothing; the amount is kept at the currency's places.
    QCoro::Task<ShiftDrawerState> openDrawer(Money openingAmount);
    QCoro::Task<ShiftDrawerState> closeDrawer(Money closingAmount, int totalCardSlips, int totalCheques,
                                              bool hasActiveSale, QString closingNote);
    QCoro::Task<ShiftDrawerState> clockIn();
    QCoro::Task<ShiftDrawerState> clockOut(bool hasActiveSale);
    // Settles whatever waits or is in conflict by asking the server what it holds now.
    QCoro::Task<ShiftDrawerState> recover();
    // Re-checks a settled register with the server; offline, takes over a known open register.
    QCoro::Task<ShiftDrawerState> refreshRegister(std::vector<KnownRegister> known);
    // The open register's summary from the server, or nothing. Not queued; never raises.
    QCoro::Task<std::optional<RegisterSummary>> registerSummary();

private:
    using Operation = std::function<QCoro::Task<ShiftDrawerState>()>;
    // Queues the operation after every one queued before it.
    QCoro::Task<ShiftDrawerState> serial(Operation op);

    // Writes the state under its identity's key; only once it is stored does it become the
    // current one, so a failed write keeps the previous state (and raises).
    void persist(const ShiftDrawerState &next);
    QDateTime now() const;
    bool sameActor(const nlohmann::json &object) const;

    QCoro::Task<> applyOpenResult(ShiftDrawerState pending, ShiftDrawerApiResult result,
                                  ShiftDrawerState fallback);
    QCoro::Task<> resolveOpenConflict(ShiftDrawerState pending, ShiftDrawerState fallback,
                                      ShiftDrawerApiResult result);
    void adopt(const nlohmann::json &object, bool touch, bool adopted = true);
    QCoro::Task<bool> adoptOpenAttendance(ShiftDrawerState base);

    // What a replay does on each rung of the outcome ladder (outcomeOf): given the state when the
    // answer came and the answer, the state to store, or nothing to store.
    using Rung = std::function<std::optional<ShiftDrawerState>(const ShiftDrawerState &, const ShiftDrawerApiResult &)>;
    struct ReplayLadder {
        std::function<bool(const ShiftDrawerApiResult &, const ShiftDrawerState &)> confirms;
        Rung confirmed;
        Rung contradicted;
        Rung refused;
        Rung waiting;
    };
    // Judges a replay's answer and stores what its rung gives.
    void settleReplay(const ShiftDrawerApiResult &result, const ReplayLadder &ladder);

    QCoro::Task<> recoverAttendance();
    QCoro::Task<> recoverDrawer();
    QCoro::Task<> replayOpenDrawer();
    QCoro::Task<> replayCloseDrawer();
    QCoro::Task<> replayClockIn();
    QCoro::Task<> replayClockOut();

    BoxSource box_;
    std::shared_ptr<ShiftDrawerApi> api_;
    Clock &clock_;
    IdSource newId_;
    std::optional<ShiftIdentity> identity_;
    std::optional<ShiftDrawerState> state_;
    TurnQueue turns_;
};

} // namespace quillomar
