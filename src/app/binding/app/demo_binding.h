#pragma once

#include "features/auth/domain/sign_in_session.h"
#include "features/demo/domain/demo_controller.h"

namespace quillomar {

// The demo controller's operations as the application performs them: the boxes, the push
// job's lock, the sign-in completion of the given services, the root's navigator, the alerts,
// the usage reports and the exit dialog over the root window.
DemoController::Operations applicationDemoOperations(const SignInOperations &signIn);

} // namespace quillomar
