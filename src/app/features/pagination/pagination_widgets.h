#pragma once

// The pagination feature as other features use it: its widgets.
#include "features/pagination/presentation/pagination_bar.h"
#include "features/pagination/presentation/pagination_controller.h"
