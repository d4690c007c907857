#pragma once

// The sync to online feature as other features use it.
#include "features/sync_to_online/pos_push_to_online_syncer.h"
