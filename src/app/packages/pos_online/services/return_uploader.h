#pragma once

#include "packages/pos_online/core/sync_status.h"
#include "packages/pos_online/services/upload_kit.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class PosSellRepository;
class SellReturnRequest;

// The push job's uploader of returns: each return goes on its own, never in the batch, once its
// sale is on the back-end and its lines were checked against the back-end's copy of that sale,
// and only once: the return journal records it as attempted before the request leaves, and an
// attempt whose outcome stayed open is settled by looking the sale up, never by sending again.
// A return the back-end refused waits a pause that doubles with every refusal.
class ReturnUploader {
public:
    using Returns = std::vector<std::shared_ptr<const SellReturnRequest>>;
    // Where the uploader reports each return's problem as it happens, and success at the end.
    using Report = std::function<void(SyncStatus)>;

    // A return the back-end refused waits this long before it is sent again, doubling after
    // every further refusal up to the longest pause.
    static constexpr qint64 kFirstRejectedReturnPauseMs = upload_kit::kFirstRefusalPauseMs;
    static constexpr qint64 kLongestRejectedReturnPauseMs = upload_kit::kLongestRefusalPauseMs;

    explicit ReturnUploader(std::shared_ptr<PosSellRepository> repository = {});

    // The unsent returns, in key order.
    Returns unsent() const;
    // The keys (modelId) of the unsent returns, from the sales box's index of them when it keeps
    // one.
    std::vector<QString> unsentIds() const;

    // Sends the returns of the run one at a time; stops when the run leaves its session.
    QCoro::Task<> _syncReturns(Returns returns, UploadRun run, Report report);

    // The back-end's reason for refusing, cut to 200 characters.
    static QString shortReason(QString reason);

private:
    // A return whose attempt stayed open: true when the look-up of its sale settled it (it is
    // stored as synced, or its journal entry goes so that the next run sends it again).
    QCoro::Task<bool> settleUncertainReturn(const std::shared_ptr<const SellReturnRequest> &sellReturn, UploadRun run);
    // Stores the return as synced, tied to its sale's transaction, and ends its journal entry.
    static void storeSynced(const SellReturnRequest &sellReturn, std::optional<std::int64_t> transactionId);

    std::shared_ptr<PosSellRepository> repository_;
    // Returns the back-end refused: when each may be sent again and the pause after the next
    // refusal, on the clock's monotonic counter.
    struct RejectedReturn {
        qint64 notBeforeMs = 0;
        qint64 nextPauseMs = kFirstRejectedReturnPauseMs;
        SyncStatus status;
    };
    std::map<QString, RejectedReturn> rejectedReturns_;
};

} // namespace quillomar
