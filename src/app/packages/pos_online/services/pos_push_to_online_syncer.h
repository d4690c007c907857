#pragma once

#include "packages/pos_online/core/sync_status.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/services/catalogue_uploader.h"
#include "packages/pos_online/services/expense_uploader.h"
#include "packages/pos_online/services/return_uploader.h"
#include "packages/pos_online/services/sale_uploader.h"
#include "packages/pos_online/services/stock_reconciler.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillomar {

class ClockTimer;
class CustomerModel;
class ExpenseRequest;
class OnlineSyncableModel;
class PosSellRepository;
class ProductModel;
class SellReturnRequest;
class SellsRequest;

// The push job: every 30 s it sends what was made on this device (sales, expenses, customers
// and products in a batch, more sales than a batch takes in the batches after it, then returns
// one at a time) to the back-end, applies the acknowledgements to the boxes, looks up sales whose
// reply was lost, reports the outcome per category and reconciles the stock reservations. It also
// holds the session-change lock: a push and a change of the signed-in account never overlap.
//
// One refused record never holds the others back. A record the back-end refuses on its own (a
// refusal row of the reply, or a batch refused whole with HTTP 422 that the job sends again in
// halves until the refused record stands alone) stays on the device and is named with the
// back-end's reason in the outcome report. From then on it goes alone, after everything else,
// and only once its pause is over (upload_kit::kFirstRefusalPauseMs, doubling), until the
// back-end takes it or the record changes. What the job learnt of refusals is written down on
// the device (KeptUploads): after a restart, or a sign-out and the same account's sign-in, such
// a record still goes alone at the end of a run, named with its reason.
//
// The job is the scheduler: its guards, the order of a run's steps, the batch request that carries
// every kind at once, the statuses per category and the public operations. What each kind sends
// and how its acknowledgements are written back is its uploader's: SaleUploader, ReturnUploader,
// CatalogueUploader (products and customers), ExpenseUploader and StockReconciler.
//
// Everything runs on the interface thread, but for the work over immutable records that grows
// with the batch (checking the sales fit a batch, writing its body), which runs on the thread
// pool; what grows with the batch on the interface thread (reading the unsent sales, writing
// back the acknowledgement, checking what became of the sales sent) runs in slices, with the
// interface's turn between them. A run is single-flight: ticks during a run are
// dropped. Between two awaited steps other work runs, so every write-back first checks that
// the box still holds the very record instance that was sent.
class PosPushToOnlineSyncer : public LifecycleController {
    Q_OBJECT
public:
    using Records = SyncableRecords;
    using EntitiesToSync = std::map<QString, Records>;
    using SyncStatuses = std::map<QString, SyncStatus>;
    // Work to await before or after the uploads (the shift drawer's), or nothing.
    using Hook = std::function<std::optional<QCoro::Task<>>()>;

    // Category keys of entitiesToSync and syncStatuses.
    static inline const QString sellRequestsKey = QStringLiteral("SellRequests");
    static inline const QString sellReturnRequestsKey = QStringLiteral("SellReturnRequests");
    static inline const QString expenseRequestsKey = QStringLiteral("ExpenseRequests");
    static inline const QString customersRequestKey = QStringLiteral("CustomersRequest");
    static inline const QString productRequestKey = QStringLiteral("ProductRequest");
    static inline const QString inventoryStockKey = QStringLiteral("InventoryStock");

    static constexpr qint64 kSyncIntervalMs = 30'000;
    static constexpr qint64 kHookLimitMs = 20'000;
    static constexpr qint64 kFlushLimitMs = 20'000;
    static constexpr qint64 kFlushPollMs = 100;
    // The slices in which the sales are read and written back (SaleUploader's).
    static constexpr std::size_t kAcknowledgedSalesPerSlice = SaleUploader::kAcknowledgedSalesPerSlice;
    static constexpr std::size_t kRecordsReadPerSlice = SaleUploader::kRecordsReadPerSlice;
    // Sales sent per batch request, at most. A till back from a long day offline holds
    // thousands: in one request their body (about 0.75 KiB a sale) and the back-end's work on
    // them grow without bound, past the client's time limits and the back-end's body limit, so
    // a run sends them batch after batch, each acknowledged before the next leaves.
    static constexpr std::size_t kSalesPerBatch = 500;
    // A run starts no further batch after this long; what is left goes at the next tick, so
    // that a session change or a shift's close waits for one batch, not for a whole backlog.
    static constexpr qint64 kBatchesLimitMs = 20'000;

