/*
 * Builds the reports controller at once and puts it in the registry, so the HTTP service has to be
 * registered before this runs, while the header controller may be absent.
 */
#include "binding/app/reports_binding.h"

#include "features/core/data/model/business_details_model.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/login/login_widgets.h"
#include "features/reports/reports.h"
#include "networking/base_http_service.h"
#include "runtime/service_registry.h"

namespace quillomar {

void ReportsBinding::dependencies()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    std::optional<QString> businessName;
    // Without a header, or before its details have a value, the name stays nullopt and the
    // controller is built all the same.
    if (auto *header = registry.existing<ControlAppbarController>())
        if (const auto details = header->businessDetails.value())
            businessName = details->name;
    ReportsController::Operations collaborators;
    collaborators.offerSignIn = [] { offerSignInAgain(nullptr); };
    registry.put<ReportsController>(std::make_shared<ReportsController>(
        std::make_shared<NetworkReportsApi>(registry.find<BaseHttpService>()), businessName, std::move(collaborators)));
}

} // namespace quillomar
