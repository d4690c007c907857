#pragma once

#include "runtime/lifecycle_controller.h"

namespace quillomar {

// The catalogue controller. The event-bus manager runs its initialise step (onInit) again
// after a product was created and after a sync: it takes the selected branch and reloads all
// variations.
class HomeRightController : public LifecycleController {
public:
    using LifecycleController::LifecycleController;
};

} // namespace quillomar
