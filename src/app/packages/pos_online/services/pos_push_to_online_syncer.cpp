#include "packages/pos_online/services/pos_push_to_online_syncer.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/expenses/expenses.h"
#include "features/products/products.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/domain/repository/pos_sell_repository.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "utils/error_text.h"

#include <QCoroSignal>
#include <nlohmann/json.hpp>
#include <QStringList>

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>

namespace quillomar {

using namespace upload_kit;

namespace {

using SaleCPtr = std::shared_ptr<const SellsRequest>;

// The categories a batch request carries.
const std::array<QString, 4> &batchKeys()
{
    static const std::array<QString, 4> keys = {PosPushToOnlineSyncer::sellRequestsKey,
                                                PosPushToOnlineSyncer::expenseRequestsKey,
                                                PosPushToOnlineSyncer::customersRequestKey,
                                                PosPushToOnlineSyncer::productRequestKey};
    return keys;
}

template <typename T>
PosPushToOnlineSyncer::Records erase(const std::vector<std::shared_ptr<const T>> &records)
{
    return PosPushToOnlineSyncer::Records(records.begin(), records.end());
}

// The records of one category of the entities, of type T.
template <typename T>
std::vector<std::shared_ptr<const T>> recordsOf(const PosPushToOnlineSyncer::EntitiesToSync &entities, const QString &key)
{
    const auto found = entities.find(key);
    return found == entities.end() ? std::vector<std::shared_ptr<const T>>{} : upload_kit::recordsOf<T>(found->second);
}

// The key a record is stored under in its box.
BoxKey keyOf(const OnlineSyncableModel &record)
{
    if (const auto *sale = dynamic_cast<const SellsRequest *>(&record); sale && sale->invoiceNo)
        return BoxKey(*sale->invoiceNo);
    return record.storedKey() ? *record.storedKey() : BoxKey(record.modelId());
}

// The local id a record is sent with, which the rows of a reply name.
QString localIdOf(const OnlineSyncableModel &record)
{
    const nlohmann::ordered_json json = record.toJson();
    const auto id = json.find("local_id");
    if (id == json.end())
        return {};
    if (id->is_string())
        return QString::fromStdString(id->get<std::string>());
    return id->is_number_integer() ? QString::number(id->get<qint64>()) : QString();
}

// How the cashier knows a record: a sale's invoice number, an expense's reference (else its
// amount and day), a customer's or a product's name.
QString nameOf(const OnlineSyncableModel &record)
{
    if (const auto *sale = dynamic_cast<const SellsRequest *>(&record))
        return invoiceText(*sale);
    if (const auto *expense = dynamic_cast<const ExpenseRequest *>(&record)) {
        if (expense->refNo && !expense->refNo->trimmed().isEmpty())
            return expense->refNo->trimmed();
        const QString day = expense->transactionDate.value_or(QString()).left(16);
        const QString amount = expense->finalTotal.text(currencyPlaces());
        return day.isEmpty() ? amount : amount + QLatin1Char(' ') + day;
    }
    if (const auto *customer = dynamic_cast<const CustomerModel *>(&record))
        return customer->name && !customer->name->isEmpty() ? *customer->name : customer->firstName.value_or(QString());
    if (const auto *product = dynamic_cast<const ProductModel *>(&record))
        return product->name.value_or(QString());
    return record.modelId();
}

// Waits until the task ends or ms pass on the application clock, whichever is first. The
// task goes on by itself after a time-out; its failure is logged, never the caller's.
QCoro::Task<> awaitAtMost(QCoro::Task<> task, qint64 ms)
{
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<ClockTimer> timer = Clock::current().createTimer();
    QPointer<ClockTimer> signal(timer.get());
    startDetached([](QCoro::Task<> inner, std::shared_ptr<bool> finished, QPointer<ClockTimer> wake) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            // The caller only waited for it, bounded: a failing hook or upload has said what
            // it could (an upload's status), and the wait ends the same way.
            warnCurrentError(u"Push job: a task waited for failed");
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

} // namespace

PosPushToOnlineSyncer::PosPushToOnlineSyncer() = default;

PosPushToOnlineSyncer::PosPushToOnlineSyncer(std::shared_ptr<PosSellRepository> repository, Operations collaborators)
    : repository_(std::move(repository)),
      collaborators_(std::move(collaborators)),
      returns_(repository_),
      stock_(collaborators_.currentBusinessLocationId)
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

UploadRun PosPushToOnlineSyncer::uploadRun(QString token)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    return UploadRun{QPointer<QObject>(this), [self, token] { return self && self->_sameSession(token); }};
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
        // long day's 10,000 sales would otherwise stay decoded until then. They go on the pool.
        sales_.forgetSalesLeft();
        EntitiesToSync sent;
        entitiesToSync.update([&sent](EntitiesToSync &value) { sent = std::exchange(value, {}); });
        releaseOnPool(std::move(sent));
        isSyncing.set(false);
    }
}

QCoro::Task<> PosPushToOnlineSyncer::run(QString token)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    const QPointer<QObject> job(this);
    const UploadRun upload = uploadRun(token);
    const auto current = [&upload] { return upload.current(); };

