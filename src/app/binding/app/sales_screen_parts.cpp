/*
 * Hands the sales screen its panels, header actions and input hooks as tables of callbacks. The
 * callbacks look up the controllers they need in the ServiceRegistry when they are called, not
 * when the table is built, so a table can be made before the controllers are registered and
 * follows one that is replaced later. Absence is an ordinary case in these look-ups and ends in a
 * null widget, an empty value, false or no action. makeHomeScreen joins the three tables with the
 * header controller, which it requires.
 */
#include "binding/app/sales_screen_parts.h"

#include "binding/app/delete_account_binding.h"
#include "features/core/data/model/user_model.h"
#include "features/demo/presentation/demo_banner.h"
#include "features/expenses/presentation/add_expense_dialog.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/presentation/pos_shortcut_listener.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_left_view/presentation/home_left_view.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_summary_view.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_adjustments_dialog.h"
#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/home/invoice_side_view/presentation/invoice_control_side_view.h"
#include "features/home/invoice_side_view/presentation/multiple_pay_dialog.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_dialog.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/local_account/local_account.h"
#include "features/login/presentation/sign_in_again_dialog.h"
#include "features/reports/presentation/reports_screen.h"
#include "features/reports/reports.h"
#include "features/sell/domain/sell_controller.h"
#include "features/settings/language_picker.h"
#include "features/settings/printer_settings_dialog.h"
#include "features/sync_to_online/presentation/sync_to_online_dialog.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "service/telemetry/telemetry_ui.h"
#include "widgets/alert_dialog.h"

#include <QKeyEvent>

