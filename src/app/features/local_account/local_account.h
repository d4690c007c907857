#pragma once

// The local account feature as other features use it: the signed-in account's boxes in the
// local box database, what of them still waits for the back-end, and emptying them. It reads
// the records of the sell, customer and shift drawer features, so it stands apart from the
// core feature those build on.
#include "features/local_account/data/local_account_boxes.h"
#include "features/local_account/data/kept_uploads.h"