    co_await _startHook(collaborators_.beforeUploads);
    if (!current())
        co_return;

    Clock &clock = Clock::current();
    const qint64 batchesUntil = clock.elapsedMs() + kBatchesLimitMs;
    BatchAnswer answer = co_await _syncEntitiesWithOnlinePos();
    if (!current())
        co_return;

    // Every batch of the run replied (a failed one is recorded under the sales, and no outcome
    // report then overwrites it); some reply was applied (the screens reload once).
    bool replied = answer.reply.has_value();
    const bool applied = replied;
    if (replied && !answer.split) {
        // What the waiting sales wait for went in the batch just answered.
        dependencyOffered_.clear();
        for (const SaleCPtr &sale : waitingSales)
            dependencyOffered_.insert(invoiceText(*sale));
    }
    // What every batch sent stays in entitiesToSync for the steps after, as one batch's would;
    // a batch refused whole counts through its halves.
    EntitiesToSync sentInRun = entitiesToSync.value();
    if (answer.split)
        for (const QString &key : batchKeys())
            sentInRun[key].clear();
    co_await _applyReply(std::move(answer.reply));
    if (!self)
        co_return;
    if (replied) {
        const BatchesLeftEnd rest = co_await _syncBatchesLeft(upload, sentInRun, batchesUntil);
        if (rest == BatchesLeftEnd::runOver)
            co_return;
        replied = rest == BatchesLeftEnd::answered;
    }
    setEntitiesToSync(std::move(sentInRun));
    halves_.clear();
    // A refused record the run had no time for is still named as kept.
    for (UploadBatch &left : alone_) {
        refusedHeld_.sales.insert(refusedHeld_.sales.end(), left.sales.begin(), left.sales.end());
        refusedHeld_.expenses.insert(refusedHeld_.expenses.end(), left.expenses.begin(), left.expenses.end());
        refusedHeld_.customers.insert(refusedHeld_.customers.end(), left.customers.begin(), left.customers.end());
        refusedHeld_.products.insert(refusedHeld_.products.end(), left.products.begin(), left.products.end());
    }
    alone_.clear();
    sales_.forgetSalesLeft();
    if (applied)
        EventBusDispatcher::fire(PosEventState(pos_event::OnSyncComplete{}));

    // Every argument of an awaited call is named first: this compiler destroys a temporary of a
    // co_await expression twice.
    std::vector<std::shared_ptr<const SellReturnRequest>> returns =
        recordsOf<SellReturnRequest>(entitiesToSync.value(), sellReturnRequestsKey);
    ReturnUploader::Report reportReturn = [self](SyncStatus status) {
        if (self)
            self->setStatus(sellReturnRequestsKey, std::move(status));
    };
    co_await returns_._syncReturns(std::move(returns), upload, std::move(reportReturn));
    if (!self)
        co_return;

