/*
 * Runs one stock reconciliation at a time: the first caller does the work, and callers that arrive
 * meanwhile wait on its latch and get the same outcome. A run takes a request from the ledger,
 * posts it, and gives the reply, with the catalogue rows it concerns, back to the ledger to apply.
 * The session is checked again after the waits that come before applying, so a reply that outlived
 * its session is dropped.
 */
#include "features/sell/data/stock/stock_snapshot_service.h"

#include "networking/base_http_service.h"
#include "utils/error_text.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace quillomar {

QString toString(StockSnapshotOutcome outcome)
{
    switch (outcome) {
    case StockSnapshotOutcome::held:
        return QStringLiteral("StockSnapshotOutcome.held");
    case StockSnapshotOutcome::noReservations:
        return QStringLiteral("StockSnapshotOutcome.noReservations");
    case StockSnapshotOutcome::reconciled:
        return QStringLiteral("StockSnapshotOutcome.reconciled");
    case StockSnapshotOutcome::sessionChanged:
        return QStringLiteral("StockSnapshotOutcome.sessionChanged");
    }
    return QString();
}

StockSnapshotService::StockSnapshotService(std::shared_ptr<BaseHttpService> client, StockReservationLedger ledger,
                                           StockReservationLedger::StillCurrent isCurrent, Catalog catalog)
    : client_(std::move(client)),
      ledger_(ledger),
      isCurrent_(std::move(isCurrent)),
      catalog_(std::move(catalog))
{
}

QCoro::Task<StockSnapshotOutcome> StockSnapshotService::reconcile(QString businessId, QString locationId,
                                                                  QString userId)
{
    if (inFlight_) {
        // Copied before the wait, because the starting caller resets inFlight_ before it sets the
        // outcome, and a reference into the optional would not survive that.
        const Latch<StockSnapshotOutcome> joined = *inFlight_;
        co_return co_await joined;
    }
    Latch<StockSnapshotOutcome> current;
    // Stored before the first wait, so that a call made while the run is suspended finds it and
    // joins.
    inFlight_ = current;
    const StockSnapshotOutcome outcome = co_await run(businessId, locationId, userId);
    // Cleared before the latch is set, so that a later call starts a new run instead of joining a
    // finished one.
    inFlight_.reset();
    // The callers that joined resume from the event loop, after this caller has its answer.
    current.set(outcome);
    co_return outcome;
}

QCoro::Task<StockSnapshotOutcome> StockSnapshotService::run(QString businessId, QString locationId, QString userId)
{
    try {
        if (!isCurrent_())
            co_return StockSnapshotOutcome::sessionChanged;
        const std::optional<StockSnapshotRequest> request =
            co_await ledger_.beginReconciliation(businessId, isCurrent_, locationId, userId);
        // Checked before the request is looked at, so a session that changed during the ledger's
        // wait is reported as sessionChanged, not as noReservations.
        if (!isCurrent_())
            co_return StockSnapshotOutcome::sessionChanged;
        if (!request)
            co_return StockSnapshotOutcome::noReservations;
        RequestOptions options;
        options.sendTimeout = std::chrono::seconds(15);
        options.receiveTimeout = std::chrono::seconds(15);
        auto pending = client_->post(QString::fromLatin1(kPath), request->toJson(), options);
        const HttpResponse reply = co_await std::move(pending);
        if (!isCurrent_())
            co_return StockSnapshotOutcome::sessionChanged;
        if (reply.statusCode != 200)
            co_return StockSnapshotOutcome::held;
        // Named first: temporaries in a co_await's arguments are not destroyed reliably by
        // every compiler.
        StockReservationLedger::CatalogRows rows;
        // Without a catalogue source the rows stay empty and the reply is still applied.
        if (catalog_) {
            std::vector<QString> ids;
            ids.reserve(request->variations.size());
            for (const auto &[variationId, productId] : request->variations)
                ids.push_back(variationId);
            rows = catalog_(ids);
        }
        co_await ledger_.applyReconciliation(std::move(rows), isCurrent_, *request, reply.data);
        // The outcome is read from the ledger, not from the reply: reservations still there after
        // applying give held.
        co_return ledger_.hasReservations(businessId, locationId) ? StockSnapshotOutcome::held
                                                                  : StockSnapshotOutcome::reconciled;
    } catch (...) {
        // The reservations stay held: the stock shown stays on the safe side until the next
        // snapshot reconciles it.
        warnCurrentError(u"Stock: the snapshot could not be reconciled");
    }
    co_return isCurrent_() ? StockSnapshotOutcome::held : StockSnapshotOutcome::sessionChanged;
}

} // namespace quillomar
