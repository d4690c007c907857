#include "packages/pos_online/services/pos_push_to_online_syncer.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/expenses/expenses.h"
#include "features/products/products.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/tax/tax.h"
#include "features/variations/variations.h"
#include "networking/base_http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/domain/repository/pos_sell_repository.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/backend_value.h"
#include "utils/money.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <set>
#include <tuple>

namespace quillomar {

namespace {

using SaleCPtr = std::shared_ptr<const SellsRequest>;
using ReturnCPtr = std::shared_ptr<const SellReturnRequest>;
using ExpenseCPtr = std::shared_ptr<const ExpenseRequest>;
using CustomerCPtr = std::shared_ptr<const CustomerModel>;
using ProductCPtr = std::shared_ptr<const ProductModel>;

const QString kUnsent = QString::fromLatin1(LocalAccountBoxes::kUnsentValue);
const QString kPendingWork = QString::fromLatin1(LocalAccountBoxes::kPendingWorkIndex);

// How many records of the box are unsent: from the pending-work index when the box keeps it,
// else by gathering them.
template <typename Gather>
std::size_t unsentCount(const Box &box, Gather gather)
{
    return box.hasIndex(kPendingWork) ? std::size_t(box.indexCount(kPendingWork, kUnsent)) : gather().size();
}

// The unsent records of a box kept in key order; from the pending-work index when the box
// keeps it, so that a large box is not decoded whole.
template <typename T>
std::vector<std::shared_ptr<const T>> unsentRecords(const Box &box)
{
    std::vector<std::shared_ptr<const T>> out;
    const auto keep = [&out](const RecordPtr &record) {
        auto typed = std::dynamic_pointer_cast<const T>(record);
        if (typed && !typed->isSynced())
            out.push_back(std::move(typed));
    };
    if (box.hasIndex(kPendingWork)) {
        for (const BoxKey &key : box.indexKeys(kPendingWork, kUnsent))
            keep(box.record(key));
    } else {
        box.forEachRecord([&keep](const BoxKey &, const RecordPtr &record) { keep(record); });
    }
    return out;
}

// Lets go of records (and what holds them) on the thread pool: freeing thousands of them is work
// of its own, and records may be let go anywhere.
template <typename T>
void releaseOnPool(T held)
{
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held = T{}; });
}

// The keys of the sales box's unsent returns, in ascending order, from its index of them;
// nothing when the box keeps that index or the pending-work index not.
std::optional<std::vector<BoxKey>> unsentReturnKeys(const Box &sales)
{
    static const QString unsentReturns = QString::fromLatin1(LocalAccountBoxes::kUnsentReturnsIndex);
    if (!sales.hasIndex(kPendingWork) || !sales.hasIndex(unsentReturns))
        return std::nullopt;
    return sales.indexKeys(unsentReturns, kUnsent);
}

template <typename T>
PosPushToOnlineSyncer::Records erase(const std::vector<std::shared_ptr<const T>> &records)
{
    return PosPushToOnlineSyncer::Records(records.begin(), records.end());
}

template <typename T>
std::vector<std::shared_ptr<const T>> recordsOf(const PosPushToOnlineSyncer::EntitiesToSync &entities, const QString &key)
{
    std::vector<std::shared_ptr<const T>> out;
    const auto found = entities.find(key);
    if (found == entities.end())
        return out;
    for (const auto &record : found->second)
        if (auto typed = std::dynamic_pointer_cast<const T>(record))
            out.push_back(std::move(typed));
    return out;
}

// The box still holds, under the key, the very instance that was sent.
bool holdsSent(const Box &box, const BoxKey &key, const StoredObject *sent)
{
    return box.containsKey(key) && box.record(key).get() == sent;
}

template <typename T>
std::shared_ptr<const T> soleRecord(const Box &box)
{
    if (box.length() != 1)
        return nullptr;
    return box.get<T>(box.keys().front());
}

QString invoiceText(const SellsRequest &sale) { return sale.invoiceNo.value_or(QString()); }

// The sale's record in the sales box under its invoice number, when it is a sale.
SaleCPtr storedSale(const QString &invoiceNo)
{
    Box &sales = PosBoxManager().sellsBox();
    if (invoiceNo.isEmpty() || !sales.containsKey(invoiceNo))
        return nullptr;
    return sales.get<SellsRequest>(invoiceNo);
}

