#pragma once

#include "runtime/service_registry.h"

#include <memory>

namespace quillomar {

// The service kit keeps its process-wide state (configuration, client, flags, registries) in
// objects of its own, registered permanently in the ServiceRegistry on first use and never
// removed by the route clean-up; resetting the registry (tests) starts the kit afresh.
template <typename T>
T &vantorelleProcessWide()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (T *found = registry.existing<T>())
        return *found;
    return *registry.putPermanent<T>(std::make_shared<T>());
}

} // namespace quillomar
