#pragma once

#include "features/sell/data/stock/stock_reservation_ledger.h"
#include "runtime/latch.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseHttpService;

enum class StockSnapshotOutcome { held, noReservations, reconciled, sessionChanged };

// "StockSnapshotOutcome.held", ...
QString toString(StockSnapshotOutcome outcome);

// Reconciles the ledger of one business, branch and user with the back-end's stock snapshot:
// sends the ledger's request, lets the ledger apply a reply that passes every check, and sums
// the run up. Whatever fails keeps the holds (held) unless the session changed meanwhile.
class StockSnapshotService {
public:
    // The catalogue rows of the variations named (by id in decimal), as stored: only the rows a
    // reply refreshes are read, so that a large catalogue is not decoded for a few figures.
    using Catalog = std::function<StockReservationLedger::CatalogRows(const std::vector<QString> &variationIds)>;

    static constexpr const char *kPath = "connector/api/inventory-snapshot";

    StockSnapshotService(std::shared_ptr<BaseHttpService> client, StockReservationLedger ledger,
                         StockReservationLedger::StillCurrent isCurrent, Catalog catalog);
    StockSnapshotService(const StockSnapshotService &) = delete;
    StockSnapshotService &operator=(const StockSnapshotService &) = delete;

    // Joins the run under way, whatever its arguments, or starts one.
    QCoro::Task<StockSnapshotOutcome> reconcile(QString businessId, QString locationId, QString userId);

private:
    QCoro::Task<StockSnapshotOutcome> run(QString businessId, QString locationId, QString userId);

    std::shared_ptr<BaseHttpService> client_;
    StockReservationLedger ledger_;
    StockReservationLedger::StillCurrent isCurrent_;
    Catalog catalog_;
    // The outcome of the run under way, which later callers join.
    std::optional<Latch<StockSnapshotOutcome>> inFlight_;
};

} // namespace quillomar
