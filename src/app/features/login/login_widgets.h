#pragma once

// The login feature as other features use it: its screen, opened by its route, and the sign-in
// offered where the cashier stands once the back-end ended the session.
#include "features/login/presentation/login_screen.h"
#include "features/login/presentation/sign_in_again_dialog.h"