    struct Operations {
        // Default: nothing to await (the shift drawer hands its own operations in).
        Hook beforeUploads;
        Hook afterUploads;
        // The branch chosen on this till ("" when none).
        std::function<QString()> currentBusinessLocationId;
    };

    explicit PosPushToOnlineSyncer(std::shared_ptr<PosSellRepository> repository, Operations collaborators = {});
    ~PosPushToOnlineSyncer() override;

    void onInit() override;
    void onClose() override;

    // One run; never fails.
    QCoro::Task<> syncNow();
    // Waits (at most 20 s in all) for a run under way, then runs once more when sales,
    // returns or expenses are still unsent. Never fails.
    QCoro::Task<> flushPendingUploads();

    // Whether the network is reachable; written by the event-bus manager.
    virtual Observable<bool> &isOnline() { return online_; }
    // False while a run is under way or another session change holds the lock; otherwise
    // takes the lock and gives true.
    virtual bool beginSessionChange();
    virtual void endSessionChange();

    Observable<bool> isSyncing{false};
    Observable<EntitiesToSync> entitiesToSync;
    Observable<SyncStatuses> syncStatuses;
    // Unsent sales held back at the last gathering until their new customer or product is
    // accepted.
    std::vector<std::shared_ptr<const SellsRequest>> waitingSales;
    // Unsent sales that cannot be put into a batch (no invoice number, say), left out of it
    // at the last gathering.
    std::vector<std::shared_ptr<const SellsRequest>> unsendableSales;

    // The records replaced are let go on the thread pool (a long day's batch is thousands).
    void setEntitiesToSync(EntitiesToSync entities);

    // The unsent records of each kind, in key order (sales and returns in the order made).
    std::vector<std::shared_ptr<const SellsRequest>> getUnSyncedSellRequests() const;
    std::vector<std::shared_ptr<const SellReturnRequest>> getUnSyncedSellReturnRequests() const;
    std::vector<std::shared_ptr<const ExpenseRequest>> getUnSyncedExpensesRequests() const;
    std::vector<std::shared_ptr<const ProductModel>> getUnSyncedProductRequests() const;
    std::vector<std::shared_ptr<const CustomerModel>> getUnSyncedCustomersRequests() const;
    // Sales, returns or expenses wait (customers and products do not count).
    bool _hasUnsentUploads() const;

    // The sizes of what the getters give, for the pending-uploads dialog: from the indexes the
    // boxes keep of their unsent records (and of the sales box's returns), so that nothing is
    // read or decoded but the unsent returns; by the getters for a box without them.
    std::size_t unSyncedSellRequestCount() const;
    // The keys (modelId) of the unsent returns.
    std::vector<QString> unSyncedSellReturnIds() const;
    std::size_t unSyncedExpensesCount() const;
    std::size_t unSyncedCustomersCount() const;
    std::size_t unSyncedProductsCount() const;

    // "A, B, C +2": the first three non-empty names and how many more there are.
    static QString _names(const std::vector<std::optional<QString>> &values);

    bool isRunning() const { return running_; }

    // Applies a batch reply to the records of entitiesToSync (the ones sent) and posts
    // onSyncComplete; nothing at all without a reply.
    QCoro::Task<> _onSyncCompleted(std::optional<SyncResponse> reply);

protected:
    // For stand-ins that only play the lock and the reachability flag.
    PosPushToOnlineSyncer();

private:
    void _setupSyncTask();
    void setStatus(const QString &category, SyncStatus status);
    bool _sameSession(const QString &token) const;
    static QString storedToken();
    // The run as the uploaders see it.
    UploadRun uploadRun(QString token);

    QCoro::Task<> run(QString token);
    static QCoro::Task<> _startHook(const Hook &hook);
    // The records of one batch request, sales first.
    struct UploadBatch {
        std::vector<std::shared_ptr<const SellsRequest>> sales;
        std::vector<std::shared_ptr<const ExpenseRequest>> expenses;
        std::vector<std::shared_ptr<const CustomerModel>> customers;
        std::vector<std::shared_ptr<const ProductModel>> products;

