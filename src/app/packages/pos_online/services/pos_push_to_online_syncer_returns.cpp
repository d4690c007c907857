/*
 * Sends the unsynced sale returns one at a time and settles those whose earlier sending ended
 * without a clear answer. A return waits until its sale is synced, takes over the sale's
 * transaction id, is checked through the repository and is entered in a journal before the request
 * goes out. The entry is removed once a reply clearly confirms or refuses the return; otherwise it
 * stays, and the next run looks the return up instead of sending it again. After a wait, box
 * records are compared by instance, so that a return replaced meanwhile is not overwritten.
 */
#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

std::vector<ReturnCPtr> PosPushToOnlineSyncer::getUnSyncedSellReturnRequests() const
{
    // Sales and returns share this box; the cast to the requested type drops the sales.
    return unsentRecords<SellReturnRequest>(PosBoxManager::sellsBox());
}

std::vector<QString> PosPushToOnlineSyncer::unSyncedSellReturnIds() const
{
    std::vector<QString> ids;
    const Box &sales = PosBoxManager::sellsBox();
    // With both indexes just the returns' keys are read; the fallback also has to read sales to
    // find the same ids.
    if (const auto keys = unsentReturnKeys(sales)) {
        for (const BoxKey &key : *keys)
            if (const auto sellReturn = sales.get<SellReturnRequest>(key); sellReturn && !sellReturn->isSynced())
                ids.push_back(sellReturn->modelId());
        return ids;
    }
    for (const auto &sellReturn : getUnSyncedSellReturnRequests())
        ids.push_back(sellReturn->modelId());
    return ids;
}

// ---- returns -------------------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::_syncReturns(QString token)
{
    const std::vector<ReturnCPtr> returns = recordsOf<SellReturnRequest>(entitiesToSync.value(), sellReturnRequestsKey);
    if (returns.empty())
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    // The syncer may be destroyed or the session may change during a wait, so this is asked after
    // each co_await, before members or boxes are touched.
    const auto current = [&self, &token] { return self && self->_sameSession(token); };
    // This copy keeps the repository alive through a wait even if the syncer goes away.
    const std::shared_ptr<PosSellRepository> repository = repository_;
    ReturnSyncJournal journalOf;
    bool problems = false;
    const auto problem = [&](SyncStatus status) {
        problems = true;
        setStatus(sellReturnRequestsKey, std::move(status));
    };

    for (const ReturnCPtr &sellReturn : returns) {
        if (!current())
            co_return;
        const QString key = sellReturn->modelId();
        Box &journal = journalOf.open();
        if (journal.containsKey(key)) {
            // An open outcome: the sale's look-up may settle it one way or the other.
            const bool settled = co_await settleUncertainReturn(sellReturn, token);
            if (!current())
                co_return;
            if (!settled)
                problem(SyncStatus::failure(QStringLiteral("sync_msg_return_uncertain")));
            continue;
        }
        // A refused return sits out its pause but still reports the earlier refusal, so that the
        // run does not end in success meanwhile.
        if (const auto rejected = rejectedReturns_.find(key);
            rejected != rejectedReturns_.end() && Clock::current().elapsedMs() < rejected->second.notBeforeMs) {
            problem(rejected->second.status);
            continue;
        }
        const SaleCPtr sale = storedSale(sellReturn->invoiceNo.value_or(QString()));
        // A return without a transaction id passes and receives the sale's below; one that carries
        // a different id is held back.
        if (!sale || !sale->isSynced() || !sale->transactionId || sale->locationId != sellReturn->locationId
            || (sellReturn->transactionId && sellReturn->transactionId != sale->transactionId)) {
            problem(SyncStatus::failure(QStringLiteral("sync_msg_return_waiting_sale")));
            continue;
        }
        // The id goes into a copy, because holdsSent later compares the box's instance with
        // sellReturn itself.
        auto candidate = std::make_shared<SellReturnRequest>(*sellReturn);
        candidate->transactionId = sale->transactionId;
        const ReturnPreparation preparation = co_await repository->prepareReturnForSync(candidate);
        if (!current())
            co_return;
        const ReturnCPtr &prepared = preparation.prepared;
        Box &sales = PosBoxManager::sellsBox();
        if (!prepared && preparation.hindrance != ReturnPreparation::Hindrance::disagrees) {
            // The sale could not be read: the check did not happen, so nothing is said of the
            // return's lines; the cashier learns what stopped it.
            QString reason = preparation.reason;
            // A reason of 250 characters is cut to its first 200 plus the ellipsis, 201 in all.
            if (reason.size() > 200)
                reason = reason.left(200) + QStringLiteral("…");
            problem(preparation.hindrance == ReturnPreparation::Hindrance::unreachable
                        ? SyncStatus::failure(QStringLiteral("sync_msg_unreachable"))
                        : SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"),
                                              {{QStringLiteral("reason"), reason}}));
            continue;
        }
        // Preparing involved a wait, so the box is checked again: a return edited or removed
        // meanwhile must not go out in its old form.
        if (!prepared || prepared->modelId() != key || !holdsSent(sales, key, sellReturn.get())) {
            problem(SyncStatus::failure(QStringLiteral("sync_msg_return_needs_verification")));
            continue;
        }
        // Durable before the request leaves: a return is never sent twice without proof that
        // the first did not arrive.
        journalOf.open().putValue(key, ReturnSyncJournal::kAttempted);
        journalOf.open().flush();
        if (!current())
            co_return;
        std::optional<SyncResponse> reply;
        // A failed call leaves reply empty, which counts as an open outcome and not as a refusal,
        // since the request may have arrived before the failure.
        try {
            reply = co_await repository->syncReturn(prepared);
        } catch (...) {
        }
        if (!current())
            co_return;
        const SyncManagerData data = reply && reply->data ? *reply->data : SyncManagerData{};
        // Exactly one row must agree in id, parent sale, location, status and total; with none or
        // two the return is not marked synced.
        int matches = 0;
        for (const auto &row : data.sellReturnsRequest) {
            if (row.localId == key && row.returnParentId == prepared->transactionId
                && row.locationId == prepared->locationId.value_or(QString()) && row.status == QStringLiteral("final")
                && prepared->finalTotal
                && backendDecimal4(QStringView(row.finalTotal)) == prepared->finalTotal->value())
                ++matches;
        }
        Box &salesNow = PosBoxManager::sellsBox();
        if (reply && matches == 1 && holdsSent(salesNow, key, sellReturn.get())) {
            // The synced copy is made from the box's record, not from prepared, and takes over
            // just the transaction id. It is put before the journal entry goes: in the other
            // order, a failure between the two would leave an unsent return without an entry, and
            // it would be sent again.
            auto synced = std::make_shared<SellReturnRequest>(*sellReturn);
            synced->transactionId = prepared->transactionId;
            synced->isSync = true;
            salesNow.put(key, synced);
            journalOf.open().deleteKey(key);
            rejectedReturns_.erase(key);
            continue;
        }
        // A reply that gives a reason but also carries return rows is contradictory and falls
        // through to the uncertain outcome.
        if (reply && data.rejectionReason && data.sellReturnsRequest.empty()) {
            journalOf.open().deleteKey(key);
            QString reason = *data.rejectionReason;
            if (reason.size() > 200)
                reason = reason.left(200) + QStringLiteral("…");
            const SyncStatus status =
                SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"), {{QStringLiteral("reason"), reason}});
            // Sent again only after a pause that doubles with every refusal.
            RejectedReturn &rejected = rejectedReturns_[key];
            // The current pause is used before it is doubled: with nextPauseMs at 1000, this
            // refusal waits 1000 ms and the next one 2000, up to the limit.
            rejected.notBeforeMs = Clock::current().elapsedMs() + rejected.nextPauseMs;
            rejected.nextPauseMs = std::min(rejected.nextPauseMs * 2, kLongestRejectedReturnPauseMs);
            rejected.status = status;
            problem(status);
            continue;
        }
        // The journal entry stays, which sends the next run through settleUncertainReturn.
        problem(SyncStatus::failure(QStringLiteral("sync_msg_return_uncertain")));
    }
    if (!problems && current())
        setStatus(sellReturnRequestsKey, SyncStatus::success());
}

