#pragma once

#include "packages/pos_caching/box_index.h"
#include "packages/pos_caching/box_key.h"
#include "packages/pos_caching/box_text_arena.h"
#include "packages/pos_caching/prepared_record.h"
#include "packages/pos_caching/stored_object.h"
#include "runtime/observable.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quillomar {

class BoxDatabase;

// One named box of the box database: a map from key to value, its keys held in memory in
// ascending key order and written through to the database file.
//
// A typed box holds records of one type id (put a record of another type and the put is
// refused); an untyped box holds JSON values. Reads are synchronous. Writes are synchronous
// too: when put, deleteKeys or clear returns, the change is committed to disk (WAL,
// synchronous=FULL), so it survives a crash or a power cut. A write that fails raises a
// BoxError and leaves both the memory and the file as they were. Inside
// BoxDatabase::transaction the writes commit together at its end; a large write may instead go
// to the database's writer thread (BoxDatabase::writeInBackground).
//
// A typed box keeps its keys and index values in memory and its records in the file: a read
// takes the record's bytes from the file and decodes them. The decoded instance is handed out
// again to every read for as long as anyone holds it (the box itself holds none), so a read
// gives the very instance that was put or read before whenever that instance is still in use,
// and a large box costs little more memory than its keys and index values. Whole-box reads
// (records, values, forEachRecord) decode what is not in use on the thread pool.
//
// When it is opened, a typed box either reads and decodes every record (those that cannot be
// read are quarantined then), or, when the database's index cache applies (see
// BoxIndexCache: the file is exactly as this program left it at its last close), takes its
// keys and index values from the cache and decodes nothing. Such a record is checked by its
// first read instead: when its stored bytes do not read (damage the file system did not
// report, an adapter that now refuses them), it is quarantined as at an opening (logged, its
// bytes moved to the quarantine table untouched), the read gives nullptr as for a missing
// key, a whole-box read leaves it out, and the box's watchers are told. Until that read,
// length, isEmpty, containsKey, keys and the indexes count it. A put record whose bytes do
// not read back is held as it was put and quarantined at the next opening. A record that was
// decoded once in this run (at the opening, when put, or by a read) and fails on a later read
// is a fault of its adapter: the read raises a DecodeError naming the key and leaves the
// stored bytes as they are.
//
// A typed box may keep indexes (see BoxIndex), given when it is opened: values derived from each
// record, kept up to date by every write (and undone with it when a transaction fails), so that
// a question about every record is answered without decoding the box.
//
// A box lives as long as its database; clear empties it without closing it.
class Box {
public:
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    const QString &name() const { return name_; }
    bool isTyped() const { return typeId_.has_value(); }
    // The type id of the records of a typed box.
    std::optional<int> recordTypeId() const { return typeId_; }

    qsizetype length() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    bool containsKey(const BoxKey &key) const { return entries_.count(key) != 0; }
    // Every key in ascending order.
    std::vector<BoxKey> keys() const;
    // Up to count keys in ascending order, from the first one after the given key (from the
    // first key without one): a large box's keys a slice at a time, the box free to change
    // between slices.
    std::vector<BoxKey> keysAfter(const std::optional<BoxKey> &after, std::size_t count) const;

