#pragma once

// The splash feature as other features use it.
#include "features/splash/domain/sync_dialog_result.h"
#include "features/splash/startup_cache_guard.h"
