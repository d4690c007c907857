#pragma once

#include "kit/apps/apps_api_service.h"
#include "kit/apps/vantorelle_app_item.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>

#include <vector>

namespace quillomar {

// The apps page's state: loads the maker's apps once when started.
class AppListController : public LifecycleController {
    Q_OBJECT
public:
    Observable<bool> loading{true};
    Observable<QString> errorText;
    Observable<std::vector<VantorelleAppItem>> apps;

    // Starts loadApps.
    void onInit() override;
    // Loading on; the list becomes what the service fetched, or the error text the failure's
    // text form; loading off in every case.
    QCoro::Task<> loadApps();

private:
    AppsApiService service_;
};

} // namespace quillomar
