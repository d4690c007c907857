/*
 * Holds the reading helpers that the stores share, the memory-only store, and the access to the
 * one installed store. The helpers go through the virtual read(), so they convert values alike
 * whatever store is behind them. The installed store sits in a process-wide slot that must be
 * filled before cacheStorage() is called.
 */
#include "packages/cache_storage/key_value_store.h"

#include "runtime/process_singletons.h"
#include "utils/json_fields.h"

namespace quillomar {

namespace {
std::shared_ptr<KeyValueStore> &storeSlot()
{
    return processSingletons().preferenceStore;
}
} // namespace

QString KeyValueStore::readString(const QString &key) const
{
    const auto value = read(key);
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    // A stored 25 gives "25" and a stored true gives "true".
    return QString::fromStdString(value->dump());
}

bool KeyValueStore::readFlag(const QString &key) const
{
    const auto value = read(key);
    return value && fields::flagOf(*value, fields::FlagRule::WholeOneOrTrue);
}

std::optional<nlohmann::json> InMemoryKeyValueStore::read(const QString &key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool InMemoryKeyValueStore::contains(const QString &key) const
{
    return values_.count(key) > 0;
}

QCoro::Task<> InMemoryKeyValueStore::write(const QString &key, nlohmann::json value)
{
    // Thrown before the map is touched, so the old value stays and no change is told.
    if (failWrites_)
        throw StorageError("preference store refused the write");
    values_[key] = std::move(value);
    changes.set(key, true);
    co_return;
}

QCoro::Task<> InMemoryKeyValueStore::remove(const QString &key)
{
    // Removing a key that is not there tells no change.
    if (values_.erase(key))
        changes.set(key, true);
    co_return;
}

KeyValueStore &CacheStorageManager::cacheStorage()
{
    auto &store = storeSlot();
    if (!store)
        throw StorageError("the preference store is used before it was opened");
    return *store;
}

bool CacheStorageManager::isInitialized()
{
    return storeSlot() != nullptr;
}

void CacheStorageManager::setCacheStorage(std::shared_ptr<KeyValueStore> store)
{
    storeSlot() = std::move(store);
}

} // namespace quillomar
