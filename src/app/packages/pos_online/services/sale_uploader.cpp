#include "packages/pos_online/services/sale_uploader.h"
#include "runtime/background_priority.h"

#include "features/customer/customer.h"
#include "features/sell_return/sell_return.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_caching/box_database.h"
#include "utils/error_text.h"
#include "utils/money.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <tuple>

namespace quillomar {

using namespace upload_kit;

namespace {

using SaleCPtr = std::shared_ptr<const SellsRequest>;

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
    return runInBackground([sales = std::move(sales)] {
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
QFuture<std::shared_ptr<SaleAcknowledgements>> matchAcknowledgements(std::shared_ptr<const SyncableRecords> sent,
                                                                     std::shared_ptr<const SyncManagerData> data,
                                                                     std::shared_ptr<const RecordPreparer> preparer)
{
    return runInBackground([sent = std::move(sent), data = std::move(data), preparer = std::move(preparer)] {
        auto matched = std::make_shared<SaleAcknowledgements>();
        try {
            QHash<QString, std::vector<const TransactionSyncAcknowledgment *>> rowsByLocalId;
            for (const auto &row : data->sellRequests)
                rowsByLocalId[row.localId].push_back(&row);
            for (SaleCPtr &sale : recordsOf<SellsRequest>(*sent)) {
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
                    // Stored as a record instead of prepared bytes: slower, the same sale.
                    warnCurrentError(u"Push job: a synced sale could not be prepared for storing");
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

// ---- gathering -----------------------------------------------------------------------------

SaleUploader::Sales SaleUploader::unsent() const
{
    Sales out;
    for (auto &sale : unsentRecords<SellsRequest>(PosBoxManager::sellsBox()))
        if (!sale->isDraft())
            out.push_back(std::move(sale));
    std::stable_sort(out.begin(), out.end(), [](const SaleCPtr &a, const SaleCPtr &b) {
        return makingOrder(invoiceText(*a), invoiceText(*b)) < 0;
    });
    return out;
}

std::size_t SaleUploader::unsentCount() const
{
    // The unsent records of the sales box less its unsent returns (drafts never give the value).
    const Box &sales = PosBoxManager::sellsBox();
    if (const auto returns = unsentReturnKeys(sales))
        return std::size_t(sales.indexCount(kPendingWork, kUnsent)) - returns->size();
    return unsent().size();
}

QCoro::Task<std::optional<SaleUploader::UnsentSells>> SaleUploader::_gatherUnsentSells(QPointer<QObject> job)
{
    // The keys are taken now: a sale stored later waits for the next run, one removed meanwhile
    // is left out, and each record is the one the box holds when its slice is read.
    Box &box = PosBoxManager::sellsBox();
    std::vector<BoxKey> keys = box.hasIndex(kPendingWork) ? box.indexKeys(kPendingWork, kUnsent) : box.keys();
    // The box lists its keys as text, "-1", "-10", "-100", "-11": put in the order the sales were
    // made, off the interface thread (a long day offline is thousands of keys), so that every
    // batch and every run after it sends them in that order.
    if (keys.size() <= kKeysOrderedInTurn) {
        std::stable_sort(keys.begin(), keys.end(), &madeBefore);
    } else {
        QFuture<std::vector<BoxKey>> ordering = runInBackground([keys = std::move(keys)]() mutable {
            std::stable_sort(keys.begin(), keys.end(), &madeBefore);
            return std::move(keys);
        });
        keys = co_await ordering;
        if (!job)
            co_return std::nullopt;
    }
    UnsentSells unsent;
    const bool done = co_await _inSlices(
        keys.size(), kRecordsReadPerSlice,
        [&](std::size_t from, std::size_t to) {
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
        },
        job);
    if (!done)
        co_return std::nullopt;
    // The returns are few: ordered here, each by when it was made.
    std::stable_sort(unsent.returns.begin(), unsent.returns.end(),
                     [](const auto &a, const auto &b) { return returnMadeBefore(*a, *b); });
    co_return unsent;
}

QCoro::Task<std::optional<SaleUploader::Sendable>> SaleUploader::splitSendable(Sales candidates, QPointer<QObject> job)
{
    Sendable split;
    if (candidates.empty())
        co_return split;
    QFuture<std::shared_ptr<SendableSales>> checking = checkSendable(candidates);
    const std::shared_ptr<SendableSales> checked = co_await checking;
    if (!job)
        co_return std::nullopt;
    if (checked->error)
        std::rethrow_exception(checked->error);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        (checked->sendable[i] ? split.ready : split.unsendable).push_back(std::move(candidates[i]));
    co_return split;
}

QCoro::Task<bool> SaleUploader::_inSlices(std::size_t count, std::size_t sliceSize,
                                          std::function<void(std::size_t, std::size_t)> work, QPointer<QObject> job)
{
    for (std::size_t from = 0; from < count; from += sliceSize) {
        if (from > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!job)
                co_return false;
        }
        work(from, std::min(count, from + sliceSize));
    }
    co_return true;
}

// ---- batches -------------------------------------------------------------------------------

void SaleUploader::holdBack(Sales &ready, std::size_t perBatch)
{
    salesLeft_.clear();
    if (ready.size() > perBatch) {
        salesLeft_.assign(std::make_move_iterator(ready.begin() + std::ptrdiff_t(perBatch)),
                          std::make_move_iterator(ready.end()));
        ready.resize(perBatch);
    }
}

SaleUploader::Sales SaleUploader::nextBatch(std::size_t perBatch)
{
    Sales batch;
    std::size_t taken = 0;
    const Box &box = PosBoxManager::sellsBox();
    for (; taken < salesLeft_.size() && batch.size() < perBatch; ++taken) {
        SaleCPtr &sale = salesLeft_[taken];
        if (!holdsSent(box, invoiceText(*sale), sale.get())) {
            // Changed or removed since the gathering: it and every later sale wait for the next
            // run, which reads them again, so that none reaches the back-end before it.
            salesLeft_.clear();
            return batch;
        }
        batch.push_back(std::move(sale));
    }
    salesLeft_.erase(salesLeft_.begin(), salesLeft_.begin() + std::ptrdiff_t(taken));
    return batch;
}

// ---- acknowledgements ----------------------------------------------------------------------

QCoro::Task<> SaleUploader::applyAcknowledgements(std::shared_ptr<const SyncableRecords> sent,
                                                  std::shared_ptr<const SyncManagerData> data, QPointer<QObject> job)
{
    // Which sales the reply acknowledges, and their synced copies, are worked out on the thread
    // pool; the interface thread then checks the box and hands the writes over a slice at a
    // time, each slice one transaction committed on the box database's writer thread, so that
    // its disk sync never holds the interface (BoxDatabase::writeInBackground). Within a slice
    // the checks and the hand-over run without a wait in between, and until the slice is
    // committed anything that reads a record of the box or writes to it first waits for it: so
    // nothing can replace a record between its check and its write, and a reader sees the box
    // before the slice or after it, never half of it. The next slice (and the next batch of
    // the run) starts only once this one is on disk: a sale is marked sent only durably, and a
    // crash before its commit leaves it unsent, to be sent again (the back-end keeps one copy
    // of an invoice it already holds). A slice ends after kAcknowledgedSalesPerSlice sales or
    // kWriteBackSliceMs, and the interface gets its turn before the next.
    QFuture<std::shared_ptr<SaleAcknowledgements>> matching =
        matchAcknowledgements(std::move(sent), std::move(data), PosBoxManager::sellsBox().recordPreparer());
    std::shared_ptr<SaleAcknowledgements> matched = co_await matching;
    if (!job)
        co_return;
    if (matched->error)
        std::rethrow_exception(matched->error);
    Sales forCustomers;
    std::vector<AcknowledgedSale> &ready = matched->sales;
    for (std::size_t next = 0; next < ready.size();) {
        if (next > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!job)
                co_return;
        }
        QElapsedTimer slice;
        slice.start();
        Box &sales = PosBoxManager::sellsBox();
        BoxWriteBatch batch;
        // A synced copy that could not be prepared on the pool is put as a record, on this
        // thread, once the slice's batch is on disk (it is checked again then).
        std::vector<AcknowledgedSale *> unprepared;
        const std::size_t end = std::min(ready.size(), next + kAcknowledgedSalesPerSlice);
        while (next < end) {
            AcknowledgedSale &acknowledged = ready[next++];
            const QString invoiceNo = invoiceText(*acknowledged.sent);
            if (!holdsSent(sales, invoiceNo, acknowledged.sent.get()))
                continue;
            if (BoxWriteBatch::accepts(sales, invoiceNo, acknowledged.stored)) {
                batch.put(sales, invoiceNo, std::move(acknowledged.stored));
                if (acknowledged.forCustomer)
                    forCustomers.push_back(acknowledged.synced);
            } else {
                unprepared.push_back(&acknowledged);
            }
            if (slice.elapsed() >= kWriteBackSliceMs)
                break;
        }
        // Raises what made the transaction fail (nothing of the slice is then written).
        co_await PosBoxManager::database().writeInBackground(std::move(batch));
        if (!job)
            co_return;
        if (!unprepared.empty()) {
            PosBoxManager::transaction([&] {
                Box &box = PosBoxManager::sellsBox();
                for (AcknowledgedSale *acknowledged : unprepared) {
                    const QString invoiceNo = invoiceText(*acknowledged->sent);
                    if (!holdsSent(box, invoiceNo, acknowledged->sent.get()))
                        continue;
                    box.put(invoiceNo, acknowledged->synced);
                    if (acknowledged->forCustomer)
                        forCustomers.push_back(acknowledged->synced);
                }
            });
        }
    }
    QElapsedTimer turn;
    turn.start();
    for (const SaleCPtr &sale : forCustomers) {
        if (turn.elapsed() >= kWriteBackSliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!job)
                co_return;
            turn.restart();
        }
        co_await _applyToCustomer(sale);
        if (!job)
            co_return;
    }
    releaseOnPool(std::make_tuple(std::move(matched), std::move(forCustomers)));
}

QCoro::Task<> SaleUploader::_applyToCustomer(SaleCPtr sale)
{
    try {
        co_await CustomerAccount::applySyncedSale(std::move(sale), PosBoxManager::customerBox());
    } catch (...) {
        // The sale stays synced; its customer is brought up to date by the next download.
        warnCurrentError(u"Push job: a synced sale's customer could not be updated");
    }
}

// ---- recovery ------------------------------------------------------------------------------

QCoro::Task<SaleUploader::Sales> SaleUploader::_stillUnsent(Sales sent, QPointer<QObject> job)
{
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
    Sales out;
    const bool done = co_await _inSlices(
        sent.size(), kRecordsReadPerSlice,
        [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const SaleCPtr stored = storedSale(invoiceText(*sent[i]));
                if (stored && !stored->isSynced())
                    out.push_back(sent[i]);
            }
        },
        job);
    if (!done)
        out.clear();
    co_return out;
}

QCoro::Task<> SaleUploader::storeRecoveredSales(Sales recovered, Sales sent, QPointer<QObject> job)
{
    if (recovered.empty())
        co_return;
    // The last sale sent under each invoice number.
    QHash<QString, SaleCPtr> sentByInvoice;
    for (const SaleCPtr &sale : sent)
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
        if (!job)
            co_return;
    }
}

} // namespace quillomar
