#pragma once

// The customer feature as other features use it.
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/customer/data/repository/base_customer_repository.h"
