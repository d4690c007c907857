#pragma once

// The home feature as other features use it: its widgets.
#include "features/home/home_right_view/presentation/product_image.h"
