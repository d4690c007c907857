#pragma once

// The sell return feature as other features use it: its widgets.
#include "features/sell_return/presentation/return_lines_dialog.h"
