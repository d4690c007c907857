#pragma once

#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_index_cache.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class QThreadPool;

namespace quillomar {

class AdapterRegistry;
class DecodeCache;

// Writes to boxes of one database gathered for BoxDatabase::writeInBackground: puts of records
// made ready by their box's own preparer (see Box::recordPreparer), and deletes, carried out in
// the order they were added (a later write of a key wins).
class BoxWriteBatch {
public:
    // Whether put takes the record: one prepared by this box's own preparer, under a key a box
    // can hold. Any other goes through Box::put or Box::putPrepared.
    static bool accepts(const Box &box, const BoxKey &key, const PreparedRecord &record);
    // Adds the put of the record (its bytes move into the batch). Raises a BoxError for a
    // record that accepts refuses.
    void put(Box &box, const BoxKey &key, PreparedRecord record);
    void remove(Box &box, const BoxKey &key);
    // Drops every write to the box under a key for which drop is true.
    void dropWrites(const Box &box, const std::function<bool(const BoxKey &)> &drop);
    bool isEmpty() const { return writes_.empty(); }
    void reserve(std::size_t writes) { writes_.reserve(writes); }

private:
    friend class BoxDatabase;
    struct Write {
        Box *box;
        BoxKey key;
        bool remove = false;
        QByteArray bytes;
        std::vector<IndexedValue> indexed;
        qint64 boxId = 0;
        qint64 rowId = 0; // given by the file when the row is written
    };
    std::vector<Write> writes_;
};

// A stored value that could not be read when its box was opened. Its bytes were moved out of
// the box into the quarantine table, untouched, so that nothing is ever dropped.
struct QuarantinedRecord {
    QString box;
    QString key;
    QByteArray bytes;
    QString reason;
    QString quarantinedAt;
};

// The box database: one SQLite file (WAL journal, synchronous=FULL, held exclusively by this
// process) holding every box, each in a table of its own ("box_" and its number in the table
// "boxes"; the table "quarantine" keeps unreadable values). Boxes are opened by name, each typed (records of one type id,
// encoded by the registry's adapters) or untyped (JSON values).
//
// Opening a box reads all its values and decodes each once: an untyped box keeps the JSON
// values, a typed box its keys and index values (the records stay in the file; see Box). A
// value that cannot be decoded (damaged bytes, a record type without an adapter, a record of
// another type than the box holds) does not stop the opening: it is moved to the quarantine
// table, logged, and left out of the box.
//
// A large typed box opens without reading its records when the index cache applies (see
// BoxIndexCache): the database writes its large typed boxes' keys and index values beside the
// file when it is closed, and the next opening of the unchanged file takes them from there.
// A record that does not read is then found by the read that meets it (see Box).
//
// Everything happens on one thread, except the SQLite work of a background write (see
// writeInBackground).
class BoxDatabase {
public:
    // Opens the file, creating it when needed (readable and writable by its owner only).
    // Raises a BoxOpenError, with what the user can do about it, when the file cannot be opened:
    // held by another process, read-only, in a folder that refuses writing, or damaged. A
    // damaged file is first moved aside beside itself ("<file>.damaged-<UTC time>", its journal
    // files with it), never deleted, and the error says where it went.
    static std::unique_ptr<BoxDatabase> open(const QString &filePath,
                                             std::shared_ptr<const AdapterRegistry> registry);
    ~BoxDatabase();
    BoxDatabase(const BoxDatabase &) = delete;
    BoxDatabase &operator=(const BoxDatabase &) = delete;

