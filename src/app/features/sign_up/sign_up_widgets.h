#pragma once

// The sign up feature as other features use it: its screen, opened by its route.
#include "features/sign_up/presentation/sign_up_screen.h"
