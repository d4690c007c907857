#pragma once

// The auth feature as other features use it: its widgets.
#include "features/auth/presentation/sign_in_form.h"
#include "features/auth/presentation/sign_in_page.h"
