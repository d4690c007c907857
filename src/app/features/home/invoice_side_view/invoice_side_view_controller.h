#pragma once

#include "runtime/lifecycle_controller.h"

namespace quillomar {

// The checkout panel's controller. Its initialise step (onInit) is run again after a sync:
// it re-reads the signed-in user, the clock records and the clocked-in flag.
class InvoiceSideViewController : public LifecycleController {
public:
    using LifecycleController::LifecycleController;

    // Sets the panel's observable payable amount.
    virtual void setPayableAmount(double amount) = 0;
    // Passes reachability on to the sale controller's online flag.
    virtual void onConnectionChanged(bool isConnected) = 0;
    // Sets the panel's observable clocked-in flag.
    virtual void onUserClockStatusChanged(bool isClockedIn) = 0;
};

} // namespace quillomar
