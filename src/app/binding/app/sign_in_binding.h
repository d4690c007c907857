#pragma once

#include "features/auth/domain/sign_in_session.h"

#include <functional>
#include <memory>

namespace quillomar {

// The start-up download step of the splash and the cache guard of the sign-in flows: the one
// seam between sign-in and the start-up download. Each call gives a fresh guard for the
// back-end the HTTP client speaks to, whose download step shows its dialog over the root window.
using StartupSessionFactory = std::function<std::shared_ptr<StartupSession>()>;
StartupSessionFactory downloadStartupSession();

// What the sign-in flows are built with in the application: the root's navigator, the given
// start-up session, and the standard operations for everything else.
SignInOperations applicationSignInServices(StartupSessionFactory startupSession);

} // namespace quillomar