    std::vector<SaleCPtr> sent = recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey);
    const std::vector<SaleCPtr> lookups = co_await sales_._stillUnsent(std::move(sent), job);
    if (!self)
        co_return;
    std::vector<SaleCPtr> recovered;
    if (!lookups.empty())
        recovered = co_await repository_->recoverAlreadySyncedSales(lookups);
    if (!current())
        co_return;
    sent = recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey);
    co_await sales_.storeRecoveredSales(std::move(recovered), std::move(sent), job);
    if (!self)
        co_return;

    if (replied) {
        sent = recordsOf<SellsRequest>(entitiesToSync.value(), sellRequestsKey);
        const std::vector<SaleCPtr> unsent = co_await sales_._stillUnsent(std::move(sent), job);
        if (!self)
            co_return;
        _reportUploadOutcome(unsent);
    }

    co_await _startHook(collaborators_.afterUploads);
    if (!self)
        co_return;
    if (const std::optional<SyncStatus> stock = co_await stock_._reconcileStock(upload); stock && self)
        setStatus(inventoryStockKey, *stock);
}

QCoro::Task<PosPushToOnlineSyncer::BatchesLeftEnd>
PosPushToOnlineSyncer::_syncBatchesLeft(const UploadRun &upload, EntitiesToSync &sentInRun, qint64 untilMs)
{
    const QPointer<PosPushToOnlineSyncer> self(this);
    Clock &clock = Clock::current();
    while (_hasBatchesLeft() && clock.elapsedMs() < untilMs) {
        BatchAnswer answer = co_await _syncNextBatch();
        if (!upload.current())
            co_return BatchesLeftEnd::runOver;
        const EntitiesToSync &batch = entitiesToSync.value();
        bool sent = false;
        for (const QString &key : batchKeys()) {
            const auto records = batch.find(key);
            if (records == batch.end() || records->second.empty())
                continue;
            sent = true;
            if (!answer.split)
                sentInRun[key].insert(sentInRun[key].end(), records->second.begin(), records->second.end());
        }
        if (!sent)
            break;
        if (!answer.reply)
            co_return BatchesLeftEnd::batchFailed;
        co_await _applyReply(std::move(answer.reply));
        if (!self)
            co_return BatchesLeftEnd::runOver;
    }
    co_return BatchesLeftEnd::answered;
}

QCoro::Task<> PosPushToOnlineSyncer::_startHook(const Hook &hook)
{
    if (!hook)
        co_return;
    std::optional<QCoro::Task<>> task;
    try {
        task = hook();
    } catch (...) {
        // A hook is a courtesy around the run; the run itself goes on without it.
        warnCurrentError(u"Push job: a hook could not be started");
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
        // Nothing is flushed now; the unsent uploads stay stored for the next run.
        warnCurrentError(u"Push job: the unsent uploads could not be counted before a flush");
        co_return;
    }
    const qint64 left = deadline - clock.elapsedMs();
    if (left <= 0)
        co_return;
    co_await awaitAtMost(syncNow(), left);
}

// ---- gathering -----------------------------------------------------------------------------

std::vector<SaleCPtr> PosPushToOnlineSyncer::getUnSyncedSellRequests() const { return sales_.unsent(); }

std::vector<std::shared_ptr<const SellReturnRequest>> PosPushToOnlineSyncer::getUnSyncedSellReturnRequests() const
{
    return returns_.unsent();
}

std::vector<std::shared_ptr<const ExpenseRequest>> PosPushToOnlineSyncer::getUnSyncedExpensesRequests() const
{
    return expenses_.unsent();
}

std::vector<std::shared_ptr<const ProductModel>> PosPushToOnlineSyncer::getUnSyncedProductRequests() const
{
    return catalogue_.unsentProducts();
}

std::vector<std::shared_ptr<const CustomerModel>> PosPushToOnlineSyncer::getUnSyncedCustomersRequests() const
{
    return catalogue_.unsentCustomers();
}

