/*
 * Answers register and attendance requests by putting test scripts in front of RegisterStore. The
 * routes registered in the constructor lead to answer(), which checks the offline flag, then the
 * endpoint's queue of scripts, and otherwise lets the store reply. The helpers for registers and
 * attendances change the store's rows directly, without a request.
 */
#include "support/shift_backend_fake.h"

namespace quillomar::test {

// The handlers capture this, so the fake has to live as long as the backend may still call them. A
// businessId that is not a number becomes 0.
ShiftBackendFake::ShiftBackendFake(backend::LoopbackServer &backend, QString businessId, QString userId)
    : RegisterStore(fakeStore, businessId.toLongLong(), std::move(userId))
{
    for (const auto &route : routes())
        backend.on(route.method, route.path,
                   [this, endpoint = route.endpoint](const RecordedRequest &request) { return answer(endpoint, request); });
}

void ShiftBackendFake::answerNext(Endpoint endpoint, ScriptedReply reply)
{
    scripts_[endpoint].push_back({std::move(reply), false});
}

void ShiftBackendFake::loseNextReply(Endpoint endpoint)
{
    // The missing reply is what makes answer() run the store and then stay silent.
    scripts_[endpoint].push_back({std::nullopt, true});
}

void ShiftBackendFake::reset()
{
    forgetRegisters();
    forgetAttendances();
    scripts_.clear();
    offline_ = false;
    // Ids restart at a fixed value, so those given out after a reset do not depend on earlier
    // requests.
    setNextId(500);
}

void ShiftBackendFake::forgetRegisters()
{
    for (const char *sql : {"DELETE FROM registers", "DELETE FROM register_transactions"})
        backend::BackendStore::Query(file(), sql).run();
}

void ShiftBackendFake::forgetAttendances()
{
    backend::BackendStore::Query(file(), "DELETE FROM attendances").run();
}

ShiftBackendFake::Register ShiftBackendFake::openElsewhere(const QString &locationId, const QString &localId,
                                                           const QString &createdAt)
{
    const Register reg{newId(), localId, userId(), businessId(), locationId, QStringLiteral("open"), createdAt,
                       QString(), QString(), backend::Exact()};
    keep(reg);
    return reg;
}

ShiftBackendFake::Attendance ShiftBackendFake::clockedInElsewhere(const QString &locationId, const QString &localId)
{
    const Attendance record{newId(), localId, userId(), businessId(), locationId, QStringLiteral("open"),
                            QStringLiteral("2026-01-05 07:30:00"), QString()};
    keep(record);
    return record;
}

backend::Response ShiftBackendFake::answer(Endpoint endpoint, const RecordedRequest &request)
{
    // No answer at all; a closed connection would make the client send the request again.
    if (offline_)
        return ScriptedReply::never().staged();
    // Requests made while offline return before this point and use up no script, so queued scripts
    // wait for the network to come back.
    auto &queue = scripts_[endpoint];
    if (!queue.empty()) {
        const Script script = queue.front();
        queue.pop_front();
        if (script.reply)
            return script.reply->staged();
        // Run for its effect on the store alone; the response is dropped.
        RegisterStore::answer(endpoint, request);
        return ScriptedReply::never().staged();
    }
    return RegisterStore::answer(endpoint, request);
}

} // namespace quillomar::test
