#pragma once

// What the parts of the push job share (pos_push_to_online_syncer*.cpp, one file for the run and
// one for each kind of record it sends and for the stock reconciliation): the includes, the
// record aliases and the helpers over the boxes. Included by those files only.
#include "packages/pos_online/services/pos_push_to_online_syncer.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/local_account/local_account.h"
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
#include "runtime/release_on_pool.h"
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

// The keys of the sales box's unsent returns, in ascending order, from its index of them;
// nothing when the box keeps that index or the pending-work index not.
inline std::optional<std::vector<BoxKey>> unsentReturnKeys(const Box &sales)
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
inline bool holdsSent(const Box &box, const BoxKey &key, const StoredObject *sent)
{
    return box.containsKey(key) && box.record(key).get() == sent;
}

using box_reads::soleRecord;

inline QString invoiceText(const SellsRequest &sale) { return sale.invoiceNo.value_or(QString()); }

// The sale's record in the sales box under its invoice number, when it is a sale.
inline SaleCPtr storedSale(const QString &invoiceNo)
{
    Box &sales = PosBoxManager::sellsBox();
    if (invoiceNo.isEmpty() || !sales.containsKey(invoiceNo))
        return nullptr;
    return sales.get<SellsRequest>(invoiceNo);
}

// Waits until the task ends or ms pass on the application clock, whichever is first. The
// task goes on by itself after a time-out; its failure is ignored.
inline QCoro::Task<> awaitAtMost(QCoro::Task<> task, qint64 ms)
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
inline QFuture<std::shared_ptr<SendableSales>> checkSendable(std::vector<SaleCPtr> sales)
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
inline const TransactionSyncAcknowledgment *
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
inline QFuture<std::shared_ptr<SaleAcknowledgements>> matchAcknowledgements(std::shared_ptr<const PosPushToOnlineSyncer::EntitiesToSync> sent,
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

} // namespace quillomar
