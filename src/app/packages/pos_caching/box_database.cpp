#include "packages/pos_caching/box_database.h"

#include "packages/cache_storage/atomic_file.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/decode_cache.h"
#include "packages/pos_caching/stored_value_decoding.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHashFunctions>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace quillomar {

namespace {

enum StatementId {
    SelectBoxId,
    InsertBox,
    StatementCount,
};

// Statements of one box's table.
enum BoxStatementId {
    UpsertEntry,
    DeleteEntry,
    DeleteBoxEntries,
    SelectBoxEntries,
    SelectKeyOrder,
    CopyToQuarantine,
    DeleteEntryByRowId,
    CopyKeyToQuarantine,
    SelectValueByRowId,
    SelectValueByKey,
};

// Typed boxes of at least this many records are kept in the index cache: a smaller one is
// decoded whole at its opening in a few milliseconds.
constexpr std::size_t kIndexCacheFrom = 1000;

constexpr int kSchemaVersion = 1;

// A background write of at least this many entries of one box drops the box's built indexes
// (see BoxDatabase::applyBackgroundWrite).
constexpr std::size_t kRebuildIndexesFrom = 1000;

// The key column holds whole numbers as SQLite integers and texts as SQLite text, so the two
// kinds of key never meet.
void bindKey(sqlite3_stmt *stmt, int index, const BoxKey &key)
{
    if (key.isNumber()) {
        sqlite3_bind_int64(stmt, index, sqlite3_int64(key.number()));
    } else {
        const QByteArray utf8 = key.text().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

BoxKey keyFromColumn(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
        if (n < 0 || n > sqlite3_int64(0xFFFFFFFFu))
            throw DecodeError("A stored key number out of range");
        return BoxKey(std::uint32_t(n));
    }
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        if (!QByteArrayView(text, size).isValidUtf8())
            throw DecodeError("A stored key that is not valid UTF-8");
        return BoxKey(QString::fromUtf8(text, size));
    }
    default:
        throw DecodeError("A stored key that is neither a number nor a text");
    }
}

// What the user can do about a failure to open the file, from SQLite's extended result code.
BoxOpenError::Reason openFailureReason(int code)
{
    switch (code) {
    case SQLITE_READONLY_DIRECTORY:
        return BoxOpenError::Reason::NotWritable;
    default:
        break;
    }
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return BoxOpenError::Reason::InUse;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return BoxOpenError::Reason::Damaged;
    case SQLITE_READONLY:
        return BoxOpenError::Reason::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return BoxOpenError::Reason::NotWritable;
    default:
        return BoxOpenError::Reason::Other;
    }
}

// Moves a database file that SQLite cannot read aside, with its journal files under the same
// time stamp, so that the next start begins with a new file while the unsent sales in the old
// one stay for support. It runs while the connection is still open: closing it would delete a
// write-ahead log that may hold the last committed sales. When the folder refuses the move, the
// error becomes one about the folder: nothing is deleted.
void keepDamagedFileAside(const QString &file, BoxOpenError &error)
{
    const QString aside = AtomicFile::setAside(file);
    if (aside.isEmpty()) {
        error = BoxOpenError(BoxOpenError::Reason::NotWritable, QFileInfo(file).absolutePath().toStdString(),
                             std::string(error.what()) + "; the file could not be moved aside");
        return;
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = file + QLatin1String(suffix);
        if (QFile::exists(companion) && !QFile::rename(companion, aside + QLatin1String(suffix)))
            qWarning().noquote() << "box database: could not move" << companion << "aside";
    }
    qWarning().noquote() << "box database:" << error.what() << "- the file was kept as" << aside;
    error.setKeptAs(aside.toStdString());
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

} // namespace

struct BoxDatabase::Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
    // Clears the bindings and readies the statement for its next use.
    sqlite3_stmt *fresh()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
};

std::unique_ptr<BoxDatabase> BoxDatabase::open(const QString &filePath,
                                               std::shared_ptr<const AdapterRegistry> registry)
{
    if (!registry)
        throw BoxError("A box database needs an adapter registry");
    // Read before SQLite opens the file: the cache is for the file as the last close left it.
    const std::uint64_t cacheStamp = BoxIndexCache::stampOf(*registry);
    const auto cachedState = BoxIndexCache::stateOf(filePath);
    BoxIndexCache::Contents cachedBoxes = BoxIndexCache::load(filePath, cacheStamp);
    sqlite3 *db = nullptr;
    const std::string file = filePath.toStdString();
    const std::string folder = QFileInfo(filePath).absolutePath().toStdString();
    const int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                       | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        const auto reason = openFailureReason(code);
        throw BoxOpenError(reason, reason == BoxOpenError::Reason::NotWritable ? folder : file,
                           "Cannot open the box database " + file + ": " + message.toStdString());
    }
    sqlite3_extended_result_codes(db, 1);
    // SQLite falls back to reading when the file may not be written; every sale would then
    // fail to save, so the till does not start on it.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw BoxOpenError(BoxOpenError::Reason::ReadOnly, file,
                           "The box database " + file + " is read-only");
    }
    // Owner only, before the first write: SQLite gives its WAL file the database file's mode.
    // (Only when it is not so already: a change of mode is a change of the file's state.)
    // (Qt reports the owner's rights twice, as ReadOwner and ReadUser: only the others count.)
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                        | QFileDevice::ExeOwner;
    if (QFile::permissions(filePath) & others)
        QFile::setPermissions(filePath, QFile::permissions(filePath) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    std::unique_ptr<BoxDatabase> database(new BoxDatabase(db, filePath, std::move(registry)));
    database->cacheStamp_ = cacheStamp;
    if (!cachedBoxes.isEmpty()) {
        database->cachedBoxes_ = std::move(cachedBoxes);
        database->cachedState_ = cachedState;
    }

    try {
        // One process owns the file: the boxes are held in memory, so a second writer would
        // make them disagree with the file. With the lock held for the whole run, WAL needs no
        // shared memory file either.
        database->exec("PRAGMA locking_mode=EXCLUSIVE");
        sqlite3_busy_timeout(db, 2000);
        if (database->pragma(QStringLiteral("journal_mode=WAL")) != QLatin1String("wal"))
            database->fail(QStringLiteral("The WAL journal cannot be used"));
        // A commit returns only once the WAL is synced: a write that returned survives power loss.
        database->exec("PRAGMA synchronous=FULL");

        database->transaction([&] {
            database->exec("CREATE TABLE IF NOT EXISTS boxes ("
                           " id INTEGER PRIMARY KEY,"
                           " name TEXT NOT NULL UNIQUE)");
            database->exec("CREATE TABLE IF NOT EXISTS quarantine ("
                           " id INTEGER PRIMARY KEY,"
                           " box TEXT NOT NULL,"
                           " key,"
                           " value BLOB,"
                           " reason TEXT NOT NULL,"
                           " quarantined_at TEXT NOT NULL)");
            if (database->pragma(QStringLiteral("user_version")).toInt() == 0)
                database->exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        });
    } catch (const BoxError &error) {
        const auto reason = openFailureReason(sqlite3_extended_errcode(db));
        const std::string what = reason == BoxOpenError::Reason::InUse
                                     ? "The box database " + file + " is held by another process (" + error.what() + ")"
                                     : std::string(error.what());
        BoxOpenError failure(reason, reason == BoxOpenError::Reason::NotWritable ? folder : file, what);
        if (reason == BoxOpenError::Reason::Damaged)
            keepDamagedFileAside(filePath, failure);
        throw failure;
    }
    return database;
}