namespace quillomar {

namespace {

// The user may open the reports: an administrator, or a holder of any report's permission.
bool userMayOpenReports()
{
    // A missing header and a header without a user both end as a null pointer, and canOpenReports
    // decides what that means.
    auto *header = ServiceRegistry::instance().existing<ControlAppbarController>();
    const auto user = header ? header->loggedInUser() : nullptr;
    return canOpenReports(user.get());
}

} // namespace

// A null result from a panel function is part of the contract: it tells the screen to keep the
// placeholder. The three panels that depend on a controller test for it at the moment the screen
// asks, so registration has to come before the screen is built.
SalesPanels salesPanels()
{
    // Each panel binds itself to its registered controller; without one the screen keeps the
    // panel's placeholder.
    SalesPanels panels;
    panels.demoBanner = [](QWidget *parent) -> QWidget * { return new DemoBanner({}, parent); };
    panels.sessionBanner = [](QWidget *parent) -> QWidget * { return new SessionEndedBanner(parent); };
    panels.catalogue = [](QWidget *parent) -> QWidget * {
        if (!ServiceRegistry::instance().isRegistered<HomeRightController>())
            return nullptr;
        return new HomeRightView(nullptr, parent);
    };
    panels.invoice = [](QWidget *parent) -> QWidget * {
        if (!ServiceRegistry::instance().isRegistered<HomeLeftController>())
            return nullptr;
        return new HomeLeftView(parent);
    };
    panels.checkout = [](QWidget *parent) -> QWidget * {
        if (!ServiceRegistry::instance().isRegistered<InvoiceSideViewController>())
            return nullptr;
        auto *checkout = new InvoiceControlSideView(parent);
        // The button is made with the checkout view as its argument, so the view has to exist
        // first and the button is handed to it afterwards.
        checkout->setRecentTransactionsButton(RecentTransactionDialog::makeOpenButton(checkout));
        return checkout;
    };
    // Read anew on each call, so the text follows the checkout's current currency. An empty string
    // stands for no checkout.
    panels.currency = [] {
        auto *checkout = ServiceRegistry::instance().existing<InvoiceSideViewController>();
        return checkout ? checkout->currency() : QString();
    };
    return panels;
}

// The handlers that are coroutines capture nothing on purpose: captures live in the lambda object,
// not in the coroutine frame, and could be gone when the coroutine resumes. What a handler needs
// after a wait has to be a parameter or a local.
ControlAppBar::Screens salesHeaderScreens()
{
    ControlAppBar::Screens screens;
    screens.canOpenReports = &userMayOpenReports;
    screens.telemetryAvailable = [] { return TelemetryUi::available(); };
    screens.screens[HeaderAction::expense] = [](QWidget *context) { return AddExpenseDialog::openOver(context); };
    screens.screens[HeaderAction::sync] = [](QWidget *context) -> QCoro::Task<> {
        // The look-up gives a shared pointer that moves into the dialog, so the dialog has its own
        // hold on the source. Without a source or a parent widget the action ends with nothing
        // shown.
        auto source = ServiceRegistry::instance().tryFind<PendingUploadsSource>();
        if (!source || !context)
            co_return;
        co_await execDialog(new SyncToOnlineDialog(std::move(source), context));
    };
    // The box manager is tested first, so that the header can ask before the boxes are open and
    // gets 0 instead of reaching into a closed database.
    screens.keptRecords = [] { return PosBoxManager::isInitialized() ? int(KeptUploads::stillKept().size()) : 0; };
    screens.screens[HeaderAction::printerSettings] = [](QWidget *context) { return showPrinterSettingsDialog(context); };
    screens.screens[HeaderAction::language] = [](QWidget *context) -> QCoro::Task<> {
        co_await showLanguagePicker(context);
    };
    screens.screens[HeaderAction::deleteAccount] = &openDeleteAccount;
    screens.screens[HeaderAction::reports] = [](QWidget *) { return ReportsScreen::open(); };
    // Offered only while reporting is available (never on this build).
    screens.screens[HeaderAction::feedback] = [](QWidget *context) -> QCoro::Task<> {
        // The object sits in the coroutine frame and so lives until the awaited screen has
        // finished.
        const TelemetryUi telemetry;
        co_await telemetry.open(context, VantorelleScreen::feedback);
    };
    screens.screens[HeaderAction::moreApps] = [](QWidget *context) -> QCoro::Task<> {
        const TelemetryUi telemetry;
        co_await telemetry.open(context, VantorelleScreen::apps);
    };
    screens.screens[HeaderAction::usageReports] = [](QWidget *context) { return TelemetryUi::openSettings(context); };
    // Two things are called context here: the outer one is a function that fetches the widget and
    // goes into the actions, the inner ones are the widget passed for a single dialog.
    screens.makeActions = [](std::function<QWidget *()> context) {
        PosShortcutActions::Dialogs dialogs;
        dialogs.multiplePay = [](QWidget *context) { return MultiplePayDialog::open(context); };
        dialogs.invoiceAdjustments = [](QWidget *context) -> QCoro::Task<> {
            // Held as a shared pointer across the wait, so the controller cannot be destroyed
            // under the open dialog if the registry lets go of it.
            auto summary = ServiceRegistry::instance().tryFind<InvoiceSummaryController>();
            if (summary)
                co_await openInvoiceAdjustments(std::move(summary), context);
        };
        // nullopt says that there is no checkout to ask, which keeps that case apart from a
        // payable amount of zero.
        dialogs.payableAmount = []() -> std::optional<Money> {
            auto *checkout = ServiceRegistry::instance().existing<InvoiceSideViewController>();
            if (!checkout)
                return std::nullopt;
            return checkout->payableAmount();
        };
        // No sell controller counts as nothing being saved.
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
    SalesScreenInputs inputs;
    // Without a scanner the answer is false, so the key is reported as not taken.
    inputs.takeHandledScanKey = [](const QKeyEvent &event) {
        auto *scanner = ServiceRegistry::instance().existing<BarcodeScannerService>();
        return scanner && scanner->takeHandledScanKey(event);
    };
    // The test reaches only a scanner registered at this moment. When there is none it is dropped,
    // not kept for one registered later, so the scanner has to be registered before the screen
    // sets its test.
    inputs.setScannerActiveTest = [](std::function<bool()> test) {
        if (auto *scanner = ServiceRegistry::instance().existing<BarcodeScannerService>())
            scanner->setActiveTest(std::move(test));
    };
    inputs.onKeyboardDismissed = [] {
        if (auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>())
            keyboard->onKeyboardDismissed();
    };
    return inputs;
}

QWidget *makeHomeScreen(QWidget *parent)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    // Tested before any table is built, so the find below has a controller to return and the
    // caller gets a plain null otherwise.
    if (!registry.isRegistered<ControlAppbarController>())
        return nullptr;
    return new HomeScreen(registry.find<ControlAppbarController>(), salesHeaderScreens(), salesPanels(),
                          salesScreenInputs(), parent);
}

} // namespace quillomar
