#pragma once

// The demo feature as other features use it.
#include "features/demo/demo_entry.h"
