#include "packages/pos_online/services/pos_push_to_online_syncer_parts.h"

namespace quillomar {

PosPushToOnlineSyncer::PosPushToOnlineSyncer() = default;

PosPushToOnlineSyncer::PosPushToOnlineSyncer(std::shared_ptr<PosSellRepository> repository, Operations collaborators)
    : repository_(std::move(repository)), collaborators_(std::move(collaborators))
{
}

PosPushToOnlineSyncer::~PosPushToOnlineSyncer() = default;

void PosPushToOnlineSyncer::onInit()
{
    LifecycleController::onInit();
    _setupSyncTask();
}

void PosPushToOnlineSyncer::_setupSyncTask()
{
    if (syncTimer_)
        syncTimer_->stop();
    syncTimer_ = Clock::current().createTimer();
    syncTimer_->onTimeout([this] { startDetached(syncNow()); });
    syncTimer_->start(kSyncIntervalMs, true);
}

void PosPushToOnlineSyncer::onClose()
{
    closed_ = true;
    if (syncTimer_)
        syncTimer_->stop();
    syncTimer_.reset();
}

bool PosPushToOnlineSyncer::beginSessionChange()
{
    if (running_ || sessionChanging_)
        return false;
    sessionChanging_ = true;
    return true;
}

void PosPushToOnlineSyncer::endSessionChange() { sessionChanging_ = false; }

QString PosPushToOnlineSyncer::storedToken()
{
    if (!CacheStorageManager::isInitialized())
        return {};
    return CacheStorageManager::cacheStorage().readString(PreferenceKeys::token);
}

bool PosPushToOnlineSyncer::_sameSession(const QString &token) const
{
    return !closed_ && storedToken() == token;
}

void PosPushToOnlineSyncer::setEntitiesToSync(EntitiesToSync entities)
{
    if (entitiesToSync.value() == entities)
        return;
    EntitiesToSync previous;
    entitiesToSync.update([&](EntitiesToSync &value) { previous = std::exchange(value, std::move(entities)); });
    releaseOnPool(std::move(previous));
}

void PosPushToOnlineSyncer::setStatus(const QString &category, SyncStatus status)
{
    syncStatuses.update([&](SyncStatuses &statuses) { statuses[category] = std::move(status); });
}

// ---- the run -------------------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::syncNow()
{
    if (closed_ || running_ || sessionChanging_ || !isOnline().value() || !repository_)
        co_return;
    const QString token = storedToken();
    if (token.isEmpty())
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    running_ = true;
    isSyncing.set(true);
    try {
        co_await run(token);
    } catch (...) {
        if (self)
            setStatus(sellRequestsKey, SyncStatus::failure(QStringLiteral("sync_msg_unfinished")));
    }
    if (self) {
        running_ = false;
        // The records the run sent are of no use once it ended (the next run gathers anew): a
        // long day's 10,000 sales would otherwise stay decoded until then. They go on the pool,
        // and the memory they held goes back to the system.
        salesLeft_.clear();
        EntitiesToSync sent;
        entitiesToSync.update([&sent](EntitiesToSync &value) { sent = std::exchange(value, {}); });
        const bool sentAny =
            std::any_of(sent.begin(), sent.end(), [](const auto &category) { return !category.second.empty(); });
        releaseOnPool(std::move(sent), sentAny);
        isSyncing.set(false);
    }
}

QCoro::Task<> PosPushToOnlineSyncer::run(QString token)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    const auto current = [&self, &token] { return self && self->_sameSession(token); };

    co_await _startHook(collaborators_.beforeUploads);
    if (!current())
        co_return;

    Clock &clock = Clock::current();
    const qint64 batchesUntil = clock.elapsedMs() + kBatchesLimitMs;
    std::optional<SyncResponse> reply = co_await _syncEntitiesWithOnlinePos();
    if (!current())
        co_return;

