#pragma once

#include "packages/pos_caching/box_index.h"
#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/prepared_record.h"
#include "packages/pos_caching/staging_arena.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class Box;
class BoxWriteBatch;

using CacheableRecord = std::shared_ptr<const CacheableModel>;
using CacheableRecords = std::vector<CacheableRecord>;

// A downloaded record made ready for its box ahead of the save, on the thread pool: its key and
// its stored form with its index values, so that a large download waits for its save as
// compact bytes rather than as decoded records, and the save only writes them. A record
// without a stored form of its own (its box keeps no bytes, its bytes do not read back, or an
// index fails on it) waits as the record itself and is put as such.
struct StagedRecord {
    QString key;
    PreparedRecord stored;
    CacheableRecord record;  // only when stored is empty
    bool unsynced = false;   // an online-syncable record not yet on the back-end
};
using StagedRecords = std::vector<StagedRecord>;

// One box as the start-up download writes it. Each operation gives an error text, or nothing
// when it succeeded.
class DataBox {
public:
    virtual ~DataBox() = default;
    // Stores the record under the key, unless an unsynced record made on this device is stored
    // there (then nothing is written, and that is a success).
    virtual std::optional<QString> put(const QString &key, CacheableRecord record) = 0;
    // Deletes every stored key outside the set, except unsynced records made on this device.
    virtual std::optional<QString> pruneTo(const QSet<QString> &keys) = 0;

    // The record made ready for put; may run on any thread (it reads nothing that changes).
    // Unless a box says otherwise the record waits as it is.
    virtual StagedRecord stage(CacheableRecord record) const;
    // put of a staged record, with the same rule.
    virtual std::optional<QString> putStaged(const StagedRecord &staged);
    // The writes of a snapshot save of the records into batch, when the box can plan them
    // ahead of the write (see PosBoxImpl); false, with the records and the batch untouched,
    // when the save must go through put and pruneTo. Unless a box says otherwise it must.
    virtual QCoro::Task<bool> snapshotWrites(StagedRecords &records, BoxWriteBatch &batch) const;
};

// A DataBox over one open typed box of the box database.
class PosBoxImpl final : public DataBox {
public:
    // Keys that must survive a prune although the download lacks them and their records carry
    // no synced flag (for the variations box: the rows of products not yet uploaded).
    using KeptKeys = std::function<QSet<QString>()>;

    // recordsCarrySyncFlag: the box's records are online-syncable (customers, products, sales
    // and returns), so a stored one may be local and unsent.
    PosBoxImpl(Box &box, bool recordsCarrySyncFlag, KeptKeys keptKeys = {});

    // The index that names the unsynced online-syncable records of a box, so that a download
    // finds them without decoding the box. Kept by "SellsRequest", "contacts" and "products".
    static constexpr const char *kUnsyncedIndex = "download_unsynced";
    static BoxIndex unsyncedIndex();

    std::optional<QString> put(const QString &key, CacheableRecord record) override;
    std::optional<QString> pruneTo(const QSet<QString> &keys) override;
    // The record's stored form, written and read back here so that the save only stores it.
    StagedRecord stage(CacheableRecord record) const override;
    std::optional<QString> putStaged(const StagedRecord &staged) override;
    // The writes of a snapshot save of the records (their puts under the rule of put, then the
    // prune to their keys) into batch, the records' stored forms moved there; false, with the
    // records and the batch untouched, when some record has no stored form for this box or
    // the box cannot tell its unsynced records without decoding them (such a save goes
    // through put and pruneTo). Made in slices of about kPlanSliceMs, the event loop turning
    // between them; a record that became unsent local work (or one to keep) meanwhile is
    // neither overwritten nor pruned. Raises a StateError when the box database closes
    // meanwhile. records and batch must outlive the task.
    QCoro::Task<bool> snapshotWrites(StagedRecords &records, BoxWriteBatch &batch) const override;
    static constexpr qint64 kPlanSliceMs = 8;

    Box &box() const { return box_; }

private:
    // Keeps the set of unsynced keys up to date after a put under the key.
    void noteStored(const QString &key, bool unsynced);

    // Whether the record stored under the key is unsynced and made on this device.
    bool holdsUnsynced(const QString &key) const;
    // Every key of an unsynced online-syncable record, when the box keeps the index.
    std::optional<QSet<QString>> unsyncedKeys() const;

