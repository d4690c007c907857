/*
 * Prepares the services that the feedback page depends on, then builds the page and hands it over
 * for display. Registration has to come before construction, since the page looks up its
 * controller in its constructor.
 */
#include "kit/feedback/presentation/vantorelle_feedback.h"

#include "kit/appearance/vantorelle_appearance.h"
#include "kit/appearance/vantorelle_appearance_scope.h"
#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_settings.h"
#include "kit/feedback/api_service.h"
#include "kit/feedback/presentation/feedback_controller.h"
#include "kit/feedback/presentation/feedback_page.h"
#include "runtime/service_registry.h"

namespace quillomar {

QCoro::Task<> VantorelleFeedback::openFeedback(VantorellePush push, FeedbackStrings strings, VantorelleTheme theme)
{
    VantorelleCore::requireInitialized();
    (void)VantorelleCore::config();
    vantorelle::Constants::setApiKey(VantorelleSettings::current().apiKey);
    ServiceRegistry &registry = ServiceRegistry::instance();
    // The sender is made once and stays (its tag, "vantorelle_feedback", is its type here).
    if (!registry.isRegistered<vantorelle::ApiService>())
        registry.putPermanent<vantorelle::ApiService>(std::make_shared<vantorelle::ApiService>());
    // Registers only a factory, and only when there is none; the page's lookup then makes the
    // controller. As a closing page removes its controller, this check matters on each opening.
    if (!registry.isRegistered<FeedbackController>())
        registry.lazyPut<FeedbackController>([] { return std::make_shared<FeedbackController>(); });
    const VantorelleTheme resolved = VantorelleAppearanceRegistry::resolve(theme);
    // Built without a parent; the scope made next wraps it with the theme.
    auto *page = new FeedbackPage(std::move(strings));
    auto *scope = new VantorelleAppearanceScope(resolved, page);
    co_await push(scope);
}

} // namespace quillomar