    // Every batch of the run replied (a failed one is recorded under the sales, and no outcome
    // report then overwrites it); some reply was applied (the screens reload once).
    bool replied = reply.has_value();
    const bool applied = replied;
    co_await _applyReply(std::move(reply));
    if (!self)
        co_return;
    // The sales a long day left go batch after batch, each acknowledged before the next leaves,
    // until none is left, a batch fails or the run has taken its time (the next tick goes on).
    // What every batch sent stays in entitiesToSync for the steps after, as one batch's would.
    if (replied && !salesLeft_.empty()) {
        EntitiesToSync sentInRun = entitiesToSync.value();
        Records &salesSent = sentInRun[sellRequestsKey];
        while (!salesLeft_.empty() && clock.elapsedMs() < batchesUntil) {
            reply = co_await _syncNextSales();
            if (!current())
                co_return;
            const Records &batch = entitiesToSync.value().at(sellRequestsKey);
            if (batch.empty())
                break;
            salesSent.insert(salesSent.end(), batch.begin(), batch.end());
            if (!reply) {
                replied = false;
                break;
            }
            co_await _applyReply(std::move(reply));
            if (!self)
                co_return;
        }
        setEntitiesToSync(std::move(sentInRun));
    }
    salesLeft_.clear();
    if (applied)
        EventBusDispatcher::fire(PosEventState(pos_event::OnSyncComplete{}));

    co_await _syncReturns(token);
    if (!self)
        co_return;

    const std::vector<SaleCPtr> lookups = co_await _stillUnsent();
    if (!self)
        co_return;
    std::vector<SaleCPtr> recovered;
    if (!lookups.empty())
        recovered = co_await repository_->recoverAlreadySyncedSales(lookups);
    if (!current())
        co_return;
    co_await storeRecoveredSales(std::move(recovered));
    if (!self)
        co_return;

    if (replied) {
        const std::vector<SaleCPtr> unsent = co_await _stillUnsent();
        if (!self)
            co_return;
        _reportUploadOutcome(unsent);
    }

    co_await _startHook(collaborators_.afterUploads);
    if (!self)
        co_return;
    co_await _reconcileStock(token);
}

QCoro::Task<> PosPushToOnlineSyncer::_startHook(const Hook &hook)
{
    if (!hook)
        co_return;
    std::optional<QCoro::Task<>> task;
    try {
        task = hook();
    } catch (...) {
        co_return;
    }
    if (!task)
        co_return;
    co_await awaitAtMost(std::move(*task), kHookLimitMs);
}

QCoro::Task<> PosPushToOnlineSyncer::flushPendingUploads()
{
    QPointer<PosPushToOnlineSyncer> self(this);
    Clock &clock = Clock::current();
    const qint64 deadline = clock.elapsedMs() + kFlushLimitMs;
    while (self && running_ && clock.elapsedMs() < deadline)
        co_await clock.delay(kFlushPollMs);
    if (!self || closed_ || !isOnline().value() || running_)
        co_return;
    try {
        if (!_hasUnsentUploads())
            co_return;
    } catch (...) {
        co_return;
    }
    const qint64 left = deadline - clock.elapsedMs();
    if (left <= 0)
        co_return;
    co_await awaitAtMost(syncNow(), left);
}

// ---- gathering -----------------------------------------------------------------------------

bool PosPushToOnlineSyncer::_hasUnsentUploads() const
{
    // An unsent record of the sales box is a sale or a return: either counts.
    const Box &sales = PosBoxManager::sellsBox();
    const Box &expenses = PosBoxManager::expensesBox();
    if (sales.hasIndex(kPendingWork) && expenses.hasIndex(kPendingWork))
        return sales.indexContains(kPendingWork, kUnsent) || expenses.indexContains(kPendingWork, kUnsent);
    return !getUnSyncedSellRequests().empty() || !getUnSyncedSellReturnRequests().empty()
        || !getUnSyncedExpensesRequests().empty();
}

