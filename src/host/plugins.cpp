#include "plugins.h"

namespace quillomar::host {
namespace {

// What these platforms need is built into the application library, which wires each piece
// itself (connectivity monitor, printing, window management, ...); the registrations only
// tell the engine that the plugin is present. The two cloud-services plugins belong to a kit
// the application never initialises: they stay idle.
void registerPresent(PluginRegistrar *) {}

} // namespace

const std::array<PlatformPlugin, 9> &platformPlugins()
{
    static const std::array<PlatformPlugin, 9> plugins {{
        {"connectivity", &registerPresent},
        {"file_selection", &registerPresent},
        {"cloud_auth", &registerPresent},
        {"cloud_core", &registerPresent},
        {"printing", &registerPresent},
        {"screen_info", &registerPresent},
        {"sharing", &registerPresent},
        {"url_launcher", &registerPresent},
        {"window_manager", &registerPresent},
    }};
    return plugins;
}

void RegisterAllPlugins(Engine &engine)
{
    // No registration result is examined.
    for (const PlatformPlugin &plugin : platformPlugins())
        plugin.registerWith(engine.registrarForPlugin(plugin.registrarName));
}

} // namespace quillomar::host
