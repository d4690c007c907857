#pragma once

#include "features/shift_drawer/data/shift_drawer_api.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quillomar::shift_rules {

// How the shift drawer judges the server's register and attendance objects: ids, statuses and
// actors compared as text, every value read leniently (fields::Policy::Lenient).

// "created_at", else "clock_in_time".
std::optional<QDateTime> openedAt(const nlohmann::json &object);
// "business_id", "user_id" and "location_id" all present and equal to the identity's.
bool isSameActor(const nlohmann::json &object, const ShiftIdentity &identity);
// What the server's answer to a change means, judged in this order: the server's object confirms
// the change; the server answered with another object, or a conflict; it refused the change for
// good; or nothing settles it yet (no reply, a server error, an ended session), so it waits.
// `confirmed` is the change's own test of the answer (isConfirmedOpen, isConfirmedClose, ...).
enum class ChangeOutcome { confirmed, contradicted, refused, waiting };
ChangeOutcome outcomeOf(const ShiftDrawerApiResult &result, bool confirmed);

// The opening of the state's register session, as the server confirms it.
bool isConfirmedOpen(const ShiftDrawerApiResult &result, const ShiftDrawerState &state, const ShiftIdentity &identity);
// The closing of the state's register session, as the server confirms it.
bool isConfirmedClose(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                      const ShiftIdentity &identity);
// A replayed clock-in of the state's attendance cycle, as the server confirms it: the cycle open
// under its local id.
bool isConfirmedClockIn(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                        const ShiftIdentity &identity);
// The clock-out of the state's attendance cycle, as the server confirms it.
bool isConfirmedClockOut(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                         const ShiftIdentity &identity);

// The last error of a change left waiting: "shift_waits_for_sign_in" when the session ended
// (401), else the result's message, else the fallback key.
QString waitingError(const ShiftDrawerApiResult &result, const QString &fallback);
// The waiting change's state told that it now waits for a sign-in, when a look-up or a replay
// met 401 and the state does not say so yet; nothing to store otherwise.
std::optional<ShiftDrawerState> toldToSignIn(const ShiftDrawerState &state, const ShiftDrawerApiResult &result);

} // namespace quillomar::shift_rules
