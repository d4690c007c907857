#pragma once

#include "features/auth/domain/sign_in_session.h"

#include <functional>
#include <memory>

namespace quillomar {

// The start-up download step of the splash and the cache guard of the sign-in flows: the one
// seam between sign-in and the start-up download. Until the download is connected here, the
// stand-in below answers: no verified cache, no recoverable identity, the two markers removed
// as the guard removes them, and a download that completes at once.
using StartupSessionFactory = std::function<std::shared_ptr<StartupSession>()>;
StartupSessionFactory interimStartupSession();

// What the sign-in flows are built with in the application: the root's navigator, the given
// start-up session, and the standard operations for everything else.
SignInServices applicationSignInServices(StartupSessionFactory startupSession);

} // namespace quillomar
