#pragma once

// The shift drawer as other features use it: the state and its predicates, the controller
// (with the push job's upload hooks), and the check of a stored outbox value.
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/domain/register_summary.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

// Whether one stored outbox value blocks log-out: a map read back as a state that does. Raises
// std::invalid_argument for a value that is no map (nothing can read it).
bool storedShiftStateBlocksLogout(const nlohmann::json &stored);

} // namespace quillomar
