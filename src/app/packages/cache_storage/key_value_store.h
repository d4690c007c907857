#pragma once

#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillomar {

class ProtectedStore;

// Raised by a preference store that is used before it is open, or that cannot write.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A preference store that cannot open or write because its folder refuses it (no such folder
// can be made, writing there is not allowed, or the disk is full).
class StorageFolderError : public StorageError {
public:
    StorageFolderError(QString folder, const std::string &what) : StorageError(what), folder_(std::move(folder)) {}
    const QString &folder() const { return folder_; }

private:
    QString folder_;
};

// The key/value preference file as the rest of the application sees it. Values are JSON
// values, so integers and reals stay apart. Reads are synchronous; writes and removals
// complete when the value is stored, and a failure reaches the caller as a StorageError.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The stored value, or nothing when the key was never written.
    virtual std::optional<nlohmann::json> read(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual QCoro::Task<> write(const QString &key, nlohmann::json value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;

    // The key of every write and removal, told once it is stored: what follows a stored value
    // (the session that a token starts or ends) watches it instead of asking again by hand.
    Observable<QString> changes;

    // Conveniences over read(): a text value (a number or flag in its JSON text form),
    // and a flag (true, 1, "1" and "true" are true; anything else, or nothing, is false).
    QString readString(const QString &key) const;
    bool readFlag(const QString &key) const;
};

// A store kept in memory only: for tests, and for anything that must not touch the disk.
class InMemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<nlohmann::json> read(const QString &key) const override;
    bool contains(const QString &key) const override;
    QCoro::Task<> write(const QString &key, nlohmann::json value) override;
    QCoro::Task<> remove(const QString &key) override;

    // Makes every following write fail (tests of write failures).
    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    std::map<QString, nlohmann::json> values_;
    bool failWrites_ = false;
};

// Holds the application-wide preference store. init() opens it (start-up step 2); any use
// before that raises a StorageError.
class CacheStorageManager {
public:
    // Opens the preference file "quillomar_storage.json" in "quillomar/cache" under the user's
    // documents folder, with the session token in `protectedStore` (the application's, opened
    // by the start-up before). Completes when the stored values are loaded; opening again keeps
    // the open store. Raises a StorageError when there is no documents folder, or the folder or
    // the file cannot be created or read.
    static QCoro::Task<> init(std::shared_ptr<ProtectedStore> protectedStore);
    // The same with an explicit folder.
    static QCoro::Task<> init(const QString &directory, std::shared_ptr<ProtectedStore> protectedStore);
    // "<documents>/quillomar/cache", or an empty text when the platform has no documents folder.
    static QString defaultDirectory();
    static inline const QString containerName = QStringLiteral("quillomar_storage");

    static KeyValueStore &cacheStorage();
    static bool isInitialized();
    // Installs the store (the file-backed one at start-up, an in-memory one in tests);
    // nullptr closes it.
    static void setCacheStorage(std::shared_ptr<KeyValueStore> store);
};

} // namespace quillomar
