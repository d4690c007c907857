#pragma once

#include <QCoroTask>

#include <functional>

namespace quillomar {

// The moves of the account screens that only the navigator can make; the composition root
// registers them. Without them the screens stay where they are.
struct AccountRoutes {
    // Pushes "/sign-up" over the current screen.
    std::function<void()> openSignUp;
    // Goes back to the screen below when there is one; false when there is none.
    std::function<bool()> back;
    // Starts the demonstration; empty while no demonstration can be started. Completes when
    // the start is over (it reports its own refusals); throws when it could not run.
    std::function<QCoro::Task<>()> startDemo;
};

} // namespace quillomar