    // Opens a typed box (or returns it when already open with that type) keeping the indexes
    // (see BoxIndex; their values are computed while the box is read). Raises a BoxError when
    // the box is open with another type or without one of the indexes, when two indexes share
    // a name, or when an index fails on a stored record.
    Box &openBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes = {});
    // Opens a typed box as openBox does; when the index cache holds the box, its keys and index
    // values are read on the thread pool while this thread goes on, and the box is ready at its
    // first use: box, findBox and openBox wait for it (and decode it, as openBox would, when the
    // cache's rows do not read). A start thus opens its large boxes side by side, and its first
    // screen waits only for those it reads.
    void startOpeningBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes = {});
    // Ends once every box started on the pool has been read, the calling thread's event loop
    // turning meanwhile: what then reaches for the boxes finds them ready rather than holding
    // its thread until they are. The database may close meanwhile. A reading that failed is
    // left to the box's first use, as before.
    QCoro::Task<> whenBoxesRead() const;
    // Opens an untyped box of JSON values (or returns it when already open).
    Box &openUntypedBox(const QString &name);
    bool isBoxOpen(const QString &name) const;
    // Whether the open box holds no record. A box still being read from the index cache answers
    // from its cached number of rows at once, without waiting for the reading to end (the cache
    // is only used while it matches the database, so a box read again from its table instead
    // holds the same rows). Raises a BoxError when the box is not open.
    bool isBoxEmpty(const QString &name) const;
    // The open box; raises a BoxError when it is not open.
    Box &box(const QString &name) const;
    Box *findBox(const QString &name) const;

    // Runs work so that every box write inside it commits as one transaction at its end: all of
    // it is on disk, or (when work raises, or a write fails) none of it is, in the file and in
    // memory, and the error goes on to the caller. Transactions may nest; the outermost one
    // commits. work must not suspend (no co_await inside): it runs to its end synchronously.
    void transaction(const std::function<void()> &work);
    bool inTransaction() const { return transactionDepth_ > 0; }

    // Carries out the batch as one transaction on the database's own writer thread, so that a
    // large write (a start-up download's hundreds of megabytes) leaves the interface thread
    // free while SQLite inserts and commits. All of it is on disk, or (when a write fails) none
    // of it is, and the error goes on to the caller. Once it is committed, the boxes take the
    // new entries and index values on this thread, all at once, and each changed box tells its
    // watchers once.
    //
    // Meanwhile the boxes answer as before the write: length, keys and index queries give the
    // old content. Anything that needs the file or changes a box (a record read, a whole-box
    // read, a put, a delete, a transaction, opening a box, closing the database) first waits
    // for the write to end and takes its changes (see settle), so no one sees a box half
    // written, nor the file and the boxes disagreeing. Starts outside transactions; one write
    // at a time (a second waits for the first).
    QCoro::Task<> writeInBackground(BoxWriteBatch batch);
    // Waits for the background write in progress, if any, to end and brings the boxes up to
    // date with it (nothing changes when it failed).
    void settle();

    std::vector<QuarantinedRecord> quarantinedRecords() const;
    // "ok" when SQLite finds the file sound, otherwise its findings.
    QString integrityCheck() const;
    // The value of a read-only pragma such as "journal_mode" or "synchronous".
    QString pragma(const QString &name) const;

    const QString &filePath() const { return filePath_; }
    const AdapterRegistry &registry() const { return *registry_; }
    // The same registry, for work on the thread pool that may outlive this database (writing a
    // record's stored form ahead of its put). Adapters only read it.
    std::shared_ptr<const AdapterRegistry> sharedRegistry() const { return registry_; }