// Waits until the task ends or ms pass on the application clock, whichever is first. The
// task goes on by itself after a time-out; its failure is ignored.
QCoro::Task<> awaitAtMost(QCoro::Task<> task, qint64 ms)
{
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<ClockTimer> timer = Clock::current().createTimer();
    QPointer<ClockTimer> signal(timer.get());
    startDetached([](QCoro::Task<> inner, std::shared_ptr<bool> finished, QPointer<ClockTimer> wake) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
        }
        *finished = true;
        if (wake)
            Q_EMIT wake->timeout();
    }(std::move(task), done, signal));
    if (*done)
        co_return;
    timer->start(ms);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

// Which of the sales can be put into a batch body, or the unexpected error that stopped the
// check.
struct SendableSales {
    std::vector<bool> sendable;
    std::exception_ptr error;
};

// Checks each sale by building its entries of the body: on the thread pool, since a long day
// offline holds a thousand sales or more and the records are immutable.
QFuture<std::shared_ptr<SendableSales>> checkSendable(std::vector<SaleCPtr> sales)
{
    return QtConcurrent::run([sales = std::move(sales)] {
        auto checked = std::make_shared<SendableSales>();
        try {
            checked->sendable.reserve(sales.size());
            for (const SaleCPtr &sale : sales) {
                bool fits = true;
                try {
                    (void)SyncManagerCompactRequest::saleEntries(*sale);
                } catch (const SyncRequestFormatError &) {
                    fits = false;
                }
                checked->sendable.push_back(fits);
            }
        } catch (...) {
            checked->error = std::current_exception();
        }
        return checked;
    });
}

// The reply's one accepted row that acknowledges the sale, or nullptr when none or several do.
const TransactionSyncAcknowledgment *
soleAcknowledgement(const SellsRequest &sale,
                    const QHash<QString, std::vector<const TransactionSyncAcknowledgment *>> &rowsByLocalId)
{
    const QString invoiceNo = invoiceText(sale);
    const auto rows = rowsByLocalId.constFind(invoiceNo);
    if (rows == rowsByLocalId.cend())
        return nullptr;
    const TransactionSyncAcknowledgment *match = nullptr;
    int matches = 0;
    for (const TransactionSyncAcknowledgment *row : *rows) {
        if (row->locationId != sale.locationId.value_or(QString()))
            continue;
        const bool sameInvoice = row->invoiceNo && *row->invoiceNo == invoiceNo;
        const bool completesSuspended = sale.resumedTransactionId && *sale.resumedTransactionId == row->id;
        if (!sameInvoice && !completesSuspended)
            continue;
        if (!sale.acceptsServerStatus(row->status) || !sale.finalTotal
            || !sameBackendAmount(row->finalTotal, *sale.finalTotal))
            continue;
        match = row;
        ++matches;
    }
    return matches == 1 ? match : nullptr;
}

// A sale the reply acknowledges, made ready on the thread pool: its synced copy and the copy's
// stored form, so that the interface thread only checks the box and writes.
struct AcknowledgedSale {
    SaleCPtr sent;
    SaleCPtr synced;
    // Empty when the copy could not be prepared: it is then put as a record, and the box deals
    // with it as with any other.
    PreparedRecord stored;
    // It redeems points or leaves something owed: its customer is brought up to date.
    bool forCustomer = false;
};

struct SaleAcknowledgements {
    std::vector<AcknowledgedSale> sales;
    std::exception_ptr error;
};

