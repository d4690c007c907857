#pragma once

// The login feature as other features use it: its screen, opened by its route.
#include "features/login/presentation/login_screen.h"
