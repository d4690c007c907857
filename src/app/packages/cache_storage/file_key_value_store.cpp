#include "packages/cache_storage/file_key_value_store.h"

#include "packages/cache_storage/atomic_file.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/secure_store/protected_store.h"
#include "utils/error_text.h"
#include "utils/json_nesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace quillomar {

namespace {

// A real that JSON cannot carry would come back as null: refuse it instead of losing it.
bool holdsOnlyFiniteNumbers(const nlohmann::json &value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto &item : value)
            if (!holdsOnlyFiniteNumbers(item))
                return false;
    }
    return true;
}

void checkStorable(const nlohmann::json &value)
{
    // The file's own object is the first level; a value deeper than the rest would make the
    // file unreadable at the next start.
    if (jsonNestingExceeds(value, kMaxValueNesting - 1))
        throw StorageError("the preference file cannot hold a value nested more than "
                           + std::to_string(kMaxValueNesting - 1) + " levels deep");
    if (!holdsOnlyFiniteNumbers(value))
        throw StorageError("the preference file cannot hold a number that is not finite");
    try {
        (void)value.dump();
    } catch (const nlohmann::json::exception &) {
        throw StorageError("the preference file cannot hold text that is not UTF-8");
    }
}

} // namespace

FileKeyValueStore::FileKeyValueStore(QString path, std::shared_ptr<ProtectedStore> protectedStore,
                                     FileWriter writeFile)
    : path_(std::move(path)), protectedStore_(std::move(protectedStore)), writeFile_(std::move(writeFile))
{
    if (!writeFile_) {
        writeFile_ = [](const QString &target, const QByteArray &bytes, QString *error) {
            return AtomicFile::write(target, bytes, AtomicFile::ownerOnly, error);
        };
    }
}

std::shared_ptr<FileKeyValueStore> FileKeyValueStore::open(const QString &path,
                                                           std::shared_ptr<ProtectedStore> protectedStore,
                                                           FileWriter writeFile)
{
    if (!protectedStore)
        throw StorageError("the preference file needs a protected store for the session token");
    std::shared_ptr<FileKeyValueStore> store(
        new FileKeyValueStore(path, std::move(protectedStore), std::move(writeFile)));
    store->load();
    store->migrateProtectedKeys();
    return store;
}

void FileKeyValueStore::load()
{
    const QString directory = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(directory))
        throw StorageFolderError(directory, "cannot create the preference folder " + directory.toStdString());
    // Only this user account may look into the folder, as with the other stores. A file system
    // without owner modes still holds the preferences, so a refusal is only noted.
    if (!QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qWarning().noquote() << "preference file: the folder" << directory << "cannot be restricted to its owner";
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError("cannot read the preference file " + path_.toStdString() + ": "
                           + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        // Parsing is iterative, but writing the values back (at the next change) recurses once
        // per level: a file nested far too deep would parse here and then bring down every start.
        if (jsonTextNestingExceeds(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            throw std::runtime_error("nested too deep");
        auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_object())
            throw std::runtime_error("not a JSON object");
        for (auto &[key, value] : doc.items())
            values_[key] = std::move(value);
        return;
    } catch (const std::exception &) {
        // Set aside below and told in the recovery note.
        warnCurrentError(u"preference file: unreadable");
    }
    // Keep the user's bytes: a later write would otherwise replace them with an empty store.
    const QString aside = AtomicFile::setAside(path_);
    if (aside.isEmpty())
        throw StorageFolderError(directory, "the preference file " + path_.toStdString()
                           + " is damaged and cannot be moved aside; it was left untouched");
    recoveryNote_ = QStringLiteral("the preference file was damaged; it was kept as %1 and the settings "
                                   "started empty")
                        .arg(aside);
    qWarning().noquote() << "preference file:" << recoveryNote_;
}

void FileKeyValueStore::migrateProtectedKeys()
{
    std::map<std::string, nlohmann::json> remaining = values_;
    bool moved = false;
    for (auto it = remaining.begin(); it != remaining.end();) {
        const QString key = QString::fromStdString(it->first);
        if (!PreferenceKeys::isProtected(key)) {
            ++it;
            continue;
        }
        try {
            writeProtected(key, it->second);
        } catch (const StorageError &error) {
            // Leave it where it is (nothing lost) and try again at the next start.
            qWarning("preference file: a value in clear could not be moved to the protected store: %s", error.what());
            ++it;
            continue;
        }
        it = remaining.erase(it);
        moved = true;
    }
    if (!moved)
        return;
    values_ = remaining;
    try {
        save(values_);
    } catch (const StorageError &error) {
        // The protected copy is in place and memory no longer holds the clear value, so the
        // next write of any key rewrites the file without it.
        qWarning("preference file: the clear token could not be removed yet: %s", error.what());
    }
}

void FileKeyValueStore::save(const std::map<std::string, nlohmann::json> &values) const
{
    nlohmann::json doc = nlohmann::json::object();
    for (const auto &[key, value] : values)
        doc[key] = value;
    QString error;
    if (!writeFile_(path_, QByteArray::fromStdString(doc.dump()), &error))
        throw StorageFolderError(QFileInfo(path_).absolutePath(), error.toStdString());
}

void FileKeyValueStore::writeProtected(const QString &key, const nlohmann::json &value)
{
    checkStorable(value);
    try {
        protectedStore_->writeSecret(key, QByteArray::fromStdString(value.dump()));
    } catch (const ProtectedStoreError &error) {
        throw StorageError(std::string("the protected store refused the value: ") + error.what());
    }
}

void FileKeyValueStore::dropClearCopy(const QString &key)
{
    // Only left when the protected store could not take it at opening.
    const std::string name = key.toStdString();
    if (!values_.count(name))
        return;
    auto values = values_;
    values.erase(name);
    save(values);
    values_ = std::move(values);
}

std::optional<nlohmann::json> FileKeyValueStore::read(const QString &key) const
{
    if (PreferenceKeys::isProtected(key)) {
        const auto bytes = protectedStore_->readSecret(key);
        if (!bytes)
            return std::nullopt;
        auto value = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    }
    const auto it = values_.find(key.toStdString());
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool FileKeyValueStore::contains(const QString &key) const
{
    if (PreferenceKeys::isProtected(key))
        return read(key).has_value();
    return values_.count(key.toStdString()) > 0;
}

QCoro::Task<> FileKeyValueStore::write(const QString &key, nlohmann::json value)
{
    if (PreferenceKeys::isProtected(key)) {
        writeProtected(key, value);
        dropClearCopy(key);
        changes.set(key, true);
        co_return;
    }
    checkStorable(value);
    auto values = values_;
    values[key.toStdString()] = std::move(value);
    save(values);
    values_ = std::move(values);
    changes.set(key, true);
    co_return;
}

QCoro::Task<> FileKeyValueStore::remove(const QString &key)
{
    if (PreferenceKeys::isProtected(key)) {
        try {
            protectedStore_->removeSecret(key);
        } catch (const ProtectedStoreError &error) {
            throw StorageError(std::string("the protected store could not remove the value: ") + error.what());
        }
        dropClearCopy(key);
        changes.set(key, true);
        co_return;
    }
    const std::string name = key.toStdString();
    if (!values_.count(name))
        co_return;
    auto values = values_;
    values.erase(name);
    save(values);
    values_ = std::move(values);
    changes.set(key, true);
    co_return;
}

} // namespace quillomar
