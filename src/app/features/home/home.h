#pragma once

// The home feature as other features use it.
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_right_view/variation_list_controller.h"
