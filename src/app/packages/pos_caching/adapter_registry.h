#pragma once

#include "packages/pos_caching/type_adapter.h"

#include <array>
#include <memory>

namespace quillomar {

// The record adapters by type id. Each id (0 to 223) takes one adapter; a second adapter for an
// id that already has one is refused.
class AdapterRegistry {
public:
    static constexpr int kMaxTypeId = 223;

    // Raises a BoxError for an id out of range or already taken.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    template <typename A>
    void registerAdapter()
    {
        registerAdapter(std::make_shared<const A>());
    }

    // The adapter of the id, or nullptr when none is registered.
    const TypeAdapter *find(int typeId) const;
    bool isRegistered(int typeId) const { return find(typeId) != nullptr; }

private:
    std::array<std::shared_ptr<const TypeAdapter>, kMaxTypeId + 1> adapters_;
};

} // namespace quillomar
