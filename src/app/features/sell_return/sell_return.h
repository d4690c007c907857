#pragma once

// The sell return feature as other features use it.
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/sell_return/data/sale_lookup_service.h"
#include "features/sell_return/domain/downloaded_return.h"
#include "features/sell_return/domain/partial_return_service.h"