BoxDatabase::BoxDatabase(sqlite3 *db, QString filePath,
                         std::shared_ptr<const AdapterRegistry> registry)
    : db_(db), filePath_(std::move(filePath)), registry_(std::move(registry))
{
    statements_.resize(StatementCount);
}

BoxDatabase::~BoxDatabase()
{
    try {
        finishAllOpenings();
    } catch (const std::exception &error) {
        qWarning().noquote() << "box database: a box could not be opened:" << error.what();
    }
    // A background write still running ends first (its boxes take what it committed), so that
    // the close finds the file and the boxes agreeing.
    settle();
    writer_.reset();
    readCache_.reset();
    statements_.clear();
    boxStatements_.clear();
    sqlite3_close_v2(db_);
    // Once the file is closed (its journal folded into it), so that the cache names its state.
    try {
        saveIndexCache();
    } catch (const std::exception &error) {
        BoxIndexCache::remove(filePath_);
        qWarning().noquote() << "box database: the index cache could not be written:" << error.what();
    }
    boxes_.clear();
}

void BoxDatabase::saveIndexCache()
{
    // The file as the cache that was read describes it, and every large box came from there:
    // that cache still holds.
    if (cachedState_ && !decodedLargeBox_ && BoxIndexCache::stateOf(filePath_) == cachedState_)
        return;
    BoxIndexCache::Writer cache;
    for (const auto &[name, box] : boxes_) {
        if (!box->typeId_ || box->entries_.size() < kIndexCacheFrom)
            continue;
        // A record held as it was put is quarantined by the next opening, which must decode.
        const bool pinned = std::any_of(box->entries_.begin(), box->entries_.end(),
                                        [](const auto &entry) { return entry.second.pinned != nullptr; });
        if (pinned)
            continue;
        std::vector<QString> indexNames;
        for (const auto &index : box->indexes_)
            indexNames.push_back(index.definition.name);
        cache.beginSection(name, *box->typeId_, indexNames, box->entries_.size());
        for (const auto &[key, entry] : box->entries_) {
            cache.row(key, entry.rowId, entry.indexed.size());
            for (const auto &[index, value] : entry.indexed)
                cache.value(std::uint32_t(index), value);
        }
        cache.endSection();
    }
    if (cache.isEmpty())
        BoxIndexCache::remove(filePath_);
    else
        cache.save(filePath_, cacheStamp_);
}

void BoxDatabase::fail(const QString &what) const
{
    throw BoxError(what.toStdString() + ": " + sqlite3_errmsg(db_));
}

void BoxDatabase::failWrite(const QString &what)
{
    if (transactionDepth_ > 0)
        transactionFailed_ = true;
    fail(what);
}

void BoxDatabase::exec(const QByteArray &sql)
{
    exec(sql.constData());
}

void BoxDatabase::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        if (transactionDepth_ > 0)
            transactionFailed_ = true;
        throw BoxError(std::string("SQLite refused \"") + sql + "\": " + message);
    }
}

std::unique_ptr<BoxDatabase::Statement> BoxDatabase::prepare(const QByteArray &sql)
{
    auto statement = std::make_unique<Statement>();
    if (sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement->stmt, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("Cannot prepare a statement"));
    return statement;
}

BoxDatabase::Statement &BoxDatabase::statement(int which, const char *sql)
{
    auto &slot = statements_[std::size_t(which)];
    if (!slot)
        slot = prepare(QByteArray(sql));
    return *slot;
}

BoxDatabase::Statement &BoxDatabase::boxStatement(qint64 boxId, int which, const char *sql)
{
    auto &slot = boxStatements_[{boxId, which}];
    if (!slot) {
        // Table names are made of the box's number only, never of its name.
        slot = prepare(QByteArray(sql).replace("$table", boxTable(boxId)));
    }
    return *slot;
}

QByteArray BoxDatabase::boxTable(qint64 boxId)
{
    return "box_" + QByteArray::number(boxId);
}

QString BoxDatabase::pragma(const QString &name) const
{
    const_cast<BoxDatabase *>(this)->settle();
    static const QRegularExpression allowed(QStringLiteral("^[a-z_]+(=[A-Za-z0-9_]+)?$"));
    if (!allowed.match(name).hasMatch())
        throw BoxError("Not a pragma name: " + name.toStdString());
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "PRAGMA " + name.toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail("Cannot read the pragma " + name);
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = columnText(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("Cannot read the pragma " + name);
    return value;
}

QString BoxDatabase::integrityCheck() const
{
    const_cast<BoxDatabase *>(this)->settle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Cannot check the database"));
    QStringList findings;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        findings << columnText(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return QStringLiteral("check failed: ") + QString::fromUtf8(sqlite3_errmsg(db_));
    return findings.join(QLatin1Char('\n'));
}

std::vector<QuarantinedRecord> BoxDatabase::quarantinedRecords() const
{
    const_cast<BoxDatabase *>(this)->settle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT box, key, value, reason, quarantined_at FROM quarantine"
                           " ORDER BY id",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("Cannot read the quarantine"));
    std::vector<QuarantinedRecord> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QuarantinedRecord record;
        record.box = columnText(stmt, 0);
        record.key = columnText(stmt, 1);
        record.bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 2)),
                                  sqlite3_column_bytes(stmt, 2));
        record.reason = columnText(stmt, 3);
        record.quarantinedAt = columnText(stmt, 4);
        out.push_back(std::move(record));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("Cannot read the quarantine"));
    return out;
}

