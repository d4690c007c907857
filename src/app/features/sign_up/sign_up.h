#pragma once

// The sign up feature as other features use it.
#include "features/sign_up/sign_up_routes.h"
