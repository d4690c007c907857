#pragma once

// The pagination feature as other features use it.
#include "features/pagination/data/filter_model.h"
#include "features/pagination/data/pagination_model.h"
