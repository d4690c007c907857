#pragma once

// The order feature as other features use it.
#include "features/order/data/model/order_model.h"
#include "features/order/data/model/product_ui_model.h"
#include "features/order/domain/line_pricing.h"
#include "features/order/domain/product_to_sell_line_mapper.h"
