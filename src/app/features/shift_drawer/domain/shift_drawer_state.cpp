#include "features/shift_drawer/domain/shift_drawer_state.h"

#include "utils/backend_value.h"
#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace quillomar {

using fields::Policy;

namespace {

constexpr std::array<const char *, 6> kDrawerNames = {"unavailable", "closed",       "pendingOpen",
                                                      "open",        "pendingClose", "conflict"};
constexpr std::array<const char *, 6> kAttendanceNames = {"unavailable", "signedOut",  "pendingIn",
                                                          "signedIn",    "pendingOut", "conflict"};

template <typename T>
bool sameOptional(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool samePayload(const std::shared_ptr<const ShiftPayload> &a, const std::shared_ptr<const ShiftPayload> &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

ShiftPayload timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? ShiftPayload(shift_time::storedText(*time).toStdString()) : ShiftPayload();
}

ShiftPayload amountOrNull(const std::optional<double> &amount)
{
    return amount ? ShiftPayload(*amount) : ShiftPayload();
}

ShiftPayload payloadOrNull(const std::shared_ptr<const ShiftPayload> &payload)
{
    return payload ? *payload : ShiftPayload();
}

// The order in which the request bodies are built; a stored payload comes back in it, so that
// a replay after a restart sends the keys as the first attempt did.
const std::vector<std::string> &payloadKeyOrder()
{
    static const std::vector<std::string> order = {
        "local_id",       "event_local_id",    "attendance_id",   "attendance_local_id",
        "location_id",    "status",            "created_at",      "closed_at",
        "closing_amount", "total_card_slips",  "total_cheques",   "closing_note",
        "occurred_at",    "cash_register_transactions",
        // an opening's transaction
        "transaction_type", "transaction_payment_id", "amount", "pay_method", "type"};
    return order;
}

ShiftPayload orderedCopy(const nlohmann::json &value)
{
    if (value.is_object()) {
        ShiftPayload out = ShiftPayload::object();
        for (const auto &key : payloadKeyOrder()) {
            if (value.contains(key))
                out[key] = orderedCopy(value.at(key));
        }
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
    return ShiftPayload::parse(value.dump());
}

std::shared_ptr<const ShiftPayload> storedPayload(const nlohmann::json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_object())
        return nullptr;
    return std::make_shared<const ShiftPayload>(orderedCopy(*it));
}

template <typename Status, std::size_t N>
Status storedStatus(const nlohmann::json &map, const char *key, const std::array<const char *, N> &names)
{
    const auto text = fields::textAt(map, key, Policy::Lenient);
    if (text) {
        for (std::size_t i = 0; i < N; ++i) {
            if (*text == QLatin1String(names[i]))
                return Status(i);
        }
    }
    return Status::conflict;
}

} // namespace

QString ShiftIdentity::storageKey() const
{
    return businessId + QLatin1Char(':') + userId + QLatin1Char(':') + locationId;
}

QString statusName(DrawerStatus status)
{
    return QString::fromLatin1(kDrawerNames[std::size_t(status)]);
}

QString statusName(AttendanceStatus status)
{
    return QString::fromLatin1(kAttendanceNames[std::size_t(status)]);
}

std::optional<DrawerStatus> drawerStatusNamed(const QString &name)
{
    for (std::size_t i = 0; i < kDrawerNames.size(); ++i) {
        if (name == QLatin1String(kDrawerNames[i]))
            return DrawerStatus(i);
    }
    return std::nullopt;
}

std::optional<AttendanceStatus> attendanceStatusNamed(const QString &name)
{
    for (std::size_t i = 0; i < kAttendanceNames.size(); ++i) {
        if (name == QLatin1String(kAttendanceNames[i]))
            return AttendanceStatus(i);
    }
    return std::nullopt;
}

QString debugText(DrawerStatus status)
{
    return QStringLiteral("DrawerStatus.") + statusName(status);
}

QString debugText(AttendanceStatus status)
{
    return QStringLiteral("AttendanceStatus.") + statusName(status);
}

ShiftDrawerState ShiftDrawerState::initial(const ShiftIdentity &identity)
{
    ShiftDrawerState state;
    state.identity = identity;
    return state;
}

nlohmann::ordered_json ShiftDrawerState::toMap() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["business_id"] = identity.businessId.toStdString();
    map["user_id"] = identity.userId.toStdString();
    map["location_id"] = identity.locationId.toStdString();
    map["attendance_status"] = statusName(attendanceStatus).toStdString();
    map["attendance_local_id"] = textOrNull(attendanceLocalId);
    map["attendance_event_local_id"] = textOrNull(attendanceEventLocalId);
    map["attendance_server_id"] = textOrNull(attendanceServerId);
    map["clock_in_at"] = timeOrNull(clockInAt);
    map["clock_out_at"] = timeOrNull(clockOutAt);
    map["attendance_pending_payload"] = payloadOrNull(attendancePendingPayload);
    map["drawer_status"] = statusName(drawerStatus).toStdString();
    map["register_local_id"] = textOrNull(registerLocalId);
    map["register_server_id"] = textOrNull(registerServerId);
    map["register_opened_at"] = timeOrNull(registerOpenedAt);
    map["register_closed_at"] = timeOrNull(registerClosedAt);
    map["opening_cash"] = amountOrNull(openingCash);
    map["expected_cash"] = amountOrNull(expectedCash);
    map["counted_cash"] = amountOrNull(countedCash);
    map["drawer_pending_payload"] = payloadOrNull(drawerPendingPayload);
    map["last_error"] = textOrNull(lastError);
    map["register_checked_at"] = timeOrNull(registerCheckedAt);
    map["register_adopted"] = registerAdopted;
    return map;
}