QCoro::Task<std::optional<SyncResponse>> PosPushToOnlineSyncer::_syncEntitiesWithOnlinePos()
{
    QPointer<PosPushToOnlineSyncer> self(this);
    const std::vector<CustomerCPtr> customers = getUnSyncedCustomersRequests();
    const std::vector<ProductCPtr> products = _attachVariationIdentities(getUnSyncedProductRequests());

    std::set<QString> customerKeys;
    for (const auto &customer : customers) {
        customerKeys.insert(customer->modelId());
        customerKeys.insert(customer->legacyModelId());
        if (customer->modelUuid)
            customerKeys.insert(*customer->modelUuid);
    }
    std::set<QString> productKeys;
    for (const auto &product : products) {
        if (product->id)
            productKeys.insert(*product->id);
        productKeys.insert(product->unSyncedModelId());
    }

    std::optional<UnsentSells> unsent = co_await _gatherUnsentSells();
    if (!unsent)
        co_return std::nullopt;
    std::vector<SaleCPtr> candidates;
    std::vector<SaleCPtr> waiting;
    for (auto &sale : unsent->sales) {
        bool waits = customerKeys.count(sale->contactId) != 0;
        for (const auto &line : sale->products)
            waits = waits || productKeys.count(line->productId) != 0;
        (waits ? waiting : candidates).push_back(std::move(sale));
    }
    // A sale that cannot be put into the body is left out, so that it does not hold the rest
    // of the batch back; it is reported under the sales.
    std::vector<SaleCPtr> ready;
    std::vector<SaleCPtr> unsendable;
    if (!candidates.empty()) {
        QFuture<std::shared_ptr<SendableSales>> checking = checkSendable(candidates);
        const std::shared_ptr<SendableSales> checked = co_await checking;
        if (!self)
            co_return std::nullopt;
        if (checked->error)
            std::rethrow_exception(checked->error);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            (checked->sendable[i] ? ready : unsendable).push_back(std::move(candidates[i]));
    }
    waitingSales = std::move(waiting);
    unsendableSales = std::move(unsendable);
    std::vector<ReturnCPtr> readyReturns;
    for (auto &sellReturn : unsent->returns) {
        bool waits = false;
        if (sellReturn->products)
            for (const auto &line : *sellReturn->products)
                waits = waits || (line->productId && productKeys.count(*line->productId) != 0);
        if (!waits)
            readyReturns.push_back(std::move(sellReturn));
    }
    const std::vector<ExpenseCPtr> expenses = getUnSyncedExpensesRequests();
    // The first batch carries the first sales with everything else; the rest wait for the
    // run's next batches.
    salesLeft_.clear();
    if (ready.size() > kSalesPerBatch) {
        salesLeft_.assign(std::make_move_iterator(ready.begin() + std::ptrdiff_t(kSalesPerBatch)),
                          std::make_move_iterator(ready.end()));
        ready.resize(kSalesPerBatch);
    }

    setEntitiesToSync({{sellRequestsKey, erase(ready)},
                       {sellReturnRequestsKey, erase(readyReturns)},
                       {expenseRequestsKey, erase(expenses)},
                       {customersRequestKey, erase(customers)},
                       {productRequestKey, erase(products)}});

    if (ready.empty() && expenses.empty() && customers.empty() && products.empty()) {
        if (!unsendableSales.empty())
            _reportUploadOutcome({});
        co_return std::nullopt;
    }
    co_return co_await _upload(std::move(ready), expenses, customers, products);
}

QCoro::Task<std::optional<SyncResponse>> PosPushToOnlineSyncer::_syncNextSales()
{
    // A sale changed or removed since the gathering is left for the next run, which reads it
    // again.
    std::vector<SaleCPtr> batch;
    std::size_t taken = 0;
    {
        const Box &box = PosBoxManager::sellsBox();
        for (; taken < salesLeft_.size() && batch.size() < kSalesPerBatch; ++taken) {
            SaleCPtr &sale = salesLeft_[taken];
            if (holdsSent(box, invoiceText(*sale), sale.get()))
                batch.push_back(std::move(sale));
        }
    }
    salesLeft_.erase(salesLeft_.begin(), salesLeft_.begin() + std::ptrdiff_t(taken));
    EntitiesToSync entities = entitiesToSync.value();
    entities[sellRequestsKey] = erase(batch);
    for (const QString &key : {expenseRequestsKey, customersRequestKey, productRequestKey})
        entities[key].clear();
    setEntitiesToSync(std::move(entities));
    if (batch.empty())
        co_return std::nullopt;
    co_return co_await _upload(std::move(batch), {}, {}, {});
}

QCoro::Task<std::optional<SyncResponse>> PosPushToOnlineSyncer::_upload(std::vector<SaleCPtr> sales,
                                                                       std::vector<ExpenseCPtr> expenses,
                                                                       std::vector<CustomerCPtr> customers,
                                                                       std::vector<ProductCPtr> products)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    // What the batch carries, noted before the lists are handed over.
    const bool carriesExpenses = !expenses.empty();
    const bool carriesCustomers = !customers.empty();
    const bool carriesProducts = !products.empty();
    Outcome<SyncResponse> outcome = co_await repository_->syncCachedSellsWithOnlinePos(
        std::move(sales), std::move(expenses), std::move(customers), std::move(products));
    if (!self)
        co_return std::nullopt;
    if (outcome.isFailure()) {
        // The batch failed for everything it carried: each waiting category says so, not only
        // the sales (an expense alone would otherwise show no word of it).
        const SyncStatus failed = SyncStatus::failure(outcome.errorMessage());
        setStatus(sellRequestsKey, failed);
        if (carriesExpenses)
            setStatus(expenseRequestsKey, failed);
        if (carriesCustomers)
            setStatus(customersRequestKey, failed);
        if (carriesProducts)
            setStatus(productRequestKey, failed);
        co_return std::nullopt;
    }
    setStatus(sellRequestsKey, SyncStatus::success());
    co_return outcome.takeValue();
}

