#pragma once

#include "runtime/lifecycle_controller.h"

namespace quillomar {

// The customer of the open invoice. Its initialise step (onInit) reloads the contacts and
// reselects the customer; the event-bus manager runs it again after a customer was created.
class CustomerController : public LifecycleController {
public:
    using LifecycleController::LifecycleController;

    // Selects the default customer (the contact marked default, else the walk-in customer,
    // else an empty customer).
    virtual void resetContact() = 0;
    // Turns the sell-return flag off, redraws, and posts onFreeReturnEnabled with false.
    virtual void setIsSellReturnValue() = 0;
};

} // namespace quillomar
