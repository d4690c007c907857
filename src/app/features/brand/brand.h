#pragma once

// The brand feature as other features use it.
#include "features/brand/data/repository/brand_repository.h"