    // ---- typed boxes
    // The record under the key (the very instance that was put or read, while it is in use),
    // or nullptr. A record not yet checked that cannot be read is quarantined (see above) and
    // gives nullptr; a checked one raises a DecodeError.
    RecordPtr record(const BoxKey &key) const;
    template <typename T>
    std::shared_ptr<const T> get(const BoxKey &key) const
    {
        return std::dynamic_pointer_cast<const T>(record(key));
    }
    // Every record in key order. Both this and values decode every record not in use and hand
    // them all out at once: over a large box, forEachRecord costs far less memory.
    std::vector<RecordPtr> records() const;
    template <typename T>
    std::vector<std::shared_ptr<const T>> values() const
    {
        std::vector<std::shared_ptr<const T>> out;
        out.reserve(entries_.size());
        visitRecords([&out](const BoxKey &, const RecordPtr &record) {
            if (auto typed = std::dynamic_pointer_cast<const T>(record))
                out.push_back(std::move(typed));
        });
        return out;
    }
    // Calls f(key, record) for every entry in key order. f must not write to this box. Records
    // are decoded a slice at a time, so the whole box is never in memory at once unless f
    // keeps it.
    template <typename F>
    void forEachRecord(F &&f) const
    {
        visitRecords([&f](const BoxKey &key, const RecordPtr &record) { f(key, record); });
    }
    // forEachRecord over the records that are a T, as f(key, const T &record); the others are
    // passed over.
    template <typename T, typename F>
    void forEachOf(F &&f) const
    {
        visitRecords([&f](const BoxKey &key, const RecordPtr &record) {
            if (const auto *typed = dynamic_cast<const T *>(record.get()))
                f(key, *typed);
        });
    }
    void put(const BoxKey &key, RecordPtr record);
    // Puts a record given in its stored form, as BinaryWriter::writeRecord writes it, and as it
    // reads back (the caller wrote and checked it, for example on the thread pool, so that only
    // the compact bytes waited for the put). The box keeps these very bytes. Raises a
    // DecodeError, writing nothing, when they are not a readable record of the box's type.
    void putStored(const BoxKey &key, const QByteArray &bytes);
    // What prepares records for putPrepared on another thread (the thread pool, for one). It
    // may outlive the box. Raises a BoxError for an untyped box.
    std::shared_ptr<const RecordPreparer> recordPreparer() const;
    // Puts a record made ready by this box's preparer: writes its bytes and its index values,
    // decoding nothing (the preparer read it back). The box keeps these very bytes. A record
    // prepared for another box is checked and put as by putStored.
    void putPrepared(const BoxKey &key, PreparedRecord record);
    // All in one transaction, in list order (a later duplicate key wins).
    void putAll(const std::vector<std::pair<BoxKey, RecordPtr>> &entries);

    // ---- indexes (see BoxIndex); each raises a BoxError for an index the box does not keep
    bool hasIndex(const QString &index) const { return findIndex(index) != nullptr; }
    // Some record gives the value to the index.
    bool indexContains(const QString &index, const QString &value) const;
    // The number of records that give the value to the index.
    qsizetype indexCount(const QString &index, const QString &value) const;
    // The keys of the records that give the value to the index, in ascending order.
    std::vector<BoxKey> indexKeys(const QString &index, const QString &value) const;
    // Calls f(key, value) for every value that a record gives to the index, records in key
    // order. Reads the values kept beside the records: nothing is decoded and the index's
    // look-up table is not built. f must not write to this box.
    template <typename F>
    void forEachIndexValue(const QString &index, F &&f) const
    {
        forEachIndexValueAfter(index, std::nullopt, entries_.size(), std::forward<F>(f));
    }
    // The same walk in slices: from the record after `after` (the first when none), over at
    // most `limit` records. Gives the key of the last record visited while records remain after
    // it, nothing once the walk reached the end.
    template <typename F>
    std::optional<BoxKey> forEachIndexValueAfter(const QString &index, const std::optional<BoxKey> &after,
                                                 std::size_t limit, F &&f) const
    {
        const std::size_t which = indexPosition(index);
        const auto first = after ? entries_.upper_bound(*after) : entries_.begin();
        auto record = first;
        for (std::size_t walked = 0; record != entries_.end() && walked < limit; ++record, ++walked) {
            for (auto it = record->second.indexed.begin(); it != record->second.indexed.end(); ++it) {
                if (it.index() == which)
                    f(record->first, (*it).value);
            }
        }
        if (record == entries_.end())
            return std::nullopt;
        return record == first ? after : std::optional<BoxKey>(std::prev(record)->first);
    }

    // The same walk over one record: calls f(value) for each value the record under the key
    // gives to the index. False when the box holds no such key.
    template <typename F>
    bool forIndexValuesOf(const QString &index, const BoxKey &key, F &&f) const
    {
        const std::size_t which = indexPosition(index);
        const auto record = entries_.find(key);
        if (record == entries_.end())
            return false;
        for (auto it = record->second.indexed.begin(); it != record->second.indexed.end(); ++it) {
            if (it.index() == which)
                f((*it).value);
        }
        return true;
    }