std::size_t PosPushToOnlineSyncer::unSyncedSellRequestCount() const { return sales_.unsentCount(); }
std::vector<QString> PosPushToOnlineSyncer::unSyncedSellReturnIds() const { return returns_.unsentIds(); }
std::size_t PosPushToOnlineSyncer::unSyncedExpensesCount() const { return expenses_.unsentCount(); }
std::size_t PosPushToOnlineSyncer::unSyncedCustomersCount() const { return catalogue_.unsentCustomerCount(); }
std::size_t PosPushToOnlineSyncer::unSyncedProductsCount() const { return catalogue_.unsentProductCount(); }

bool PosPushToOnlineSyncer::_hasUnsentUploads() const
{
    // An unsent record of the sales box is a sale or a return: either counts.
    const std::optional<bool> sales = holdsUnsent(PosBoxManager::sellsBox());
    const std::optional<bool> expenses = holdsUnsent(PosBoxManager::expensesBox());
    if (sales && expenses)
        return *sales || *expenses;
    return !getUnSyncedSellRequests().empty() || !getUnSyncedSellReturnRequests().empty()
        || !getUnSyncedExpensesRequests().empty();
}

QCoro::Task<PosPushToOnlineSyncer::BatchAnswer> PosPushToOnlineSyncer::_syncEntitiesWithOnlinePos()
{
    const QPointer<QObject> job(this);
    const std::vector<std::shared_ptr<const CustomerModel>> customers = catalogue_.unsentCustomers();
    const std::vector<std::shared_ptr<const ProductModel>> products =
        catalogue_._attachVariationIdentities(catalogue_.unsentProducts());
    const CatalogueUploader::Pending pending(customers, products);

    std::optional<SaleUploader::UnsentSells> unsent = co_await sales_._gatherUnsentSells(job);
    if (!unsent)
        co_return BatchAnswer{};
    // What was learnt of refused records holds while the very records are still unsent.
    std::set<const OnlineSyncableModel *> gathered;
    for (const SaleCPtr &sale : unsent->sales)
        gathered.insert(sale.get());
    // The sales go in the order they were made. One that waits for its new customer or product
    // (sent in this very batch) holds back the sales made after it, so that none of them reaches
    // the back-end before it: they all go at the next run. Only when that customer or product
    // already went in a batch that was answered and is still not taken may the sale wait for
    // good; it then holds nothing back.
    std::vector<SaleCPtr> candidates;
    std::vector<SaleCPtr> waiting;
    bool heldForOrder = false;
    for (auto &sale : unsent->sales) {
        if (pending.holdsBack(*sale)) {
            heldForOrder = heldForOrder || !dependencyOffered_.contains(invoiceText(*sale));
            waiting.push_back(std::move(sale));
        } else if (!heldForOrder) {
            candidates.push_back(std::move(sale));
        }
    }
    // A sale that cannot be put into the body is left out, so that it does not hold the rest
    // of the batch back; it is reported under the sales.
    std::optional<SaleUploader::Sendable> sendable = co_await sales_.splitSendable(std::move(candidates), job);
    if (!sendable)
        co_return BatchAnswer{};
    waitingSales = std::move(waiting);
    unsendableSales = std::move(sendable->unsendable);
    std::vector<std::shared_ptr<const SellReturnRequest>> readyReturns;
    for (auto &sellReturn : unsent->returns)
        if (!pending.holdsBack(*sellReturn))
            readyReturns.push_back(std::move(sellReturn));
    UploadBatch first{std::move(sendable->ready), expenses_.unsent(), customers, products};
    for (const auto &expense : first.expenses)
        gathered.insert(expense.get());
    for (const auto &customer : first.customers)
        gathered.insert(customer.get());
    for (const auto &product : first.products)
        gathered.insert(product.get());
    _recallKept(first);
    std::erase_if(refusals_, [&gathered](const Refusal &refusal) { return !gathered.contains(refusal.record.get()); });
    _keepRefusals();
    // A record refused before goes alone at the end of the run, whatever the back-end makes of
    // it; the first batch carries the first sales with everything else, and the rest of the
    // sales wait for the run's next batches.
    halves_.clear();
    _setRefusedAside(first);
    sales_.holdBack(first.sales, kSalesPerBatch);
    if (first.empty() && !alone_.empty()) {
        first = std::move(alone_.front());
        alone_.pop_front();
    }

    setEntitiesToSync({{sellRequestsKey, erase(first.sales)},
                       {sellReturnRequestsKey, erase(readyReturns)},
                       {expenseRequestsKey, erase(first.expenses)},
                       {customersRequestKey, erase(first.customers)},
                       {productRequestKey, erase(first.products)}});

    if (first.empty()) {
        if (!unsendableSales.empty())
            _reportUploadOutcome({});
        co_return BatchAnswer{};
    }
    co_return co_await _upload(std::move(first));
}

