#pragma once

// The names the tests script the local back-end's parts by: the loopback server as a stand-in
// back-end that records what it received, the upload store and the register store as the
// back-ends the push and the register talk to.

#include "backend/loopback_server.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"

namespace quillomar::test {

using TestBackend = backend::LoopbackServer;
using RecordedRequest = backend::Request;
using ScriptedReply = backend::Response;
using LaterReply = backend::LaterResponse;
using SyncBackendFake = backend::UploadStore;
using ShiftBackendFake = backend::RegisterStore;

} // namespace quillomar::test
