/*
 * Opens the apps page in a fixed order: the core check comes first, then the module's key and the
 * controller factory, because the page takes its controller from the registry while it is being
 * built.
 */
#include "kit/apps/presentation/vantorelle_apps.h"

#include "kit/appearance/vantorelle_appearance.h"
#include "kit/appearance/vantorelle_appearance_scope.h"
#include "kit/apps/app_list_controller.h"
#include "kit/apps/presentation/apps_list_page.h"
#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_settings.h"
#include "runtime/service_registry.h"

namespace quillomar {

QCoro::Task<> VantorelleApps::openAppsPage(VantorellePush push, VantorelleTheme theme)
{
    VantorelleCore::requireInitialized();
    (void)VantorelleCore::config();
    AppsConstants::setApiKey(VantorelleSettings::current().apiKey);
    ServiceRegistry &registry = ServiceRegistry::instance();
    // A controller or factory registered earlier is kept, so a later call does not replace it.
    if (!registry.isRegistered<AppListController>())
        registry.lazyPut<AppListController>([] { return std::make_shared<AppListController>(); });
    const VantorelleTheme resolved = VantorelleAppearanceRegistry::resolve(theme);
    auto *page = new AppsListPage(AppsAppearanceRegistry::current());
    auto *scope = new VantorelleAppearanceScope(resolved, page);
    co_await push(scope);
}

} // namespace quillomar
