#include "packages/pos_caching/box_database.h"

#include "packages/cache_storage/atomic_file.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database_sql.h"
#include "packages/pos_caching/box_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace quillomar {

using namespace box_sql;

namespace {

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

} // namespace

// ---- opening and recovery --------------------------------------------------------------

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

} // namespace quillomar