// True means the look-up gave a definite answer and the journal entry is gone; false leaves the
// entry in place, which keeps the return from being sent.
QCoro::Task<bool> PosPushToOnlineSyncer::settleUncertainReturn(const ReturnCPtr &sellReturn, QString token)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    const SaleCPtr sale = storedSale(sellReturn->invoiceNo.value_or(QString()));
    if (!sale || !sale->isSynced() || !sale->transactionId)
        co_return false;
    auto sent = std::make_shared<SellReturnRequest>(*sellReturn);
    sent->transactionId = sale->transactionId;
    // The returns of the same sale the back-end has confirmed.
    std::vector<ReturnCPtr> settled;
    const QString prefix = QStringLiteral("RN-") + invoiceText(*sale);
    Box &sales = PosBoxManager::sellsBox();
    for (const BoxKey &boxKey : sales.keys()) {
        if (!boxKey.isText())
            continue;
        const QString &key = boxKey.text();
        if (!key.startsWith(prefix) || key == sellReturn->modelId())
            continue;
        const auto other = sales.get<SellReturnRequest>(key);
        // The prefix alone is too wide: for invoice 12 it is "RN-12", which also fits a return of
        // invoice 123, so the invoice number is compared as well.
        if (other && other->isSynced() && other->invoiceNo == sellReturn->invoiceNo)
            settled.push_back(other);
    }
    const SentReturnFinding finding = co_await repository_->findSentReturn(sent, settled);
    if (!self || !self->_sameSession(token))
        co_return false;
    const QString key = sellReturn->modelId();
    Box &salesNow = PosBoxManager::sellsBox();
    // The finding is about the instance that was looked up; if the box now holds another, neither
    // the record nor the journal is changed.
    if (!holdsSent(salesNow, key, sellReturn.get()))
        co_return false;
    ReturnSyncJournal journalOf;
    switch (finding) {
    case SentReturnFinding::received: {
        auto synced = std::make_shared<SellReturnRequest>(*sellReturn);
        synced->transactionId = sale->transactionId;
        synced->isSync = true;
        salesNow.put(key, synced);
        journalOf.open().deleteKey(key);
        co_return true;
    }
    case SentReturnFinding::notReceived:
        // Proof that it never arrived: the next run prepares and sends it again.
        journalOf.open().deleteKey(key);
        co_return true;
    case SentReturnFinding::unknown:
        break;
    }
    co_return false;
}

} // namespace quillomar
