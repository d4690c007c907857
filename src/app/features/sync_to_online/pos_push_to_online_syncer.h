#pragma once

// The push job, as the event-bus manager and the other features reach it.
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
