#pragma once

// The business locations feature as other features use it.
#include "features/business_locations/data/model/business_location.h"
#include "features/business_locations/data/repository/business_location_repository.h"