// The unsynced sales sent that exactly one accepted row of the reply acknowledges, in the order
// sent, with their synced copies (the row's transaction id, synced). Pure work over immutable
// records: on the thread pool, since a long day's reply acknowledges thousands of sales.
QFuture<std::shared_ptr<SaleAcknowledgements>> matchAcknowledgements(std::shared_ptr<const PosPushToOnlineSyncer::EntitiesToSync> sent,
                                                                     std::shared_ptr<const SyncManagerData> data,
                                                                     std::shared_ptr<const RecordPreparer> preparer)
{
    return QtConcurrent::run([sent = std::move(sent), data = std::move(data), preparer = std::move(preparer)] {
        auto matched = std::make_shared<SaleAcknowledgements>();
        try {
            QHash<QString, std::vector<const TransactionSyncAcknowledgment *>> rowsByLocalId;
            for (const auto &row : data->sellRequests)
                rowsByLocalId[row.localId].push_back(&row);
            for (SaleCPtr &sale : recordsOf<SellsRequest>(*sent, PosPushToOnlineSyncer::sellRequestsKey)) {
                if (sale->isSynced())
                    continue;
                const TransactionSyncAcknowledgment *row = soleAcknowledgement(*sale, rowsByLocalId);
                if (!row)
                    continue;
                SellsRequest::Changes changes;
                changes.transactionId = row->id;
                changes.isSynced = true;
                AcknowledgedSale acknowledged;
                std::shared_ptr<const SellsRequest> synced = sale->copyWith(changes);
                try {
                    acknowledged.stored = preparer->prepare(invoiceText(*sale), *synced);
                } catch (...) {
                    // Put as a record instead.
                }
                acknowledged.forCustomer = CustomerAccount::redeemedBy(*synced) > 0 || CustomerAccount::dueOf(*synced) > Money();
                acknowledged.sent = std::move(sale);
                acknowledged.synced = std::move(synced);
                matched->sales.push_back(std::move(acknowledged));
            }
        } catch (...) {
            matched->error = std::current_exception();
        }
        return matched;
    });
}

} // namespace

PosPushToOnlineSyncer::PosPushToOnlineSyncer() = default;

PosPushToOnlineSyncer::PosPushToOnlineSyncer(std::shared_ptr<PosSellRepository> repository, Collaborators collaborators)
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

    std::optional<SyncResponse> reply = co_await _syncEntitiesWithOnlinePos();
    if (!current())
        co_return;

    const bool replied = reply.has_value();
    co_await _onSyncCompleted(std::move(reply));
    if (!self)
        co_return;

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

std::vector<SaleCPtr> PosPushToOnlineSyncer::getUnSyncedSellRequests() const
{
    std::vector<SaleCPtr> out;
    for (auto &sale : unsentRecords<SellsRequest>(PosBoxManager().sellsBox()))
        if (!sale->isDraft())
            out.push_back(std::move(sale));
    return out;
}

std::vector<ReturnCPtr> PosPushToOnlineSyncer::getUnSyncedSellReturnRequests() const
{
    return unsentRecords<SellReturnRequest>(PosBoxManager().sellsBox());
}

std::vector<ExpenseCPtr> PosPushToOnlineSyncer::getUnSyncedExpensesRequests() const
{
    return unsentRecords<ExpenseRequest>(PosBoxManager().expensesBox());
}

std::vector<ProductCPtr> PosPushToOnlineSyncer::getUnSyncedProductRequests() const
{
    return unsentRecords<ProductModel>(PosBoxManager().productBox());
}

std::vector<CustomerCPtr> PosPushToOnlineSyncer::getUnSyncedCustomersRequests() const
{
    std::vector<CustomerCPtr> out;
    for (auto &customer : unsentRecords<CustomerModel>(PosBoxManager().customerBox()))
        if (customer->name != QString::fromLatin1(LocalAccountBoxes::kWalkInCustomerName))
            out.push_back(std::move(customer));
    return out;
}

bool PosPushToOnlineSyncer::_hasUnsentUploads() const
{
    // An unsent record of the sales box is a sale or a return: either counts.
    const Box &sales = PosBoxManager().sellsBox();
    const Box &expenses = PosBoxManager().expensesBox();
    if (sales.hasIndex(kPendingWork) && expenses.hasIndex(kPendingWork))
        return sales.indexContains(kPendingWork, kUnsent) || expenses.indexContains(kPendingWork, kUnsent);
    return !getUnSyncedSellRequests().empty() || !getUnSyncedSellReturnRequests().empty()
        || !getUnSyncedExpensesRequests().empty();
}

std::size_t PosPushToOnlineSyncer::unSyncedSellRequestCount() const
{
    // The unsent records of the sales box less its unsent returns (drafts never give the value).
    const Box &sales = PosBoxManager().sellsBox();
    if (const auto returns = unsentReturnKeys(sales))
        return std::size_t(sales.indexCount(kPendingWork, kUnsent)) - returns->size();
    return getUnSyncedSellRequests().size();
}