void PosPushToOnlineSyncer::_setRefusedAside(UploadBatch &gathered)
{
    alone_.clear();
    refusedHeld_ = {};
    const qint64 now = Clock::current().elapsedMs();
    const auto setAside = [this, now]<typename T>(std::vector<std::shared_ptr<const T>> &records,
                                                  std::vector<std::shared_ptr<const T>> UploadBatch::*list) {
        std::vector<std::shared_ptr<const T>> kept;
        kept.reserve(records.size());
        for (auto &record : records) {
            const auto refusal = std::find_if(refusals_.begin(), refusals_.end(),
                                              [&record](const Refusal &r) { return r.record.get() == record.get(); });
            if (refusal == refusals_.end()) {
                kept.push_back(std::move(record));
            } else if (now >= refusal->notBeforeMs) {
                UploadBatch single;
                (single.*list).push_back(std::move(record));
                alone_.push_back(std::move(single));
            } else {
                (refusedHeld_.*list).push_back(std::move(record));
            }
        }
        records = std::move(kept);
    };
    if (refusals_.empty())
        return;
    setAside(gathered.sales, &UploadBatch::sales);
    setAside(gathered.expenses, &UploadBatch::expenses);
    setAside(gathered.customers, &UploadBatch::customers);
    setAside(gathered.products, &UploadBatch::products);
}

std::pair<PosPushToOnlineSyncer::UploadBatch, PosPushToOnlineSyncer::UploadBatch>
PosPushToOnlineSyncer::UploadBatch::halves() const
{
    std::pair<UploadBatch, UploadBatch> out;
    const std::size_t inFirst = (size() + 1) / 2;
    std::size_t placed = 0;
    const auto share = [&]<typename T>(const std::vector<std::shared_ptr<const T>> &from,
                                       std::vector<std::shared_ptr<const T>> UploadBatch::*list) {
        for (const auto &record : from)
            ((placed++ < inFirst ? out.first : out.second).*list).push_back(record);
    };
    share(sales, &UploadBatch::sales);
    share(expenses, &UploadBatch::expenses);
    share(customers, &UploadBatch::customers);
    share(products, &UploadBatch::products);
    return out;
}

bool PosPushToOnlineSyncer::_hasBatchesLeft() const
{
    return !halves_.empty() || sales_.hasSalesLeft() || !alone_.empty();
}

PosPushToOnlineSyncer::UploadBatch PosPushToOnlineSyncer::_nextBatch()
{
    for (;;) {
        if (!halves_.empty()) {
            UploadBatch batch = std::move(halves_.front());
            halves_.pop_front();
            // A sale changed or removed since the gathering waits for the next run with every
            // sale made after it, as with the sales left (SaleUploader::nextBatch).
            const Box &box = PosBoxManager::sellsBox();
            for (std::size_t i = 0; i < batch.sales.size(); ++i) {
                if (holdsSent(box, invoiceText(*batch.sales[i]), batch.sales[i].get()))
                    continue;
                batch.sales.resize(i);
                for (UploadBatch &later : halves_)
                    later.sales.clear();
                sales_.forgetSalesLeft();
                break;
            }
            if (!batch.empty())
                return batch;
            continue;
        }
        if (sales_.hasSalesLeft()) {
            UploadBatch batch;
            batch.sales = sales_.nextBatch(kSalesPerBatch);
            if (!batch.empty())
                return batch;
            continue;
        }
        if (!alone_.empty()) {
            UploadBatch batch = std::move(alone_.front());
            alone_.pop_front();
            return batch;
        }
        return {};
    }
}

