#pragma once

#include "utils/money.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

// Whose shift a state is: the signed-in user at the selected branch.
struct ShiftIdentity {
    QString businessId;
    QString userId;
    QString locationId;

    // "<businessId>:<userId>:<locationId>", nothing escaped or trimmed: the state's key in the
    // outbox box. Two identities are the same exactly when their keys are.
    QString storageKey() const;
    bool operator==(const ShiftIdentity &other) const { return storageKey() == other.storageKey(); }
};

// The last error of a change that waits for the cashier to sign in again (the session ended).
inline constexpr const char *kWaitsForSignIn = "shift_waits_for_sign_in";

// Stored by name; keep the order and the names.
enum class DrawerStatus { unavailable, closed, pendingOpen, open, pendingClose, conflict };
enum class AttendanceStatus { unavailable, signedOut, pendingIn, signedIn, pendingOut, conflict };

QString statusName(DrawerStatus status);
QString statusName(AttendanceStatus status);
// "DrawerStatus.open", "AttendanceStatus.signedIn".
QString debugText(DrawerStatus status);
QString debugText(AttendanceStatus status);

// A request body kept until the server confirms it. Kept in the order it was built, so that a
// replay sends the very body of the first attempt.
using ShiftPayload = nlohmann::ordered_json;

// One change to a state: a field left empty keeps its value (see ShiftDrawerState::copyWith).
struct ShiftDrawerChange {
    std::optional<AttendanceStatus> attendanceStatus;
    std::optional<QString> attendanceLocalId;
    std::optional<QString> attendanceEventLocalId;
    std::optional<QString> attendanceServerId;
    std::optional<QDateTime> clockInAt;
    std::optional<QDateTime> clockOutAt;
    std::shared_ptr<const ShiftPayload> attendancePendingPayload;
    std::optional<DrawerStatus> drawerStatus;
    std::optional<QString> registerLocalId;
    std::optional<QString> registerServerId;
    std::optional<QDateTime> registerOpenedAt;
    std::optional<QDateTime> registerClosedAt;
    std::optional<Money> openingCash;
    std::optional<Money> expectedCash;
    std::optional<Money> countedCash;
    std::shared_ptr<const ShiftPayload> drawerPendingPayload;
    std::optional<QString> lastError;
    std::optional<QDateTime> registerCheckedAt;
    std::optional<bool> registerAdopted;
    // Goes with lastError: a change that gives lastError sets it to exactly this (none when not
    // given), and clearError clears both.
    std::optional<QString> rejectionReason;

    bool resetAttendanceCycle = false;
    bool resetDrawerCycle = false;
    bool clearAttendancePendingPayload = false;
    bool clearDrawerPendingPayload = false;
    bool clearError = false;
};

// Where the register session and the attendance of one identity stand. An immutable value: a
// change makes a new state with copyWith. The payloads are shared, never changed.
struct ShiftDrawerState {
    ShiftIdentity identity;
    AttendanceStatus attendanceStatus = AttendanceStatus::signedOut;
    std::optional<QString> attendanceLocalId;
    std::optional<QString> attendanceEventLocalId;
    std::optional<QString> attendanceServerId;
    std::optional<QDateTime> clockInAt;
    std::optional<QDateTime> clockOutAt;
    std::shared_ptr<const ShiftPayload> attendancePendingPayload;
    DrawerStatus drawerStatus = DrawerStatus::closed;
    std::optional<QString> registerLocalId;
    std::optional<QString> registerServerId;
    std::optional<QDateTime> registerOpenedAt;
    std::optional<QDateTime> registerClosedAt;
    std::optional<Money> openingCash;
    std::optional<Money> expectedCash;
    std::optional<Money> countedCash;
    std::shared_ptr<const ShiftPayload> drawerPendingPayload;
    std::optional<QString> lastError;
    std::optional<QDateTime> registerCheckedAt;
    bool registerAdopted = false;
    // The back-end's own words when it refused the last change (400, 404, 422 with a message),
    // shown to the cashier beside lastError; none otherwise.
    std::optional<QString> rejectionReason;

    // Signed out, drawer closed, nothing else.
    static ShiftDrawerState initial(const ShiftIdentity &identity);
    // The stored form: every key, in order; an empty field as null.
    nlohmann::ordered_json toMap() const;
    // Reads a stored map leniently (see the stored format); never raises for a map.
    static ShiftDrawerState fromMap(const nlohmann::json &map);
    ShiftDrawerState copyWith(const ShiftDrawerChange &change) const;

    bool blocksLogout() const;
    bool blocksBranchChange() const;
    bool canCheckout() const;
    bool requiresOpenRegister() const;
    // Attendance pendingIn, pendingOut or conflict, or drawer pendingOpen, pendingClose or
    // conflict: something the server has still to settle.
    bool hasUnsettledWork() const;

    bool operator==(const ShiftDrawerState &other) const;
};

// One cash-register record downloaded to this device ("cash_register" box).
struct KnownRegister {
    QString id;
    QString businessId;
    QString userId;
    QString locationId;
    QString status;
    std::optional<QDateTime> createdAt;

    bool isOpen() const { return status == QLatin1String("open"); }
};

// Shared time rules of the shift drawer.
namespace shift_time {
// The stored form: extended ISO-8601 with milliseconds, "Z" for UTC, nothing for local time.
QString storedText(const QDateTime &time);
// The wire form of a time stamp: local "yyyy-MM-dd HH:mm:ss".
QString wireText(const QDateTime &time);
} // namespace shift_time

} // namespace quillomar
