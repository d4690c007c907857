#pragma once

// What the upload paths store and answer (see UploadStore for the paths and their replies): each
// request checked, each new record made into the server's row with its server ids and handed to
// be stored, a known one answered by the duplicate policy, the look-ups read. Writing a record
// and what follows from it is the upload store's; this decides what is written.

#include "backend/loopback_server.h"
#include "backend/server_ids.h"
#include "backend/upload_records.h"

#include "backend/exact_amount.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quillomar::backend {

class UploadEndpoints {
public:
    using Kind = UploadRecords::Kind;
    using Stored = UploadRecords::Stored;
    using Json = nlohmann::ordered_json;

    enum class Endpoint { batch, sellReturn, sellLookup, inventorySnapshot };
    // A path the store answers, and its endpoint.
    struct Route {
        QByteArray method;
        QString path;
        Endpoint endpoint;
    };
    // Every path the store answers, each once (a path ending in "*" stands for every path that
    // begins with what precedes it).
    static const std::vector<Route> &routes();

    // How a second delivery of a known local id is answered (it is never stored again).
    enum class DuplicatePolicy {
        // An accepted row describing the record stored the first time (same server id).
        acknowledgeExisting,
        // An error row ("status_code" 409, "status" "error", "sync_status" 1, the "local_id"),
        // so that the device must find the record by looking it up. For customers the row is
        // the back-end's "already known" answer ("status_code" 200, "status" "error",
        // "sync_status" 1, the "local_id").
        refuse,
    };
    using RecordCheck = std::function<std::optional<QString>(Kind kind, const Json &element)>;

    // A reply body with its HTTP status.
    struct Answer {
        int status = 200;
        Json body;
    };

    // Stores a new record of a kind and all that follows from it; gives it as stored.
    using Keep = std::function<Stored(Kind kind, Stored record)>;
    UploadEndpoints(const UploadRecords &records, Keep keep) : records_(records), keep_(std::move(keep)) {}

    // What the endpoint stores and answers for the request (inside the request's transaction).
    Answer handle(Endpoint endpoint, const Request &request);
    // The server's row for a new sale element, or null when it cannot be stored.
    Json saleRow(const Json &element);

    // The server ids given.
    ServerIds ids;
    // What the store's owner set (see UploadStore's setters).
    DuplicatePolicy duplicatePolicy = DuplicatePolicy::acknowledgeExisting;
    std::function<int()> refundPlaces;
    RecordCheck checkRecord;
    std::function<bool(Kind, std::int64_t)> knownId;
    QString businessId = QStringLiteral("1");
    // The stock of each variation in ten-thousandths, as the inventory snapshot reports it.
    std::map<QString, std::int64_t> snapshotStock;

private:
    Answer handleBatch(const Request &request);
    Answer handleReturn(const Request &request);
    Answer handleLookup(const Request &request);
    Answer handleSnapshot(const Request &request);

    Json customerRow(const Json &element);
    Json productRow(const Json &element);
    Json expenseRow(const Json &element);
    // The reply row for one element: stored anew, answered as a duplicate of a known local id,
    // or refused.
    Json storeIn(Kind kind, const Json &element, Json (UploadEndpoints::*makeRow)(const Json &));
    // The reply to a second delivery of a known record (its deliveries counted), by the policy.
    Json duplicateOf(Kind kind, Stored known, const QString &localId);
    // Why the refund asked for a return of `lines` of `sale` is refused, or nothing (the refund
    // then in the currency's places): more than the units were paid for by the pricing rule's
    // return share, or more than the sale's payments less `refundedBefore`, its earlier refunds.
    static std::optional<QString> refusedRefund(const Stored &sale, const Json &lines, int places,
                                                backend::Exact refundedBefore, Json &refund);
    QString resolvedContact(const Json &contact) const;
    QString resolvedProduct(const Json &product) const;
    // Whether an id a device sent names a record of this business of the kind.
    bool known(Kind kind, std::int64_t id) const;
    // Why a sale that completes a suspended one cannot be stored, as the reply row, or nothing.
    std::optional<Json> refusedCompletion(const Json &element, const QString &localId) const;
    // Whether every variation group and row id a product change names is one the stored
    // product of that id was given (a product of the catalogue, not among the uploads, passes).
    bool updatesOwnVariations(std::int64_t product, const Json &groups) const;

    const UploadRecords &records_;
    Keep keep_;
    // Set by a row maker that refuses an element with a reason of its own.
    std::optional<Json> refusal_;
};

} // namespace quillomar::backend
