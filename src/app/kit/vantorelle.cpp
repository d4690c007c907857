/*
 * Fronts the kit's modules with static functions over one process-wide state. Initialization
 * starts the core and then the analytics, and the page openers refuse to run before both are
 * ready. Each opener resolves the theme first and then passes it to its module.
 */
#include "kit/vantorelle.h"

#include "kit/analytics/vantorelle_analytics.h"
#include "kit/apps/presentation/vantorelle_apps.h"
#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_errors.h"
#include "kit/core/vantorelle_process.h"
#include "kit/feedback/presentation/vantorelle_feedback.h"

namespace quillomar {

VantorelleFacadeState &Vantorelle::state()
{
    return vantorelleProcessWide<VantorelleFacadeState>();
}

VantorelleAnalytics &Vantorelle::analytics()
{
    // Made on first use, so the reference can be taken before initialize has run.
    VantorelleFacadeState &s = state();
    if (!s.analytics)
        s.analytics = std::make_shared<VantorelleAnalytics>();
    return *s.analytics;
}

VantorelleFeedback &Vantorelle::feedback()
{
    VantorelleFacadeState &s = state();
    if (!s.feedback)
        s.feedback = std::make_shared<VantorelleFeedback>();
    return *s.feedback;
}

VantorelleApps &Vantorelle::apps()
{
    VantorelleFacadeState &s = state();
    if (!s.apps)
        s.apps = std::make_shared<VantorelleApps>();
    return *s.apps;
}

QCoro::Task<bool> Vantorelle::initialize()
{
    state().appearance.reset();
    co_await VantorelleCore::initialize();
    // The module stays alive while it starts, whatever happens to the state meanwhile.
    analytics();
    std::shared_ptr<VantorelleAnalytics> module = state().analytics;
    const bool ready = co_await module->initialize();
    // Leaves modulesReady untouched, so an earlier success still counts.
    if (!ready)
        co_return false;
    state().modulesReady = true;
    co_return true;
}

void Vantorelle::requireInitialized()
{
    // The core is checked first, so its error wins when neither is ready.
    VantorelleCore::requireInitialized();
    if (!state().modulesReady)
        throw VantorelleStateError(kModulesNotReady);
}

bool Vantorelle::isReady()
{
    // Does not go through state(); a null result simply counts as not ready.
    const auto *s = ServiceRegistry::instance().existing<VantorelleFacadeState>();
    return VantorelleCore::isConfigured() && s && s->modulesReady;
}

VantorelleTheme Vantorelle::preparePage(const VantorelleTheme &theme)
{
    requireInitialized();
    VantorelleAppearance callers;
    callers.theme = theme;
    // With no stored appearance, the caller's theme is merged over a default one.
    VantorelleAppearance::applyMerged(state().appearance.value_or(VantorelleAppearance{}), callers);
    return VantorelleAppearanceRegistry::resolve(theme);
}

QCoro::Task<> Vantorelle::openFeedback(VantorellePush push, VantorelleTheme theme)
{
    // Throws before any page is built if the kit is not ready.
    const VantorelleTheme resolved = preparePage(theme);
    FeedbackStrings strings = FeedbackStrings::automatic();
    co_await feedback().openFeedback(std::move(push), std::move(strings), resolved);
}

QCoro::Task<> Vantorelle::openApps(VantorellePush push, VantorelleTheme theme)
{
    const VantorelleTheme resolved = preparePage(theme);
    co_await apps().openAppsPage(std::move(push), resolved);
}

} // namespace quillomar
