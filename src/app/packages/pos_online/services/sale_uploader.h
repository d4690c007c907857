#pragma once

#include "packages/pos_online/services/upload_kit.h"

#include <QCoroTask>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class SellReturnRequest;
class SellsRequest;
struct SyncManagerData;

// The push job's uploader of sales: reads the unsent sales of the sales box, checks which can go
// into a batch body, holds back what the first batch of a run leaves for the later ones, writes
// the back-end's acknowledgements back (with their customers' accounts) and stores the sales the
// back-end turned out to hold already. The batch request itself is the push job's: it carries
// every kind at once.
//
// Whatever grows with a long day runs off the interface thread (the body check, matching the
// acknowledgements, the write-back's commits) or in slices with the interface's turn between
// them (reading the box, handing the write-back over).
class SaleUploader {
public:
    using Sales = std::vector<std::shared_ptr<const SellsRequest>>;

    // Acknowledged sales written back per turn of the event loop, at most, in one commit made on
    // the box database's writer thread; a slice also ends once its checks took kWriteBackSliceMs.
    // A batch's sales fit in one slice; a slice stays below the size at which the box would
    // rebuild its indexes whole (on the interface thread, at their next use) instead of taking
    // the writes one by one.
    static constexpr std::size_t kAcknowledgedSalesPerSlice = 500;
    static constexpr qint64 kWriteBackSliceMs = 4;
    // Stored records read (and decoded) per turn of the event loop while a run gathers unsent
    // sales or checks what became of the ones it sent.
    static constexpr std::size_t kRecordsReadPerSlice = 500;
    // Unsent keys put in making order on the interface thread at most; more go to the pool.
    static constexpr std::size_t kKeysOrderedInTurn = 256;

    // The unsent sales (drafts left out), in the order they were made (upload_kit::makingOrder).
    Sales unsent() const;
    // How many unsent() gives, from the box's indexes when it keeps them.
    std::size_t unsentCount() const;

    // The unsent sales (drafts left out) and returns of the sales box (which holds both), each in
    // the order they were made, read in slices; nothing when the job went meanwhile.
    struct UnsentSells {
        Sales sales;
        std::vector<std::shared_ptr<const SellReturnRequest>> returns;
    };
    QCoro::Task<std::optional<UnsentSells>> _gatherUnsentSells(QPointer<QObject> job);

    // The candidates split into those a batch body can carry and those it cannot (no invoice
    // number, say), each in order; nothing when the job went meanwhile. Raises what stopped
    // the check.
    struct Sendable {
        Sales ready;
        Sales unsendable;
    };
    QCoro::Task<std::optional<Sendable>> splitSendable(Sales candidates, QPointer<QObject> job);

    // Keeps the ready sales past the first `perBatch` for the run's later batches.
    void holdBack(Sales &ready, std::size_t perBatch);
    // The next batch of the sales held back, at most `perBatch`, up to the first one the box no
    // longer holds as gathered: that one (changed or removed since) and those after it are left
    // for the next run, which reads them again.
    Sales nextBatch(std::size_t perBatch);
    bool hasSalesLeft() const { return !salesLeft_.empty(); }
    void forgetSalesLeft() { salesLeft_.clear(); }

    // Writes back the sales sent that exactly one accepted row of the reply acknowledges (their
    // transaction id, synced), each only while the box still holds the very record sent, and
    // brings their customers up to date.
    QCoro::Task<> applyAcknowledgements(std::shared_ptr<const SyncableRecords> sent,
                                        std::shared_ptr<const SyncManagerData> data, QPointer<QObject> job);

    // Those of the sales sent whose stored sale is still unsent, read in slices.
    QCoro::Task<Sales> _stillUnsent(Sales sent, QPointer<QObject> job);
    // Stores the synced copies the back-end gave back for sales it already held, each only while
    // the box still holds the last sale sent under its invoice number.
    QCoro::Task<> storeRecoveredSales(Sales recovered, Sales sent, QPointer<QObject> job);

private:
    // Runs work(from, to) over [0, count) a slice at a time, the interface getting its turn
    // between slices; false when the job went meanwhile.
    static QCoro::Task<bool> _inSlices(std::size_t count, std::size_t sliceSize,
                                       std::function<void(std::size_t, std::size_t)> work, QPointer<QObject> job);
    static QCoro::Task<> _applyToCustomer(std::shared_ptr<const SellsRequest> sale);

    // The ready sales of this run's gathering that were not in a batch yet, in making order.
    Sales salesLeft_;
};

} // namespace quillomar
