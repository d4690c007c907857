#pragma once

// The category feature as other features use it.
#include "features/category/data/category_model.h"
#include "features/category/data/repository/category_repository.h"
