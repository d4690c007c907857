/*
 * Keeps one shared adapter per type id in a fixed array that registration fills and lookups read.
 */
#include "packages/pos_caching/adapter_registry.h"

#include <string>

namespace quillomar {

void AdapterRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    if (!adapter)
        throw BoxError("No adapter given");
    const int id = adapter->typeId();
    if (id < 0 || id > kMaxTypeId)
        throw BoxError("Type id " + std::to_string(id) + " is outside 0 to 223");
    if (adapters_[std::size_t(id)])
        throw BoxError("There is already an adapter for type id " + std::to_string(id));
    adapters_[std::size_t(id)] = std::move(adapter);
}

const TypeAdapter *AdapterRegistry::find(int typeId) const
{
    // An id out of range gives nullptr just like an unregistered one, so callers have a single
    // failure to handle.
    if (typeId < 0 || typeId > kMaxTypeId)
        return nullptr;
    return adapters_[std::size_t(typeId)].get();
}

} // namespace quillomar
