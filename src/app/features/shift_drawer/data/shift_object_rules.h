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
// The closing of the state's register session, as the server confirms it.
bool isConfirmedClose(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                      const ShiftIdentity &identity);
// The clock-out of the state's attendance cycle, as the server confirms it.
bool isConfirmedClockOut(const ShiftDrawerApiResult &result, const ShiftDrawerState &state,
                         const ShiftIdentity &identity);

} // namespace quillomar::shift_rules
