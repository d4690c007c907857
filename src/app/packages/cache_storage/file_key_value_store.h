#pragma once

#include "packages/cache_storage/key_value_store.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace quillomar {

class ProtectedStore;

// The preference file: one JSON object (integers and reals kept apart, so 25 and 25.0 read
// back as written), loaded into memory when opened. Every change goes to memory and then to the
// file with an atomic replace (temporary file, flush, sync, rename), so the file on disk is
// always a whole old or a whole new version; a change the file did not take is undone in
// memory too and raises a StorageError.
//
// The keys of PreferenceKeys::isProtected ("token") never reach the file: their reads, writes
// and removals go to the protected store, holding the value's JSON text. A token that an
// earlier version left in the file is moved into the protected store when the file opens.
class FileKeyValueStore final : public KeyValueStore {
public:
    // Opens the file at `path` (a missing file is an empty store; its folder is created).
    // A file that is not a JSON object is set aside beside it (never overwritten) and the store
    // starts empty; `recoveryNote()` then says where the old bytes are. Raises a StorageError
    // when the folder cannot be created or the file cannot be read.
    //
    // The file is replaced through `writeFile` (AtomicFile::write when none is given), which
    // answers false with the reason when the old file stays.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &bytes, QString *error)>;
    static std::shared_ptr<FileKeyValueStore> open(const QString &path, std::shared_ptr<ProtectedStore> protectedStore,
                                                   FileWriter writeFile = {});

    std::optional<nlohmann::json> read(const QString &key) const override;
    bool contains(const QString &key) const override;
    // Raises a StorageError for a value the file cannot hold as given (a real that is not
    // finite, text that is not UTF-8), and when the file or the protected store refuses it.
    QCoro::Task<> write(const QString &key, nlohmann::json value) override;
    QCoro::Task<> remove(const QString &key) override;

    QString path() const { return path_; }
    // What happened at opening that the user or support should know (empty when nothing).
    QString recoveryNote() const { return recoveryNote_; }

private:
    FileKeyValueStore(QString path, std::shared_ptr<ProtectedStore> protectedStore, FileWriter writeFile);
    void load();
    void migrateProtectedKeys();
    void save(const std::map<std::string, nlohmann::json> &values) const;
    void writeProtected(const QString &key, const nlohmann::json &value);
    void dropClearCopy(const QString &key);

    QString path_;
    std::shared_ptr<ProtectedStore> protectedStore_;
    FileWriter writeFile_;
    std::map<std::string, nlohmann::json> values_;
    QString recoveryNote_;
};

} // namespace quillomar