// ---- boxes ---------------------------------------------------------------------------------

Box &BoxDatabase::openBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes)
{
    if (recordTypeId < 0 || recordTypeId > AdapterRegistry::kMaxTypeId)
        throw BoxError("Type id " + std::to_string(recordTypeId) + " is outside 0 to 223");
    return openBoxWithType(name, recordTypeId, std::move(indexes));
}

void BoxDatabase::startOpeningBox(const QString &name, int recordTypeId, std::vector<BoxIndex> indexes)
{
    if (recordTypeId < 0 || recordTypeId > AdapterRegistry::kMaxTypeId)
        throw BoxError("Type id " + std::to_string(recordTypeId) + " is outside 0 to 223");
    openBoxWithType(name, recordTypeId, std::move(indexes), true);
}

Box &BoxDatabase::openUntypedBox(const QString &name)
{
    return openBoxWithType(name, std::nullopt);
}

Box &BoxDatabase::openBoxWithType(const QString &name, std::optional<int> typeId,
                                  std::vector<BoxIndex> indexes, bool inBackground)
{
    if (Box *open = findBox(name)) {
        if (open->recordTypeId() != typeId)
            throw BoxError("The box " + name.toStdString() + " is open with another type");
        for (const auto &index : indexes) {
            if (!open->hasIndex(index.name))
                throw BoxError("The box " + name.toStdString() + " is open without the index "
                               + index.name.toStdString());
        }
        return *open;
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i].values)
            throw BoxError("The index " + indexes[i].name.toStdString() + " has no function");
        for (std::size_t j = 0; j < i; ++j) {
            if (indexes[j].name == indexes[i].name)
                throw BoxError("Two indexes of the box " + name.toStdString() + " are named "
                               + indexes[i].name.toStdString());
        }
    }
    if (name.isEmpty() || !name.isValidUtf16())
        throw BoxError("Not a box name");
    if (inTransaction())
        throw BoxError("Boxes are opened outside transactions");
    settle();
    const qint64 boxId = boxIdFor(name);
    std::unique_ptr<Box> box(new Box(*this, name, boxId, typeId));
    box->setIndexes(std::move(indexes));
    std::optional<BoxIndexCache::Section> section;
    if (inBackground)
        section = takeCachedSection(*box);
    if (section) {
        Box *reading = box.get();
        opening_.emplace(reading, QtConcurrent::run([this, reading, section = std::move(*section)] {
            return readCachedBox(*reading, section);
        }));
    } else {
        loadBox(*box);
    }
    Box &ref = *box;
    boxes_.emplace(name, std::move(box));
    return ref;
}

void BoxDatabase::finishOpening(const Box &box) const
{
    const auto it = opening_.find(&box);
    if (it == opening_.end())
        return;
    QFuture<bool> reading = std::move(it->second);
    opening_.erase(it);
    auto &self = const_cast<BoxDatabase &>(*this);
    auto &opened = const_cast<Box &>(box);
    try {
        if (!reading.result()) {
            opened.entries_.clear(); // read and decoded instead
            self.loadBox(opened);
        }
    } catch (...) {
        // The box did not open: it is not there, as when openBox fails.
        self.boxes_.erase(box.name());
        self.releaseReadCache();
        throw;
    }
    self.releaseReadCache();
}

void BoxDatabase::finishAllOpenings()
{
    while (!opening_.empty())
        finishOpening(*opening_.begin()->first);
}

void BoxDatabase::releaseReadCache()
{
    if (cachedBoxes_.isEmpty() && opening_.empty()) // every cached box is read: the mapping can go
        cachedBoxes_ = BoxIndexCache::Contents();
}

bool BoxDatabase::isBoxOpen(const QString &name) const
{
    return boxes_.count(name) != 0;
}

Box *BoxDatabase::findBox(const QString &name) const
{
    const auto it = boxes_.find(name);
    if (it == boxes_.end())
        return nullptr;
    Box *box = it->second.get();
    if (!opening_.empty()) {
        finishOpening(*box);
        // A box whose opening failed is gone.
        if (boxes_.find(name) == boxes_.end())
            return nullptr;
    }
    return box;
}

Box &BoxDatabase::box(const QString &name) const
{
    if (Box *open = findBox(name))
        return *open;
    throw BoxError("The box " + name.toStdString() + " is not open");
}

qint64 BoxDatabase::boxIdFor(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    sqlite3_stmt *select = statement(SelectBoxId, "SELECT id FROM boxes WHERE name = ?1").fresh();
    sqlite3_bind_text(select, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(select, 0);
        sqlite3_reset(select);
        return id;
    }
    sqlite3_reset(select);
    if (rc != SQLITE_DONE)
        fail("Cannot look up the box " + name);
    qint64 id = 0;
    transaction([&] {
        sqlite3_stmt *insert =
            statement(InsertBox, "INSERT INTO boxes(name) VALUES (?1)").fresh();
        sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            failWrite("Cannot create the box " + name);
        sqlite3_reset(insert);
        id = sqlite3_last_insert_rowid(db_);
        // One table per box: opening a box reads its table front to back. The key column
        // holds whole numbers as SQLite integers and texts as SQLite text.
        exec("CREATE TABLE " + boxTable(id)
             + " (key NOT NULL PRIMARY KEY, value BLOB NOT NULL)");
    });
    return id;
}

DecodeCache &BoxDatabase::readCache() const
{
    if (!readCache_)
        readCache_ = std::make_unique<DecodeCache>();
    return *readCache_;
}

