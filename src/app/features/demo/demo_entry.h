#pragma once

#include <QCoroTask>

namespace quillomar {

// The demonstration mode, as the sign-out sees it. The demo controller is registered under
// this type; without one no demo can be running.
class DemoEntry {
public:
    virtual ~DemoEntry() = default;

    // When a demo session is active, ends the demo instead of signing out and answers true
    // (also when the exit was refused and the demo session is still active); answers false
    // when no demo runs, and the ordinary sign-out goes on.
    virtual QCoro::Task<bool> endDemoInsteadOfSignOut() = 0;
};

} // namespace quillomar
