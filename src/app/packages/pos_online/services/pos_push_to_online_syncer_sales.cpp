#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

std::vector<SaleCPtr> PosPushToOnlineSyncer::getUnSyncedSellRequests() const
{
    std::vector<SaleCPtr> out;
    for (auto &sale : unsentRecords<SellsRequest>(PosBoxManager::sellsBox()))
        if (!sale->isDraft())
            out.push_back(std::move(sale));
    return out;
}

std::size_t PosPushToOnlineSyncer::unSyncedSellRequestCount() const
{
    // The unsent records of the sales box less its unsent returns (drafts never give the value).
    const Box &sales = PosBoxManager::sellsBox();
    if (const auto returns = unsentReturnKeys(sales))
        return std::size_t(sales.indexCount(kPendingWork, kUnsent)) - returns->size();
    return getUnSyncedSellRequests().size();
}

QCoro::Task<std::optional<PosPushToOnlineSyncer::UnsentSells>> PosPushToOnlineSyncer::_gatherUnsentSells()
{
    // The keys are taken now: a sale stored later waits for the next run, one removed meanwhile
    // is left out, and each record is the one the box holds when its slice is read.
    Box &box = PosBoxManager::sellsBox();
    const std::vector<BoxKey> keys = box.hasIndex(kPendingWork) ? box.indexKeys(kPendingWork, kUnsent) : box.keys();
    UnsentSells unsent;
    const bool done = co_await _inSlices(keys.size(), kRecordsReadPerSlice, [&](std::size_t from, std::size_t to) {
        Box &sales = PosBoxManager::sellsBox();
        for (std::size_t i = from; i < to; ++i) {
            if (!sales.containsKey(keys[i]))
                continue;
            const RecordPtr record = sales.record(keys[i]);
            if (auto sale = std::dynamic_pointer_cast<const SellsRequest>(record)) {
                if (!sale->isSynced() && !sale->isDraft())
                    unsent.sales.push_back(std::move(sale));
            } else if (auto sellReturn = std::dynamic_pointer_cast<const SellReturnRequest>(record)) {
                if (!sellReturn->isSynced())
                    unsent.returns.push_back(std::move(sellReturn));
            }
        }
    });
    if (!done)
        co_return std::nullopt;
    co_return unsent;
}

// ---- acknowledgements ----------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::_onSyncCompleted(std::optional<SyncResponse> reply)
{
    if (!reply)
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    co_await _applyReply(std::move(reply));
    if (self)
        EventBusDispatcher::fire(PosEventState(pos_event::OnSyncComplete{}));
}

