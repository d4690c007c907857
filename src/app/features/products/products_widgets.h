#pragma once

// The products feature as other features use it: its widgets.
#include "features/products/presentation/add_product_dialog.h"
