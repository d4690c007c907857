/*
 * Holds the rules of the shift state: how it is stored and read back, how one change makes the
 * next state, and what a state permits. A single field list, kStateFields, drives both toMap and
 * fromMap, so the two directions can't drift apart. Pending request bodies pass through
 * orderedCopy on the way in, because the parsed map doesn't keep their key order. copyWith applies
 * a change to a copy, and the questions about logout, branch change and checkout are answered from
 * the statuses and a few fields, without side effects.
 */
#include "features/shift_drawer/domain/shift_drawer_state.h"

#include "utils/backend_value.h"
#include "utils/stored_date_time.h"
#include "utils/stored_map_fields.h"

#include <nlohmann/json.hpp>

#include <array>

namespace quillomar {

using fields::Policy;

namespace {

// Indexed by the enum's value in statusName and also written to storage. A new status needs its
// name at the same position in the array; a renamed one makes states stored under the old name
// read as conflict.
constexpr std::array<const char *, 6> kDrawerNames = {"unavailable", "closed",       "pendingOpen",
                                                      "open",        "pendingClose", "conflict"};
constexpr std::array<const char *, 6> kAttendanceNames = {"unavailable", "signedOut",  "pendingIn",
                                                          "signedIn",    "pendingOut", "conflict"};

// Two empty values are equal. The values are dereferenced only once both are known to be present.
template <typename T>
bool sameOptional(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Compares contents, not pointers, so a payload read back from storage can equal the one it was
// written from.
bool samePayload(const std::shared_ptr<const ShiftPayload> &a, const std::shared_ptr<const ShiftPayload> &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// A default-constructed payload is JSON null, which storedPayload turns back into a null pointer.
ShiftPayload payloadOrNull(const std::shared_ptr<const ShiftPayload> &payload)
{
    return payload ? *payload : ShiftPayload();
}

// The order in which the request bodies are built; a stored payload comes back in it, so that
// a replay after a restart sends the keys as the first attempt did.
const std::vector<std::string> &payloadKeyOrder()
{
    // One list serves every body and every nesting level. A stored object with the keys amount,
    // local_id and status comes back as local_id, status, amount. A key added to a request body
    // belongs here at its place in that body, or it moves behind the listed ones after a restart.
    static const std::vector<std::string> order = {
        "local_id",       "event_local_id",    "attendance_id",   "attendance_local_id",
        "location_id",    "status",            "created_at",      "closed_at",
        "closing_amount", "total_card_slips",  "total_cheques",   "closing_note",
        "occurred_at",    "cash_register_transactions",
        // an opening's transaction
        "transaction_type", "transaction_payment_id", "amount", "pay_method", "type"};
    return order;
}

// Rebuilds the value recursively, so objects inside arrays, such as an opening's transactions, get
// their order back too.
ShiftPayload orderedCopy(const nlohmann::json &value)
{
    if (value.is_object()) {
        ShiftPayload out = ShiftPayload::object();
        for (const auto &key : payloadKeyOrder()) {
            if (value.contains(key))
                out[key] = orderedCopy(value.at(key));
        }
        // Keys the list doesn't know are kept rather than dropped, after the known ones and in the
        // order the source object yields them.
        for (const auto &[key, item] : value.items()) {
            if (!out.contains(key))
                out[key] = orderedCopy(item);
        }
        return out;
    }
    if (value.is_array()) {
        ShiftPayload out = ShiftPayload::array();
        for (const auto &item : value)
            out.push_back(orderedCopy(item));
        return out;
    }
    // A scalar crosses between the two JSON types as text.
    return ShiftPayload::parse(value.dump());
}

// Anything but an object means no payload, including the null written for an empty one.
std::shared_ptr<const ShiftPayload> storedPayload(const nlohmann::json &value)
{
    if (!value.is_object())
        return nullptr;
    return std::make_shared<const ShiftPayload>(orderedCopy(value));
}

// A drawer amount is kept as the JSON real that spells it (12.5, 131.0), as states have always
// been stored, so a state written now reads the same in an older build.
ShiftPayload amountOrNull(const std::optional<Money> &amount)
{
    return amount ? ShiftPayload(amount->toDouble()) : ShiftPayload();
}

// A drawer amount read back by the stored-value constructor (storedMoney picks its JSON form).
constexpr auto storedAmount = [](const nlohmann::json &value) { return storedMoney(value); };

// The stored form: every key, in this order; an empty field as null. Read leniently: a status
// that is missing or not one of the names reads as conflict.
constexpr auto kStateFields = [](auto &m, auto &v) {
    v.text("business_id", m.identity.businessId);
    v.text("user_id", m.identity.userId);
    v.text("location_id", m.identity.locationId);
    // Falling back to conflict is the cautious choice: an unreadable status then blocks logout and
    // branch change instead of passing for a settled one.
    v.named("attendance_status", m.attendanceStatus, kAttendanceNames, AttendanceStatus::conflict);
    v.text("attendance_local_id", m.attendanceLocalId);
    v.text("attendance_event_local_id", m.attendanceEventLocalId);
    v.text("attendance_server_id", m.attendanceServerId);
    v.dateTime("clock_in_at", m.clockInAt, &shift_time::storedText);
    v.dateTime("clock_out_at", m.clockOutAt, &shift_time::storedText);
    // The first function writes the payload and the second reads it; they must stay inverse to
    // each other, or a replay after a restart would send another body.
    v.custom("attendance_pending_payload", m.attendancePendingPayload, &payloadOrNull, &storedPayload);
    v.named("drawer_status", m.drawerStatus, kDrawerNames, DrawerStatus::conflict);
    v.text("register_local_id", m.registerLocalId);
    v.text("register_server_id", m.registerServerId);
    v.dateTime("register_opened_at", m.registerOpenedAt, &shift_time::storedText);
    v.dateTime("register_closed_at", m.registerClosedAt, &shift_time::storedText);
    v.custom("opening_cash", m.openingCash, &amountOrNull, storedAmount);
    v.custom("expected_cash", m.expectedCash, &amountOrNull, storedAmount);
    v.custom("counted_cash", m.countedCash, &amountOrNull, storedAmount);
    v.custom("drawer_pending_payload", m.drawerPendingPayload, &payloadOrNull, &storedPayload);
    v.text("last_error", m.lastError);
    v.dateTime("register_checked_at", m.registerCheckedAt, &shift_time::storedText);
    v.flag("register_adopted", m.registerAdopted);
    // Only when there is one, after the keys of earlier builds (which read past it): a state
    // without a refusal is stored byte for byte as before.
    v.textIfAny("rejection_reason", m.rejectionReason);
};

} // namespace

QString ShiftIdentity::storageKey() const
{
    return businessId + QLatin1Char(':') + userId + QLatin1Char(':') + locationId;
}

// The cast relies on the name array following the enum's order, with no gaps.
QString statusName(DrawerStatus status)
{
    return QString::fromLatin1(kDrawerNames[std::size_t(status)]);
}

QString statusName(AttendanceStatus status)
{
    return QString::fromLatin1(kAttendanceNames[std::size_t(status)]);
}

QString debugText(DrawerStatus status)
{
    return QStringLiteral("DrawerStatus.") + statusName(status);
}

QString debugText(AttendanceStatus status)
{
    return QStringLiteral("AttendanceStatus.") + statusName(status);
}

// Relies on the member defaults. registerCheckedAt is empty, so canCheckout holds for the closed
// drawer until a check of the register is recorded.
ShiftDrawerState ShiftDrawerState::initial(const ShiftIdentity &identity)
{
    ShiftDrawerState state;
    state.identity = identity;
    return state;
}

nlohmann::ordered_json ShiftDrawerState::toMap() const
{
    return fields::writeStoredMap(*this, kStateFields);
}

// Input that isn't an object gives the default state: empty identity, signed out, drawer closed.
// This differs from an object without statuses, which reads as conflict.
ShiftDrawerState ShiftDrawerState::fromMap(const nlohmann::json &map)
{
    ShiftDrawerState state;
    if (map.is_object())
        fields::readStoredMap(map, state, kStateFields);
    return state;
}

// Builds the next state from a copy, leaving this one untouched. The attendance and drawer halves
// each have a cycle that is either replaced whole or patched field by field. The statuses, pending
// payloads and error lie outside the cycles, so a reset alone doesn't clear them.
ShiftDrawerState ShiftDrawerState::copyWith(const ShiftDrawerChange &c) const
{
    ShiftDrawerState next = *this;
    if (c.attendanceStatus)
        next.attendanceStatus = *c.attendanceStatus;
    if (c.drawerStatus)
        next.drawerStatus = *c.drawerStatus;
    if (c.registerCheckedAt)
        next.registerCheckedAt = c.registerCheckedAt;

    // A reset takes every cycle field from the change, empty ones included, so nothing of the
    // previous cycle survives: a new clock-in given without clockOutAt ends up with no clock-out
    // time.
    if (c.resetAttendanceCycle) {
        next.attendanceLocalId = c.attendanceLocalId;
        next.attendanceEventLocalId = c.attendanceEventLocalId;
        next.attendanceServerId = c.attendanceServerId;
        next.clockInAt = c.clockInAt;
        next.clockOutAt = c.clockOutAt;
    } else {
        // A cycle's local id is set only by starting a new cycle.
        if (c.attendanceEventLocalId)
            next.attendanceEventLocalId = c.attendanceEventLocalId;
        if (c.attendanceServerId)
            next.attendanceServerId = c.attendanceServerId;
        if (c.clockInAt)
            next.clockInAt = c.clockInAt;
        if (c.clockOutAt)
            next.clockOutAt = c.clockOutAt;
    }

    // As with attendance, a reset clears what isn't given. Opening with 50 after a session counted
    // at 120 leaves countedCash empty; without the reset the 120 would stay. The patching branch
    // ignores registerLocalId, so the local id changes only with a new cycle.
    if (c.resetDrawerCycle) {
        next.registerLocalId = c.registerLocalId;
        next.registerServerId = c.registerServerId;
        next.registerOpenedAt = c.registerOpenedAt;
        next.registerClosedAt = c.registerClosedAt;
        next.openingCash = c.openingCash;
        next.expectedCash = c.expectedCash;
        next.countedCash = c.countedCash;
        // The flag belongs to the cycle, so a new one starts as not adopted unless the change says
        // otherwise.
        next.registerAdopted = c.registerAdopted.value_or(false);
    } else {
        if (c.registerServerId)
            next.registerServerId = c.registerServerId;
        if (c.registerOpenedAt)
            next.registerOpenedAt = c.registerOpenedAt;
        if (c.registerClosedAt)
            next.registerClosedAt = c.registerClosedAt;
        if (c.openingCash)
            next.openingCash = c.openingCash;
        if (c.expectedCash)
            next.expectedCash = c.expectedCash;
        if (c.countedCash)
            next.countedCash = c.countedCash;
        if (c.registerAdopted)
            next.registerAdopted = *c.registerAdopted;
    }

    // A null payload in the change means "keep", so removal needs its own flag, and the flag wins
    // when both are given.
    if (c.clearAttendancePendingPayload)
        next.attendancePendingPayload = nullptr;
    else if (c.attendancePendingPayload)
        next.attendancePendingPayload = c.attendancePendingPayload;
    if (c.clearDrawerPendingPayload)
        next.drawerPendingPayload = nullptr;
    else if (c.drawerPendingPayload)
        next.drawerPendingPayload = c.drawerPendingPayload;
    // Clearing wins over a new error given in the same change.
    if (c.clearError) {
        next.lastError.reset();
        next.rejectionReason.reset();
    } else if (c.lastError) {
        // The reason is replaced even by an empty one, so an old refusal's words can't stand
        // beside a new error. A reason given without lastError is ignored.
        next.lastError = c.lastError;
        next.rejectionReason = c.rejectionReason;
    }
    return next;
}

// Attendance is judged first and can block on its own; the drawer counts only when attendance is
// signed out or unavailable.
bool ShiftDrawerState::blocksLogout() const
{
    switch (attendanceStatus) {
    case AttendanceStatus::pendingIn:
    case AttendanceStatus::pendingOut:
    case AttendanceStatus::signedIn:
    case AttendanceStatus::conflict:
        return true;
    default:
        break;
    }
    switch (drawerStatus) {
    case DrawerStatus::pendingOpen:
    case DrawerStatus::pendingClose:
    case DrawerStatus::conflict:
        return true;
    case DrawerStatus::open:
        // An open register holds the user back only while it has no server id. This is looser than
        // blocksBranchChange, where any open register blocks.
        return !registerServerId || registerServerId->isEmpty();
    default:
        return false;
    }
}

bool ShiftDrawerState::blocksBranchChange() const
{
    switch (attendanceStatus) {
    case AttendanceStatus::pendingIn:
    case AttendanceStatus::signedIn:
    case AttendanceStatus::pendingOut:
    case AttendanceStatus::conflict:
        return true;
    default:
        break;
    }
    return drawerStatus == DrawerStatus::open || drawerStatus == DrawerStatus::pendingOpen
        || drawerStatus == DrawerStatus::pendingClose || drawerStatus == DrawerStatus::conflict;
}

// Pending and conflicting registers still allow sales, so an unsettled change doesn't stop the
// till.
bool ShiftDrawerState::canCheckout() const
{
    switch (drawerStatus) {
    case DrawerStatus::open:
    case DrawerStatus::pendingOpen:
    case DrawerStatus::pendingClose:
    case DrawerStatus::conflict:
        return true;
    case DrawerStatus::unavailable:
        return false;
    case DrawerStatus::closed:
        break;
    }
    // A closed drawer that was never checked isn't yet known to be closed, so selling goes on.
    if (!registerCheckedAt)
        return true;
    // After a check, closed means no sales, except when the last error says the register is open
    // elsewhere.
    return lastError && *lastError == QLatin1String("register_open_elsewhere");
}

// True only for a closed drawer that a check has confirmed. An unavailable drawer can't check out
// either, but opening a register isn't asked for there.
bool ShiftDrawerState::requiresOpenRegister() const
{
    return drawerStatus == DrawerStatus::closed && !canCheckout();
}

bool ShiftDrawerState::hasUnsettledWork() const
{
    return attendanceStatus == AttendanceStatus::pendingIn || attendanceStatus == AttendanceStatus::pendingOut
        || attendanceStatus == AttendanceStatus::conflict || drawerStatus == DrawerStatus::pendingOpen
        || drawerStatus == DrawerStatus::pendingClose || drawerStatus == DrawerStatus::conflict;
}

// Covers every field, so states that differ only in registerCheckedAt are unequal. A field added
// to the struct must be added here, or changes to it go unnoticed by comparisons.
bool ShiftDrawerState::operator==(const ShiftDrawerState &o) const
{
    return identity.businessId == o.identity.businessId && identity.userId == o.identity.userId
        && identity.locationId == o.identity.locationId && attendanceStatus == o.attendanceStatus
        && sameOptional(attendanceLocalId, o.attendanceLocalId)
        && sameOptional(attendanceEventLocalId, o.attendanceEventLocalId)
        && sameOptional(attendanceServerId, o.attendanceServerId) && sameOptional(clockInAt, o.clockInAt)
        && sameOptional(clockOutAt, o.clockOutAt)
        && samePayload(attendancePendingPayload, o.attendancePendingPayload) && drawerStatus == o.drawerStatus
        && sameOptional(registerLocalId, o.registerLocalId) && sameOptional(registerServerId, o.registerServerId)
        && sameOptional(registerOpenedAt, o.registerOpenedAt) && sameOptional(registerClosedAt, o.registerClosedAt)
        && sameOptional(openingCash, o.openingCash) && sameOptional(expectedCash, o.expectedCash)
        && sameOptional(countedCash, o.countedCash) && samePayload(drawerPendingPayload, o.drawerPendingPayload)
        && sameOptional(lastError, o.lastError) && sameOptional(registerCheckedAt, o.registerCheckedAt)
        && registerAdopted == o.registerAdopted && sameOptional(rejectionReason, o.rejectionReason);
}

namespace shift_time {

QString storedText(const QDateTime &time)
{
    const bool utc = time.timeSpec() == Qt::UTC;
    // Times with an offset or a named zone are converted to UTC, since the text can mark only UTC:
    // 10:00 at +03:00 is stored as 07:00:00.000Z. Local times keep their clock reading and get no
    // mark.
    const QDateTime shown = utc || time.timeSpec() == Qt::LocalTime ? time : time.toUTC();
    QString text = shown.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (shown.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

QString wireText(const QDateTime &time)
{
    return storedDateTimeText(time, StoredDateTimeForm::Seconds);
}

} // namespace shift_time

} // namespace quillomar