ShiftDrawerState ShiftDrawerState::fromMap(const nlohmann::json &map)
{
    ShiftDrawerState state;
    if (!map.is_object())
        return state;
    state.identity.businessId = fields::textAt(map, "business_id", Policy::Lenient).value_or(QString());
    state.identity.userId = fields::textAt(map, "user_id", Policy::Lenient).value_or(QString());
    state.identity.locationId = fields::textAt(map, "location_id", Policy::Lenient).value_or(QString());
    state.attendanceStatus = storedStatus<AttendanceStatus>(map, "attendance_status", kAttendanceNames);
    state.attendanceLocalId = fields::textAt(map, "attendance_local_id", Policy::Lenient);
    state.attendanceEventLocalId = fields::textAt(map, "attendance_event_local_id", Policy::Lenient);
    state.attendanceServerId = fields::textAt(map, "attendance_server_id", Policy::Lenient);
    state.clockInAt = fields::dateTimeAt(map, "clock_in_at", Policy::Lenient);
    state.clockOutAt = fields::dateTimeAt(map, "clock_out_at", Policy::Lenient);
    state.attendancePendingPayload = storedPayload(map, "attendance_pending_payload");
    state.drawerStatus = storedStatus<DrawerStatus>(map, "drawer_status", kDrawerNames);
    state.registerLocalId = fields::textAt(map, "register_local_id", Policy::Lenient);
    state.registerServerId = fields::textAt(map, "register_server_id", Policy::Lenient);
    state.registerOpenedAt = fields::dateTimeAt(map, "register_opened_at", Policy::Lenient);
    state.registerClosedAt = fields::dateTimeAt(map, "register_closed_at", Policy::Lenient);
    state.openingCash = fields::numberAt(map, "opening_cash", Policy::Lenient);
    state.expectedCash = fields::numberAt(map, "expected_cash", Policy::Lenient);
    state.countedCash = fields::numberAt(map, "counted_cash", Policy::Lenient);
    state.drawerPendingPayload = storedPayload(map, "drawer_pending_payload");
    state.lastError = fields::textAt(map, "last_error", Policy::Lenient);
    state.registerCheckedAt = fields::dateTimeAt(map, "register_checked_at", Policy::Lenient);
    const auto adopted = map.find("register_adopted");
    state.registerAdopted = adopted != map.end() && adopted->is_boolean() && adopted->get<bool>();
    return state;
}

ShiftDrawerState ShiftDrawerState::copyWith(const ShiftDrawerChange &c) const
{
    ShiftDrawerState next = *this;
    if (c.attendanceStatus)
        next.attendanceStatus = *c.attendanceStatus;
    if (c.drawerStatus)
        next.drawerStatus = *c.drawerStatus;
    if (c.registerCheckedAt)
        next.registerCheckedAt = c.registerCheckedAt;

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

    if (c.resetDrawerCycle) {
        next.registerLocalId = c.registerLocalId;
        next.registerServerId = c.registerServerId;
        next.registerOpenedAt = c.registerOpenedAt;
        next.registerClosedAt = c.registerClosedAt;
        next.openingCash = c.openingCash;
        next.expectedCash = c.expectedCash;
        next.countedCash = c.countedCash;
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

    if (c.clearAttendancePendingPayload)
        next.attendancePendingPayload = nullptr;
    else if (c.attendancePendingPayload)
        next.attendancePendingPayload = c.attendancePendingPayload;
    if (c.clearDrawerPendingPayload)
        next.drawerPendingPayload = nullptr;
    else if (c.drawerPendingPayload)
        next.drawerPendingPayload = c.drawerPendingPayload;
    if (c.clearError)
        next.lastError.reset();
    else if (c.lastError)
        next.lastError = c.lastError;
    return next;
}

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
    if (!registerCheckedAt)
        return true;
    return lastError && *lastError == QLatin1String("register_open_elsewhere");
}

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
        && registerAdopted == o.registerAdopted;
}

namespace shift_time {

QString storedText(const QDateTime &time)
{
    const bool utc = time.timeSpec() == Qt::UTC;
    const QDateTime shown = utc || time.timeSpec() == Qt::LocalTime ? time : time.toUTC();
    QString text = shown.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (shown.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

QString wireText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

} // namespace shift_time

} // namespace quillomar
