#include "binding/app/app_binding.h"

#include "binding/app/push_job_pending_uploads.h"

#include "app.h"
#include "navigation/app_pages.h"
#include "features/reports/presentation/report_page.h"
#include "binding/app/sign_in_binding.h"
#include "binding/app/demo_binding.h"
#include "features/auth/data/auth_repo.h"
#include "features/login/login_controller.h"
#include "features/login/sign_in_again_controller.h"
#include "features/pos_entry/pos_entry_controller.h"
#include "features/splash/splash_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/audio_manager/audio_manager.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/core/core.h"
#include "features/core/data/model/business_details_model.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/presentation/qt_window_modes.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/shift_drawer/presentation/register_dialogs.h"
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_panel_cart.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "features/products/domain/add_product_controller.h"
#include "features/products/data/repository/product_repository.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/checkout_context.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sell_controller.h"
#include "features/sell_return/domain/return_builder.h"
#include "features/sell/presentation/receipt_offer.h"
#include "features/shift_drawer/data/shift_drawer_api.h"
#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "features/shift_drawer/shift_drawer.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/units/data/repository/units_repository.h"
#include "features/variations/data/repository/variation_repository.h"
#include "navigation/route_navigator.h"
#include "features/sign_up/sign_up_routes.h"
#include "networking/base_http_service.h"
#include "networking/http_service.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "networking/networking_app_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/dropdown_search/src/dropdown_search_items_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "binding/event_bus_manager.h"
#include "packages/event_handler/service/sale_bus_notices.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/data/repository/pos_sell_repository_impl.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "packages/printing/data/repository/printing_repository_impl.h"
#include "packages/printing/presentation/printing_plugin_platform.h"
#include "packages/printing/application/return_receipt_printer.h"
#include "packages/printing/application/stored_sale_receipt_builder.h"
#include "packages/printing/data/models/printer_settings.h"
#include "packages/printing/print_receipt_use_case.h"
#include "runtime/detached_task.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"

#include <QPointer>
#include <QWidget>
#include "utils/uuid.h"

#include <memory>
#include <stdexcept>

