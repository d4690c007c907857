#pragma once

// The core feature as other features use it.
//
// The signed-in business, its user and register, the user's clock entries and the device's
// configuration, as records (the business's currency and checkout rules come with its details).
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/checkout_settings.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/user_model.h"
//
// What the records share: the paging block of list replies, the sealing of credentials in
// stored records, the records' text forms and hashes.
#include "features/core/data/model/meta.h"
#include "features/core/data/model/record_json.h"
#include "features/core/data/model/sealed_field.h"
//
// The local boxes as the repositories read them, the names of their index of what waits for the
// back-end, the error of an operation the local data refuses, and the journal of returns whose
// upload outcome is not yet known.
#include "features/core/data/repository/box_reads.h"
#include "features/core/data/repository/business_currency.h"
#include "features/core/data/repository/pending_work.h"
#include "features/core/data/repository/return_sync_journal.h"
#include "features/core/data/repository/state_error.h"
