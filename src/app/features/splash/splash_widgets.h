#pragma once

// The splash feature as other features use it: its screen, opened by its route.
#include "features/splash/presentation/splash_screen.h"
