#include "plugins.h"

namespace quillomar::host {
namespace {

// In this build the platform pieces are part of the application library, which creates each
// one itself at start-up (the connectivity monitor over Qt's network information, the printing
// platform over Qt PrintSupport, the window manager over the main window; file selection,
// screen information, sharing and URL launching are Qt's own). Each registration therefore
// only names its plugin to the engine. The two cloud-services plugins belong to a kit the
// application never initialises: they stay idle.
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