    Box &box_;
    bool recordsCarrySyncFlag_;
    // The unsynced keys while a save runs (see holdsUnsynced).
    mutable std::optional<QSet<QString>> unsyncedCache_;
    KeptKeys keptKeys_;
    // For stage, which may run on the thread pool while the database closes.
    std::shared_ptr<const RecordPreparer> preparer_;
    // Where the staged records of this download wait for the save (see StagingArena).
    std::unique_ptr<StagingArena> staging_;
};

// Writes downloaded records into boxes. Stateless.
class PosCacheManager {
public:
    // Puts every record under its modelId in list order; raises a StateError ("Unable to
    // persist downloaded data.") at the first put that fails.
    void saveToBox(const CacheableRecords &records, DataBox &box) const;
    // saveToBox, then prunes the box to the records' keys; raises a StateError ("Unable to
    // replace downloaded data.") when the prune fails.
    void saveSnapshotToBox(const CacheableRecords &records, DataBox &box) const;
    // The same for staged records (put with putStaged).
    void saveToBox(const StagedRecords &records, DataBox &box) const;
    void saveSnapshotToBox(const StagedRecords &records, DataBox &box) const;
    // saveSnapshotToBox of staged records in one transaction of the box database, its SQLite
    // work on the database's writer thread where the box allows (see PosBoxImpl::snapshotWrites
    // and BoxDatabase::writeInBackground), else here. Raises a StateError ("Unable to persist
    // downloaded data.") when the write fails; the box is then as it was.
    QCoro::Task<> saveSnapshotInBackground(StagedRecords records, DataBox &box) const;
};

// Builds one record from one JSON element of a reply; raises on data it cannot read.
using RecordMapper = std::function<CacheableRecord(const nlohmann::json &)>;

// One request of the start-up download and its progress. An immutable value: progress is
// recorded by replacing it with a copy.
class CacheableRequest {
public:
    using Endpoint = std::function<QString()>;

    CacheableRequest(Endpoint endpoint, std::shared_ptr<DataBox> box, RecordMapper mapper,
                     bool isSingleObject, bool isPaginated, std::optional<QString> saveKey = std::nullopt);

    // The path relative to the back-end's base address, evaluated afresh.
    QString endpoint() const { return (*endpoint_)(); }
    const std::shared_ptr<DataBox> &box() const { return box_; }
    const RecordMapper &mapper() const { return *mapper_; }
    int current() const { return current_; }
    const std::optional<int> &total() const { return total_; }
    const std::optional<QString> &error() const { return error_; }
    bool isSingleObject() const { return isSingleObject_; }
    bool isPaginated() const { return isPaginated_; }
    bool completedFetch() const { return completedFetch_; }
    const std::optional<QString> &saveKey() const { return saveKey_; }
    // The save group: saveKey, or the path when there is none.
    QString saveGroup() const { return saveKey_.value_or(endpoint()); }

    // Work around the save of this request's records, on the interface thread: given the keys
    // of the records it downloaded, before anything is saved, it gives what to do once the
    // whole download is saved (nothing runs when the save fails).
    using AfterSave = std::function<void()>;
    using AroundSave = std::function<AfterSave(const QStringList &keys)>;
    CacheableRequest withAroundSave(AroundSave aroundSave) const;
    const AroundSave *aroundSave() const { return aroundSave_.get(); }

    // A copy with the given values replaced; an error once set stays.
    CacheableRequest copyWith(std::optional<bool> completedFetch = std::nullopt,
                              std::optional<int> current = std::nullopt,
                              std::optional<QString> error = std::nullopt,
                              std::optional<int> total = std::nullopt) const;

    // Same endpoint function object, same box object, and equal current, total and error.
    bool operator==(const CacheableRequest &other) const;
    QString toString() const;

private:
    std::shared_ptr<const Endpoint> endpoint_;
    std::shared_ptr<DataBox> box_;
    std::shared_ptr<const RecordMapper> mapper_;
    std::shared_ptr<const AroundSave> aroundSave_;
    int current_ = 1;
    std::optional<int> total_;
    std::optional<QString> error_;
    bool isSingleObject_ = false;
    bool isPaginated_ = false;
    bool completedFetch_ = false;
    std::optional<QString> saveKey_;
};

} // namespace quillomar
