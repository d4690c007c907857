/*
 * Wraps SQLite's default file system in one that hands its calls on, except that a chosen write to
 * a watched write-ahead journal is answered SQLITE_FULL without reaching the disk. A FullDisk
 * object puts the journal's path and a countdown in one process-wide Watch; opening a file
 * compares its name with that path, and writing to a match uses up the countdown. As the Watch is
 * shared, a second FullDisk replaces what the first one watched, and the end of either clears it.
 */
#include "support/full_disk.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quillomar::test {

namespace {

// The file watched and the writes left before the disk is full.
struct Watch {
    // Guards the two fields below, since the test may set them while a server thread opens or
    // writes files.
    std::mutex mutex;
    std::string journal;
    // Negative means that no failure is pending.
    int writesLeft = -1;
};

Watch &watch()
{
    static Watch shared;
    return shared;
}

// A file opened through the full disk: SQLite's own file, every call handed on to it.
struct File {
    // Must stay the first member: SQLite knows the file by a pointer to this, and the casts back
    // to File need both to have the same address.
    sqlite3_file base;
    sqlite3_file *real;
    // Settled when the file is opened and not compared again, so the FullDisk has to exist before
    // its database is opened.
    bool watched;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    // The real methods must be given this pointer and not ours, because they cast it to their own
    // file layout.
    return reinterpret_cast<File *>(file)->real;
}

int fileClose(sqlite3_file *file)
{
    // Only the real file is closed; the memory of both belongs to SQLite, which allocated them as
    // one block.
    return realOf(file)->pMethods->xClose(realOf(file));
}

int fileRead(sqlite3_file *file, void *into, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), into, amount, offset);
}

int fileWrite(sqlite3_file *file, const void *from, int amount, sqlite3_int64 offset)
{
    if (reinterpret_cast<File *>(file)->watched) {
        Watch &w = watch();
        const std::lock_guard lock(w.mutex);
        // The count is tested, then lowered. From 2, two writes pass (2 to 1, 1 to 0), the third
        // finds 0 and fails, leaving -1, so later writes pass again. A failing write stores
        // nothing, not even a part.
        if (w.writesLeft >= 0 && w.writesLeft-- == 0)
            return SQLITE_FULL;
    }
    return realOf(file)->pMethods->xWrite(realOf(file), from, amount, offset);
}

int fileTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int fileSync(sqlite3_file *file, int flags)
{
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int fileLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int fileUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int fileCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int fileControl(sqlite3_file *file, int op, void *arg)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int fileSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int fileDeviceCharacteristics(sqlite3_file *file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int fileShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    // The index that goes with a write-ahead journal is shared through these calls and not through
    // xWrite, so it does not use up the countdown.
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}

int fileShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file *file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int fileShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

int fileFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}

int fileUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

// Filled by position, so the order must be that of sqlite3_io_methods. Version 3 tells SQLite that
// the shared-memory calls and the fetch pair may be used, so the real file's table needs them too.
const sqlite3_io_methods kMethods = {
    3,           fileClose,  fileRead,          fileWrite,      fileTruncate,
    fileSync,    fileSize,   fileLock,          fileUnlock,     fileCheckReservedLock,
    fileControl, fileSectorSize, fileDeviceCharacteristics, fileShmMap, fileShmLock,
    fileShmBarrier, fileShmUnmap, fileFetch,    fileUnfetch,
};

sqlite3_vfs *realVfs(sqlite3_vfs *vfs)
{
    // Set by install() to the file system that was the default before ours.
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

// Where SQLite's own file lies after ours, aligned as it needs.
constexpr int kRealAt = int((sizeof(File) + 15) / 16 * 16);

int diskOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *own = reinterpret_cast<File *>(file);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
    // open has succeeded.
    own->base.pMethods = nullptr;
    // Both files share SQLite's one block. With 8-byte pointers File takes 24 bytes, and (24 + 15)
    // / 16 * 16 puts the real one at byte 32.
    own->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kRealAt);
    {
        Watch &w = watch();
        const std::lock_guard lock(w.mutex);
        // SQLite passes a null name for a temporary file, which is therefore never watched. The
        // match is on the exact text of the path.
        own->watched = name && !w.journal.empty() && w.journal == name;
    }
    const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, own->real, flags, outFlags);
    if (rc == SQLITE_OK && own->real->pMethods)
        own->base.pMethods = &kMethods;
    return rc;
}

int diskDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int diskAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}

int diskFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void *diskDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return realVfs(vfs)->xDlOpen(realVfs(vfs), name);
}

void diskDlError(sqlite3_vfs *vfs, int size, char *out)
{
    realVfs(vfs)->xDlError(realVfs(vfs), size, out);
}

void (*diskDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void)
{
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}

void diskDlClose(sqlite3_vfs *vfs, void *handle)
{
    realVfs(vfs)->xDlClose(realVfs(vfs), handle);
}

int diskRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int diskSleep(sqlite3_vfs *vfs, int microseconds)
{
    return realVfs(vfs)->xSleep(realVfs(vfs), microseconds);
}

int diskCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), out);
}

int diskGetLastError(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
}

int diskCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
}

// Made SQLite's default file system once, for the rest of the process.
void install()
{
    // A static initialiser runs once even when threads race for it; if it throws, the next call
    // tries again.
    static const bool installed = [] {
        // Static because SQLite keeps the pointer after registration; members not set below stay
        // null.
        static sqlite3_vfs disk;
        // Has to be looked up before ours is registered as the default, or the wrapper would find
        // itself.
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real || real->iVersion < 2)
            throw std::runtime_error("SQLite has no default file system to wrap");
        // Version 2 adds xCurrentTimeInt64, the last call forwarded here; the system-call hooks of
        // version 3 are not offered.
        disk.iVersion = 2;
        // SQLite allocates this many bytes for each open file, so it must cover our part, the
        // padding and the real file.
        disk.szOsFile = kRealAt + real->szOsFile;
        disk.mxPathname = real->mxPathname;
        disk.zName = "quillomar-full-disk";
        disk.pAppData = real;
        disk.xOpen = diskOpen;
        disk.xDelete = diskDelete;
        disk.xAccess = diskAccess;
        disk.xFullPathname = diskFullPathname;
        disk.xDlOpen = diskDlOpen;
        disk.xDlError = diskDlError;
        disk.xDlSym = diskDlSym;
        disk.xDlClose = diskDlClose;
        disk.xRandomness = diskRandomness;
        disk.xSleep = diskSleep;
        disk.xCurrentTime = diskCurrentTime;
        disk.xGetLastError = diskGetLastError;
        disk.xCurrentTimeInt64 = diskCurrentTimeInt64;
        // The 1 makes it the default, used by connections that name no file system; those already
        // open keep their old one.
        if (sqlite3_vfs_register(&disk, 1) != SQLITE_OK)
            throw std::runtime_error("The full disk could not be made SQLite's file system");
        return true;
    }();
    (void)installed;
}

} // namespace

FullDisk::FullDisk(const QString &databasePath)
{
    install();
    Watch &w = watch();
    const std::lock_guard lock(w.mutex);
    // SQLite names the journal after the file's full path, its folder's links followed.
    const QFileInfo file(databasePath);
    // Empty when the folder does not exist, in which case the plain absolute path is used. If /a
    // is a link to /b, then /a/x.db is watched as /b/x.db-wal.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    w.journal = ((folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName()).toStdString()
        + "-wal";
    w.writesLeft = -1;
}

FullDisk::~FullDisk()
{
    Watch &w = watch();
    const std::lock_guard lock(w.mutex);
    // Files opened from now on are not watched. One still open keeps its flag, but with the count
    // at -1 its writes pass. The wrapper itself stays registered.
    w.journal.clear();
    w.writesLeft = -1;
}

void FullDisk::failWriteAfter(int writes)
{
    Watch &w = watch();
    const std::lock_guard lock(w.mutex);
    // Replaces whatever was left of an earlier countdown.
    w.writesLeft = writes < 0 ? -1 : writes;
}

} // namespace quillomar::test
