/*
 * Fills the demo controller's table of operations with closures over the sign-in services, the
 * registry and the root view. Account work is passed on to the given SignInOperations. The cart,
 * header and register closures look up their controllers when they are called, so none of these
 * has to be registered while the table is being built, and a missing one makes the closure skip
 * the work that needs it.
 */
#include "binding/app/demo_binding.h"

#include "app.h"
#include "features/core/data/model/business_details_model.h"
#include "features/demo/presentation/exit_demo_dialog.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/local_account/data/local_account_boxes.h"
#include "localization/localization_service.h"
#include "navigation/navigator.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"

namespace quillomar {

DemoController::Operations applicationDemoOperations(const SignInOperations &signIn)
{
    DemoController::Operations ops;
    // Members copied from signIn keep their present value: a function the caller replaces in
    // signIn later does not reach this table.
    ops.hasPendingSync = signIn.hasPendingWork;
    ops.languageCode = [] {
        const auto locale = LocalizationService::interfaceLocale();
        return locale ? locale->languageCode() : QString();
    };
    ops.storedBusinessIds = [] {
        std::vector<std::int64_t> ids;
        // Until the box manager is initialised the list is empty, and the business details box is
        // not asked for.
        if (!PosBoxManager::isInitialized())
            return ids;
        PosBoxManager::businessDetailsBox().forEachOf<BusinessDetailsModel>(
            [&ids](const BoxKey &, const BusinessDetailsModel &details) { ids.push_back(details.id); });
        return ids;
    };
    ops.beginSessionChange = signIn.beginSessionChange;
    ops.endSessionChange = signIn.endSessionChange;
    // Captures signIn by copy, because the parameter is a reference that may end before the
    // closure runs. A running task reads that copy through the closure, so the table must stay
    // alive until the task ends. The steps run strictly one after another, and an exception in one
    // leaves the later ones undone.
    ops.clearAccountData = [signIn]() -> QCoro::Task<> {
        co_await signIn.clearBoxes();
        // An empty startupSession function and a null session both skip only this step; the
        // session keys are still removed afterwards.
        if (const auto session = signIn.startupSession ? signIn.startupSession() : nullptr)
            co_await session->clearAccountProof();
        co_await signIn.removeSessionKeys();
    };
    ops.completeSignIn = [signIn](LoginResponse response) -> QCoro::Task<bool> {
        // The completer is a local of the coroutine, so it outlasts each suspension while the
        // sign-in is being completed.
        FirstSignInCompleter completer(signIn);
        co_return co_await completer.complete(std::move(response));
    };
    ops.demoOwnsCache = [](std::int64_t businessId) { return LocalAccountBoxes().demoOwnsCache(businessId); };
    ops.clearDemoBoxes = [](std::int64_t businessId) -> QCoro::Task<> {
        LocalAccountBoxes boxes;
        co_await boxes.clearDemoBoxes(businessId);
    };
    ops.resetBusinessIds = [] {
        // The business id is read from the (now empty) boxes; the branch is the header's.
        if (auto *header = ServiceRegistry::instance().existing<ControlAppbarController>())
            header->currentBusinessLocationId.set(QString());
    };
    // The order matters: the invoice is cancelled and the contact reset before the payable total
    // is read, so the checkout gets the total as it stands after both. Without the left panel
    // nothing is reset, and the amount is passed on only when both the checkout and the summary
    // exist.
    ops.resetCart = [] {
        ServiceRegistry &registry = ServiceRegistry::instance();
        auto *panel = registry.existing<HomeLeftController>();
        if (!panel)
            return;
        panel->onCancelInvoice();
        if (auto *customers = registry.existing<CustomerController>())
            customers->resetContact();
        if (auto *checkout = registry.existing<InvoiceSideViewController>())
            if (auto *summary = registry.existing<InvoiceSummaryController>())
                checkout->setPayableAmount(summary->payableTotal());
    };
    ops.replaceAll = signIn.replaceAll;
    ops.push = [](const QString &route) {
        if (App *app = rootView())
            app->navigator().push(route);
    };
    ops.hasRoute = [](const QString &route) {
        App *app = rootView();
        return app && app->navigator().hasRoute(route);
    };
    ops.postError = [](const QString &key) {
        // The key goes out untranslated and without arguments, whereas showWarning translates its
        // key before showing it.
        EventBusDispatcher::fire(PosEventState{pos_event::OnError{PosError{pos_error::Message{key, {}}}}});
    };
    ops.showWarning = [](const QString &key) { AlertController::show(translate(key), TypeAlert::warning); };
    ops.reportStart = [] { AppTelemetry::demoStart(); };
    ops.reportExit = [](const QString &reason) { AppTelemetry::demoExit(reason); };
    ops.refreshRegister = []() -> QCoro::Task<> {
        if (const auto header = ServiceRegistry::instance().tryFind<ControlAppbarController>())
            co_await header->recheckRegisterBeforePrompt();
    };
    ops.confirmExit = []() -> QCoro::Task<bool> { co_return co_await confirmExitDemo(rootView(), false); };
    return ops;
}

} // namespace quillomar