namespace quillomar {

namespace {

// The signed-in business: the decimal id of the business-details record the start-up download
// stored (the box holds that one record), or empty when none is stored or the boxes are not
// open. Clearing an account's boxes clears it with them.
QString storedBusinessId()
{
    const auto details = box_reads::storedSoleRecord<BusinessDetailsModel>(&PosBoxManager::businessDetailsBox);
    return details ? QString::number(details->id) : QString();
}

// The branch chosen in the header bar; empty when none. Before the header bar controller is
// registered, the branch its preference holds.
QString chosenBusinessLocationId()
{
    if (const auto *header = ServiceRegistry::instance().existing<ControlAppbarController>())
        return header->currentBusinessLocationId();
    return ControlAppbarController::storedBranchPreference();
}

// The ids of the stored branches; empty when the boxes are not open.
QStringList storedBranchIds()
{
    if (!PosBoxManager::isInitialized())
        return {};
    const auto locations = BusinessLocationRepoImpl().getBusinessLocations();
    if (!locations)
        return {};
    QStringList ids;
    for (const auto &location : locations.value())
        if (location && location->id)
            ids << *location->id;
    return ids;
}

// The root's navigator as the log-out sequence uses it.
class RootNavigator final : public RouteNavigator {
public:
    void replaceAll(const QString &route) override
    {
        if (!navigator)
            throw std::logic_error("no root navigator");
        navigator->replaceAll(route);
    }
    QPointer<Navigator> navigator;
};

// Builds the return of a final sale from the sale and its earlier returns in the sales box.
SellManagerOperations::ReturnBuilder returnBuilder()
{
    return makeReturnBuilder(ServiceRegistry::instance().find<BaseSellRepository>());
}

// Prints the receipt of a stored return; a failure is shown as a warning banner.
void printReturnReceipt(const QString &modelId)
{
    startDetached(ReturnReceiptPrinter([](const QString &message) { AlertController::show(message, TypeAlert::warning); })
                      .printReturn(modelId));
}

// What the sale manager does besides reading the cart: the header's branches, the checkout's
// gate to the sale controller, refusals and receipts on the bus, banners, sound and usage
// events.
SellManagerOperations saleManagerServices(const std::shared_ptr<InvoiceSideViewController> &checkout,
                                        const SellManagerOperations::ReturnBuilder &returns)
{
    SellManagerOperations services;
    postSaleNoticesOnBus(services);
    services.selectedBranchId = &chosenBusinessLocationId;
    services.branchIds = &storedBranchIds;
    if (checkout) {
        services.saveSale = [checkout](SellsRequestPtr sale) { return checkout->createSell(std::move(sale)); };
        services.deleteSale = [checkout](QString invoiceNo) { return checkout->deleteSell(std::move(invoiceNo)); };
    }
    services.showSuccess = [](const QString &text) { AlertController::show(text, TypeAlert::success); };
    services.autoPrint = [] { return PrinterSettingsStore::device().load().autoPrint; };
    services.playPopup = [audio = std::make_shared<const AudioManager>()] { return audio->playPopup(); };
    services.buildReturn = returns ? returns : returnBuilder();
    services.recordReturn = [](bool partial, std::optional<double> total) { AppTelemetry::returnCreated(partial, total); };
    services.offerReceipt = [print = services.printSale](const QString &invoiceNo) {
        ReceiptOffer::offerSaleReceipt(rootView(), invoiceNo, print);
    };
    services.printReturn = &printReturnReceipt;
    services.offerReturnReceipt = [](const QString &modelId) {
        ReceiptOffer::offerReturnReceipt(rootView(), modelId, &printReturnReceipt);
    };
    return services;
}

EventBusManager::Operations eventBusServices(const SellManagerOperations::ReturnBuilder &returns)
{
    EventBusManager::Operations services;
    // The sale engine reads the open invoice of the sales screen as its cart.
    services.makeSellManager = [returns]() -> std::unique_ptr<SellManager> {
        ServiceRegistry &registry = ServiceRegistry::instance();
        const auto checkout = registry.find<InvoiceSideViewController>();
        return std::make_unique<SellManagerImpl>(
            std::make_shared<InvoicePanelCart>(registry.find<HomeLeftController>(), checkout),
            registry.find<InvoiceManager>(), registry.find<BaseSellRepository>(), saleManagerServices(checkout, returns));
    };
    services.accountBoxes = std::make_shared<LocalAccountBoxes>();
    services.receiptBuilder = std::make_shared<StoredSaleReceiptBuilder>();
    services.navigator = [root = std::make_shared<RootNavigator>()]() -> RouteNavigator * {
        App *app = rootView();
        if (!app)
            return nullptr;
        root->navigator = &app->navigator();
        return root.get();
    };
    services.dialogContext = []() -> QWidget * { return rootView(); };
    services.keepForSameAccount = []() -> QCoro::Task<bool> {
        const auto http = ServiceRegistry::instance().tryFind<BaseHttpService>();
        if (!http)
            co_return false;
        const StartupCacheGuard guard = StartupCacheGuard::standard(http->baseUrl().toString());
        co_return co_await guard.suspendForSignOut();
    };
    return services;
}

// What the header bar controller shows and asks through the root: dialogs over the root view,
// alerts, the main window's modes and the catalogue's notice of a new branch.
ControlAppbarController::Screens headerScreens()
{
    ControlAppbarController::Screens screens;
    screens.registerDialog = []() -> QCoro::Task<> {
        QPointer<App> app = rootView();
        if (app && ServiceRegistry::instance().isRegistered<ShiftDrawerController>())
            co_await ShiftDrawerDialog::show(app, *ServiceRegistry::instance().find<ShiftDrawerController>());
    };
    screens.openRegisterDialog = []() -> QCoro::Task<> {
        QPointer<App> app = rootView();
        if (app && ServiceRegistry::instance().isRegistered<ShiftDrawerController>())
            co_await showOpenRegisterDialog(app, *ServiceRegistry::instance().find<ShiftDrawerController>());
    };
    screens.windowModes = std::make_shared<QtWindowModes>([]() -> QWidget * { return rootView(); });
    // The catalogue shows the newly selected branch's products.
    screens.locationChanged = [](const QString &id) {
        if (auto *catalogue = ServiceRegistry::instance().existing<HomeRightController>())
            catalogue->onLocationChanged(id);
    };
    screens.alert = [](const QString &key, bool error) {
        AlertController::show(translate(key), error ? TypeAlert::error : TypeAlert::warning);
    };
    return screens;
}

} // namespace

AppBinding::AppBinding(ConnectivityController::MonitorFactory connectivityMonitor,
                       SellManagerOperations::ReturnBuilder returnBuilder, StartupSessionFactory startupSession,
                       std::shared_ptr<PrinterPlatform> printerPlatform)
    : connectivityMonitor_(std::move(connectivityMonitor)),
      returnBuilder_(std::move(returnBuilder)),
      startupSession_(std::move(startupSession)),
      printerPlatform_(std::move(printerPlatform))
{
}

// One statement per registered type, in registration order.
void AppBinding::dependencies()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    const SignInOperations signIn =
        applicationSignInServices(startupSession_ ? startupSession_ : downloadStartupSession());

