/*
 * Prepares downloaded records and stores them in a local box without overwriting work that was not
 * yet sent. Records are staged first, as ready bytes where the box allows it, then put one by one
 * or gathered into a batch that is written in the background. A snapshot save also removes stored
 * keys that the download lacks, sparing unsent records and those the box was told to keep. A
 * request ties an endpoint to its box and mapper and carries the progress of its download.
 */
#include "features/splash/data/cacheable_request.h"

#include "features/core/core.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/typed_walks.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/error_text.h"

#include <nlohmann/json.hpp>

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <exception>

namespace quillomar {

namespace {

// A record that is not an OnlineSyncableModel has no sync state and counts as synced.
bool isUnsynced(const CacheableRecord &record)
{
    const auto *syncable = dynamic_cast<const OnlineSyncableModel *>(record.get());
    return syncable && !syncable->isSynced();
}

// The two overloads let the templates below take both kinds of record. The result refers to
// scratch, so it holds only until the next call with the same scratch.
const QString &keyOf(const CacheableRecord &record, QString &scratch)
{
    scratch = record->modelId();
    return scratch;
}

const QString &keyOf(const StagedRecord &record, QString &)
{
    return record.key;
}

std::optional<QString> putInto(DataBox &box, const CacheableRecord &record)
{
    return box.put(record->modelId(), record);
}

std::optional<QString> putInto(DataBox &box, const StagedRecord &record)
{
    return box.putStaged(record);
}

// Stops at the first record that fails and throws; those before it are already put, unless the
// caller wraps the save in a transaction.
template <typename Records>
void saveEach(const Records &records, DataBox &box)
{
    for (const auto &record : records) {
        if (putInto(box, record))
            throw StateError("Unable to persist downloaded data.");
    }
}

// An empty download gives an empty key set, so the prune then removes everything the box does not
// spare.
template <typename Records>
void pruneToKeysOf(const Records &records, DataBox &box)
{
    QSet<QString> keys;
    keys.reserve(qsizetype(records.size()));
    QString scratch;
    for (const auto &record : records)
        keys.insert(keyOf(record, scratch));
    if (box.pruneTo(keys))
        throw StateError("Unable to replace downloaded data.");
}

} // namespace

StagedRecord DataBox::stage(CacheableRecord record) const
{
    StagedRecord staged;
    // Key and flag are read before the record is moved into the staged one below.
    staged.key = record->modelId();
    staged.unsynced = isUnsynced(record);
    staged.record = std::move(record);
    return staged;
}

std::optional<QString> DataBox::putStaged(const StagedRecord &staged)
{
    return put(staged.key, staged.record);
}

// False tells the caller that no batch was planned and that it must save the records itself. A box
// with a faster way overrides this.
QCoro::Task<bool> DataBox::snapshotWrites(StagedRecords &, BoxWriteBatch &) const
{
    co_return false;
}

// Only a typed box yields a preparer, and only with one is a staging arena made; otherwise staged
// records wait as they are.
PosBoxImpl::PosBoxImpl(Box &box, bool recordsCarrySyncFlag, KeptKeys keptKeys)
    : box_(box),
      recordsCarrySyncFlag_(recordsCarrySyncFlag),
      keptKeys_(std::move(keptKeys)),
      preparer_(box.isTyped() ? box.recordPreparer() : nullptr),
      staging_(preparer_ ? std::make_unique<StagingArena>() : nullptr)
{
}

StagedRecord PosBoxImpl::stage(CacheableRecord record) const
{
    StagedRecord staged = DataBox::stage(std::move(record));
    if (!preparer_)
        return staged;
    try {
        staged.stored = preparer_->prepare(BoxKey(staged.key), *staged.record, staging_.get());
        // From here the bytes alone stand for the record. Had prepare thrown, this line would not
        // run and the record would still be there for putStaged.
        staged.record.reset();
    } catch (const std::exception &) {
        // Waits as the record: the box's put refuses one of another type or whose index fails
        // with its own error, and keeps one whose bytes do not read back readable as it was put.
        warnCurrentError(u"Start-up download: a record could not be prepared; it is stored as a record");
    }
    return staged;
}

std::optional<QString> PosBoxImpl::putStaged(const StagedRecord &staged)
{
    // No bytes means that stage kept the record itself.
    if (staged.stored.isEmpty())
        return put(staged.key, staged.record);
    try {
        // A stored record with unsent changes wins over the download: nothing is written, yet the
        // result counts as success.
        if (holdsUnsynced(staged.key))
            return std::nullopt;
        box_.putPrepared(BoxKey(staged.key), staged.stored);
        noteStored(staged.key, staged.unsynced);
        return std::nullopt;
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

// Keeps the cached set in step with each write. While nothing is cached there is nothing to mend,
// as the set is read from the index when first needed.
void PosBoxImpl::noteStored(const QString &key, bool unsynced)
{
    if (!unsyncedCache_)
        return;
    if (unsynced)
        unsyncedCache_->insert(key);
    else
        unsyncedCache_->remove(key);
}

// Files each unsynced record under "1" and gives synced ones no value, so the index lists just the
// unsent keys.
BoxIndex PosBoxImpl::unsyncedIndex()
{
    return typedIndex<OnlineSyncableModel>(QString::fromLatin1(kUnsyncedIndex),
                                             [](const BoxKey &, const OnlineSyncableModel &record) {
                                                 if (!record.isSynced())
                                                     return BoxIndex::Values{QStringLiteral("1")};
                                                 return BoxIndex::Values{};
                                             });
}

// An absent result means that the box has no such index, which differs from an empty set, where
// nothing is unsent. Number keys become text, 42 as "42", to match the records' keys.
std::optional<QSet<QString>> PosBoxImpl::unsyncedKeys() const
{
    if (!box_.hasIndex(QString::fromLatin1(kUnsyncedIndex)))
        return std::nullopt;
    QSet<QString> keys;
    for (const auto &key : box_.indexKeys(QString::fromLatin1(kUnsyncedIndex), QStringLiteral("1")))
        keys.insert(key.isText() ? key.text() : QString::number(key.number()));
    return keys;
}

bool PosBoxImpl::holdsUnsynced(const QString &key) const
{
    if (!recordsCarrySyncFlag_ || !box_.containsKey(BoxKey(key)))
        return false;
    if (box_.hasIndex(QString::fromLatin1(kUnsyncedIndex))) {
        // Read once per save: a save runs to its end without anyone else writing the box.
        if (!unsyncedCache_)
            unsyncedCache_ = unsyncedKeys();
        return unsyncedCache_->contains(key);
    }
    // Without the index the stored record itself must be read to learn its state.
    const auto stored = box_.get<OnlineSyncableModel>(BoxKey(key));
    return stored && !stored->isSynced();
}

std::optional<QString> PosBoxImpl::put(const QString &key, CacheableRecord record)
{
    try {
        if (holdsUnsynced(key))
            return std::nullopt;
        // Must come before the put, which moves the record away.
        const bool unsynced = isUnsynced(record);
        box_.put(BoxKey(key), std::move(record));
        noteStored(key, unsynced);
        return std::nullopt;
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

// Deletes the stored keys that are neither in the download, nor kept, nor unsent. With 1, 2 and 3
// stored, a download of 1 and unsent work in 3, only 2 goes.
std::optional<QString> PosBoxImpl::pruneTo(const QSet<QString> &keys)
{
    try {
        unsyncedCache_.reset();
        const QSet<QString> kept = keptKeys_ ? keptKeys_() : QSet<QString>();
        // There are three cases: a box without sync flags gets an empty set, one with the index
        // gets its unsent keys, and one with flags but no index gets nothing and is asked key by
        // key below.
        const auto unsynced = recordsCarrySyncFlag_ ? unsyncedKeys() : std::optional<QSet<QString>>(QSet<QString>());
        // Gathered first and deleted together, so the box does not change while its keys are
        // walked.
        std::vector<BoxKey> doomed;
        for (const auto &stored : box_.keys()) {
            const QString text = stored.isText() ? stored.text() : QString::number(stored.number());
            if (keys.contains(text) || kept.contains(text))
                continue;
            if (unsynced ? unsynced->contains(text) : holdsUnsynced(text))
                continue;
            doomed.push_back(stored);
        }
        box_.deleteKeys(doomed);
        box_.flush();
        unsyncedCache_.reset();
        return std::nullopt;
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

QCoro::Task<bool> PosBoxImpl::snapshotWrites(StagedRecords &records, BoxWriteBatch &batch) const
{
    // The plan of a large download (hundreds of thousands of keys) is made a slice at a time,
    // the interface getting its turn between slices. The box stays open and readable meanwhile,
    // and may even be written; what such a write changes is taken into account at the end.
    const QString name = box_.name();
    BoxDatabase *database = &PosBoxManager::database();
    const Box *box = &box_;
    QElapsedTimer turn;
    turn.start();
    std::size_t steps = 0;
    // Asks the clock only at every 256th step, as asking for each record would cost time of its
    // own.
    const auto due = [&] { return ++steps % 256 == 0 && turn.elapsed() >= kPlanSliceMs; };
    const auto nextTurn = [&]() -> QCoro::Task<> {
        // A timer of zero resumes the work from the event loop, after events already waiting had
        // their chance.
        QTimer yield;
        yield.setSingleShot(true);
        yield.start(0);
        co_await yield;
        // While suspended, the box may have been closed or replaced. This is checked before box_
        // is touched again, and the first two tests must pass before the database is searched.
        if (!PosBoxManager::isInitialized() || &PosBoxManager::database() != database
            || database->findBox(name) != box)
            throw StateError("The download was closed.");
        turn.restart();
    };

    for (const auto &staged : records) {
        if (due())
            co_await nextTurn();
        // A separate pass before anything is moved: if one record does not fit, the records are
        // still whole and the caller can save them the ordinary way.
        if (!BoxWriteBatch::accepts(box_, BoxKey(staged.key), staged.stored))
            co_return false;
    }
    // The keys whose stored record is unsent local work: as put and pruneTo find them.
    std::optional<QSet<QString>> held = recordsCarrySyncFlag_ ? unsyncedKeys() : QSet<QString>();
    if (!held)
        co_return false;
    // A copy from before the loop, which adds newly put unsent records to held. The prune must
    // judge by what the box held at the start.
    const QSet<QString> heldBefore = *held;
    const QSet<QString> kept = keptKeys_ ? keptKeys_() : QSet<QString>();
    QSet<QString> keys;
    keys.reserve(qsizetype(records.size()));
    batch.reserve(records.size());
    for (auto &staged : records) {
        if (due())
            co_await nextTurn();
        keys.insert(staged.key);
        if (held->contains(staged.key))
            continue;
        batch.put(box_, BoxKey(staged.key), std::move(staged.stored));
        // If the download repeats a key and its first record is unsynced, the later one is
        // skipped, just as separate puts would do.
        if (staged.unsynced)
            held->insert(staged.key);
    }
    // The prune: a key the records lack was not put, so whether it is held is as before. The
    // box's keys are taken a slice at a time too: all of a large box's at once held one turn.
    constexpr std::size_t kKeysPerSlice = 256;
    // The last key seen is the bookmark: each slice is read anew from after it, so no walk over
    // the box stays open across a pause.
    std::optional<BoxKey> last;
    for (;;) {
        const std::vector<BoxKey> stored = box_.keysAfter(last, kKeysPerSlice);
        if (stored.empty())
            break;
        last = stored.back();
        for (const auto &key : stored) {
            const QString text = key.isText() ? key.text() : QString::number(key.number());
            if (!keys.contains(text) && !kept.contains(text) && !heldBefore.contains(text))
                batch.remove(box_, key);
        }
        if (turn.elapsed() >= kPlanSliceMs)
            co_await nextTurn();
    }
    // Local work that became unsent, or must be kept, while the plan was made is neither
    // overwritten nor pruned.
    QSet<QString> spared;
    // No pause follows from here to the return, so this second look sees every change made while
    // the plan was built.
    if (recordsCarrySyncFlag_) {
        if (const auto heldNow = unsyncedKeys()) {
            for (const QString &key : *heldNow) {
                if (!heldBefore.contains(key))
                    spared.insert(key);
            }
        }
    }
    if (keptKeys_) {
        for (const QString &key : keptKeys_()) {
            if (!kept.contains(key))
                spared.insert(key);
        }
    }
    if (!spared.isEmpty()) {
        batch.dropWrites(box_, [&spared](const BoxKey &key) {
            return spared.contains(key.isText() ? key.text() : QString::number(key.number()));
        });
    }
    co_return true;
}

void PosCacheManager::saveToBox(const CacheableRecords &records, DataBox &box) const
{
    saveEach(records, box);
}

// Saves first and prunes after, so a failed put throws before anything is deleted.
void PosCacheManager::saveSnapshotToBox(const CacheableRecords &records, DataBox &box) const
{
    saveEach(records, box);
    pruneToKeysOf(records, box);
}

void PosCacheManager::saveToBox(const StagedRecords &records, DataBox &box) const
{
    saveEach(records, box);
}

void PosCacheManager::saveSnapshotToBox(const StagedRecords &records, DataBox &box) const
{
    saveEach(records, box);
    pruneToKeysOf(records, box);
}

// Takes the records by value because the coroutine outlives the call; the box is only referred to
// and must last until it ends.
QCoro::Task<> PosCacheManager::saveSnapshotInBackground(StagedRecords records, DataBox &box) const
{
    BoxWriteBatch batch;
    if (!co_await box.snapshotWrites(records, batch)) {
        // The batch was refused, so the puts and the prune run here in one transaction, holding
        // the thread until they are done.
        PosBoxManager::transaction([&] { saveSnapshotToBox(records, box); });
        co_return;
    }
    // Only the keys are left: the bytes went into the batch.
    records = StagedRecords();
    // The detailed error goes to the log, while the caller gets the same StateError as from a
    // failed ordinary save.
    std::optional<QString> failure;
    try {
        co_await PosBoxManager::database().writeInBackground(std::move(batch));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        qWarning().noquote() << "Start-up download: the save failed:" << *failure;
        throw StateError("Unable to persist downloaded data.");
    }
}

// Endpoint and mapper sit behind shared pointers to constants, so the copies made below share them
// at little cost.
CacheableRequest::CacheableRequest(Endpoint endpoint, std::shared_ptr<DataBox> box, RecordMapper mapper,
                                   bool isSingleObject, bool isPaginated, std::optional<QString> saveKey)
    : endpoint_(std::make_shared<const Endpoint>(std::move(endpoint))),
      box_(std::move(box)),
      mapper_(std::make_shared<const RecordMapper>(std::move(mapper))),
      isSingleObject_(isSingleObject),
      isPaginated_(isPaginated),
      saveKey_(std::move(saveKey))
{
}

CacheableRequest CacheableRequest::withAroundSave(AroundSave aroundSave) const
{
    CacheableRequest copy = *this;
    // An empty function is stored as null, which leaves one sign for "nothing around the save".
    copy.aroundSave_ = aroundSave ? std::make_shared<const AroundSave>(std::move(aroundSave)) : nullptr;
    return copy;
}

// An absent argument keeps the old value, so this can set an error or a total but not clear one.
CacheableRequest CacheableRequest::copyWith(std::optional<bool> completedFetch, std::optional<int> current,
                                            std::optional<QString> error, std::optional<int> total) const
{
    CacheableRequest copy = *this;
    if (completedFetch)
        copy.completedFetch_ = *completedFetch;
    if (current)
        copy.current_ = *current;
    if (error)
        copy.error_ = std::move(error);
    if (total)
        copy.total_ = total;
    return copy;
}

// Compares the endpoint and box by pointer: copies of one request agree there, while two requests
// built apart differ even with the same endpoint text. The fetch flag is left out.
bool CacheableRequest::operator==(const CacheableRequest &other) const
{
    return endpoint_ == other.endpoint_ && box_ == other.box_ && current_ == other.current_ && total_ == other.total_
           && error_ == other.error_;
}

QString CacheableRequest::toString() const
{
    const auto orNull = [](const auto &value) -> QString {
        if (!value)
            return QStringLiteral("null");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return *value;
        else
            return QString::number(*value);
    };
    // All values go into a single arg() call, so a "%" followed by a digit inside the endpoint is
    // not taken for a placeholder.
    return QStringLiteral("CacheableRequest{ endpoint: %1, box: %2, current: %3, total: %4, error: %5,}")
        .arg(endpoint(), QString::asprintf("%p", static_cast<const void *>(box_.get())), QString::number(current_),
             orNull(total_), orNull(error_));
}

} // namespace quillomar