std::optional<BoxIndexCache::Section> BoxDatabase::takeCachedSection(const Box &box)
{
    auto section = cachedBoxes_.take(box.name());
    if (!section)
        return std::nullopt;
    std::vector<QString> indexNames;
    for (const auto &index : box.indexes_)
        indexNames.push_back(index.definition.name);
    if (box.typeId_ != section->typeId || indexNames != section->indexNames) {
        releaseReadCache();
        return std::nullopt;
    }
    return section;
}

bool BoxDatabase::readCachedBox(Box &box, const BoxIndexCache::Section &section) const
{
    return cachedBoxes_.readRows(section, [&box](BoxKey &&key, qint64 rowId, BoxIndexCache::RowValues &values) {
        Box::Entry entry;
        entry.rowId = rowId;
        entry.checked = false;
        entry.indexed = box.texts_.pack(values);
        box.entries_.emplace_hint(box.entries_.end(), box.texts_.keep(key), std::move(entry));
    });
}

void BoxDatabase::loadBox(Box &box)
{
    if (const auto section = takeCachedSection(box)) {
        const bool read = readCachedBox(box, *section);
        releaseReadCache();
        if (read)
            return;
        box.entries_.clear(); // read and decoded instead
    }
    // Decoding reads the file and may set records aside: never inside a background write's
    // transaction (a box whose cached rows did not read on the pool gets here at its first use).
    settle();
    std::vector<Unreadable> unreadable;

    // The order of the keys, from the key index alone (a cheap ordered scan). Rows are then read
    // in storage order (a sequential scan) and placed by that order, so the box is built front
    // to back instead of by one sorted insert per row. Texts that sort differently by UTF-16 code
    // unit than by SQLite's byte order still end up in the right place, only a little slower.
    // The (row id, rank) pairs are sorted by row id: the sequential scan meets the rows in row id
    // order, so each row's rank is normally the next pair (a search finds it otherwise).
    std::vector<std::pair<qint64, std::size_t>> rankOf;
    {
        sqlite3_stmt *order =
            boxStatement(box.boxId_, SelectKeyOrder, "SELECT rowid FROM $table ORDER BY key")
                .fresh();
        int rc;
        while ((rc = sqlite3_step(order)) == SQLITE_ROW)
            rankOf.emplace_back(sqlite3_column_int64(order, 0), rankOf.size());
        sqlite3_reset(order);
        if (rc != SQLITE_DONE)
            fail("Cannot read the box " + box.name());
        std::sort(rankOf.begin(), rankOf.end());
    }
    std::size_t nextRank = 0;
    const auto rankOfRow = [&](qint64 rowId) -> std::optional<std::size_t> {
        if (nextRank < rankOf.size() && rankOf[nextRank].first == rowId)
            return rankOf[nextRank++].second;
        const auto found = std::lower_bound(rankOf.begin(), rankOf.end(),
                                            std::pair<qint64, std::size_t>(rowId, 0));
        if (found == rankOf.end() || found->first != rowId)
            return std::nullopt;
        nextRank = std::size_t(found - rankOf.begin()) + 1;
        return found->second;
    };

    // Every value is decoded once here, so that what cannot be read is quarantined now and not
    // met later by a read. A typed box then keeps only the record's key, row and index values
    // (the decoded record is dropped at once and read and decoded again when it is read); an
    // untyped box keeps the JSON. On a large box this thread only steps through the rows and
    // copies their bytes into a batch; the thread pool decodes each value, batch by batch,
    // while this thread reads on. Each row has its own slot.
    // The box's indexes take their values from the decoded record before it is dropped.
    struct Slot {
        qint64 rowId = 0;
        std::optional<BoxKey> key;
        nlohmann::json json;
        std::vector<Box::IndexedValue> indexed;
        QString error;
        QString indexError;
    };
    std::vector<Slot> slots(rankOf.size());
    const auto decodeSlot = [typeId = box.typeId_, registry = registry_.get(), &box](
                                Slot &slot, const char *bytes, qsizetype size,
                                DecodeCache *cache) {
        RecordPtr record;
        try {
            if (typeId) {
                record = decodeStoredRecord(bytes, size, registry, cache, *typeId);
            } else {
                slot.json = decodeStoredJson(bytes, size);
            }
        } catch (const std::exception &error) {
            slot.error = QString::fromUtf8(error.what());
        }
        if (!record || box.indexes_.empty())
            return;
        // An index that fails is a fault of the index, not of the record: the record is kept.
        try {
            slot.indexed = box.indexValues(*slot.key, *record);
        } catch (const std::exception &error) {
            slot.indexError = QString::fromUtf8(error.what());
        }
    };
    struct Batch {
        std::shared_ptr<std::vector<char>> bytes;
        std::vector<std::pair<std::size_t, std::pair<qsizetype, qsizetype>>> rows; // slot, span
    };
    DecodeCachePool caches;
    const auto decodeBatch = [&slots, &caches, decodeSlot](Batch &batch) {
        auto cache = caches.take();
        for (const auto &[index, span] : batch.rows)
            decodeSlot(slots[index], batch.bytes->data() + span.first, span.second, cache.get());
        caches.give(std::move(cache));
        batch.bytes.reset(); // read and decoded: its bytes are not kept
    };
    constexpr std::size_t kBatchBytes = 256 * 1024;
    constexpr std::size_t kParallelFrom = 2000; // rows; smaller boxes decode on this thread
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool parallel = slots.size() >= kParallelFrom && pool->maxThreadCount() > 1;
    const std::size_t maxInFlight = std::size_t(2 * pool->maxThreadCount());
    std::deque<QFuture<void>> inFlight;
    // Batches write into slots and take caches from this frame: however this
    // function is left, none may still be running.
    struct WaitForBatches {
        std::deque<QFuture<void>> &futures;
        ~WaitForBatches()
        {
            for (auto &future : futures) {
                try {
                    future.waitForFinished();
                } catch (...) {
                    // Already leaving with an error; a batch's own error adds nothing.
                }
            }
        }
    } waitForBatches{inFlight};
    // A small box is not worth the cache's set-up.
    constexpr std::size_t kCacheFrom = 64;
    std::unique_ptr<DecodeCache> serialCache;
    if (!parallel && slots.size() >= kCacheFrom)
        serialCache = caches.take();
    Batch batch;
    const auto nextBatch = [&] {
        batch = Batch();
        batch.bytes = std::make_shared<std::vector<char>>();
        // Room for the batch and a usual last row; pages never written are never resident.
        batch.bytes->reserve(kBatchBytes + 64 * 1024);
    };
    const auto submit = [&] {
        if (batch.rows.empty())
            return;
        while (inFlight.size() >= maxInFlight) {
            inFlight.front().waitForFinished();
            inFlight.pop_front();
        }
        inFlight.push_back(QtConcurrent::run(
            pool, [decodeBatch, b = std::move(batch)]() mutable { decodeBatch(b); }));
        nextBatch();
    };
    if (parallel)
        nextBatch();

    sqlite3_stmt *select =
        boxStatement(box.boxId_, SelectBoxEntries, "SELECT rowid, key, value FROM $table")
            .fresh();
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const qint64 rowId = sqlite3_column_int64(select, 0);
        try {
            const std::optional<std::size_t> rank = rankOfRow(rowId);
            if (!rank)
                throw DecodeError("a row that appeared while the box was read");
            BoxKey key = keyFromColumn(select, 1);
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(select, 2));
            const qsizetype size = sqlite3_column_bytes(select, 2);
            Slot &slot = slots[*rank];
            slot.rowId = rowId;
            slot.key = std::move(key);
            if (parallel) {
                batch.rows.push_back({*rank, {qsizetype(batch.bytes->size()), size}});
                batch.bytes->insert(batch.bytes->end(), bytes, bytes + size);
            } else {
                decodeSlot(slot, bytes, size, serialCache.get());
            }
        } catch (const std::exception &error) {
            unreadable.push_back({rowId, columnText(select, 1), QString::fromUtf8(error.what())});
        }
        if (parallel && batch.bytes->size() >= kBatchBytes)
            submit();
    }
    sqlite3_reset(select);
    submit();
    for (auto &future : inFlight)
        future.waitForFinished();
    if (rc != SQLITE_DONE)
        fail("Cannot read the box " + box.name());

    for (const Slot &slot : slots) {
        if (!slot.indexError.isEmpty())
            throw BoxError(slot.indexError.toStdString());
    }
    for (Slot &slot : slots) {
        if (!slot.key)
            continue;
        if (!slot.error.isEmpty()) {
            unreadable.push_back({slot.rowId, slot.key->toDisplayString(), slot.error});
            continue;
        }
        Box::Entry entry;
        if (box.typeId_)
            entry.rowId = slot.rowId;
        entry.json = std::move(slot.json);
        entry.indexed = box.texts_.pack(slot.indexed);
        slot.indexed = {};
        const auto sizeBefore = box.entries_.size();
        const auto it =
            box.entries_.emplace_hint(box.entries_.end(), box.texts_.keep(*slot.key), std::move(entry));
        if (box.entries_.size() == sizeBefore) {
            unreadable.push_back({slot.rowId, it->first.toDisplayString(),
                                  QStringLiteral("a second stored value under the same key")});
            continue;
        }
    }
    if (box.typeId_ && box.entries_.size() >= kIndexCacheFrom)
        decodedLargeBox_ = true;
    if (!unreadable.empty())
        moveToQuarantine(box, unreadable);
}