    // The back-end client (its start creates the HTTP client) and the shared back-end calls.
    registry.put<BaseHttpService>(std::make_shared<HttpService>());
    registry.put<NetworkingAppService>(std::make_shared<NetworkingAppService>(registry.find<BaseHttpService>()));

    registry.put<KeyboardRepository>(std::make_shared<KeyboardRepositoryImpl>());
    registry.putPermanent<KeyboardController>(std::make_shared<KeyboardController>(registry.find<KeyboardRepository>()));
    // The labelled form fields open that keyboard.
    registry.put<FieldKeyboard>(std::make_shared<KeyboardFieldAdapter>());
    registry.lazyPut<BaseAuthRepo>([] {
        return std::make_shared<AuthRepoImpl>(ServiceRegistry::instance().find<BaseHttpService>());
    });
    // The catalogue repositories hold nothing; the tax and variation ones are single objects
    // of this binding that every re-creation hands out again.
    registry.lazyPut<UnitsRepository>([] { return std::make_shared<UnitsRepositoryImpl>(); });
    registry.lazyPut<BusinessLocationRepository>([] { return std::make_shared<BusinessLocationRepoImpl>(); });
    registry.lazyPut<CategoryRepository>([] { return std::make_shared<CategoryRepositoryImpl>(); });
    registry.lazyPut<BrandRepository>([] { return std::make_shared<BrandRepositoryImpl>(); });
    registry.lazyPut<TaxRepository>(
        [taxes = std::make_shared<TaxRepositoryImpl>()]() -> std::shared_ptr<TaxRepository> { return taxes; });
    registry.lazyPut<BaseVariationRepository>(
        [variations = std::make_shared<VariationRepositoryImpl>()]() -> std::shared_ptr<BaseVariationRepository> {
            return variations;
        });
    registry.lazyPut<AddProductController>([] {
        auto &registry = ServiceRegistry::instance();
        return std::make_shared<AddProductController>(
            registry.find<KeyboardController>(), registry.find<UnitsRepository>(), registry.find<BusinessLocationRepository>(),
            registry.find<CategoryRepository>(), registry.find<TaxRepository>(), registry.find<BaseProductRepository>(),
            &storedBusinessId);
    });
    registry.putPermanent<BaseExpenseRepository>(std::make_shared<ExpenseRepositoryImpl>());
    registry.putPermanent<BasePaymentAccountRepo>(std::make_shared<PaymentAccountRepoImpl>());
    registry.lazyPut<PosEntryController>([signIn] {
        return std::make_shared<PosEntryController>(ServiceRegistry::instance().find<BaseAuthRepo>(), signIn);
    });
    // The entry and log-in screens' account actions move through the root's navigator.
    {
        AccountRoutes routes;
        routes.openSignUp = [] {
            if (App *app = rootView())
                app->navigator().push(AppPages::signUp);
        };
        routes.back = [] {
            App *app = rootView();
            return app && app->navigator().pop();
        };
        registry.put<AccountRoutes>(std::make_shared<AccountRoutes>(std::move(routes)));
    }
    // The reports area's pages move through the root's navigator too.
    {
        ReportRoutes routes;
        routes.push = [](const QString &route) -> QWidget * {
            App *app = rootView();
            return app ? app->navigator().push(route) : nullptr;
        };
        routes.current = [] {
            App *app = rootView();
            return app ? app->navigator().currentRoute() : QString();
        };
        routes.back = [] {
            App *app = rootView();
            return app && app->navigator().pop();
        };
        registry.put<ReportRoutes>(std::make_shared<ReportRoutes>(std::move(routes)));
    }
    registry.putPermanent<BaseCustomerRepository>(
        std::make_shared<CustomerRepositoryImpl>(registry.find<NetworkingAppService>(), &storedBusinessId));
    registry.putPermanent<BaseSellRepository>(std::make_shared<SellRepositoryImpl>(&chosenBusinessLocationId));
    registry.putPermanent<PosSellRepository>(
        std::make_shared<PosSellRepositoryImpl>(registry.find<NetworkingAppService>()));
    // The push job starts its 30-second timer here; until the device is online and signed
    // in, its ticks do nothing.
    {
        PosPushToOnlineSyncer::Operations pushCollaborators;
        pushCollaborators.currentBusinessLocationId = &chosenBusinessLocationId;
        // Every run lets the shift drawer replay its own outbox first and refresh after; the
        // drawer is registered later, so it is looked up when a run starts.
        pushCollaborators.beforeUploads = []() -> std::optional<QCoro::Task<>> {
            auto *drawer = ServiceRegistry::instance().existing<ShiftDrawerController>();
            return drawer ? drawer->syncBeforeUploads() : std::nullopt;
        };
        pushCollaborators.afterUploads = []() -> std::optional<QCoro::Task<>> {
            auto *drawer = ServiceRegistry::instance().existing<ShiftDrawerController>();
            return drawer ? drawer->syncAfterUploads() : std::nullopt;
        };
        registry.putPermanent<PosPushToOnlineSyncer>(std::make_shared<PosPushToOnlineSyncer>(
            registry.find<PosSellRepository>(), std::move(pushCollaborators)));
        // The pending-uploads dialog reads the push job through this view of it, which says the
        // outcomes again in each language the cashier switches to: the interface language's
        // state it follows is registered by the program's start before any binding, and here
        // too, so that the binding stands on its own wherever it is made.
        LocalizationState::ensureRegistered();
        registry.putPermanent<PendingUploadsSource>(
            std::make_shared<PushJobPendingUploads>(registry.find<PosPushToOnlineSyncer>()));
    }
    // The sale controller's refusals and stored sales reach the screens as bus events.
    SellControllerNotices saleNotices;
    postSaleNoticesOnBus(saleNotices);
    registry.putPermanent<SellController>(
        std::make_shared<SellController>(registry.find<BaseSellRepository>(), std::move(saleNotices)));
    registry.putPermanent<InvoiceSummaryController>(std::make_shared<InvoiceSummaryController>());
    const auto customers =
        registry.putPermanent<CustomerController>(std::make_shared<CustomerController>(registry.find<BaseCustomerRepository>()));
    // Checkout reads the header bar's branch and the invoice's customer through these.
    registry.putPermanent<CheckoutContext::Selection>(std::make_shared<CheckoutContext::Selection>(CheckoutContext::Selection{
        [] {
            const QString id = chosenBusinessLocationId();
            return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        },
        [weak = std::weak_ptr<CustomerController>(customers)]() -> std::shared_ptr<const CustomerModel> {
            const auto controller = weak.lock();
            return controller ? controller->customer() : nullptr;
        }}));
    registry.putPermanent<InvoiceOrdersController>(std::make_shared<InvoiceOrdersController>());
    // The shift drawer: its outbox box, the back-end calls and the repository behind one
    // controller for the whole run.
    registry.putPermanent<ShiftDrawerController>(std::make_shared<ShiftDrawerController>(
        // Closing a shift, or reading its summary, first sends what the push job holds.
        [push = registry.find<PosPushToOnlineSyncer>()]() { return push->flushPendingUploads(); },
        [] {
            const auto *left = ServiceRegistry::instance().existing<HomeLeftController>();
            if (!left)
                return false;
            return left->isInEditMode()
                || !ServiceRegistry::instance().find<InvoiceOrdersController>()->orders().empty();
        },
        std::make_shared<ShiftDrawerRepository>(
            []() -> Box & { return PosBoxManager::shiftDrawerBox(); },
            std::make_shared<NetworkShiftDrawerApi>(registry.find<BaseHttpService>()), Clock::current(),
            &uuidV4)));
    registry.putPermanent<ControlAppbarController>(std::make_shared<ControlAppbarController>(
        registry.find<BusinessLocationRepository>(), registry.find<ShiftDrawerController>(), headerScreens()));
    registry.put<InvoiceManager>(std::make_shared<InvoiceManager>());
    registry.putPermanent<BaseProductRepository>(std::make_shared<ProductRepositoryImpl>());
    // The list finds its repositories at each use: some rows build theirs on demand.
    registry.putPermanent<VariationListController>(std::make_shared<VariationListController>(
        [] { return std::shared_ptr<const BaseVariationRepository>(ServiceRegistry::instance().find<BaseVariationRepository>()); },
        [] { return std::shared_ptr<const BaseProductRepository>(ServiceRegistry::instance().find<BaseProductRepository>()); },
        [] { return std::shared_ptr<const BrandRepository>(ServiceRegistry::instance().find<BrandRepository>()); },
        [] { return std::shared_ptr<const CategoryRepository>(ServiceRegistry::instance().find<CategoryRepository>()); }));
    registry.putPermanent<HomeRightController>(
        std::make_shared<HomeRightController>(registry.find<VariationListController>(), &chosenBusinessLocationId));
    registry.putPermanent<BarcodeScannerService>(
        std::make_shared<BarcodeScannerService>(registry.find<HomeRightController>()));
    // The invoice panel joins the summary, the customer and the cart.
    registry.putPermanent<HomeLeftController>(std::make_shared<HomeLeftControllerImpl>(
        registry.find<InvoiceSummaryController>(), registry.find<CustomerController>(),
        registry.find<InvoiceOrdersController>(), registry.find<InvoiceManager>(),
        registry.find<BaseSellRepository>()));
    registry.putPermanent<InvoiceSideViewController>(std::make_shared<InvoiceSideViewController>(
        registry.find<SellController>(), registry.find<CustomerController>(), registry.find<InvoiceSummaryController>()));
    registry.lazyPut<PrintingRepository>([platform = printerPlatform_] {
        return std::make_shared<PrintingRepositoryImpl>(platform ? platform : std::make_shared<PrintingPluginPlatform>());
    });
    registry.lazyPut<PrintReceiptUseCase>([] {
        return std::make_shared<PrintReceiptUseCase>(
            ServiceRegistry::instance().find<PrintingRepository>(), PrinterSettingsStore::device(),
            PrintReceiptUseCase::defaultLogoLoader(),
            [](const QString &message) { AlertController::show(message, TypeAlert::warning); });
    });
    // The one general listener of the bus, with the real sale manager and the collaborators
    // registered above.
    registry.putPermanent<EventBusManager>(std::make_shared<EventBusManager>(
        registry.find<PosPushToOnlineSyncer>(), registry.find<ControlAppbarController>(),
        registry.find<HomeRightController>(), registry.find<HomeLeftController>(),
        registry.find<InvoiceSideViewController>(), registry.find<InvoiceManager>(), registry.find<BaseSellRepository>(),
        registry.find<PrintReceiptUseCase>(), eventBusServices(returnBuilder_)));