QCoro::Task<PosPushToOnlineSyncer::BatchAnswer> PosPushToOnlineSyncer::_syncNextBatch()
{
    UploadBatch batch = _nextBatch();
    EntitiesToSync entities = entitiesToSync.value();
    entities[sellRequestsKey] = erase(batch.sales);
    entities[expenseRequestsKey] = erase(batch.expenses);
    entities[customersRequestKey] = erase(batch.customers);
    entities[productRequestKey] = erase(batch.products);
    setEntitiesToSync(std::move(entities));
    if (batch.empty())
        co_return BatchAnswer{};
    co_return co_await _upload(std::move(batch));
}

QCoro::Task<PosPushToOnlineSyncer::BatchAnswer> PosPushToOnlineSyncer::_upload(UploadBatch batch)
{
    QPointer<PosPushToOnlineSyncer> self(this);
    // What the batch carries, kept: a batch refused whole goes again in halves.
    const UploadBatch sent = batch;
    Outcome<SyncResponse> outcome = co_await repository_->syncCachedSellsWithOnlinePos(
        std::move(batch.sales), std::move(batch.expenses), std::move(batch.customers), std::move(batch.products));
    if (!self)
        co_return BatchAnswer{};
    if (outcome.isFailure()) {
        if (const auto *refusal = dynamic_cast<const BatchRefusal *>(outcome.error().get())) {
            // The back-end took none of it and did not say which record it could not take:
            // each half goes again on its own, until the refused record stands alone and the
            // others are through.
            if (sent.size() > 1) {
                auto [first, second] = sent.halves();
                halves_.push_front(std::move(second));
                halves_.push_front(std::move(first));
                co_return BatchAnswer{SyncResponse{}, true};
            }
            const std::pair<Records, QString> kinds[] = {{erase(sent.sales), sellRequestsKey},
                                                         {erase(sent.expenses), expenseRequestsKey},
                                                         {erase(sent.customers), customersRequestKey},
                                                         {erase(sent.products), productRequestKey}};
            for (const auto &[records, kind] : kinds)
                if (!records.empty()) {
                    _rememberRefusal(records.front(), refusal->reason(), kind);
                    break;
                }
            co_return BatchAnswer{SyncResponse{}, false};
        }
        // The batch failed for everything it carried: each waiting category says so, not only
        // the sales (an expense alone would otherwise show no word of it).
        const SyncStatus failed = SyncStatus::failure(outcome.errorMessage());
        setStatus(sellRequestsKey, failed);
        if (!sent.expenses.empty())
            setStatus(expenseRequestsKey, failed);
        if (!sent.customers.empty())
            setStatus(customersRequestKey, failed);
        if (!sent.products.empty())
            setStatus(productRequestKey, failed);
        co_return BatchAnswer{};
    }
    setStatus(sellRequestsKey, SyncStatus::success());
    co_return BatchAnswer{outcome.takeValue(), false};
}

void PosPushToOnlineSyncer::_rememberRefusal(std::shared_ptr<const OnlineSyncableModel> record, QString reason,
                                             QString kind)
{
    auto known = std::find_if(refusals_.begin(), refusals_.end(),
                              [&record](const Refusal &r) { return r.record == record; });
    if (known == refusals_.end())
        known = refusals_.insert(refusals_.end(),
                                 Refusal{std::move(record), QString(), 0, kFirstRefusalPauseMs, std::move(kind)});
    known->reason = std::move(reason);
    known->notBeforeMs = Clock::current().elapsedMs() + known->nextPauseMs;
    known->nextPauseMs = std::min(known->nextPauseMs * 2, kLongestRefusalPauseMs);
    _keepRefusals();
}

