/*
 * Runs the fetch as a detached coroutine and publishes its outcome through observables.
 */
#include "kit/apps/app_list_controller.h"

#include "kit/core/vantorelle_errors.h"
#include "runtime/detached_task.h"

#include <QPointer>

namespace quillomar {

void AppListController::onInit()
{
    startDetached(loadApps());
}

QCoro::Task<> AppListController::loadApps()
{
    // The controller may be destroyed while the fetch is suspended, so this is checked before any
    // member is touched again.
    QPointer<AppListController> self(this);
    loading.set(true);
    errorText.set(QString());
    std::vector<VantorelleAppItem> fetched;
    QString failure;
    bool failed = false;
    try {
        fetched = co_await service_.fetchApps();
    } catch (...) {
        failed = true;
        failure = vantorelleErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failed)
        errorText.set(failure);
    else
        apps.set(std::move(fetched));
    // Switched off last, when the result or error is already in place.
    loading.set(false);
}

} // namespace quillomar
