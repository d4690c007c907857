/*
 * Answers whether anything in the account's boxes still waits for the back-end, and empties those
 * boxes when that is allowed. The index functions sort records into drafts and unsent ones, and
 * the public checks ask pendingWork, which reads these indexes along with the shift-drawer outbox,
 * the stock reservations and the list of kept uploads. The clearing methods check first and raise
 * before touching a box, then do all their clearing in one transaction. The boxes are the shared
 * state, so an answer holds just until the next write to them.
 */
#include "features/local_account/data/local_account_boxes.h"

#include "features/local_account/data/kept_uploads.h"

#include "features/customer/customer.h"
#include "features/shift_drawer/shift_drawer.h"
#include "features/sell/sell.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/typed_walks.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/cacheable_model.h"
#include "utils/error_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>

namespace quillomar {

namespace {

// A record without a sync state counts as nothing to send.
bool unsynced(const StoredObject &record)
{
    const auto *syncable = dynamic_cast<const OnlineSyncableModel *>(&record);
    return syncable && !syncable->isSynced();
}

// Asks the index alone, so no record is read; the box must keep the pending-work index.
bool holds(const Box &box, const char *value)
{
    return box.indexContains(QString::fromLatin1(LocalAccountBoxes::kPendingWorkIndex),
                             QString::fromLatin1(value));
}

Box *findBox(const char *name)
{
    return PosBoxManager::database().findBox(QString::fromLatin1(name));
}

Box *findBox(const BoxName &name)
{
    return findBox(name.name);
}

} // namespace

// An empty function is replaced here, so blocksLogout_ can be called later without a test.
LocalAccountBoxes::LocalAccountBoxes(ShiftDrawerStateCheck blocksLogout)
    : blocksLogout_(blocksLogout ? std::move(blocksLogout) : ShiftDrawerStateCheck(&storedShiftStateBlocksLogout))
{
}

bool LocalAccountBoxes::hasInventoryReservations() const
{
    // Only an entry that still holds stock for an invoice is work the back-end has not seen.
    Box *ledger = findBox(box_names::stockReservations);
    return ledger && StockReservationLedger(*ledger).hasAnyReservations();
}

// Despite being const, this may change the outbox, as unreadable values are moved out of it. The
// loop goes on after the first blocking state, so that the unreadable values behind it are dealt
// with in the same pass.
bool LocalAccountBoxes::hasShiftDrawerSessionRisk() const
{
    Box *outbox = findBox(box_names::shiftDrawerOutbox);
    if (!outbox)
        return false;
    bool risk = false;
    for (const auto &key : outbox->keys()) {
        const auto value = outbox->value(key);
        if (!value)
            continue;
        try {
            if (blocksLogout_(*value))
                risk = true;
            // Leaves the pass for a readable value, so that the quarantine below is reached after
            // an exception alone.
            continue;
        } catch (const std::exception &) {
            warnCurrentError(u"Log-out check: an outbox value could not be read");
        }
        // A value nothing can read would block log-out for good: it is moved to the
        // quarantine (kept there, reported in the log) and no longer counts. Should even that
        // fail, it still counts, so that nothing is cleared over it.
        try {
            outbox->quarantine(key, QStringLiteral("a shift-drawer state that cannot be read"));
        } catch (const std::exception &) {
            risk = true;
        }
    }
    return risk;
}

// The order of the tests matters: a local draft is filed under its own value and returns before
// the unsent test, though it is unsynced too. That split lets hasUnsentUploads leave drafts out
// without reading records. A synced draft falls through and gets no value.
BoxIndex LocalAccountBoxes::pendingWorkIndex()
{
    return {QString::fromLatin1(kPendingWorkIndex), [](const BoxKey &, const StoredObject &record) {
                // Shared by every record that gives them.
                static const QString localDraft = QString::fromLatin1(kLocalDraftValue);
                static const QString unsent = QString::fromLatin1(kUnsentValue);
                static const QString walkIn = QString::fromLatin1(kWalkInCustomerName);
                const auto *sale = dynamic_cast<const SellRequestModel *>(&record);
                if (sale && isLocalDraft(*sale))
                    return BoxIndex::Values{localDraft};
                if (!unsynced(record))
                    return BoxIndex::Values{};
                // The walk-in customer is made on every till and never waits for the back-end.
                const auto *customer = dynamic_cast<const CustomerModel *>(&record);
                if (customer && customer->name == walkIn)
                    return BoxIndex::Values{};
                return BoxIndex::Values{unsent};
            }};
}

BoxIndex LocalAccountBoxes::unsentReturnsIndex()
{
    return typedIndex<SellRequestModel>(
        QString::fromLatin1(kUnsentReturnsIndex), [](const BoxKey &, const SellRequestModel &record) {
            static const QString unsent = QString::fromLatin1(kUnsentValue);
            if (record.type() == SellRequestModelType::sellReturn && !record.isSynced())
                return BoxIndex::Values{unsent};
            return BoxIndex::Values{};
        });
}

bool LocalAccountBoxes::isLocalDraft(const SellRequestModel &record)
{
    return record.type() == SellRequestModelType::sell && record.isDraft() && !record.isSynced();
}

// Stops at the first thing found waiting. The shift drawer and the reservations count whatever the
// two flags say, except for stock held by kept sales when keptAside is set. Without keptAside the
// kept list stays empty and nothing is excused.
bool LocalAccountBoxes::pendingWork(bool countDrafts, bool keptAside) const
{
    if (hasShiftDrawerSessionRisk())
        return true;
    if (countDrafts && holds(PosBoxManager::sellsBox(), kLocalDraftValue))
        return true;
    const std::vector<KeptUpload> kept = keptAside ? KeptUploads::stillKept() : std::vector<KeptUpload>{};
    // Kind, key text and key type must all agree: a kept entry with the number 7 does not excuse a
    // record stored under the text "7", nor one with the same key in another box.
    const auto isKept = [&kept](const char *kind, const BoxKey &key) {
        return std::any_of(kept.begin(), kept.end(), [&](const KeptUpload &entry) {
            return entry.kind == QLatin1String(kind) && entry.key == key.toDisplayString()
                   && entry.isNumber == key.isNumber();
        });
    };
    // A kept sale's key serves here as the invoice its reservation is held for, so the stock of a
    // refused sale does not block on its own.
    std::set<QString> keptInvoices;
    for (const KeptUpload &entry : kept)
        if (entry.kind == QLatin1String("SellRequests"))
            keptInvoices.insert(entry.key);
    if (Box *ledger = findBox(box_names::stockReservations);
        ledger && StockReservationLedger(*ledger).hasReservationsBesides(keptInvoices))
        return true;
    const std::pair<const Box *, const char *> boxes[] = {{&PosBoxManager::sellsBox(), "SellRequests"},
                                                          {&PosBoxManager::expensesBox(), "ExpenseRequests"},
                                                          {&PosBoxManager::customerBox(), "CustomersRequest"},
                                                          {&PosBoxManager::productBox(), "ProductRequest"}};
    for (const auto &[box, kind] : boxes) {
        // A single index lookup settles the box when nothing in it is unsent; the keys are walked
        // just when some may be kept. With unsent keys A and B and A alone kept, B still makes the
        // answer true.
        if (!holds(*box, kUnsentValue))
            continue;
        if (!keptAside)
            return true;
        for (const BoxKey &key : box->indexKeys(QString::fromLatin1(kPendingWorkIndex), QString::fromLatin1(kUnsentValue)))
            if (!isKept(kind, key))
                return true;
    }
    return false;
}

QString LocalAccountBoxes::keptRecordNames() const
{
    return KeptUploads::names(KeptUploads::stillKept());
}

// Local drafts still count here; the records set aside are those the back-end refused.
bool LocalAccountBoxes::hasPendingSyncBesidesKept() const
{
    return pendingWork(true, true);
}

bool LocalAccountBoxes::hasPendingSync() const
{
    return pendingWork(true);
}

bool LocalAccountBoxes::hasUnsentUploads() const
{
    return pendingWork(false);
}

int LocalAccountBoxes::localDraftCount() const
{
    return int(PosBoxManager::sellsBox().indexCount(QString::fromLatin1(kPendingWorkIndex),
                                                      QString::fromLatin1(kLocalDraftValue)));
}

// ---- clearing

const std::vector<const char *> &LocalAccountBoxes::accountBoxes()
{
    // Built once, on first use, keeping the order of box_names::all.
    static const std::vector<const char *> boxes = [] {
        std::vector<const char *> ofAccount;
        for (const BoxName &box : box_names::all) {
            if (box.ofAccount)
                ofAccount.push_back(box.name);
        }
        return ofAccount;
    }();
    return boxes;
}

void LocalAccountBoxes::clearAccountBoxes() const
{
    // Runs inside the caller's transaction: a failure on any box leaves every box as it was,
    // rather than an account half emptied.
    const ReturnSyncJournal journal;
    // The journal is emptied first and gets its marker back after the loop, so that no clear in
    // this method can wipe the marker again.
    journal.open().clear();
    for (const char *name : accountBoxes()) {
        if (Box *box = findBox(name))
            box->clear();
    }
    journal.initialize();
}

// Nothing is awaited between the check and the transaction, so the event loop cannot bring in new
// work in between. A refusal reaches the caller as an exception when the task is awaited.
QCoro::Task<> LocalAccountBoxes::clearBoxes()
{
    if (hasPendingSync())
        throw StateError(kPendingWorkMessage);
    PosBoxManager::transaction([this] { clearAccountBoxes(); });
    co_return;
}

QCoro::Task<> LocalAccountBoxes::deleteConfig()
{
    if (hasPendingSync())
        throw StateError(kPendingWorkMessage);
    // The configuration is cleared in the same transaction, so a failure there brings the account
    // boxes back as well.
    PosBoxManager::transaction([this] {
        clearAccountBoxes();
        PosBoxManager::configBox().clear();
    });
    co_return;
}

// Looks at all stored business details: two records with id 7 give owner 7, while ids 7 and 9 set
// several and the answer is false for either business.
bool LocalAccountBoxes::demoOwnsCache(std::int64_t businessId) const
{
    std::optional<std::int64_t> owner;
    bool several = false;
    PosBoxManager::businessDetailsBox().forEachOf<BusinessDetailsModel>(
        [&](const BoxKey &, const BusinessDetailsModel &details) {
            if (owner && *owner != details.id)
                several = true;
            owner = details.id;
        });
    // Without an owner on record, unsent work could belong to anyone, so the cache passes just
    // when nothing waits.
    if (!owner)
        return !hasPendingSync();
    return !several && *owner == businessId;
}

QCoro::Task<> LocalAccountBoxes::clearDemoBoxes(std::int64_t businessId)
{
    if (businessId < 1)
        throw StateError(kNoDemoSessionMessage);
    // Ownership stands in for the pending-work check of clearBoxes: once the data is known to be
    // this business's, its unsent records are dropped too.
    if (!demoOwnsCache(businessId))
        throw StateError(kNotDemoDataMessage);
    PosBoxManager::transaction([this] {
        // These two boxes are emptied by name, in addition to the account list, and skipped when
        // they are not open.
        for (const BoxName &name : {box_names::stockReservations, box_names::media}) {
            if (Box *box = findBox(name))
                box->clear();
        }
        clearAccountBoxes();
        PosBoxManager::configBox().clear();
    });
    co_return;
}

} // namespace quillomar
