/*
 * Plays the back-end for upload tests, applying at most one queued fault to a request. answer()
 * counts the request, shows it to onReceived, takes the next fault, lets UploadStore handle the
 * request inside a file transaction and then builds the reply; the fault decides which of the
 * later steps are skipped, repeated or altered. The plant methods write records directly and touch
 * neither the counts nor the faults. The route handlers capture this, so the fake has to outlive
 * their use.
 */
#include "support/sync_backend_fake.h"

#include "backend/json_values.h"

#include <algorithm>

namespace quillomar::test {

SyncBackendFake::SyncBackendFake(backend::LoopbackServer &backend)
{
    for (const auto &route : routes())
        backend.on(route.method, route.path,
                   [this, endpoint = route.endpoint](const RecordedRequest &request) { return answer(endpoint, request); });
}

std::size_t SyncBackendFake::pendingFaults(Endpoint endpoint) const
{
    // Looked up with find, as operator[] would add an entry and cannot be used in a const method.
    const auto found = faults_.find(endpoint);
    return found == faults_.end() ? 0 : found->second.size();
}

int SyncBackendFake::received(Endpoint endpoint) const
{
    const auto found = received_.find(endpoint);
    return found == received_.end() ? 0 : found->second;
}

SyncBackendFake::Fault SyncBackendFake::takeFault(Endpoint endpoint)
{
    // With nothing queued the caller gets a default Fault of kind none, and the request is handled
    // normally.
    auto &queue = faults_[endpoint];
    if (queue.empty())
        return {};
    Fault fault = std::move(queue.front());
    queue.pop_front();
    return fault;
}

std::int64_t SyncBackendFake::plantSale(const nlohmann::ordered_json &element)
{
    // An element the store cannot turn into a row is not stored, and the caller sees id 0.
    const nlohmann::ordered_json row = saleRow(element);
    if (row.is_null())
        return 0;
    // Whether the sale is a twin has to be settled before keep() runs; afterwards the record could
    // be found by its own local id.
    Stored planted{row["id"].get<std::int64_t>(), backend::textOf(backend::member(element, "local_id")), row, 0};
    // A twin stays out of the local-id index: the first one keeps answering duplicates.
    const bool twin = sale(planted.localId).has_value();
    std::int64_t id = 0;
    file().transaction([&] { id = keep(Kind::sale, std::move(planted), !twin).id; });
    return id;
}

void SyncBackendFake::plant(Kind kind, const Stored &record)
{
    file().transaction([&] { keep(kind, record); });
}

backend::Response SyncBackendFake::answer(Endpoint endpoint, const RecordedRequest &request)
{
    using Json = nlohmann::ordered_json;
    // Counted before the fault is taken, so refused and unanswered requests count as well.
    ++received_[endpoint];
    if (onReceived)
        onReceived(endpoint, request);
    // Taken after onReceived has run, so that callback can still queue a fault for the very
    // request it is looking at.
    const Fault fault = takeFault(endpoint);
    switch (fault.kind) {
    case FaultKind::unauthorized:
        return ScriptedReply::json({{"message", "Unauthenticated."}}, 401);
    case FaultKind::rejection:
        // The 422 in the body stays the same whatever the HTTP status: by default the reply is
        // HTTP 200 carrying status_code 422.
        return ScriptedReply::json(Json{{"status_code", 422},
                                        {"status", "error"},
                                        {"sync_status", 2},
                                        {"message", fault.message.isEmpty() ? std::string("Refused.")
                                                                            : fault.message.toStdString()}},
                                   fault.httpStatus);
    case FaultKind::serverError:
    case FaultKind::timeOut:
        // Without commit the request ends here with the store unchanged. With commit it goes on to
        // be stored, and the second switch spoils the reply.
        if (!fault.commit)
            return fault.kind == FaultKind::timeOut ? ScriptedReply::never().staged()
                                                    : ScriptedReply::json({{"message", "Server Error"}}, 500);
        break;
    default:
        break;
    }

    Answer result;
    // What a request stores is one transaction of the file, told to onCommitted within it.
    file().transaction([&] {
        result = handle(endpoint, request);
        if (fault.kind == FaultKind::duplicateDelivery) {
            ++received_[endpoint];
            if (onReceived)
                onReceived(endpoint, request);
            result = handle(endpoint, request);
        }
        // Only the first rows of each list are acknowledged (all were stored).
        if (fault.kind == FaultKind::partialAcknowledgement && endpoint == Endpoint::batch && result.body.is_object()
            && result.body.contains("data") && result.body["data"].is_object()) {
            // Rows are cut from the end: with acknowledged at 1, a list of three keeps its first
            // row. A negative count is treated as 0, and a list that is not an array is passed
            // over.
            for (const char *list : {"sell_requests", "expense_requests", "add_customer_requests", "product_requests"}) {
                Json &rows = result.body["data"][list];
                while (rows.is_array() && rows.size() > std::size_t(std::max(fault.acknowledged, 0)))
                    rows.erase(rows.size() - 1);
            }
        }
        committed(endpoint);
    });

    // The transaction is over by now, so these faults change what the client learns and not what
    // was stored.
    switch (fault.kind) {
    case FaultKind::lostReply:
        return ScriptedReply::json(result.body, result.status).cutOffAfterStart().staged();
    case FaultKind::serverError:
        return ScriptedReply::json({{"message", "Server Error"}}, 500);
    case FaultKind::timeOut:
        return ScriptedReply::never().staged();
    default:
        return ScriptedReply::json(result.body, result.status);
    }
}

} // namespace quillomar::test