private:
    friend class Box;
    struct Statement;
    struct BackgroundWrite;
    struct Undo {
        Box *box;
        bool wasClear = false;
        std::optional<BoxKey> key;
        std::optional<Box::Entry> previous;
        Box::EntryMap clearedEntries;
        std::vector<Box::IndexPairs> clearedIndexPairs;
        std::vector<bool> clearedIndexBuilt;
    };

    BoxDatabase(sqlite3 *db, QString filePath, std::shared_ptr<const AdapterRegistry> registry);

    struct Unreadable {
        qint64 rowId;
        QString key;
        QString reason;
    };

    Box &openBoxWithType(const QString &name, std::optional<int> typeId,
                         std::vector<BoxIndex> indexes = {}, bool inBackground = false);
    qint64 boxIdFor(const QString &name);
    // Reads a box's entries at its opening: from the index cache when it holds the box, else by
    // decoding every stored row (what does not read goes to the quarantine).
    void loadBox(Box &box);
    struct RowSlot;
    // True when the index cache held the box and its rows read.
    bool loadFromIndexCache(Box &box);
    // The box's rows as (row id, rank in key order) pairs, by row id.
    std::vector<std::pair<qint64, std::size_t>> storedKeyOrder(const Box &box);
    // Every stored row of the box decoded, one slot per rank; a row that cannot even be placed
    // is added to unreadable.
    std::vector<RowSlot> decodeStoredRows(Box &box, const std::vector<std::pair<qint64, std::size_t>> &rankOf,
                                          std::vector<Unreadable> &unreadable);
    // The decoded rows into the box's entries, in key order; those that did not decode, or
    // repeat a key, are added to unreadable.
    void placeDecodedRows(Box &box, std::vector<RowSlot> &slots, std::vector<Unreadable> &unreadable);
    // The box's section of the index cache, taken out of it, when it was kept for the box's
    // type and indexes.
    std::optional<BoxIndexCache::Section> takeCachedSection(const Box &box);
    // Fills the box's entries from its section of the index cache; false when its rows do not
    // read (some entries may then be in the box). Touches nothing but the box and the mapped
    // cache, so it may run on the thread pool while nothing else reaches the box.
    bool readCachedBox(Box &box, const BoxIndexCache::Section &section) const;
    // The same for a box the calling thread waits on: the section's second half is read on the
    // thread pool meanwhile, into entries and texts of its own that join the box's after.
    bool readCachedBoxInHalves(Box &box, const BoxIndexCache::Section &section) const;
    // Adds the section's rows to the entries, their keys and values kept in the arena.
    bool readCachedRows(const BoxIndexCache::Section &section, Box::EntryMap &entries, TextArena &texts) const;
    // Waits for the box's reading on the pool, if it is under way, and completes its opening.
    void finishOpening(const Box &box) const;
    void finishAllOpenings();
    // Lets the mapped index cache go once every box it held has been read.
    void releaseReadCache();
    void moveToQuarantine(const Box &box, const std::vector<Unreadable> &rows);

    // The stored bytes of a typed box's entry (by its row when that still holds the key, else
    // by the key), or nothing when the file holds no row for the key. Raises a BoxError when
    // the file cannot be read.
    std::optional<QByteArray> readStoredBytes(const Box &box, const BoxKey &key, const Box::Entry &entry);
    // After a commit: the records put are in the file, so the box need not hold their bytes.
    void releaseCommittedBytes();
    // At the close: the large typed boxes' keys and index values, for the next opening.
    void saveIndexCache();

    // Row writes (inside a transaction). upsertRow gives the row's id.
    qint64 upsertRow(qint64 boxId, const BoxKey &key, const QByteArray &bytes);
    void deleteRow(qint64 boxId, const BoxKey &key);
    void copyRowToQuarantine(const Box &box, const BoxKey &key, const QString &reason);
    void deleteAllRows(qint64 boxId);

    // Memory changes inside a transaction record how to undo them.
    void noteChange(Box &box, const BoxKey &key, std::optional<Box::Entry> previous);
    void noteClear(Box &box, Box::EntryMap cleared, std::vector<Box::IndexPairs> clearedPairs,
                   std::vector<bool> clearedBuilt);
    void undoMemoryChanges();
    // On the writer thread: the batch's rows, in one transaction (rolled back on a failure,
    // which it records).
    static void runBackgroundWrite(sqlite3 *db, BackgroundWrite &write);
    // On the writer thread, once the write is committed: the next content of each box that
    // takes many entries (the writes in key order are given by their positions).
    static void makeNextContents(BackgroundWrite &write, const std::vector<std::size_t> &order);
    // On this thread, once the write committed: the boxes take its entries.
    void applyBackgroundWrite(BackgroundWrite &write);
    // Drops the undo records of a transaction that has ended.
    void forgetUndo();
    // Shares repeated texts and nested records among the records that reads decode on this
    // thread.
    DecodeCache &readCache() const;

    void exec(const char *sql);
    void exec(const QByteArray &sql);
    [[noreturn]] void fail(const QString &what) const;
    // A write of the current transaction failed: it can no longer commit.
    [[noreturn]] void failWrite(const QString &what);
    std::unique_ptr<Statement> prepare(const QByteArray &sql);
    Statement &statement(int which, const char *sql);
    // A statement on one box's table ("$table" in sql stands for it).
    Statement &boxStatement(qint64 boxId, int which, const char *sql);
    static QByteArray boxTable(qint64 boxId);

    sqlite3 *db_;
    QString filePath_;
    std::shared_ptr<const AdapterRegistry> registry_;
    std::map<QString, std::unique_ptr<Box>> boxes_;
    std::vector<std::unique_ptr<Statement>> statements_;
    std::map<std::pair<qint64, int>, std::unique_ptr<Statement>> boxStatements_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
    std::vector<Undo> undo_;
    mutable std::unique_ptr<DecodeCache> readCache_;
    // The index cache found when the file was opened (see BoxIndexCache): the boxes not yet
    // opened, and the file's state it was written for (none when there was no usable cache).
    std::uint64_t cacheStamp_ = 0;
    BoxIndexCache::Contents cachedBoxes_;
    std::optional<BoxIndexCache::FileState> cachedState_;
    // A large box was opened by decoding it, so the cache misses it.
    bool decodedLargeBox_ = false;
    // The background write in progress (see writeInBackground), and the thread it runs on.
    std::shared_ptr<BackgroundWrite> background_;
    std::unique_ptr<QThreadPool> writer_;
    // Gone with the database: a background write's caller finds out that it closed meanwhile.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    // The boxes whose keys and index values the pool is reading from the index cache (see
    // startOpeningBox): each is in boxes_ already and is finished before anything reaches it.
    // Opening a box is no change the database's users see, hence mutable.
    struct Opening {
        QFuture<bool> reading;
        std::uint32_t rows = 0; // as the cache counts them
    };
    mutable std::map<const Box *, Opening> opening_;
};

} // namespace quillomar