        std::size_t size() const { return sales.size() + expenses.size() + customers.size() + products.size(); }
        bool empty() const { return size() == 0; }
        // The first half of the records (rounded up) and the rest, in this order.
        std::pair<UploadBatch, UploadBatch> halves() const;
    };
    // What became of one batch request.
    struct BatchAnswer {
        // The reply to apply; nothing when the request failed (or nothing was sent).
        std::optional<SyncResponse> reply;
        // Refused whole and queued again in halves: its records were not answered yet.
        bool split = false;
    };
    // A record the back-end refused, as it was sent, with the reason it gave and when it may
    // go again (on the clock's monotonic counter).
    struct Refusal {
        std::shared_ptr<const OnlineSyncableModel> record;
        QString reason;
        qint64 notBeforeMs = 0;
        qint64 nextPauseMs = 0;
        // Its category key (sellRequestsKey, ...).
        QString kind;
    };
    // The next batch of the run: a half of a batch refused whole, else the next sales left,
    // else a refused record alone; an empty batch when nothing is left.
    UploadBatch _nextBatch();
    bool _hasBatchesLeft() const;
    void _rememberRefusal(std::shared_ptr<const OnlineSyncableModel> record, QString reason, QString kind);
    // The refusals learnt before this job started (a restart, a sign-out), for the records
    // gathered that are still the ones kept: they go alone, not with the others.
    void _recallKept(const UploadBatch &gathered);
    // Writes down what the job knows of refusals, for the next start and for the sign-out.
    void _keepRefusals() const;
    // The reason the back-end gave for refusing this very record, or nothing.
    std::optional<QString> _refusalOf(const OnlineSyncableModel *record) const;
    // Takes the refused records out of the lists gathered: to go alone after everything else
    // once their pause is over, else to wait for a later run.
    void _setRefusedAside(UploadBatch &gathered);

    // Gathers what is to send and sends the first batch: every customer, product and expense
    // with the first sales. Nothing to send gives no reply.
    QCoro::Task<BatchAnswer> _syncEntitiesWithOnlinePos();
    // Sends the next batch of the run (_nextBatch); an empty batch sends nothing.
    QCoro::Task<BatchAnswer> _syncNextBatch();
    // The halves of a batch refused whole, the sales a long day left and the records refused at
    // an earlier run go batch after batch, each acknowledged before the next leaves, until none
    // is left, a batch fails or the run has taken its time until `untilMs` (the next tick goes
    // on). What each batch sent joins `sentInRun`.
    enum class BatchesLeftEnd {
        answered,    // every batch sent was answered: the run goes on and reports its outcome
        batchFailed, // a batch failed; its failure is the status, no outcome report overwrites it
        runOver,     // the run's session ended or the job went: nothing more is done
    };
    QCoro::Task<BatchesLeftEnd> _syncBatchesLeft(const UploadRun &upload, EntitiesToSync &sentInRun, qint64 untilMs);
    // One batch request. Its outcome goes under the sales (and, when it failed, under every
    // category it carried). A batch refused whole is queued again in halves, or, alone, is
    // remembered as refused with the back-end's reason and answered with an empty reply.
    QCoro::Task<BatchAnswer> _upload(UploadBatch batch);
    // Applies a batch reply as _onSyncCompleted does, without posting onSyncComplete (a run
    // posts it once, after its last batch), and remembers the sales it refused.
    QCoro::Task<> _applyReply(std::optional<SyncResponse> reply);
    // `unsentSales`: the sales sent that are still unsent.
    void _reportUploadOutcome(const std::vector<std::shared_ptr<const SellsRequest>> &unsentSales);

    std::shared_ptr<PosSellRepository> repository_;
    Operations collaborators_;
    Observable<bool> online_{false};
    bool running_ = false;
    bool closed_ = false;
    bool sessionChanging_ = false;
    std::unique_ptr<ClockTimer> syncTimer_;
    // The waiting sales whose new customer or product went in a batch that was answered: they
    // no longer hold back the sales made after them.
    std::set<QString> dependencyOffered_;

    // Halves of a batch the back-end refused whole, sent before anything else that is left.
    std::deque<UploadBatch> halves_;
    // The records refused at an earlier run whose pause is over, each to go alone at the end of
    // this one.
    std::deque<UploadBatch> alone_;
    // The refused records this run does not send (their pause runs): still named as kept.
    UploadBatch refusedHeld_;
    std::vector<Refusal> refusals_;

    SaleUploader sales_;
    ReturnUploader returns_;
    CatalogueUploader catalogue_;
    ExpenseUploader expenses_;
    StockReconciler stock_;
};

} // namespace quillomar
