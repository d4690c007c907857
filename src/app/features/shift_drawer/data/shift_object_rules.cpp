/*
 * Judges what a back-end answer means for a change the till sent, and which notice a waiting state
 * should show. The isConfirmed functions share answersChange and differ in the ids and status they
 * expect; their verdict goes into outcomeOf, which turns it into one of four outcomes. Nothing
 * here keeps or stores state: results depend on the arguments alone, and the caller has to persist
 * them.
 */
#include "features/shift_drawer/data/shift_object_rules.h"

#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

namespace quillomar::shift_rules {

using fields::Policy;

// Prefers created_at and turns to clock_in_time only when the first gives no date. With 09:02 in
// created_at and 09:00 in clock_in_time the result is 09:02; with neither it is empty.
std::optional<QDateTime> openedAt(const nlohmann::json &object)
{
    if (const auto created = fields::dateTimeAt(object, "created_at", Policy::Lenient))
        return created;
    return fields::dateTimeAt(object, "clock_in_time", Policy::Lenient);
}

// All three ids must be present and equal. An object that lacks location_id, for instance, is not
// the same actor even if user and business match.
bool isSameActor(const nlohmann::json &object, const ShiftIdentity &identity)
{
    const auto business = fields::textAt(object, "business_id", Policy::Lenient);
    const auto user = fields::textAt(object, "user_id", Policy::Lenient);
    const auto location = fields::textAt(object, "location_id", Policy::Lenient);
    return business && user && location && *business == identity.businessId && *user == identity.userId
        && *location == identity.locationId;
}

// The order of the tests matters. A confirmed answer is also ok, so testing ok first would call it
// contradicted. An ok answer to an open whose object says "closed" is contradicted, and a failure
// that is neither conflict nor rejection is waiting.
ChangeOutcome outcomeOf(const ShiftDrawerApiResult &result, bool confirmed)
{
    if (confirmed)
        return ChangeOutcome::confirmed;
    if (result.ok || result.conflict)
        return ChangeOutcome::contradicted;
    if (result.isRejection())
        return ChangeOutcome::refused;
    return ChangeOutcome::waiting;
}

namespace {

// The back-end's object is the change this till made (its local id and, for a change of a known
// record, the back-end's id), in the status the change leads to, by this user at this branch.
bool answersChange(const ShiftDrawerApiResult &result, const std::optional<QString> *serverId,
                   const std::optional<QString> &localId, QLatin1String status, const ShiftIdentity &identity)
{
    if (!result.ok)
        return false;
    const auto &object = result.object();
    // A null serverId skips the id test. A pointer to an empty optional does not skip it: the
    // object must then have no id either.
    return (!serverId || fields::textAt(object, "id", Policy::Lenient) == *serverId)
        && fields::textAt(object, "local_id", Policy::Lenient) == localId
        && fields::textAt(object, "status", Policy::Lenient) == status && isSameActor(object, identity);
}

} // namespace

bool isConfirmedOpen(const ShiftDrawerApiResult &result, const ShiftDrawerState &state, const ShiftIdentity &identity)
{
    // No server id is compared, because it first becomes known through this answer.
    return answersChange(result, nullptr, state.registerLocalId, QLatin1String("open"), identity);
}

bool isConfirmedClose(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                      const ShiftIdentity &identity)
{
    return answersChange(result, &state.registerServerId, state.registerLocalId, QLatin1String("closed"), identity);
}

bool isConfirmedClockIn(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                        const ShiftIdentity &identity)
{
    return answersChange(result, nullptr, state.attendanceLocalId, QLatin1String("open"), identity);
}

bool isConfirmedClockOut(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                         const ShiftIdentity &identity)
{
    if (!answersChange(result, &state.attendanceServerId, state.attendanceLocalId, QLatin1String("closed"), identity))
        return false;
    // The status "closed" alone is not enough. With an empty clock_out_time the answer stays
    // unconfirmed, and outcomeOf then calls it contradicted because it is ok.
    const auto clockOut = fields::textAt(result.object(), "clock_out_time", Policy::Lenient);
    return clockOut && !clockOut->isEmpty();
}

// The sign-in notice comes before the server's message, and the fallback is used only when there
// is no message.
QString waitingError(const ShiftDrawerApiResult &result, const QString &fallback)
{
    if (result.needsSignIn())
        return QString::fromLatin1(kWaitsForSignIn);
    return result.message.value_or(fallback);
}

// Gives the state to store, or nothing if the notice should stay as it is. A drawer in pendingOpen
// beside an attendance in conflict gives nothing, and so does a state that already carries the
// sign-in notice, which spares a write that changes nothing.
std::optional<ShiftDrawerState> toldToSignIn(const ShiftDrawerState &state, const ShiftDrawerApiResult &result)
{
    const bool waiting = state.drawerStatus == DrawerStatus::pendingOpen
        || state.drawerStatus == DrawerStatus::pendingClose || state.attendanceStatus == AttendanceStatus::pendingIn
        || state.attendanceStatus == AttendanceStatus::pendingOut;
    // A conflict keeps its own notice; a settled state has nothing waiting to tell of.
    if (!result.needsSignIn() || !waiting || state.drawerStatus == DrawerStatus::conflict
        || state.attendanceStatus == AttendanceStatus::conflict || state.lastError == QLatin1String(kWaitsForSignIn))
        return std::nullopt;
    return state.copyWith({.lastError = QString::fromLatin1(kWaitsForSignIn)});
}

} // namespace quillomar::shift_rules
