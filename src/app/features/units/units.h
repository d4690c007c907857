#pragma once

// The units feature as other features use it.
#include "features/units/data/repository/units_repository.h"
#include "features/units/data/unit_model.h"
