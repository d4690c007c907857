#include "binding/app/reports_binding.h"

#include "features/core/data/model/business_details_model.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/reports/reports.h"
#include "networking/base_http_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"

namespace quillomar {

namespace {

QCoro::Task<> logOut(std::shared_ptr<ControlAppbarController> header)
{
    co_await header->logout();
}

// The header bar's log-out, which refuses with its own warning while a shift or an invoice is
// open, or announces the log-out that leads to the sign-in screen. Its answer is not needed.
void logOutThroughHeader()
{
    if (auto header = ServiceRegistry::instance().tryFind<ControlAppbarController>())
        startDetached(logOut(std::move(header)));
}

} // namespace

ReportsBinding::ReportsBinding(std::function<void()> popToFirstRoute) : popToFirstRoute_(std::move(popToFirstRoute)) {}

void ReportsBinding::dependencies()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    std::optional<QString> businessName;
    if (auto *header = registry.existing<ControlAppbarController>())
        if (const auto details = header->businessDetails.value())
            businessName = details->name;
    ReportsController::Operations collaborators;
    collaborators.popToFirstRoute = popToFirstRoute_;
    collaborators.returnToSignIn = &logOutThroughHeader;
    registry.put<ReportsController>(std::make_shared<ReportsController>(
        std::make_shared<NetworkReportsApi>(registry.find<BaseHttpService>()), businessName, std::move(collaborators)));
}

} // namespace quillomar