QCoro::Task<> PosPushToOnlineSyncer::_applyReply(std::optional<SyncResponse> reply)
{
    if (!reply)
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    auto data = std::make_shared<const SyncManagerData>(std::move(reply->data).value_or(SyncManagerData{}));
    reply.reset();
    // The records sent, as they were when the reply came.
    auto sentNow = std::make_shared<const EntitiesToSync>(entitiesToSync.value());
    const EntitiesToSync &sent = *sentNow;

    // Sales. Which ones the reply acknowledges, and their synced copies, are worked out on the
    // thread pool; the interface thread then writes them back a slice at a time: within a slice
    // every check and write runs without a wait in between, so nothing can replace a record
    // between its check and its write, and the slice's writes commit together. A slice ends after
    // kAcknowledgedSalesPerSlice sales or kWriteBackSliceMs, and the interface gets its turn before
    // the next, so that a long day's acknowledgement does not freeze the till.
    QFuture<std::shared_ptr<SaleAcknowledgements>> matching =
        matchAcknowledgements(sentNow, data, PosBoxManager::sellsBox().recordPreparer());
    std::shared_ptr<SaleAcknowledgements> matched = co_await matching;
    if (!self)
        co_return;
    if (matched->error)
        std::rethrow_exception(matched->error);
    std::vector<SaleCPtr> forCustomers;
    std::vector<AcknowledgedSale> &ready = matched->sales;
    for (std::size_t next = 0; next < ready.size();) {
        if (next > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        QElapsedTimer slice;
        slice.start();
        std::vector<SaleCPtr> written;
        PosBoxManager::transaction([&] {
            Box &sales = PosBoxManager::sellsBox();
            const std::size_t end = std::min(ready.size(), next + kAcknowledgedSalesPerSlice);
            while (next < end) {
                AcknowledgedSale &acknowledged = ready[next++];
                const QString invoiceNo = invoiceText(*acknowledged.sent);
                if (!holdsSent(sales, invoiceNo, acknowledged.sent.get()))
                    continue;
                if (acknowledged.stored.isEmpty())
                    sales.put(invoiceNo, acknowledged.synced);
                else
                    sales.putPrepared(invoiceNo, std::move(acknowledged.stored));
                if (acknowledged.forCustomer)
                    written.push_back(acknowledged.synced);
                if (slice.elapsed() >= kWriteBackSliceMs)
                    break;
            }
        });
        forCustomers.insert(forCustomers.end(), std::make_move_iterator(written.begin()),
                            std::make_move_iterator(written.end()));
    }
    QElapsedTimer turn;
    turn.start();
    for (const SaleCPtr &sale : forCustomers) {
        if (turn.elapsed() >= kWriteBackSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
            turn.restart();
        }
        co_await _applyToCustomer(sale);
        if (!self)
            co_return;
    }

    // An acknowledged expense moves to its synced key (the bare number) in one transaction, so
    // its key and its modelId always agree; one edited since it was sent stays unsent.
    for (const ExpenseCPtr &expense : recordsOf<ExpenseRequest>(sent, expenseRequestsKey)) {
        if (data->acceptedExpenseIds.count(expense->localId()) && !expense->isSynced())
            markStoredExpenseSynced(*expense);
    }

    // Customers move to their server key.
    {
        std::map<QString, CustomerCPtr> serverByLocalId;
        for (const auto &customer : data->serverCustomers)
            if (customer->modelUuid)
                serverByLocalId[*customer->modelUuid] = customer;
        Box &contacts = PosBoxManager::customerBox();
        for (const CustomerCPtr &customer : recordsOf<CustomerModel>(sent, customersRequestKey)) {
            const std::optional<QString> localId = backendText(customer->toJson(), "local_id");
            if (!localId || localId->isEmpty())
                continue;
            const QString key = customer->modelId();
            if (!data->acceptedCustomerIds.count(*localId) || !holdsSent(contacts, key, customer.get())
                || customer->isSynced())
                continue;
            const auto server = serverByLocalId.find(*localId);
            CustomerCPtr stored;
            if (server != serverByLocalId.end()) {
                stored = server->second;
            } else {
                CustomerChanges changes;
                changes.synced = true;
                stored = customer->copyWith(changes);
            }
            const QString newKey = stored->modelId();
            PosBoxManager::transaction([&] {
                contacts.put(newKey, stored);
                if (newKey != key)
                    contacts.deleteKey(key);
            });
        }
    }

    _handleAcknowledgedProducts(data->serverProducts);
    releaseOnPool(std::make_tuple(std::move(matched), std::move(data), std::move(sentNow), std::move(forCustomers)));
}

// ---- recovery ------------------------------------------------------------------------------

QCoro::Task<std::vector<SaleCPtr>> PosPushToOnlineSyncer::_stillUnsent()
{
    std::vector<SaleCPtr> sent = recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey);
    // Only a sale whose key gives the pending-work index a value can still be unsent (an unsynced
    // sale gives "unsent", or "local_draft" as a draft): once the acknowledgement is written back
    // that is hardly any, and the others are not read.
    const Box &box = PosBoxManager::sellsBox();
    if (box.hasIndex(kPendingWork)) {
        std::vector<BoxKey> pending = box.indexKeys(kPendingWork, kUnsent);
        const std::vector<BoxKey> drafts =
            box.indexKeys(kPendingWork, QString::fromLatin1(LocalAccountBoxes::kLocalDraftValue));
        pending.insert(pending.end(), drafts.begin(), drafts.end());
        std::sort(pending.begin(), pending.end());
        std::erase_if(sent, [&pending](const SaleCPtr &sale) {
            return !std::binary_search(pending.begin(), pending.end(), BoxKey(invoiceText(*sale)));
        });
    }
    std::vector<SaleCPtr> out;
    const bool done = co_await _inSlices(sent.size(), kRecordsReadPerSlice, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const SaleCPtr stored = storedSale(invoiceText(*sent[i]));
            if (stored && !stored->isSynced())
                out.push_back(sent[i]);
        }
    });
    if (!done)
        out.clear();
    co_return out;
}

QCoro::Task<> PosPushToOnlineSyncer::storeRecoveredSales(std::vector<SaleCPtr> recovered)
{
    if (recovered.empty())
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    // The last sale sent under each invoice number.
    QHash<QString, SaleCPtr> sentByInvoice;
    for (const SaleCPtr &sale : recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey))
        sentByInvoice.insert(invoiceText(*sale), sale);
    for (const SaleCPtr &copy : recovered) {
        if (!copy || !copy->isSynced())
            continue;
        const QString invoiceNo = invoiceText(*copy);
        const SaleCPtr original = sentByInvoice.value(invoiceNo);
        if (!original || !holdsSent(PosBoxManager::sellsBox(), invoiceNo, original.get()))
            continue;
        PosBoxManager::sellsBox().put(invoiceNo, copy);
        co_await _applyToCustomer(copy);
        if (!self)
            co_return;
    }
}

} // namespace quillomar
