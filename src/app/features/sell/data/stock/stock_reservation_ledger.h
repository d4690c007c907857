#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillomar {

class Box;
class VariationModel;

// The ledger's data does not allow the operation (the message is the reason key, such as
// "inventory_snapshot_stale"); the stored entries are as they were.
class StockStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text-keyed map that keeps the order in which its keys were first set.
using OrderedTextMap = std::vector<std::pair<QString, QString>>;

// What one reconciliation asks the back-end: the variations held at one branch and the
// invoices whose holds are proven.
struct StockSnapshotRequest {
    QString businessId; // not sent
    QString userId;     // not sent
    QString locationId;
    QString requestNonce;
    OrderedTextMap variations; // variation id -> product id
    OrderedTextMap invoices;   // invoice number -> proof fingerprint

    // {"protocol_version":1,"request_nonce","location_id","variations":[...],"invoices":[...]}
    nlohmann::ordered_json toJson() const;
    // The value under the key, or nothing.
    static const QString *find(const OrderedTextMap &map, const QString &key);
};

struct StockSnapshotResponse;

// The quantities this device's invoices hold against the back-end's stock, per business,
// branch and variation, kept in the untyped box "stock_reservations_v1" under "entries". The
// ledger never adds holds: it releases them once the back-end's stock snapshot confirms their
// invoices, and refreshes each variation's stock from that snapshot.
//
// The operations that write run one after another on a chain shared by every ledger object, so
// two reconciliations never interleave their reads and writes of the entries.
class StockReservationLedger {
public:
    using StillCurrent = std::function<bool()>;
    using CatalogRows = std::vector<std::shared_ptr<const VariationModel>>;

    explicit StockReservationLedger(Box &box);

    // Some entry, of any business, holds a non-empty map of holds.
    bool hasAnyReservations() const;
    // As hasAnyReservations, leaving out the holds of the invoices given.
    bool hasReservationsBesides(const std::set<QString> &invoices) const;
    // Some entry of the business and branch holds a non-empty map of holds. Raises a
    // StockStateError for an entry of that branch that is not a map or whose holds are not one.
    bool hasReservations(const QString &businessId, const QString &locationId) const;

    // Builds the snapshot request of the branch and marks its entries with the request's nonce;
    // nothing when the session is no longer current or nothing is held.
    QCoro::Task<std::optional<StockSnapshotRequest>> beginReconciliation(QString businessId, StillCurrent isCurrent,
                                                                         QString locationId, QString userId);
    // Validates the reply against the request and applies it: releases the holds of the invoices
    // the back-end includes and refreshes the entries. Gives the number of holds released.
    QCoro::Task<int> applyReconciliation(CatalogRows catalog, StillCurrent isCurrent, StockSnapshotRequest request,
                                         nlohmann::json reply);

    // "business:location:variation"
    static QString key(const QString &businessId, const QString &locationId, const QString &variationId);

private:
    nlohmann::json read() const;
    void write(const nlohmann::json &entries);

    Box &box_;
};

} // namespace quillomar
