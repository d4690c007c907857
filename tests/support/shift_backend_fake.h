#pragma once

// The register store as the register tests script it: the back-end's own store of register
// sessions and attendance records (see backend/register_store.h), plugged into a TestBackend,
// with scripted answers (conflicts, rejections, lost replies) that replace or follow the store's
// own, a network that is gone, and registers opened elsewhere.

#include "support/fake_file.h"
#include "support/test_server.h"

#include "backend/register_store.h"

#include <QString>

#include <deque>
#include <map>
#include <optional>

namespace quillomar::test {

class ShiftBackendFake : private FakeFile, public backend::RegisterStore {
public:
    // Answers for the business and user given, every path of the store on the backend.
    ShiftBackendFake(backend::LoopbackServer &backend, QString businessId, QString userId);

    // The next request to the endpoint gets this reply instead of the store's (the store does
    // not change). Queued scripts are used in order.
    void answerNext(Endpoint endpoint, ScriptedReply reply);
    // The next request to the endpoint changes the store as usual, but its reply is lost (no
    // answer comes; the client gives up after its receive time-out).
    void loseNextReply(Endpoint endpoint);
    // Every request gets no answer at all (as without a network) until set back.
    void setOffline(bool offline) { offline_ = offline; }
    // Forgets every register, attendance and script.
    void reset();
    // Forgets every register, or every attendance (as a server that lost them).
    void forgetRegisters();
    void forgetAttendances();

    // A register open on the server already (opened on the web or on another device).
    Register openElsewhere(const QString &locationId, const QString &localId, const QString &createdAt);
    Attendance clockedInElsewhere(const QString &locationId, const QString &localId);

    backend::Response answer(Endpoint endpoint, const RecordedRequest &request) override;

private:
    struct Script {
        std::optional<ScriptedReply> reply;
        bool loseReply = false;
    };
    bool offline_ = false;
    std::map<Endpoint, std::deque<Script>> scripts_;
};

} // namespace quillomar::test
