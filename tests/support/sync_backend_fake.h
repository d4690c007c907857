#pragma once

// The upload store as the push tests script it: the back-end's own store of uploads (see
// backend/upload_store.h), plugged into a TestBackend, that can be told, per request, to fail in
// the ways a real network and server fail, and counts what it received.
//
//   TestBackend backend;
//   backend.listen();
//   SyncBackendFake server(backend);
//   server.failNext(SyncBackendFake::Endpoint::batch, SyncBackendFake::Fault::lostReply());
//   ... run the push job against backend.baseUrl() ...
//   EXPECT_EQ(server.sales().size(), 3u);

#include "support/test_server.h"

#include "backend/upload_store.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace quillomar::test {

class SyncBackendFake : public backend::UploadStore {
public:
    enum class FaultKind {
        none,
        // Store what the request carries, then close the connection once the answer began
        // (so that the client cannot quietly send the request again).
        lostReply,
        // Answer 500 (after storing when `commit` is set).
        serverError,
        // Never answer, so that the client gives up (after storing when `commit` is set).
        timeOut,
        // Store everything, but acknowledge only the first `acknowledged` rows of each list.
        partialAcknowledgement,
        // The request arrives twice (a retry on the way): it is handled twice, the second
        // answer is the one delivered. Nothing may be stored twice.
        duplicateDelivery,
        // Answer 401 without storing anything.
        unauthorized,
        // Returns: refuse definitely (a 4xx row with "sync_status" 2), nothing stored, with the
        // HTTP status `httpStatus` (200 is the back-end's own way; another status makes the
        // same body an open outcome for the device).
        rejection,
    };

    struct Fault {
        FaultKind kind = FaultKind::none;
        bool commit = false;
        int acknowledged = 0;
        int httpStatus = 200;
        QString message;

        static Fault lostReply() { return {FaultKind::lostReply, true}; }
        static Fault serverError(bool commit = false) { return {FaultKind::serverError, commit}; }
        static Fault timeOut(bool commit = true) { return {FaultKind::timeOut, commit}; }
        static Fault partialAcknowledgement(int rows) { return {FaultKind::partialAcknowledgement, true, rows}; }
        static Fault duplicateDelivery() { return {FaultKind::duplicateDelivery, true}; }
        static Fault unauthorized() { return {FaultKind::unauthorized}; }
        static Fault rejection(QString message, int httpStatus = 200)
        {
            return {FaultKind::rejection, false, 0, httpStatus, std::move(message)};
        }
    };

    // Answers the store's paths on the server given.
    explicit SyncBackendFake(backend::LoopbackServer &backend);
    // Not reachable through a server: the back-end hands it its requests.
    SyncBackendFake() = default;

    // The next request to the endpoint meets the fault; faults queue up, one per request.
    void failNext(Endpoint endpoint, Fault fault) { faults_[endpoint].push_back(std::move(fault)); }
    std::size_t pendingFaults(Endpoint endpoint) const;
    // Drops every fault still waiting for its request.
    void clearFaults() { faults_.clear(); }
    // Requests each endpoint received (a duplicated delivery counts twice).
    int received(Endpoint endpoint) const;
    // Called when a request arrives, before anything is stored or any fault is applied: the
    // moment to look at what the device had written before it sent.
    std::function<void(Endpoint, const RecordedRequest &)> onReceived;

    // Stores a sale element as though it had reached the back-end another way, without the
    // local-id check, so that a look-up of its invoice can give two rows. Gives its server id.
    std::int64_t plantSale(const nlohmann::ordered_json &element);
    // Stores a record as it stands (its row as given), as a file of an earlier run would hold it.
    void plant(Kind kind, const Stored &record);

    backend::Response answer(Endpoint endpoint, const RecordedRequest &request) override;

private:
    Fault takeFault(Endpoint endpoint);

    std::map<Endpoint, std::deque<Fault>> faults_;
    std::map<Endpoint, int> received_;
};

} // namespace quillomar::test
