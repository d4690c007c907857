#pragma once

// The variations feature as other features use it.
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/catalogue_row.h"
#include "features/variations/domain/variation_model_ex.h"
