#pragma once

// The products feature as other features use it.
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/repository/product_repository.h"
#include "features/products/domain/add_product_controller.h"
