#pragma once

#include "binding/box_table.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"

#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// A protected store under a key of its own, as a fresh user account has: what one store
// sealed, another cannot open.
inline std::shared_ptr<InMemoryProtectedStore> newProtectedStore()
{
    return std::make_shared<InMemoryProtectedStore>();
}

// The application's record adapters, sealing and opening protected fields with
// `protectedStore`, as the start-up builds them.
inline AdapterRegistry appAdapters(std::shared_ptr<const ProtectedStore> protectedStore)
{
    AdapterRegistry registry;
    PosBoxManager::registerAdapters(registry, appBoxTable(std::move(protectedStore)));
    return registry;
}

// A fresh box database (and an in-memory preference store) for the life of the object, for a
// test whose fixture has none: the stored business details a control reads, for example.
class ScopedBoxDatabase {
public:
    ScopedBoxDatabase()
    {
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
    }
    ~ScopedBoxDatabase()
    {
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    ScopedBoxDatabase(const ScopedBoxDatabase &) = delete;
    ScopedBoxDatabase &operator=(const ScopedBoxDatabase &) = delete;

private:
    QTemporaryDir dir_;
};

} // namespace quillomar::test
