#include "runtime/service_registry.h"

#include <vector>

namespace quillomar {

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::routeRemoved(const QString &route)
{
    if (route.isEmpty())
        return;
    std::vector<std::type_index> gone;
    for (auto &[type, entry] : entries_) {
        if (!entry.instance || entry.permanent || entry.route != route)
            continue;
        dropInstance(entry);
        if (!entry.factory)
            gone.push_back(type);
    }
    for (const auto &type : gone)
        entries_.erase(type);
}

void ServiceRegistry::reset()
{
    // Close in reverse order of registration is not tracked; closing order does not matter
    // to any controller here because each only drops its own resources.
    for (auto &[type, entry] : entries_)
        dropInstance(entry);
    entries_.clear();
    currentRoute_.clear();
}

} // namespace quillomar