QCoro::Task<bool> PosPushToOnlineSyncer::_inSlices(std::size_t count, std::size_t sliceSize,
                                                   std::function<void(std::size_t, std::size_t)> work)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    for (std::size_t from = 0; from < count; from += sliceSize) {
        if (from > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return false;
        }
        work(from, std::min(count, from + sliceSize));
    }
    co_return true;
}

// ---- reporting -----------------------------------------------------------------------------

QString PosPushToOnlineSyncer::_names(const std::vector<std::optional<QString>> &values)
{
    QStringList kept;
    for (const auto &value : values)
        if (value && !value->isEmpty())
            kept << *value;
    QString text = QStringList(kept.mid(0, 3)).join(QStringLiteral(", "));
    if (kept.size() > 3)
        text += QStringLiteral(" +") + QString::number(kept.size() - 3);
    return text;
}

void PosPushToOnlineSyncer::_reportUploadOutcome(const std::vector<SaleCPtr> &unsentSales)
{
    const EntitiesToSync &sent = entitiesToSync.value();
    const auto names = [](const std::vector<std::optional<QString>> &values) {
        return SyncStatus::Params{{QStringLiteral("names"), _names(values)}};
    };

    const std::vector<ProductCPtr> products = recordsOf<ProductModel>(sent, productRequestKey);
    if (!products.empty()) {
        Box &box = PosBoxManager::productBox();
        std::vector<std::optional<QString>> kept;
        for (const auto &product : products) {
            const BoxKey key = product->storedKey() ? *product->storedKey() : BoxKey(product->modelId());
            if (holdsSent(box, key, product.get()) && !product->isSynced())
                kept.push_back(product->name);
        }
        setStatus(productRequestKey, kept.empty() ? SyncStatus::success()
                                                  : SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"), names(kept)));
    }
    const std::vector<CustomerCPtr> customers = recordsOf<CustomerModel>(sent, customersRequestKey);
    if (!customers.empty()) {
        Box &box = PosBoxManager::customerBox();
        std::vector<std::optional<QString>> kept;
        for (const auto &customer : customers)
            if (holdsSent(box, customer->modelId(), customer.get()) && !customer->isSynced())
                kept.push_back(customer->name && !customer->name->isEmpty() ? customer->name : customer->firstName);
        setStatus(customersRequestKey, kept.empty() ? SyncStatus::success()
                                                    : SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"), names(kept)));
    }
    const std::vector<ExpenseCPtr> expenses = recordsOf<ExpenseRequest>(sent, expenseRequestsKey);
    if (!expenses.empty()) {
        Box &box = PosBoxManager::expensesBox();
        int count = 0;
        for (const auto &expense : expenses) {
            const QString key = expense->modelId();
            const auto stored = box.containsKey(key) ? box.get<ExpenseRequest>(key) : nullptr;
            if (stored && !stored->isSynced())
                ++count;
        }
        setStatus(expenseRequestsKey,
                  count == 0 ? SyncStatus::success()
                             : SyncStatus::failure(QStringLiteral("sync_msg_expenses_rejected"),
                                                   {{QStringLiteral("count"), QString::number(count)}}));
    }
    std::vector<std::optional<QString>> unsent;
    for (const SaleCPtr &sale : unsentSales)
        unsent.push_back(sale->invoiceNo);
    const auto invoices = [](const std::vector<SaleCPtr> &sales) {
        std::vector<std::optional<QString>> out;
        for (const auto &sale : sales)
            // A sale without an invoice number is named by the key it is stored under.
            if (sale->invoiceNo && !sale->invoiceNo->isEmpty())
                out.push_back(sale->invoiceNo);
            else
                out.push_back(sale->storedKey() ? sale->storedKey()->toDisplayString() : sale->modelId());
        return out;
    };
    if (!unsent.empty())
        setStatus(sellRequestsKey, SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"), names(unsent)));
    else if (!unsendableSales.empty())
        setStatus(sellRequestsKey,
                  SyncStatus::failure(QStringLiteral("sync_msg_unsendable"), names(invoices(unsendableSales))));
    else if (!waitingSales.empty())
        setStatus(sellRequestsKey,
                  SyncStatus::failure(QStringLiteral("sync_msg_waiting_dependency"), names(invoices(waitingSales))));
}

} // namespace quillomar
