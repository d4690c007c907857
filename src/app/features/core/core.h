#pragma once

// The core feature as other features use it.
//
// The signed-in business, its user and register, the user's clock entries and the device's
// configuration, as records (the business's currency comes with its details).
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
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
// The local boxes as the repositories read them, the clearing of the signed-in account's boxes,
// and the journal of returns whose upload outcome is not yet known.
#include "features/core/data/repository/box_reads.h"
#include "features/core/data/repository/business_currency.h"
#include "features/core/data/repository/local_account_boxes.h"
#include "features/core/data/repository/return_sync_journal.h"
