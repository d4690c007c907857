#pragma once

// The pos entry feature as other features use it: its widgets.
#include "features/pos_entry/presentation/pos_entry_screen.h"
#include "features/pos_entry/presentation/sign_in_screen_parts.h"
