#include "binding/app/sales_screen_parts.h"

#include "binding/app/delete_account_binding.h"
#include "features/core/data/model/user_model.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/presentation/pos_shortcut_listener.h"
#include "features/sell/domain/sell_controller.h"
#include "runtime/service_registry.h"
#include "service/telemetry/telemetry_ui.h"

namespace quillomar {

namespace {

// The user may open the reports: an administrator, or a holder of any report's permission.
bool userMayOpenReports()
{
    auto *header = ServiceRegistry::instance().existing<ControlAppbarController>();
    const auto user = header ? header->loggedInUser() : nullptr;
    if (!user)
        return false;
    if (user->isAdmin.value_or(false))
        return true;
    for (const char *permission : {"trending_product_report.view", "purchase_n_sell_report.view",
                                   "profit_loss_report.view", "contacts_report.view", "sales_representative.view",
                                   "register_report.view", "expense_report.view", "stock_report.view",
                                   "tax_report.view"})
        if (user->can(QLatin1String(permission)))
            return true;
    return false;
}

} // namespace

SalesPanels salesPanels()
{
    // The catalogue (HomeRightView), the invoice panel (HomeLeftView), the checkout panel
    // (InvoiceControlSideView) and the demo banner are wired here once their features land.
    return SalesPanels{};
}

ControlAppBar::Screens salesHeaderScreens()
{
    ControlAppBar::Screens screens;
    screens.canOpenReports = &userMayOpenReports;
    screens.telemetryAvailable = [] { return TelemetryUi::available(); };
    screens.screens[HeaderAction::deleteAccount] = &openDeleteAccount;
    screens.makeActions = [](std::function<QWidget *()> context) {
        PosShortcutActions::Dialogs dialogs;
        dialogs.isSaving = [] {
            auto *sales = ServiceRegistry::instance().existing<SellController>();
            return sales && sales->isSaving();
        };
        return std::make_unique<PosShortcutActions>(std::move(context), std::move(dialogs));
    };
    return screens;
}

SalesScreenInputs salesScreenInputs()
{
    // The hardware scanner's recogniser (BarcodeScannerService::takeHandledScanKey and its
    // active test) and the on-screen keyboard's dismissal are wired here once they land.
    return SalesScreenInputs{};
}

QWidget *makeHomeScreen()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<ControlAppbarController>())
        return nullptr;
    return new HomeScreen(registry.find<ControlAppbarController>(), salesHeaderScreens(), salesPanels(),
                          salesScreenInputs());
}

} // namespace quillomar
