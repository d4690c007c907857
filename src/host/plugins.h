#pragma once

// The platform plugins registered with the engine, in their fixed order.

#include "engine.h"

#include <array>
#include <string_view>

namespace quillomar::host {

struct PlatformPlugin {
    std::string_view registrarName;
    void (*registerWith)(PluginRegistrar *registrar);
};

// Network connectivity, file selection, cloud-services authentication and core, printing,
// screen information, sharing, URL launching, window management.
const std::array<PlatformPlugin, 9> &platformPlugins();

void RegisterAllPlugins(Engine &engine);

} // namespace quillomar::host