    // After the event-bus manager: it listens to the bus before the first connectivity answer
    // is posted.
    registry.putPermanent<ConnectivityController>(std::make_shared<ConnectivityController>(
        [](bool isConnected) { EventBusDispatcher::fire(pos_event::OnConnectionStatusChanged{isConnected}); },
        connectivityMonitor_));

    registry.lazyPut<LoginController>([signIn] {
        return std::make_shared<LoginController>(ServiceRegistry::instance().find<BaseAuthRepo>(), signIn);
    });
    // Signing in again where the cashier stands, once the back-end ended the session.
    registry.lazyPut<SignInAgainController>([signIn] {
        return std::make_shared<SignInAgainController>(ServiceRegistry::instance().find<BaseAuthRepo>(), signIn);
    });
    // The demonstration mode, over the same sign-in completion as the entry screen: the rest of
    // the application uses it as DemoEntry, its own banner as the controller it is.
    const auto demo = registry.putPermanent(std::make_shared<DemoController>(
        std::make_shared<DemoRepoImpl>(registry.find<BaseHttpService>()), applicationDemoOperations(signIn)));
    registry.putPermanent<DemoEntry>(demo);
    registry.lazyPut<SplashController>([signIn] { return std::make_shared<SplashController>(signIn); });
    // The expense form offers the branches the header bar offers: those stored for the business.
    registry.lazyPut<ExpenseDialogController>([] {
        ServiceRegistry &services = ServiceRegistry::instance();
        auto branches = [locations = services.find<BusinessLocationRepository>()] {
            auto read = locations->getBusinessLocations();
            return read ? read.takeValue() : BusinessLocationRepository::Locations{};
        };
        return std::make_shared<ExpenseDialogController>(std::move(branches), services.find<BaseExpenseRepository>(),
                                                         services.find<BasePaymentAccountRepo>());
    });
    registry.lazyPut<DropdownSearchItemController>([] { return std::make_shared<DropdownSearchItemController>(); });
    registry.lazyPut<RecentTransactionController>([] {
        ServiceRegistry &services = ServiceRegistry::instance();
        RecentTransactionController::Operations around;
        around.currentBusinessLocationId = &chosenBusinessLocationId;
        // The sale engine builds, stores and announces the return; without the bus manager the
        // controller reports that nothing was saved.
        around.submitReturn = [](QString invoiceNo, ReturnSelection quantities,
                                 std::optional<ReturnSelection> serverReturned) -> QCoro::Task<std::optional<QString>> {
            auto manager = ServiceRegistry::instance().tryFind<EventBusManager>();
            if (!manager) {
                RecentTransactionController::showMessage(QStringLiteral("return_save_failed"));
                co_return std::nullopt;
            }
            co_return co_await manager->submitReturn(std::move(invoiceNo), std::move(quantities),
                                                     std::move(serverReturned));
        };
        return std::make_shared<RecentTransactionController>(services.find<CustomerController>(),
                                                             services.find<BaseSellRepository>(), std::move(around));
    });
    registry.lazyPut<AddCustomerController>([] {
        ServiceRegistry &services = ServiceRegistry::instance();
        return std::make_shared<AddCustomerController>(services.find<BaseCustomerRepository>(),
                                                       services.find<KeyboardController>());
    });
    registry.lazyPut<MultiplePayController>([] {
        ServiceRegistry &services = ServiceRegistry::instance();
        return std::make_shared<MultiplePayController>(services.find<BasePaymentAccountRepo>(),
                                                       services.find<InvoiceSummaryController>(),
                                                       services.find<KeyboardController>());
    });
}

} // namespace quillomar