void PosPushToOnlineSyncer::_recallKept(const UploadBatch &gathered)
{
    const std::vector<KeptUpload> kept = KeptUploads::read();
    if (kept.empty())
        return;
    const auto recall = [&]<typename T>(const std::vector<std::shared_ptr<const T>> &records, const QString &kind) {
        for (const auto &record : records) {
            if (_refusalOf(record.get()))
                continue;
            const BoxKey key = keyOf(*record);
            // Refused as another instance that this job saw: the record changed since, and is
            // judged anew.
            const bool changed = std::any_of(refusals_.begin(), refusals_.end(), [&](const Refusal &known) {
                return known.kind == kind && keyOf(*known.record) == key;
            });
            if (changed)
                continue;
            const auto entry = std::find_if(kept.begin(), kept.end(), [&](const KeptUpload &k) {
                return k.kind == kind && k.key == key.toDisplayString() && k.isNumber == key.isNumber();
            });
            if (entry == kept.end())
                continue;
            // It goes alone at the end of this run, and waits the pause it had reached after that.
            refusals_.push_back(Refusal{record, entry->reason, 0,
                                        std::clamp(entry->pauseMs, kFirstRefusalPauseMs, kLongestRefusalPauseMs), kind});
        }
    };
    recall(gathered.sales, sellRequestsKey);
    recall(gathered.expenses, expenseRequestsKey);
    recall(gathered.customers, customersRequestKey);
    recall(gathered.products, productRequestKey);
}

void PosPushToOnlineSyncer::_keepRefusals() const
{
    std::vector<KeptUpload> kept;
    kept.reserve(refusals_.size());
    for (const Refusal &refusal : refusals_) {
        const BoxKey key = keyOf(*refusal.record);
        kept.push_back(KeptUpload{refusal.kind, key.toDisplayString(), key.isNumber(), nameOf(*refusal.record),
                                  refusal.reason, refusal.nextPauseMs});
    }
    KeptUploads::write(kept);
}

