/*
 * Sends unsent returns one by one and keeps a journal entry for each attempt whose outcome isn't
 * known. A return passes through the checks on its stored sale, the repository's preparation, the
 * journal entry and the request; the reply then stores it as synced, records a refusal or leaves
 * it open. An open one goes to the sale's look-up on the next run instead of being sent. Since
 * each wait lets other code run, the run is checked again after it, and the stored record before
 * the box or the journal is changed on the strength of an answer.
 */
#include "packages/pos_online/services/return_uploader.h"

#include "features/core/core.h"
#include "features/sell_return/sell_return.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/domain/repository/pos_sell_repository.h"
#include "runtime/clock.h"
#include "utils/error_text.h"
#include "utils/money.h"

#include <algorithm>

namespace quillomar {

using namespace upload_kit;

namespace {
using SaleCPtr = std::shared_ptr<const SellsRequest>;
using ReturnCPtr = std::shared_ptr<const SellReturnRequest>;
} // namespace

ReturnUploader::ReturnUploader(std::shared_ptr<PosSellRepository> repository) : repository_(std::move(repository)) {}

ReturnUploader::Returns ReturnUploader::unsent() const
{
    return unsentRecords<SellReturnRequest>(PosBoxManager::sellsBox());
}

std::vector<QString> ReturnUploader::unsentIds() const
{
    std::vector<QString> ids;
    const Box &sales = PosBoxManager::sellsBox();
    // With an index, only the listed keys are read, and each record is checked again for being an
    // unsynced return. Without one, the slower path goes through the unsent records.
    if (const auto keys = unsentReturnKeys(sales)) {
        for (const BoxKey &key : *keys)
            if (const auto sellReturn = sales.get<SellReturnRequest>(key); sellReturn && !sellReturn->isSynced())
                ids.push_back(sellReturn->modelId());
        return ids;
    }
    for (const auto &sellReturn : unsent())
        ids.push_back(sellReturn->modelId());
    return ids;
}

QString ReturnUploader::shortReason(QString reason)
{
    // A reason of 200 characters stays whole; one of 250 becomes its first 200 plus the ellipsis,
    // 201 in all.
    if (reason.size() > 200)
        reason = reason.left(200) + QStringLiteral("…");
    return reason;
}

void ReturnUploader::storeSynced(const SellReturnRequest &sellReturn, std::optional<std::int64_t> transactionId)
{
    auto synced = std::make_shared<SellReturnRequest>(sellReturn);
    synced->transactionId = transactionId;
    synced->isSync = true;
    const QString key = sellReturn.modelId();
    PosBoxManager::sellsBox().put(key, synced);
    // Deleted only after the put: if storing throws, the entry remains and the return is looked
    // up, not sent again.
    ReturnSyncJournal().open().deleteKey(key);
}

QCoro::Task<> ReturnUploader::_syncReturns(Returns returns, UploadRun run, Report report)
{
    if (returns.empty())
        co_return;
    const auto current = [&run] { return run.current(); };
    const std::shared_ptr<PosSellRepository> repository = repository_;
    ReturnSyncJournal journalOf;
    bool problems = false;
    // Reports at once and also suppresses the success at the end of the run.
    const auto problem = [&](SyncStatus status) {
        problems = true;
        report(std::move(status));
    };

    for (const ReturnCPtr &sellReturn : returns) {
        if (!current())
            co_return;
        const QString key = sellReturn->modelId();
        Box &journal = journalOf.open();
        if (journal.containsKey(key)) {
            // An open outcome: the sale's look-up may settle it one way or the other.
            const bool settled = co_await settleUncertainReturn(sellReturn, run);
            if (!current())
                co_return;
            if (!settled)
                problem(SyncStatus::failure(QStringLiteral("sync_msg_return_uncertain")));
            continue;
        }
        // During the pause the last refusal's status is reported again and no request is made. The
        // pauses live in this object's memory, not in a box.
        if (const auto rejected = rejectedReturns_.find(key);
            rejected != rejectedReturns_.end() && Clock::current().elapsedMs() < rejected->second.notBeforeMs) {
            problem(rejected->second.status);
            continue;
        }
        const SaleCPtr sale = storedSale(sellReturn->invoiceNo.value_or(QString()));
        // The return needs its sale's back-end transaction id, so the sale must be synced and from
        // the same location. A transaction id the return already carries must be that same one.
        if (!sale || !sale->isSynced() || !sale->transactionId || sale->locationId != sellReturn->locationId
            || (sellReturn->transactionId && sellReturn->transactionId != sale->transactionId)) {
            problem(SyncStatus::failure(QStringLiteral("sync_msg_return_waiting_sale")));
            continue;
        }
        auto candidate = std::make_shared<SellReturnRequest>(*sellReturn);
        candidate->transactionId = sale->transactionId;
        const ReturnPreparation preparation = co_await repository->prepareReturnForSync(candidate);
        if (!current())
            co_return;
        const ReturnCPtr &prepared = preparation.prepared;
        Box &sales = PosBoxManager::sellsBox();
        // A disagreement isn't handled here: it falls through with no prepared return and is
        // reported below as needing verification.
        if (!prepared && preparation.hindrance != ReturnPreparation::Hindrance::disagrees) {
            // The sale could not be read: the check did not happen, so nothing is said of the
            // return's lines; the cashier learns what stopped it.
            // An ended session is said in the words the other screens use, not as a refusal.
            problem(preparation.hindrance == ReturnPreparation::Hindrance::unreachable
                        ? SyncStatus::failure(QStringLiteral("sync_msg_unreachable"))
                    : preparation.hindrance == ReturnPreparation::Hindrance::sessionEnded
                        ? SyncStatus::failure(QStringLiteral("session_ended_banner"))
                        : SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"),
                                              {{QStringLiteral("reason"), shortReason(preparation.reason)}}));
            continue;
        }
        // The reply is matched by this key, so preparation must not have changed it, and the box
        // must still hold the record that was checked.
        if (!prepared || prepared->modelId() != key || !holdsSent(sales, key, sellReturn.get())) {
            problem(SyncStatus::failure(QStringLiteral("sync_msg_return_needs_verification")));
            continue;
        }
        // Durable before the request leaves: a return is never sent twice without proof that
        // the first did not arrive.
        journalOf.open().putValue(key, ReturnSyncJournal::kAttempted);
        journalOf.open().flush();
        // Stopping here leaves the entry although nothing was sent; the next run then looks the
        // sale up first.
        if (!current())
            co_return;
        std::optional<SyncResponse> reply;
        try {
            reply = co_await repository->syncReturn(prepared);
        } catch (...) {
            // No reply: the return was attempted, so it is told uncertain below and looked up
            // before it is ever sent again.
            warnCurrentError(u"Push job: a return's upload failed");
        }
        if (!current())
            co_return;
        // A missing reply or one without data becomes empty data: no row matches and the return
        // ends as uncertain.
        const SyncManagerData data = reply && reply->data ? *reply->data : SyncManagerData{};
        // Exactly one row must agree on key, parent transaction, location, final status and total.
        // Two matching rows prove as little as none.
        int matches = 0;
        for (const auto &row : data.sellReturnsRequest) {
            if (row.localId == key && row.returnParentId == prepared->transactionId
                && row.locationId == prepared->locationId.value_or(QString()) && row.status == QStringLiteral("final")
                && prepared->finalTotal
                && backendDecimal4(QStringView(row.finalTotal)) == prepared->finalTotal->value())
                ++matches;
        }
        if (reply && matches == 1 && holdsSent(PosBoxManager::sellsBox(), key, sellReturn.get())) {
            storeSynced(*sellReturn, prepared->transactionId);
            rejectedReturns_.erase(key);
            continue;
        }
        // Only a reason with no return rows counts as a refusal. The outcome is then known, so the
        // entry goes and the return may be sent again after its pause.
        if (reply && data.rejectionReason && data.sellReturnsRequest.empty()) {
            journalOf.open().deleteKey(key);
            const SyncStatus status = SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"),
                                                          {{QStringLiteral("reason"), shortReason(*data.rejectionReason)}});
            // Sent again only after a pause that doubles with every refusal.
            RejectedReturn &rejected = rejectedReturns_[key];
            // With a first pause P, the first refusal waits P and sets the next to 2P, the second
            // waits 2P, and so on up to the longest pause.
            rejected.notBeforeMs = Clock::current().elapsedMs() + rejected.nextPauseMs;
            rejected.nextPauseMs = std::min(rejected.nextPauseMs * 2, kLongestRejectedReturnPauseMs);
            rejected.status = status;
            problem(status);
            continue;
        }
        // The journal entry stays, which sends the next run to the look-up.
        problem(SyncStatus::failure(QStringLiteral("sync_msg_return_uncertain")));
    }
    // A return settled by look-up is no problem, even when it turned out not received and still
    // has to be sent.
    if (!problems && current())
        report(SyncStatus::success());
}

QCoro::Task<bool> ReturnUploader::settleUncertainReturn(const ReturnCPtr &sellReturn, UploadRun run)
{
    // Without the sale's transaction id there is nothing to look up; false keeps the entry for a
    // later run.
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
        // The prefix only narrows the keys to read: that of invoice 5-1 also fits keys of invoice
        // 5-10, so the invoice number decides.
        if (other && other->isSynced() && other->invoiceNo == sellReturn->invoiceNo)
            settled.push_back(other);
    }
    const SentReturnFinding finding = co_await repository_->findSentReturn(sent, settled);
    if (!run.current())
        co_return false;
    const QString key = sellReturn->modelId();
    // A return changed or removed during the look-up is left alone, since the finding concerns the
    // earlier record.
    if (!holdsSent(PosBoxManager::sellsBox(), key, sellReturn.get()))
        co_return false;
    switch (finding) {
    case SentReturnFinding::received:
        storeSynced(*sellReturn, sale->transactionId);
        co_return true;
    case SentReturnFinding::notReceived:
        // Proof that it never arrived: the next run prepares and sends it again.
        ReturnSyncJournal().open().deleteKey(key);
        co_return true;
    case SentReturnFinding::unknown:
        break;
    }
    co_return false;
}

} // namespace quillomar
