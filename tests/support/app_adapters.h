#pragma once

#include "binding/box_table.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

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

} // namespace quillomar::test