std::optional<QString> PosPushToOnlineSyncer::_refusalOf(const OnlineSyncableModel *record) const
{
    for (const Refusal &known : refusals_)
        if (known.record.get() == record)
            return known.reason;
    return std::nullopt;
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
    const QPointer<QObject> job(this);
    auto data = std::make_shared<const SyncManagerData>(std::move(reply->data).value_or(SyncManagerData{}));
    reply.reset();
    // The records sent, as they were when the reply came.
    auto sentNow = std::make_shared<const EntitiesToSync>(entitiesToSync.value());
    const EntitiesToSync &sent = *sentNow;
    static const Records noRecords;
    const auto sentSales = sent.find(sellRequestsKey);
    std::shared_ptr<const Records> salesSent(sentNow, sentSales == sent.end() ? &noRecords : &sentSales->second);
    co_await sales_.applyAcknowledgements(std::move(salesSent), data, job);
    if (!job)
        co_return;
    // A record the back-end refused on its own stays here, named with its reason, and goes
    // alone from now on.
    if (!data->refusedSales.empty()) {
        const Box &box = PosBoxManager::sellsBox();
        for (const SaleCPtr &sale : recordsOf<SellsRequest>(sent, sellRequestsKey)) {
            const QString invoiceNo = invoiceText(*sale);
            const auto refused = data->refusedSales.find(invoiceNo);
            if (refused != data->refusedSales.end() && holdsSent(box, invoiceNo, sale.get()))
                _rememberRefusal(sale, refused->second, sellRequestsKey);
        }
    }
    const auto rememberRefused = [&]<typename T>(const QString &kind, const Box &box,
                                                 const std::map<QString, QString> &refused) {
        if (refused.empty())
            return;
        for (const auto &record : recordsOf<T>(sent, kind)) {
            const auto found = refused.find(localIdOf(*record));
            if (found != refused.end() && holdsSent(box, keyOf(*record), record.get()))
                _rememberRefusal(record, found->second, kind);
        }
    };
    rememberRefused.template operator()<ExpenseRequest>(expenseRequestsKey, PosBoxManager::expensesBox(),
                                                        data->refusedExpenses);
    rememberRefused.template operator()<CustomerModel>(customersRequestKey, PosBoxManager::customerBox(),
                                                       data->refusedCustomers);
    rememberRefused.template operator()<ProductModel>(productRequestKey, PosBoxManager::productBox(),
                                                      data->refusedProducts);
    expenses_.applyAcknowledgements(recordsOf<ExpenseRequest>(sent, expenseRequestsKey), data->acceptedExpenseIds);
    catalogue_.applyCustomers(recordsOf<CustomerModel>(sent, customersRequestKey), *data);
    catalogue_._handleAcknowledgedProducts(recordsOf<ProductModel>(entitiesToSync.value(), productRequestKey),
                                           data->serverProducts);
    releaseOnPool(std::make_tuple(std::move(data), std::move(sentNow)));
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
    // The records of a kind the box still holds as they were sent (or held back this run), each
    // named with the back-end's reason when it gave one; `stillUnsent`: the records sent are
    // known to be stored unsent already.
    const auto keptOf = [this]<typename T>(const std::vector<std::shared_ptr<const T>> &records,
                                           const std::vector<std::shared_ptr<const T>> &held, const Box &box,
                                           bool stillUnsent = false) {
        SyncStatus::Named named;
        std::set<const T *> seen;
        bool refused = false;
        for (const auto *list : {&records, &held})
            for (const auto &record : *list) {
                const bool checked = stillUnsent && list == &records;
                if (!seen.insert(record.get()).second
                    || (!checked && (record->isSynced() || !holdsSent(box, keyOf(*record), record.get()))))
                    continue;
                const std::optional<QString> reason = _refusalOf(record.get());
                refused = refused || reason.has_value();
                named.emplace_back(nameOf(*record), reason);
            }
        return std::make_pair(std::move(named), refused);
    };
    const auto report = [&]<typename T>(const QString &kind, const std::vector<std::shared_ptr<const T>> &held,
                                        const Box &box) {
        const auto records = recordsOf<T>(sent, kind);
        if (records.empty() && held.empty())
            return;
        SyncStatus::Named named = keptOf(records, held, box).first;
        setStatus(kind, named.empty() ? SyncStatus::success()
                                      : SyncStatus::naming(QStringLiteral("sync_msg_records_kept"), std::move(named),
                                                           QStringLiteral("sync_advice_records_kept")));
    };
    report(productRequestKey, refusedHeld_.products, PosBoxManager::productBox());
    report(customersRequestKey, refusedHeld_.customers, PosBoxManager::customerBox());
    report(expenseRequestsKey, refusedHeld_.expenses, PosBoxManager::expensesBox());

    // A sale the back-end refused is named with the reason it gave, also while it waits for
    // its pause and was not sent this run, with what the cashier is to do about it.
    auto [kept, refused] = keptOf(unsentSales, refusedHeld_.sales, PosBoxManager::sellsBox(), true);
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
    if (!kept.empty())
        setStatus(sellRequestsKey,
                  refused ? SyncStatus::naming(QStringLiteral("sync_msg_sales_kept"), std::move(kept),
                                               QStringLiteral("sync_advice_sales_kept"))
                          : SyncStatus::naming(QStringLiteral("sync_msg_records_kept"), std::move(kept),
                                               QStringLiteral("sync_advice_records_kept")));
    else if (!unsendableSales.empty())
        setStatus(sellRequestsKey,
                  SyncStatus::failure(QStringLiteral("sync_msg_unsendable"), names(invoices(unsendableSales))));
    else if (!waitingSales.empty())
        setStatus(sellRequestsKey,
                  SyncStatus::failure(QStringLiteral("sync_msg_waiting_dependency"), names(invoices(waitingSales))));
}

} // namespace quillomar
