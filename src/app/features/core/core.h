#pragma once

// The core feature as other features use it.
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/meta.h"
#include "features/core/data/model/record_json.h"
#include "features/core/data/model/sealed_field.h"
#include "features/core/data/model/user_model.h"
#include "features/core/data/repository/box_reads.h"
#include "features/core/data/repository/business_currency.h"
#include "features/core/data/repository/local_account_boxes.h"
#include "features/core/data/repository/return_sync_journal.h"
