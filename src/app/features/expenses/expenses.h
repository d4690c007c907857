#pragma once

// The expenses feature as other features use it.
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/data/repository/expense_repository.h"
