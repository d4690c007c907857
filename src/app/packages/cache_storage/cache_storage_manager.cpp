/*
 * Finds the folder for the preference file and opens that file as the application-wide store. The
 * overload without a folder takes the default one, restricts the folder above it and passes on to
 * the explicit overload, which builds the file path, opens the store and installs it.
 */
#include "packages/cache_storage/atomic_file.h"
#include "packages/cache_storage/file_key_value_store.h"
#include "packages/cache_storage/key_value_store.h"

#include <QDir>
#include <QStandardPaths>

namespace quillomar {

QString CacheStorageManager::defaultDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return documents + QStringLiteral("/quillomar") + QStringLiteral("/cache");
}

QCoro::Task<> CacheStorageManager::init(std::shared_ptr<ProtectedStore> protectedStore)
{
    if (isInitialized())
        co_return;
    const QString directory = defaultDirectory();
    if (directory.isEmpty())
        throw StorageError("this system has no documents folder for the preference file");
    AtomicFile::restrictParentDirectory(directory);
    co_await init(directory, std::move(protectedStore));
}

QCoro::Task<> CacheStorageManager::init(const QString &directory, std::shared_ptr<ProtectedStore> protectedStore)
{
    if (isInitialized())
        co_return;
    if (directory.isEmpty())
        throw StorageError("no folder given for the preference file");
    const QString path = QDir(directory).filePath(containerName + QStringLiteral(".json"));
    // A failed opening throws before anything is installed, so isInitialized() stays false and
    // init() can be called again.
    setCacheStorage(FileKeyValueStore::open(path, std::move(protectedStore)));
    co_return;
}

} // namespace quillomar