    // ---- the log of index changes
    // A reader that keeps what it read of the indexes (the catalogue keeps 120,000 rows) asks
    // what changed since instead of reading everything again. Every write that gives a key
    // other index values than it had (a put of changed values, a new key, a deleted one) is
    // logged; a key written again with the same values is not (a download that writes every
    // record again logs only what it changed). The log lives as long as the box's contents:
    // a reopened box, a clear and a rolled-back transaction start a new one.
    // Where the log stands now.
    IndexMark indexMark() const { return {logId_, logStart_ + indexLog_.size()}; }
    // The keys whose index values changed since the mark (present now or not), each once, in
    // ascending order; nothing when the log cannot tell (the mark is of another log, or older
    // than what it keeps: it keeps about as many changes as a quarter of the box, beyond which
    // reading everything costs little more).
    std::optional<std::vector<BoxKey>> indexChangesSince(const IndexMark &mark) const;

    // ---- untyped boxes
    std::optional<nlohmann::json> value(const BoxKey &key) const;
    std::vector<nlohmann::json> jsonValues() const;
    void putValue(const BoxKey &key, const nlohmann::json &value);
    void putValues(const std::vector<std::pair<BoxKey, nlohmann::json>> &entries);

    // ---- every box
    void deleteKey(const BoxKey &key);
    // All in one transaction; keys that are not present are skipped.
    void deleteKeys(const std::vector<BoxKey> &keys);
    // Empties the box; it stays open.
    void clear();
    // Moves the value under the key, its stored bytes untouched, out of the box into the
    // quarantine table (see BoxDatabase::quarantinedRecords), for a value that its reader
    // cannot use. A key that is not present is skipped. Raises a BoxError when the move
    // fails, leaving the value where it was.
    void quarantine(const BoxKey &key, const QString &reason);
    // Every write is already on disk when it returns; kept for callers that ask for it.
    void flush() const {}

    // ---- change stream
    // onChange runs once for every put, delete, quarantine or clear of this box (once for all
    // that a background write changed in it), on a later turn of the event loop (never inside
    // the write), until the returned handle is destroyed.
    // A notice posted before the handle ended is dropped.
    ObservableSubscription watch(std::function<void()> onChange);

private:
    friend class BoxDatabase;
    using IndexedValue = quillomar::IndexedValue;
    // A record's key under one of its values. An index keeps its pairs ordered by the value's
    // hash first, so that comparing two is mostly comparing two numbers; the keys of a value
    // are neighbours, in ascending order.
    struct IndexPair {
        std::size_t hash;
        QString value;
        BoxKey key;
    };
    struct IndexPairOrder {
        bool operator()(const IndexPair &a, const IndexPair &b) const;
    };
    // An index's pairs come from a pool of its own: far fewer allocations than one per pair,
    // which counts when a large box is opened. What a clear or delete frees goes back to the
    // pool for the index's next pairs.
    using IndexPairs = std::pmr::set<IndexPair, IndexPairOrder>;
    struct Index {
        explicit Index(BoxIndex definition)
            : definition(std::move(definition)),
              memory(std::make_unique<std::pmr::unsynchronized_pool_resource>()),
              pairs(memory.get())
        {
        }
        BoxIndex definition;
        std::unique_ptr<std::pmr::memory_resource> memory;
        // Built from the entries' values when the index is first asked (so that opening a
        // large box does not wait for it), then kept up to date by every write.
        mutable IndexPairs pairs;
        mutable bool built = false;
    };
    struct Entry {
        // Typed box: the record's stored bytes while they are not yet committed to the file (a
        // put inside a transaction) or while they do not read back (see pinned). Otherwise
        // empty: the bytes are in the file, read when the record is decoded, so that a large
        // box costs its keys and index values in memory, not its records.
        QByteArray bytes;
        // Typed box: the row of the file that holds the record, 0 when not known (the key finds
        // it then). A hint only: the row is read by it when its key is still the entry's.
        mutable qint64 rowId = 0;
        // Typed box: the record was decoded in this run (at the opening, when put, or by a
        // read). One taken from the index cache is not, until its first read: if that read
        // fails, the record is quarantined (as the opening would have done), where a later
        // failure of a checked record is a fault of its adapter and raises.
        mutable bool checked = true;
        // Typed box: the decoded instance while anyone holds it.
        mutable std::weak_ptr<const StoredObject> record;
        // Typed box: a put record whose bytes do not read back, held as it was put.
        RecordPtr pinned;
        // Typed box: the record's values in the box's indexes, kept in the box's arena.
        PackedIndexValues indexed;
        // Untyped box: the value.
        nlohmann::json json;
    };
    using EntryMap = std::map<BoxKey, Entry>;

