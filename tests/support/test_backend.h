#pragma once

// The local back-end's parts as the tests script them: the server as a stand-in back-end that
// records what it received and can fail as a network does (TestBackend), and the upload and
// register stores that can be told to fail (SyncBackendFake, ShiftBackendFake).

#include "support/shift_backend_fake.h"
#include "support/sync_backend_fake.h"
#include "support/test_server.h"