std::vector<QString> PosPushToOnlineSyncer::unSyncedSellReturnIds() const
{
    std::vector<QString> ids;
    const Box &sales = PosBoxManager().sellsBox();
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

std::size_t PosPushToOnlineSyncer::unSyncedExpensesCount() const
{
    return unsentCount(PosBoxManager().expensesBox(), [this] { return getUnSyncedExpensesRequests(); });
}

std::size_t PosPushToOnlineSyncer::unSyncedCustomersCount() const
{
    // The index leaves the walk-in customer out, as the getter does.
    return unsentCount(PosBoxManager().customerBox(), [this] { return getUnSyncedCustomersRequests(); });
}

std::size_t PosPushToOnlineSyncer::unSyncedProductsCount() const
{
    return unsentCount(PosBoxManager().productBox(), [this] { return getUnSyncedProductRequests(); });
}

std::vector<ProductCPtr> PosPushToOnlineSyncer::_attachVariationIdentities(std::vector<ProductCPtr> products) const
{
    try {
        if (!PosBoxManager::isInitialized() || !PosBoxManager::database().isBoxOpen(QString::fromLatin1(box_names::variations.name)))
            return products;
        std::vector<std::size_t> bare;
        for (std::size_t i = 0; i < products.size(); ++i)
            if (!products[i]->isSynced() && !products[i]->productVariations)
                bare.push_back(i);
        if (bare.empty())
            return products;
        // Local rows (no back-end id, a local identity) by product id.
        std::map<QString, std::vector<std::shared_ptr<const VariationModel>>> localRows;
        PosBoxManager().variationBox().forEachRecord([&localRows](const BoxKey &, const RecordPtr &record) {
            const auto *row = dynamic_cast<const VariationModel *>(record.get());
            if (row && !row->variationId && row->localVariationId && row->productId)
                localRows[*row->productId].push_back(std::static_pointer_cast<const VariationModel>(record));
        });
        Box &box = PosBoxManager().productBox();
        for (const std::size_t i : bare) {
            const ProductCPtr &product = products[i];
            const auto rows = product->id ? localRows.find(*product->id) : localRows.end();
            if (rows == localRows.end() || rows->second.size() != 1)
                continue;
            const BoxKey key = product->storedKey() ? *product->storedKey() : BoxKey(product->modelId());
            if (!holdsSent(box, key, product.get()))
                continue;
            auto repaired = std::make_shared<ProductModel>(*product);
            repaired->attachPendingVariationIdentity(*rows->second.front());
            box.put(key, repaired);
            products[i] = repaired;
        }
    } catch (...) {
        // The gathering goes on with what it has.
    }
    return products;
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

    setEntitiesToSync({{sellRequestsKey, erase(ready)},
                       {sellReturnRequestsKey, erase(readyReturns)},
                       {expenseRequestsKey, erase(expenses)},
                       {customersRequestKey, erase(customers)},
                       {productRequestKey, erase(products)}});

    std::optional<SyncResponse> reply;
    if (ready.empty() && expenses.empty() && customers.empty() && products.empty()) {
        if (!unsendableSales.empty())
            _reportUploadOutcome({});
        co_return reply;
    }
    Outcome<SyncResponse> outcome =
        co_await repository_->syncCachedSellsWithOnlinePos(ready, expenses, customers, products);
    if (!self)
        co_return std::nullopt;
    if (outcome.isFailure()) {
        setStatus(sellRequestsKey, SyncStatus::failure(outcome.errorMessage()));
        co_return std::nullopt;
    }
    setStatus(sellRequestsKey, SyncStatus::success());
    reply = outcome.takeValue();
    co_return reply;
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

QCoro::Task<std::optional<PosPushToOnlineSyncer::UnsentSells>> PosPushToOnlineSyncer::_gatherUnsentSells()
{
    // The keys are taken now: a sale stored later waits for the next run, one removed meanwhile
    // is left out, and each record is the one the box holds when its slice is read.
    Box &box = PosBoxManager().sellsBox();
    const std::vector<BoxKey> keys = box.hasIndex(kPendingWork) ? box.indexKeys(kPendingWork, kUnsent) : box.keys();
    UnsentSells unsent;
    const bool done = co_await _inSlices(keys.size(), kRecordsReadPerSlice, [&](std::size_t from, std::size_t to) {
        Box &sales = PosBoxManager().sellsBox();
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
        matchAcknowledgements(sentNow, data, PosBoxManager().sellsBox().recordPreparer());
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
        PosBoxManager().transaction([&] {
            Box &sales = PosBoxManager().sellsBox();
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
        Box &contacts = PosBoxManager().customerBox();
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
            PosBoxManager().transaction([&] {
                contacts.put(newKey, stored);
                if (newKey != key)
                    contacts.deleteKey(key);
            });
        }
    }

    _handleAcknowledgedProducts(data->serverProducts);
    releaseOnPool(std::make_tuple(std::move(matched), std::move(data), std::move(sentNow), std::move(forCustomers)));
    EventBusDispatcher::fire(PosEventState(pos_event::OnSyncComplete{}));
}

void PosPushToOnlineSyncer::_handleAcknowledgedProducts(const std::map<QString, ProductCPtr> &serverProducts)
{
    if (serverProducts.empty())
        return;
    Box &products = PosBoxManager().productBox();
    Box &variations = PosBoxManager().variationBox();
    for (const ProductCPtr &product : recordsOf<ProductModel>(entitiesToSync.value(), productRequestKey)) {
        const std::optional<QString> localId = backendText(product->toRequestJson(), "local_id");
        if (!localId || localId->isEmpty())
            continue;
        const auto server = serverProducts.find(*localId);
        if (server == serverProducts.end())
            continue;
        // The keys that hold the very record sent: an unsent record is always among the keys
        // of the pending-work index, so only those are looked at.
        std::vector<BoxKey> keys;
        const auto consider = [&](const BoxKey &key, const RecordPtr &record) {
            if (record.get() == product.get())
                keys.push_back(key);
        };
        if (products.hasIndex(kPendingWork)) {
            for (const BoxKey &key : products.indexKeys(kPendingWork, kUnsent))
                consider(key, products.record(key));
        } else {
            products.forEachRecord(consider);
        }
        if (keys.size() != 1 || product->isSynced())
            continue;
        const BoxKey oldKey = keys.front();
        const ProductCPtr &serverProduct = server->second;
        const QString newKey = serverProduct->modelId();

        // The server's catalogue row replaces the row the offline save stored, in the same
        // commit as the product: the local row stays until then, whatever fails on the way.
        std::shared_ptr<VariationModel> row;
        if (serverProduct->productVariations && serverProduct->productVariations->size() == 1) {
            const auto &group = serverProduct->productVariations->front();
            if (group && group->variations && group->variations->size() == 1 && group->variations->front())
                row = _addProductVariation(*group->variations->front(), *serverProduct);
        }
        PosBoxManager().transaction([&] {
            products.put(newKey, serverProduct);
            if (!(BoxKey(newKey) == oldKey))
                products.deleteKey(oldKey);
            if (!row)
                return;
            const QString rowKey = row->modelId();
            variations.put(rowKey, row);
            const auto dropLocalRow = [&](const QString &key) {
                if (key == rowKey || !variations.containsKey(key))
                    return;
                const auto local = variations.get<VariationModel>(key);
                if (local && !local->variationId)
                    variations.deleteKey(key);
            };
            dropLocalRow(row->unSyncedModelId());
            dropLocalRow(product->unSyncedModelId());
        });
    }
}

std::shared_ptr<VariationModel> PosPushToOnlineSyncer::_addProductVariation(const VariationModel &source,
                                                                            const ProductModel &product) const
{
    auto row = std::make_shared<VariationModel>();
    row->variationId = source.variationId;
    row->variationName = source.variationName;
    row->subSku = source.subSku;
    row->productId = source.productId;
    row->productVariationId = source.productVariationId;
    row->defaultPurchasePrice = source.defaultPurchasePrice;
    row->dppIncTax = source.dppIncTax;
    row->profitPercent = source.profitPercent;
    row->defaultSellPrice = source.defaultSellPrice;
    row->sellPriceIncTax = source.sellPriceIncTax;
    row->variationLocationDetails = source.variationLocationDetails;
    row->media = source.media;
    row->sellingPriceGroup = source.sellingPriceGroup;
    row->productName = source.productName ? source.productName : product.name;
    row->sku = source.sku ? source.sku : (source.subSku ? source.subSku : product.sku);
    row->type = source.type ? source.type : product.type;
    row->businessId = source.businessId ? source.businessId : product.businessId;
    row->enableStock = source.enableStock ? source.enableStock : product.enableStock;
    row->notForSelling = source.notForSelling ? source.notForSelling : product.notForSelling;
    row->taxType = source.taxType ? source.taxType : product.taxType;
    row->productLocations = source.productLocations ? source.productLocations : product.productLocations;
    if (!source.taxId.is_null())
        row->taxId = source.taxId;
    else if (product.productTax)
        row->taxId = product.productTax->id;
    else if (const auto tax = product.tax ? parseWholeNumber(*product.tax) : std::nullopt)
        row->taxId = *tax;
    if (!source.taxAmount.is_null())
        row->taxAmount = source.taxAmount;
    else if (product.productTax)
        row->taxAmount = product.productTax->amount.toStdString();
    row->productImageUrl = source.productImageUrl ? source.productImageUrl : product.imageUrl;
    return row;
}

QCoro::Task<> PosPushToOnlineSyncer::_applyToCustomer(SaleCPtr sale)
{
    try {
        co_await CustomerAccount::applySyncedSale(std::move(sale), PosBoxManager().customerBox());
    } catch (...) {
        // The sale stays synced; its customer is brought up to date by the next download.
    }
}

// ---- returns -------------------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::_syncReturns(QString token)
{
    const std::vector<ReturnCPtr> returns = recordsOf<SellReturnRequest>(entitiesToSync.value(), sellReturnRequestsKey);
    if (returns.empty())
        co_return;
    QPointer<PosPushToOnlineSyncer> self(this);
    const auto current = [&self, &token] { return self && self->_sameSession(token); };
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
        if (const auto rejected = rejectedReturns_.find(key);
            rejected != rejectedReturns_.end() && Clock::current().elapsedMs() < rejected->second.notBeforeMs) {
            problem(rejected->second.status);
            continue;
        }
        const SaleCPtr sale = storedSale(sellReturn->invoiceNo.value_or(QString()));
        if (!sale || !sale->isSynced() || !sale->transactionId || sale->locationId != sellReturn->locationId
            || (sellReturn->transactionId && sellReturn->transactionId != sale->transactionId)) {
            problem(SyncStatus::failure(QStringLiteral("sync_msg_return_waiting_sale")));
            continue;
        }
        auto candidate = std::make_shared<SellReturnRequest>(*sellReturn);
        candidate->transactionId = sale->transactionId;
        const ReturnCPtr prepared = co_await repository->prepareReturnForSync(candidate);
        if (!current())
            co_return;
        Box &sales = PosBoxManager().sellsBox();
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
        try {
            reply = co_await repository->syncReturn(prepared);
        } catch (...) {
        }
        if (!current())
            co_return;
        const SyncManagerData data = reply && reply->data ? *reply->data : SyncManagerData{};
        int matches = 0;
        for (const auto &row : data.sellReturnsRequest) {
            if (row.localId == key && row.returnParentId == prepared->transactionId
                && row.locationId == prepared->locationId.value_or(QString()) && row.status == QStringLiteral("final")
                && prepared->finalTotal
                && backendDecimal4(QStringView(row.finalTotal)) == prepared->finalTotal->amount)
                ++matches;
        }
        Box &salesNow = PosBoxManager().sellsBox();
        if (reply && matches == 1 && holdsSent(salesNow, key, sellReturn.get())) {
            auto synced = std::make_shared<SellReturnRequest>(*sellReturn);
            synced->transactionId = prepared->transactionId;
            synced->isSync = true;
            salesNow.put(key, synced);
            journalOf.open().deleteKey(key);
            rejectedReturns_.erase(key);
            continue;
        }
        if (reply && data.rejectionReason && data.sellReturnsRequest.empty()) {
            journalOf.open().deleteKey(key);
            QString reason = *data.rejectionReason;
            if (reason.size() > 200)
                reason = reason.left(200) + QStringLiteral("…");
            const SyncStatus status =
                SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"), {{QStringLiteral("reason"), reason}});
            // Sent again only after a pause that doubles with every refusal.
            RejectedReturn &rejected = rejectedReturns_[key];
            rejected.notBeforeMs = Clock::current().elapsedMs() + rejected.nextPauseMs;
            rejected.nextPauseMs = std::min(rejected.nextPauseMs * 2, kLongestRejectedReturnPauseMs);
            rejected.status = status;
            problem(status);
            continue;
        }
        problem(SyncStatus::failure(QStringLiteral("sync_msg_return_uncertain")));
    }
    if (!problems && current())
        setStatus(sellReturnRequestsKey, SyncStatus::success());
}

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
    Box &sales = PosBoxManager().sellsBox();
    for (const BoxKey &boxKey : sales.keys()) {
        if (!boxKey.isText())
            continue;
        const QString &key = boxKey.text();
        if (!key.startsWith(prefix) || key == sellReturn->modelId())
            continue;
        const auto other = sales.get<SellReturnRequest>(key);
        if (other && other->isSynced() && other->invoiceNo == sellReturn->invoiceNo)
            settled.push_back(other);
    }
    const SentReturnFinding finding = co_await repository_->findSentReturn(sent, settled);
    if (!self || !self->_sameSession(token))
        co_return false;
    const QString key = sellReturn->modelId();
    Box &salesNow = PosBoxManager().sellsBox();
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

// ---- recovery ------------------------------------------------------------------------------

QCoro::Task<std::vector<SaleCPtr>> PosPushToOnlineSyncer::_stillUnsent()
{
    std::vector<SaleCPtr> sent = recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey);
    // Only a sale whose key gives the pending-work index a value can still be unsent (an unsynced
    // sale gives "unsent", or "local_draft" as a draft): once the acknowledgement is written back
    // that is hardly any, and the others are not read.
    const Box &box = PosBoxManager().sellsBox();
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
        if (!original || !holdsSent(PosBoxManager().sellsBox(), invoiceNo, original.get()))
            continue;
        PosBoxManager().sellsBox().put(invoiceNo, copy);
        co_await _applyToCustomer(copy);
        if (!self)
            co_return;
    }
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
        Box &box = PosBoxManager().productBox();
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
        Box &box = PosBoxManager().customerBox();
        std::vector<std::optional<QString>> kept;
        for (const auto &customer : customers)
            if (holdsSent(box, customer->modelId(), customer.get()) && !customer->isSynced())
                kept.push_back(customer->name && !customer->name->isEmpty() ? customer->name : customer->firstName);
        setStatus(customersRequestKey, kept.empty() ? SyncStatus::success()
                                                    : SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"), names(kept)));
    }
    const std::vector<ExpenseCPtr> expenses = recordsOf<ExpenseRequest>(sent, expenseRequestsKey);
    if (!expenses.empty()) {
        Box &box = PosBoxManager().expensesBox();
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

// ---- stock ---------------------------------------------------------------------------------

QCoro::Task<> PosPushToOnlineSyncer::_reconcileStock(QString token)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    if (!_sameSession(token) || !ServiceRegistry::instance().isRegistered<BaseHttpService>())
        co_return;
    const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager().businessDetailsBox());
    const auto user = soleRecord<UserModel>(PosBoxManager().userBox());
    const auto locationOf = collaborators_.currentBusinessLocationId;
    const QString location = locationOf ? locationOf() : QString();
    if (!business || !user || location.isEmpty())
        co_return;
    const std::int64_t businessId = business->id;
    const std::int64_t userId = user->id;
    Box &ledgerBox = PosBoxManager().box(box_names::stockReservations);
    StockReservationLedger ledger(ledgerBox);
    const auto isCurrent = [self, token, location, locationOf, businessId, userId] {
        if (!self || !self->_sameSession(token) || !locationOf || locationOf() != location)
            return false;
        try {
            const auto business = soleRecord<BusinessDetailsModel>(PosBoxManager().businessDetailsBox());
            const auto user = soleRecord<UserModel>(PosBoxManager().userBox());
            return business && user && business->id == businessId && user->id == userId;
        } catch (...) {
            return false;
        }
    };
    const auto catalog = [] { return PosBoxManager().variationBox().values<VariationModel>(); };
    auto service = std::make_shared<StockSnapshotService>(ServiceRegistry::instance().find<BaseHttpService>(), ledger,
                                                          isCurrent, catalog);
    const StockSnapshotOutcome outcome =
        co_await service->reconcile(QString::number(businessId), location, QString::number(userId));
    if (!self || !self->_sameSession(token))
        co_return;
    switch (outcome) {
    case StockSnapshotOutcome::held:
        setStatus(inventoryStockKey, SyncStatus::failure(QStringLiteral("inventory_reconciliation_required")));
        break;
    case StockSnapshotOutcome::reconciled:
    case StockSnapshotOutcome::noReservations:
        setStatus(inventoryStockKey, SyncStatus::success());
        break;
    case StockSnapshotOutcome::sessionChanged:
        break;
    }
}

} // namespace quillomar