    Box(BoxDatabase &database, QString name, qint64 boxId, std::optional<int> typeId);

    void requireTyped(const char *operation) const;
    void requireUntyped(const char *operation) const;
    void putEncoded(const BoxKey &key, const QByteArray &bytes, Entry entry);
    // Memory changes (the database keeps what it needs to undo them).
    void setEntry(const BoxKey &key, Entry entry);
    void eraseEntry(const BoxKey &key);
    void attach(const BoxKey &key, const Entry &entry) const;
    // Sets the box's indexes, at its opening.
    void setIndexes(std::vector<BoxIndex> indexes);
    // The record's values in every index of the box. Raises a BoxError when an index fails.
    std::vector<IndexedValue> indexValues(const BoxKey &key, const StoredObject &record) const
    {
        return preparer_->indexValues(key, record);
    }
    void addToIndexes(const BoxKey &key, const Entry &entry);
    // Builds the index from every entry's values at once (quicker than one at a time).
    void build(const Index &index) const;
    void removeFromIndexes(const BoxKey &key, const Entry &entry);
    const Index *findIndex(const QString &name) const;
    // The index's position among the box's indexes; raises a BoxError for an unknown one.
    std::size_t indexPosition(const QString &name) const;
    // The index's pairs, built first when they are not yet.
    const IndexPairs &requireIndex(const QString &name) const;
    // The first of the value's pairs, or where they would be.
    static IndexPairs::const_iterator firstOf(const IndexPairs &pairs, const QString &value);
    void detach(const BoxKey &key, const Entry &entry) const;
    // The entry's record, decoded when no instance of it is in use.
    RecordPtr materialize(const BoxKey &key, const Entry &entry) const;
    // Makes a freshly decoded record the entry's instance and hands it out.
    RecordPtr adopt(const BoxKey &key, const Entry &entry, RecordPtr decoded) const;
    [[noreturn]] void failDecode(const BoxKey &key, const QString &reason) const;
    // A record read from the file that cannot be decoded: quarantined now, or once the whole-box
    // read in progress has finished.
    void setAside(const BoxKey &key, const QString &reason) const;
    void quarantineUnreadable() const;
    void visitRecords(const std::function<void(const BoxKey &, const RecordPtr &)> &f) const;
    // Posts one change notice to every watcher.
    void notifyWatchers() const;
    // Logs a change of the key's index values (boxes without indexes log nothing).
    void logIndexChange(const BoxKey &key);
    // Starts a new log: every earlier mark asks for a full read.
    void restartIndexLog();

    BoxDatabase &database_;
    QString name_;
    qint64 boxId_;
    std::optional<int> typeId_;
    EntryMap entries_;
    // The texts of the keys and index values of the entries (and of their undo records).
    TextArena texts_;
    std::vector<Index> indexes_;
    // Typed box: works out index values (here and on the pool) and prepares records.
    std::shared_ptr<const RecordPreparer> preparer_;
    // Shared with the posted notices, so a notice finds out whether its watcher is still there.
    std::shared_ptr<std::map<int, std::function<void()>>> watchers_ =
        std::make_shared<std::map<int, std::function<void()>>>();
    int nextWatcher_ = 0;
    // The log of index changes: change logStart_ + i + 1 is indexLog_[i].
    std::shared_ptr<const int> logId_ = std::make_shared<const int>(0);
    std::uint64_t logStart_ = 0;
    std::vector<BoxKey> indexLog_;
    // Whole-box reads in progress, and the unreadable records they met.
    mutable int visiting_ = 0;
    mutable std::vector<std::pair<BoxKey, QString>> unreadable_;
};

} // namespace quillomar