std::optional<QByteArray> BoxDatabase::readStoredBytes(const Box &box, const BoxKey &key,
                                                       const Box::Entry &entry)
{
    // Reads settle at their start (see Box::record); this is for one that did not.
    settle();
    const auto blob = [](sqlite3_stmt *stmt, int column) {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    };
    if (entry.rowId > 0) {
        sqlite3_stmt *byRow = boxStatement(box.boxId_, SelectValueByRowId,
                                           "SELECT key, value FROM $table WHERE rowid = ?1")
                                  .fresh();
        sqlite3_bind_int64(byRow, 1, entry.rowId);
        const int rc = sqlite3_step(byRow);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(byRow);
            fail("Cannot read " + key.toDisplayString() + " of the box " + box.name());
        }
        bool same = false;
        if (rc == SQLITE_ROW) {
            try {
                same = keyFromColumn(byRow, 0) == key;
            } catch (const DecodeError &) {
                // Another key's row: the key finds the entry's.
            }
        }
        std::optional<QByteArray> bytes;
        if (same)
            bytes = blob(byRow, 1);
        sqlite3_reset(byRow);
        if (bytes)
            return bytes;
    }
    sqlite3_stmt *byKey = boxStatement(box.boxId_, SelectValueByKey,
                                       "SELECT rowid, value FROM $table WHERE key = ?1")
                              .fresh();
    bindKey(byKey, 1, key);
    const int rc = sqlite3_step(byKey);
    std::optional<QByteArray> bytes;
    if (rc == SQLITE_ROW) {
        entry.rowId = sqlite3_column_int64(byKey, 0);
        bytes = blob(byKey, 1);
    }
    sqlite3_reset(byKey);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("Cannot read " + key.toDisplayString() + " of the box " + box.name());
    return bytes;
}

void BoxDatabase::releaseCommittedBytes()
{
    for (const auto &undo : undo_) {
        if (undo.wasClear || !undo.key || !undo.box->typeId_)
            continue;
        const auto it = undo.box->entries_.find(*undo.key);
        if (it != undo.box->entries_.end() && !it->second.pinned)
            it->second.bytes = QByteArray();
    }
}

