#pragma once

#include "binding/app/sign_in_binding.h"
#include "binding/bindings.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "utils/connectivity/connectivity.h"

namespace quillomar {

class PrinterPlatform;

// The root's initial binding: fills the process-wide ServiceRegistry once, before the first
// route is built, with every long-lived service, repository and controller of the sales
// workflow, in one fixed order (the order in which the objects start). Nothing here is
// caught: a failure stops the binding at that row and later types stay unregistered.
class AppBinding : public Bindings {
public:
    // The connectivity controller's monitor; empty means the platform's. The sale manager's
    // return builder; empty means the application's own. The start-up download and cache guard
    // of the sign-in flows; empty means the application's own. The printers; null means the
    // system's (Qt PrintSupport).
    explicit AppBinding(ConnectivityController::MonitorFactory connectivityMonitor = {},
                        SellManagerOperations::ReturnBuilder returnBuilder = {},
                        StartupSessionFactory startupSession = {},
                        std::shared_ptr<PrinterPlatform> printerPlatform = {});

    void dependencies() override;

private:
    ConnectivityController::MonitorFactory connectivityMonitor_;
    SellManagerOperations::ReturnBuilder returnBuilder_;
    StartupSessionFactory startupSession_;
    std::shared_ptr<PrinterPlatform> printerPlatform_;
};

} // namespace quillomar
