#pragma once

// The payment account feature as other features use it.
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
