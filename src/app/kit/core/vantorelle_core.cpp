/*
 * Derives the kit's configuration from the settings and keeps it, with the client, in one
 * VantorelleCoreState held by the ServiceRegistry. Until initialize has filled that state, config
 * and requireInitialized raise the state error, while client just returns the null pointer it
 * finds.
 */
#include "kit/core/vantorelle_core.h"

#include "kit/core/vantorelle_client.h"
#include "kit/core/vantorelle_errors.h"
#include "kit/core/vantorelle_process.h"
#include "kit/core/vantorelle_settings.h"

namespace quillomar {

VantorelleConfig VantorelleConfig::fromSettings(const QString &apiKey, const QUrl &origin)
{
    VantorelleConfig config;
    config.apiKey = apiKey;
    config.debug = false;
    // The version paths are appended to what is left here: an origin path of "/kit/" is cut to
    // "/kit" and gives "/kit/api/v1", not "/kit//api/v1".
    QUrl base = origin.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    QString path = base.path();
    config.v1BaseUrl = base;
    config.v1BaseUrl.setPath(path + QStringLiteral("/api/v1"));
    config.v2BaseUrl = base;
    config.v2BaseUrl.setPath(path + QStringLiteral("/api/v2"));
    return config;
}

VantorelleCoreState &VantorelleCore::state()
{
    return vantorelleProcessWide<VantorelleCoreState>();
}

QCoro::Task<> VantorelleCore::initialize()
{
    VantorelleCoreState &core = state();
    if (core.config)
        co_return;
    const VantorelleSettings settings = VantorelleSettings::current();
    core.config = VantorelleConfig::fromSettings(settings.apiKey, settings.origin);
    try {
        // The result can be dropped because create stores the client in the same state object that
        // core refers to.
        VantorelleClient::create(*core.config);
    } catch (...) {
        // A client that cannot be built (an address the kit must not use) leaves the core
        // unconfigured, so that a later start may try again.
        core.config.reset();
        throw;
    }
    co_return;
}

bool VantorelleCore::isConfigured()
{
    // Looking up with existing instead of state() means that asking does not create the core
    // state.
    const VantorelleCoreState *core = ServiceRegistry::instance().existing<VantorelleCoreState>();
    return core && core->config.has_value();
}

const VantorelleConfig &VantorelleCore::config()
{
    VantorelleCoreState &core = state();
    if (!core.config)
        throw VantorelleStateError(kNotInitialized);
    return *core.config;
}

void VantorelleCore::requireInitialized()
{
    if (!isConfigured())
        throw VantorelleStateError(kNotInitialized);
}

std::shared_ptr<VantorelleClient> VantorelleCore::client()
{
    return state().client;
}

} // namespace quillomar
