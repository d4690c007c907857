#pragma once

// The tax feature as other features use it.
#include "features/tax/data/repository/tax_repository.h"
#include "features/tax/data/tax_model.h"
