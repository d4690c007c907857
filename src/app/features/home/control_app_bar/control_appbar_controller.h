#pragma once

#include <QCoroTask>

#include <chrono>

namespace quillomar {

// The header bar's controller as the event-bus manager and its warning dialogs use it.
class ControlAppbarController {
public:
    virtual ~ControlAppbarController() = default;

    // True when the invoice panel's cart has lines or a stored sale is open for editing.
    virtual bool hasActiveInvoice() const = 0;
    // Asks the cashier to open the register, when a screen is mounted.
    virtual QCoro::Task<> clockIn() = 0;
    // One re-check of the register with the server, given up silently after the limit or on
    // any error; publishes checkout availability again and answers whether checkout is now
    // allowed.
    virtual QCoro::Task<bool> recheckRegisterBeforePrompt(std::chrono::milliseconds timeout = std::chrono::seconds(4)) = 0;
    // Reloads business details, the signed-in user, clock status and branches, and re-checks
    // the register with the server.
    virtual QCoro::Task<> refreshSession() = 0;
};

} // namespace quillomar