void BoxDatabase::moveToQuarantine(const Box &box, const std::vector<Unreadable> &rows)
{
    for (const auto &row : rows)
        qWarning().noquote() << "Box" << box.name() << "key" << row.key
                             << "could not be read and was moved to the quarantine:"
                             << row.reason;
    const QByteArray boxName = box.name().toUtf8();
    const QByteArray now =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    try {
        transaction([&] {
            for (const auto &row : rows) {
                const QByteArray reason = row.reason.toUtf8();
                sqlite3_stmt *copy =
                    boxStatement(box.boxId_, CopyToQuarantine,
                                 "INSERT INTO quarantine(box, key, value, reason, quarantined_at)"
                                 " SELECT ?1, key, value, ?2, ?3 FROM $table WHERE rowid = ?4")
                        .fresh();
                sqlite3_bind_text(copy, 1, boxName.constData(), int(boxName.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(copy, 2, reason.constData(), int(reason.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(copy, 3, now.constData(), int(now.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(copy, 4, row.rowId);
                if (sqlite3_step(copy) != SQLITE_DONE)
                    failWrite(QStringLiteral("Cannot quarantine a record"));
                sqlite3_reset(copy);
                sqlite3_stmt *remove = boxStatement(box.boxId_, DeleteEntryByRowId,
                                                    "DELETE FROM $table WHERE rowid = ?1")
                                           .fresh();
                sqlite3_bind_int64(remove, 1, row.rowId);
                if (sqlite3_step(remove) != SQLITE_DONE)
                    failWrite(QStringLiteral("Cannot quarantine a record"));
                sqlite3_reset(remove);
            }
        });
    } catch (const BoxError &error) {
        // The rows stay where they are (still out of the box); the next start tries again.
        qWarning().noquote() << "Box" << box.name()
                             << "unreadable records could not be moved to the quarantine:"
                             << error.what();
    }
}

// ---- writes --------------------------------------------------------------------------------

qint64 BoxDatabase::upsertRow(qint64 boxId, const BoxKey &key, const QByteArray &bytes)
{
    sqlite3_stmt *stmt = boxStatement(boxId, UpsertEntry,
                                      "INSERT INTO $table(key, value) VALUES (?1, ?2)"
                                      " ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                                      " RETURNING rowid")
                             .fresh();
    bindKey(stmt, 1, key);
    sqlite3_bind_blob(stmt, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    int rc = sqlite3_step(stmt);
    qint64 rowId = 0;
    if (rc == SQLITE_ROW) {
        rowId = sqlite3_column_int64(stmt, 0);
        rc = sqlite3_step(stmt);
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot write " + key.toDisplayString());
    return rowId;
}

void BoxDatabase::deleteRow(qint64 boxId, const BoxKey &key)
{
    sqlite3_stmt *stmt =
        boxStatement(boxId, DeleteEntry, "DELETE FROM $table WHERE key = ?1").fresh();
    bindKey(stmt, 1, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot delete " + key.toDisplayString());
}

void BoxDatabase::copyRowToQuarantine(const Box &box, const BoxKey &key, const QString &reason)
{
    const QByteArray boxName = box.name().toUtf8();
    const QByteArray why = reason.toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    sqlite3_stmt *stmt = boxStatement(box.boxId_, CopyKeyToQuarantine,
                                      "INSERT INTO quarantine(box, key, value, reason, quarantined_at)"
                                      " SELECT ?1, key, value, ?2, ?3 FROM $table WHERE key = ?4")
                             .fresh();
    sqlite3_bind_text(stmt, 1, boxName.constData(), int(boxName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, why.constData(), int(why.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    bindKey(stmt, 4, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite("Cannot quarantine " + key.toDisplayString());
}

void BoxDatabase::deleteAllRows(qint64 boxId)
{
    sqlite3_stmt *stmt = boxStatement(boxId, DeleteBoxEntries, "DELETE FROM $table").fresh();
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        failWrite(QStringLiteral("Cannot clear a box"));
}

// ---- transactions --------------------------------------------------------------------------

void BoxDatabase::transaction(const std::function<void()> &work)
{
    settle();
    if (transactionDepth_ > 0) {
        if (transactionFailed_)
            throw BoxError("An earlier write of this transaction failed");
        ++transactionDepth_;
        try {
            work();
        } catch (...) {
            // The inner work stopped halfway: the outer transaction must not commit it.
            --transactionDepth_;
            transactionFailed_ = true;
            throw;
        }
        --transactionDepth_;
        return;
    }

    exec("BEGIN IMMEDIATE");
    transactionDepth_ = 1;
    transactionFailed_ = false;
    undo_.clear();
    try {
        work();
        if (transactionFailed_)
            throw BoxError("A write of this transaction failed");
        exec("COMMIT");
    } catch (...) {
        // ROLLBACK may find the transaction already ended by SQLite itself; either way the
        // file holds none of it, and neither will the boxes.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        undoMemoryChanges();
        transactionDepth_ = 0;
        transactionFailed_ = false;
        throw;
    }
    transactionDepth_ = 0;
    releaseCommittedBytes();
    forgetUndo();
}

void BoxDatabase::forgetUndo()
{
    // The room of a large transaction's undo records (a download's save changes every record
    // of a box at once) goes with them; a few puts keep theirs for the next.
    constexpr std::size_t kKeptUndoRoom = 256;
    if (undo_.capacity() > kKeptUndoRoom)
        std::vector<Undo>().swap(undo_);
    else
        undo_.clear();
}

void BoxDatabase::noteChange(Box &box, const BoxKey &key, std::optional<Box::Entry> previous)
{
    // Outside a transaction (a committed background write taken in) there is nothing to undo.
    if (transactionDepth_ == 0)
        return;
    Undo undo{&box};
    undo.key = key;
    undo.previous = std::move(previous);
    undo_.push_back(std::move(undo));
}

void BoxDatabase::noteClear(Box &box, Box::EntryMap cleared,
                            std::vector<Box::IndexPairs> clearedPairs,
                            std::vector<bool> clearedBuilt)
{
    Undo undo{&box};
    undo.wasClear = true;
    undo.clearedEntries = std::move(cleared);
    undo.clearedIndexPairs = std::move(clearedPairs);
    undo.clearedIndexBuilt = std::move(clearedBuilt);
    undo_.push_back(std::move(undo));
}

void BoxDatabase::undoMemoryChanges()
{
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        Box &box = *it->box;
        if (it->wasClear) {
            for (const auto &[key, entry] : box.entries_)
                box.detach(key, entry);
            box.entries_ = std::move(it->clearedEntries);
            for (const auto &[key, entry] : box.entries_)
                box.attach(key, entry);
            // Every later change of the box was undone first: the indexes were empty.
            for (std::size_t i = 0; i < box.indexes_.size(); ++i) {
                box.indexes_[i].pairs = std::move(it->clearedIndexPairs[i]);
                box.indexes_[i].built = it->clearedIndexBuilt[i];
            }
            continue;
        }
        const BoxKey &key = *it->key;
        if (const auto current = box.entries_.find(key); current != box.entries_.end()) {
            box.detach(key, current->second);
            box.removeFromIndexes(key, current->second);
            box.entries_.erase(current);
        }
        if (it->previous) {
            const auto restored = box.entries_.emplace(key, std::move(*it->previous)).first;
            box.attach(key, restored->second);
            box.addToIndexes(key, restored->second);
        }
    }
    forgetUndo();
}

// ---- background writes ---------------------------------------------------------------------

bool BoxWriteBatch::accepts(const Box &box, const BoxKey &key, const PreparedRecord &record)
{
    // A text key is stored as UTF-8, which a lone surrogate would not survive.
    if (!box.isTyped() || record.isEmpty() || (key.isText() && !key.text().isValidUtf16()))
        return false;
    return record.preparedBy_ && record.preparedBy_ == box.recordPreparer();
}

void BoxWriteBatch::put(Box &box, const BoxKey &key, PreparedRecord record)
{
    if (!accepts(box, key, record))
        throw BoxError("A background write of " + box.name().toStdString()
                       + " takes only records prepared by that box");
    Write write{&box, key};
    write.bytes = std::move(record.bytes_);
    write.indexed = std::move(record.indexed_);
    writes_.push_back(std::move(write));
}

void BoxWriteBatch::dropWrites(const Box &box, const std::function<bool(const BoxKey &)> &drop)
{
    std::erase_if(writes_, [&](const Write &write) { return write.box == &box && drop(write.key); });
}

void BoxWriteBatch::remove(Box &box, const BoxKey &key)
{
    Write write{&box, key};
    write.remove = true;
    writes_.push_back(std::move(write));
}

struct BoxDatabase::BackgroundWrite {
    BoxWriteBatch batch;
    QFuture<void> done;
    // Empty when the write committed.
    QString failure;
    // A box that takes many entries gets its whole next content made on the writer thread, once
    // the write is committed: the interface thread then only swaps it in.
    struct NextContent {
        Box *box = nullptr;
        Box::EntryMap entries;
        // The replaced or deleted entries' keys and decoded instances (still in use when the
        // content was made): each instance is told it is no longer stored there.
        std::vector<std::pair<BoxKey, std::weak_ptr<const StoredObject>>> replaced;
    };
    std::vector<NextContent> next;
};

QCoro::Task<> BoxDatabase::writeInBackground(BoxWriteBatch batch)
{
    settle();
    if (inTransaction())
        throw BoxError("A background write starts outside transactions");
    if (batch.isEmpty())
        co_return;
    for (auto &write : batch.writes_) {
        if (&write.box->database_ != this)
            throw BoxError("The box " + write.box->name().toStdString() + " is not of this database");
        write.boxId = write.box->boxId_;
    }
    if (!writer_) {
        // A thread of its own: the write never waits behind the thread pool's work, nor holds
        // a thread of it for seconds.
        writer_ = std::make_unique<QThreadPool>();
        writer_->setMaxThreadCount(1);
    }
    auto write = std::make_shared<BackgroundWrite>();
    write->batch = std::move(batch);
    write->done = QtConcurrent::run(writer_.get(), [db = db_, write] { runBackgroundWrite(db, *write); });
    background_ = write;
    const std::weak_ptr<const bool> alive = alive_;
    co_await write->done;
    // The database may have closed meanwhile (it took the write in first), or a read may have
    // settled it already.
    if (!alive.expired() && background_ == write)
        settle();
    if (!write->failure.isEmpty())
        throw BoxError(write->failure.toStdString());
}

void BoxDatabase::settle()
{
    if (!background_)
        return;
    const std::shared_ptr<BackgroundWrite> write = std::exchange(background_, nullptr);
    write->done.waitForFinished();
    if (write->failure.isEmpty())
        applyBackgroundWrite(*write);
}

void BoxDatabase::makeNextContents(BackgroundWrite &write, const std::vector<std::size_t> &order)
{
    // Nothing changes a box while its background write is in progress (a write, and a read that
    // decodes, first wait for it), so its entries are read here as they stand; what this thread
    // makes is handed to the interface thread whole.
    std::map<Box *, std::size_t> counts;
    for (const auto &row : write.batch.writes_)
        ++counts[row.box];
    for (const auto &[box, count] : counts) {
        if (count < kRebuildIndexesFrom || !box->isTyped())
            continue;
        BackgroundWrite::NextContent next;
        next.box = box;
        // The texts of the new keys and index values, in blocks of their own (a box's own
        // arena serves its own thread only).
        TextArena texts;
        auto kept = box->entries_.cbegin();
        const auto keptEnd = box->entries_.cend();
        const auto keep = [&](Box::EntryMap::const_iterator entry) {
            next.entries.emplace_hint(next.entries.end(), entry->first, entry->second);
        };
        for (std::size_t i = 0; i < order.size(); ++i) {
            auto &row = write.batch.writes_[order[i]];
            if (row.box != box)
                continue;
            // A key's last write wins: the writes are in key order, a key's own in theirs.
            if (i + 1 < order.size()) {
                const auto &following = write.batch.writes_[order[i + 1]];
                if (following.box == box && following.key == row.key)
                    continue;
            }
            for (; kept != keptEnd && kept->first < row.key; ++kept)
                keep(kept);
            if (kept != keptEnd && kept->first == row.key) {
                if (!kept->second.record.expired())
                    next.replaced.emplace_back(kept->first, kept->second.record);
                ++kept;
            }
            if (row.remove)
                continue;
            // In the file now: the entry keeps its row and index values, not its bytes.
            Box::Entry entry;
            entry.rowId = row.rowId;
            entry.indexed = texts.pack(row.indexed);
            row.indexed = {};
            next.entries.emplace_hint(next.entries.end(), texts.keep(row.key), std::move(entry));
        }
        for (; kept != keptEnd; ++kept)
            keep(kept);
        write.next.push_back(std::move(next));
    }
    // The writes now in a next content are done with: freed here too.
    if (!write.next.empty()) {
        std::erase_if(write.batch.writes_, [&write](const BoxWriteBatch::Write &row) {
            return std::any_of(write.next.begin(), write.next.end(),
                               [&row](const BackgroundWrite::NextContent &next) { return next.box == row.box; });
        });
    }
}

void BoxDatabase::runBackgroundWrite(sqlite3 *db, BackgroundWrite &write)
{
    // Statements of its own, made and finished on this thread.
    std::map<std::pair<qint64, bool>, sqlite3_stmt *> statements;
    const auto statementFor = [&](qint64 boxId, bool remove) {
        sqlite3_stmt *&stmt = statements[{boxId, remove}];
        if (!stmt) {
            const QByteArray sql = QByteArray(remove ? "DELETE FROM $table WHERE key = ?1"
                                                     : "INSERT INTO $table(key, value) VALUES (?1, ?2)"
                                                       " ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                                                       " RETURNING rowid")
                                       .replace("$table", boxTable(boxId));
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
                throw BoxError(std::string("Cannot prepare a statement: ") + sqlite3_errmsg(db));
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    };
    const auto exec = [db](const char *sql) {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db);
            sqlite3_free(error);
            throw BoxError(std::string("SQLite refused \"") + sql + "\": " + message);
        }
    };
    // The records' bytes are in the file now, or never will be: freed here, on this thread, not
    // on the interface thread.
    const auto releaseBytes = [](BoxWriteBatch &batch) {
        for (auto &row : batch.writes_)
            row.bytes = QByteArray();
    };
    bool begun = false;
    try {
        // In key order (a key's own writes keep theirs, so its last one still wins): the key
        // index then grows at its end and its pages are met once, where the download's order
        // ("1", "2", ... "10") would have SQLite go back and forth through it. A third less to
        // write at the commit.
        std::vector<std::size_t> order(write.batch.writes_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&rows = write.batch.writes_](std::size_t a, std::size_t b) {
            if (rows[a].boxId != rows[b].boxId)
                return rows[a].boxId < rows[b].boxId;
            return rows[a].key < rows[b].key;
        });
        exec("BEGIN IMMEDIATE");
        begun = true;
        for (const std::size_t at : order) {
            auto &row = write.batch.writes_[at];
            sqlite3_stmt *stmt = statementFor(row.boxId, row.remove);
            bindKey(stmt, 1, row.key);
            int rc;
            if (row.remove) {
                rc = sqlite3_step(stmt);
            } else {
                sqlite3_bind_blob(stmt, 2, row.bytes.constData(), int(row.bytes.size()), SQLITE_STATIC);
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    row.rowId = sqlite3_column_int64(stmt, 0);
                    rc = sqlite3_step(stmt);
                }
            }
            const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE)
                throw BoxError("Cannot " + std::string(row.remove ? "delete " : "write ")
                               + row.key.toDisplayString().toStdString() + " of the box "
                               + row.box->name().toStdString() + ": " + message);
        }
        for (auto &[which, stmt] : statements)
            sqlite3_finalize(std::exchange(stmt, nullptr));
        exec("COMMIT");
        releaseBytes(write.batch);
        try {
            makeNextContents(write, order);
        } catch (const std::exception &) {
            // Committed all the same: the boxes then take the entries one by one.
            write.next.clear();
        }
    } catch (const std::exception &error) {
        for (auto &[which, stmt] : statements)
            sqlite3_finalize(std::exchange(stmt, nullptr));
        // ROLLBACK may find the transaction already ended by SQLite itself; either way the file
        // holds none of it.
        if (begun)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        write.failure = QString::fromUtf8(error.what());
        releaseBytes(write.batch);
    }
}

void BoxDatabase::applyBackgroundWrite(BackgroundWrite &write)
{
    std::set<Box *> changed;
    // A box whose next content the writer made takes it in one swap. Its indexes are rebuilt
    // when they are next asked, from all its entries at once: no work at all for an index
    // nobody asks.
    std::vector<std::shared_ptr<Box::EntryMap>> retired;
    for (auto &next : write.next) {
        Box &box = *next.box;
        for (auto &index : box.indexes_) {
            index.pairs.clear();
            index.built = false;
        }
        for (const auto &[key, instance] : next.replaced) {
            Box::Entry gone;
            gone.record = instance;
            box.detach(key, gone);
        }
        auto previous = std::make_shared<Box::EntryMap>();
        previous->swap(box.entries_);
        box.entries_.swap(next.entries);
        retired.push_back(std::move(previous));
        changed.insert(&box);
    }
    // The others take their entries one by one. One that takes many rebuilds its indexes when
    // they are next asked, as above.
    std::map<Box *, std::size_t> counts;
    for (const auto &row : write.batch.writes_) {
        if (!changed.contains(row.box))
            ++counts[row.box];
    }
    for (const auto &[box, count] : counts) {
        if (count < kRebuildIndexesFrom)
            continue;
        for (auto &index : box->indexes_) {
            index.pairs.clear();
            index.built = false;
        }
    }
    for (auto &row : write.batch.writes_) {
        Box &box = *row.box;
        if (counts.find(&box) == counts.end())
            continue;
        if (row.remove) {
            if (box.containsKey(row.key)) {
                box.eraseEntry(row.key);
                changed.insert(&box);
            }
            continue;
        }
        Box::Entry entry;
        entry.rowId = row.rowId;
        entry.indexed = box.texts_.pack(row.indexed);
        row.indexed = {};
        box.setEntry(row.key, std::move(entry));
        changed.insert(&box);
    }
    write.batch.writes_.clear();
    write.next.clear();
    // The replaced contents (a large box's every entry) are freed on the writer thread, not here.
    if (!retired.empty()) {
        if (writer_)
            (void)QtConcurrent::run(writer_.get(), [retired = std::move(retired)]() mutable { retired.clear(); });
        else
            retired.clear();
    }
    for (Box *box : changed)
        box->notifyWatchers();
}

} // namespace quillomar
