#include "binding/app/app_binding.h"

#include "app.h"
#include "binding/app/interim_collaborators.h"
#include "features/audio_manager/audio_manager.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/repository/local_account_boxes.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/presentation/qt_window_modes.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/shift_drawer/presentation/register_dialogs.h"
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"
#include "localization/localization_service.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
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
#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/event_bus_manager.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "service/telemetry/app_telemetry.h"

#include <QApplication>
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
    if (!PosBoxManager::isInitialized())
        return {};
    QString id;
    try {
        PosBoxManager().businessDetailsBox().forEachRecord([&id](const BoxKey &, const RecordPtr &record) {
            if (const auto *details = dynamic_cast<const BusinessDetailsModel *>(record.get()))
                id = QString::number(details->id);
        });
    } catch (const BoxError &) {
        return {};
    }
    return id;
}

// The branch chosen in the header bar; empty when none. Before the header bar controller is
// registered, the branch its preference holds.
QString chosenBusinessLocationId()
{
    if (const auto *header = ServiceRegistry::instance().existing<ControlAppbarController>())
        return header->currentBusinessLocationId();
    if (!CacheStorageManager::isInitialized())
        return {};
    const auto value = CacheStorageManager::cacheStorage().read(PreferenceKeys::userBusinessLocation);
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number_integer())
        return QString::number(value->get<std::int64_t>());
    return {};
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

// The application's root view, once the main window shows it; null before.
App *rootApp()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<App *>(top))
            return app;
        if (auto *app = top->findChild<App *>())
            return app;
    }
    return nullptr;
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
SellManagerServices::ReturnBuilder returnBuilder()
{
    return makeReturnBuilder(ServiceRegistry::instance().find<BaseSellRepository>());
}

// Prints the receipt of a stored return. No return receipts can be printed yet: the request
// fails as a failing print does.
void printReturnReceipt(const QString &)
{
    EventBusManager::showAlert(QStringLiteral("print_failed"), TypeAlert::error);
}

// What the sale manager does besides reading the invoice panel: the header's branches, the
// checkout's gate to the sale controller, banners, receipts, sound and usage events.
SellManagerServices saleManagerServices(const InterimCollaborators &interim,
                                        const SellManagerServices::ReturnBuilder &returns)
{
    SellManagerServices services;
    services.selectedBranchId = &chosenBusinessLocationId;
    services.branchIds = &storedBranchIds;
    if (const auto checkout = interim.checkout) {
        services.saveSale = [checkout](SellsRequestPtr sale) { return checkout->createSell(std::move(sale)); };
        services.deleteSale = [checkout](QString invoiceNo) { return checkout->deleteSell(std::move(invoiceNo)); };
    }
    services.showSuccess = [](const QString &text) { AlertController::show(text, TypeAlert::success); };
    // No printer settings yet: automatic printing stays off.
    services.autoPrint = [] { return false; };
    services.playPopup = [audio = std::make_shared<const AudioManager>()] { return audio->playPopup(); };
    services.buildReturn = returns ? returns : returnBuilder();
    services.recordReturn = [](bool partial, std::optional<double> total) { AppTelemetry::returnCreated(partial, total); };
    services.offerReceipt = [](const QString &invoiceNo) { ReceiptOffer::offerSaleReceipt(rootApp(), invoiceNo); };
    services.printReturn = &printReturnReceipt;
    services.offerReturnReceipt = [](const QString &modelId) {
        ReceiptOffer::offerReturnReceipt(rootApp(), modelId, &printReturnReceipt);
    };
    return services;
}

EventBusManager::Services eventBusServices(const InterimCollaborators &interim,
                                           const SellManagerServices::ReturnBuilder &returns)
{
    EventBusManager::Services services;
    services.makeSellManager = [interim, returns](std::shared_ptr<ControlAppbarController>,
                                                  std::shared_ptr<HomeLeftController> panel,
                                                  std::shared_ptr<InvoiceSideViewController> checkout,
                                                  std::shared_ptr<InvoiceManager> invoiceManager,
                                                  std::shared_ptr<BaseSellRepository> repository)
        -> std::unique_ptr<SellManager> {
        return std::make_unique<SellManagerImpl>(std::dynamic_pointer_cast<HomeLeftControllerImpl>(panel),
                                                 std::move(checkout), std::move(invoiceManager), std::move(repository),
                                                 saleManagerServices(interim, returns));
    };
    services.accountBoxes = std::make_shared<LocalAccountBoxes>();
    services.receiptBuilder = interim.receiptBuilder;
    services.navigator = [root = std::make_shared<RootNavigator>()]() -> RouteNavigator * {
        App *app = rootApp();
        if (!app)
            return nullptr;
        root->navigator = &app->navigator();
        return root.get();
    };
    services.dialogContext = []() -> QWidget * { return rootApp(); };
    return services;
}

// What the header bar controller shows and asks through the root: dialogs over the root view,
// alerts, the main window's modes and the catalogue's notice of a new branch.
ControlAppbarController::Screens headerScreens()
{
    ControlAppbarController::Screens screens;
    screens.registerDialog = []() -> QCoro::Task<> {
        QPointer<App> app = rootApp();
        if (app && ServiceRegistry::instance().isRegistered<ShiftDrawerController>())
            co_await ShiftDrawerDialog::show(app, *ServiceRegistry::instance().find<ShiftDrawerController>());
    };
    screens.openRegisterDialog = []() -> QCoro::Task<> {
        QPointer<App> app = rootApp();
        if (app && ServiceRegistry::instance().isRegistered<ShiftDrawerController>())
            co_await showOpenRegisterDialog(app, *ServiceRegistry::instance().find<ShiftDrawerController>());
    };
    screens.windowModes = std::make_shared<QtWindowModes>([]() -> QWidget * { return rootApp(); });
    // The catalogue takes the selected branch at its initialise step.
    screens.locationChanged = [](const QString &) {
        if (auto *catalogue = ServiceRegistry::instance().existing<HomeRightController>())
            catalogue->onInit();
    };
    screens.alert = [](const QString &key, bool error) {
        AlertController::show(translate(key), error ? TypeAlert::error : TypeAlert::warning);
    };
    return screens;
}

} // namespace

AppBinding::AppBinding(ConnectivityController::MonitorFactory connectivityMonitor,
                       SellManagerServices::ReturnBuilder returnBuilder)
    : connectivityMonitor_(std::move(connectivityMonitor)), returnBuilder_(std::move(returnBuilder))
{
}

// One statement per registered type, in registration order. A type whose feature has not
// landed yet keeps its place as a comment naming it.
void AppBinding::dependencies()
{
    ServiceRegistry &registry = ServiceRegistry::instance();

    // The back-end client (its start creates the HTTP client) and the shared back-end calls.
    registry.put<BaseHttpService>(std::make_shared<HttpService>());
    registry.put<NetworkingAppService>(std::make_shared<NetworkingAppService>(registry.find<BaseHttpService>()));

    // KeyboardRepository: KeyboardRepositoryImpl
    // KeyboardController: KeyboardController (permanent)
    // BaseAuthRepo: AuthRepoImpl (factory)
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
    // AddProductController: AddProductController (factory)
    // BaseExpenseRepository: ExpenseRepositoryImpl (permanent)
    registry.putPermanent<BasePaymentAccountRepo>(std::make_shared<PaymentAccountRepoImpl>());
    // PosEntryController: PosEntryController (factory)
    registry.putPermanent<BaseCustomerRepository>(
        std::make_shared<CustomerRepositoryImpl>(registry.find<NetworkingAppService>(), &storedBusinessId));
    registry.putPermanent<BaseSellRepository>(std::make_shared<SellRepositoryImpl>(&chosenBusinessLocationId));
    // PosSellRepository: PosSellRepositoryImpl (permanent)
    // PosPushToOnlineSyncer: PosPushToOnlineSyncer (permanent, initialised here first)
    registry.putPermanent<SellController>(std::make_shared<SellController>(registry.find<BaseSellRepository>()));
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
        // Closing a shift first sends what the push job holds. PosPushToOnlineSyncer offers no
        // flushPendingUploads yet; until it does there is nothing to wait for here.
        []() -> QCoro::Task<> { co_return; },
        [] {
            const auto *left = ServiceRegistry::instance().existing<HomeLeftController>();
            if (!left)
                return false;
            const auto *impl = dynamic_cast<const HomeLeftControllerImpl *>(left);
            const bool editing = impl && impl->isInEditMode();
            return editing || !ServiceRegistry::instance().find<InvoiceOrdersController>()->orders().empty();
        },
        std::make_shared<ShiftDrawerRepository>(
            []() -> Box & { return PosBoxManager().shiftDrawerBox(); },
            std::make_shared<NetworkShiftDrawerApi>(registry.find<BaseHttpService>()), Clock::current(),
            &uuidV4)));
    registry.putPermanent<ControlAppbarController>(std::make_shared<ControlAppbarController>(
        registry.find<BusinessLocationRepository>(), registry.find<ShiftDrawerController>(), headerScreens()));
    registry.put<InvoiceManager>(std::make_shared<InvoiceManager>());
    registry.putPermanent<BaseProductRepository>(std::make_shared<ProductRepositoryImpl>());
    // VariationListController: VariationListController (permanent)
    // HomeRightController: HomeRightController (permanent)
    // BarcodeScannerService: BarcodeScannerService (permanent)
    // The invoice panel joins the summary, the customer and the cart.
    registry.putPermanent<HomeLeftController>(std::make_shared<HomeLeftControllerImpl>(
        registry.find<InvoiceSummaryController>(), registry.find<CustomerController>(),
        registry.find<InvoiceOrdersController>(), registry.find<InvoiceManager>(),
        registry.find<BaseSellRepository>()));
    // InvoiceSideViewController: InvoiceSideViewController (permanent)
    // PrintingRepository: PrintingRepositoryImpl (factory)
    // PrintReceiptUseCase: PrintReceiptUseCase (factory)
    // The one general listener of the bus, with the real sale manager. The collaborators whose
    // features have not landed are stand-ins, registered under their types only while nothing
    // else is.
    const InterimCollaborators interim = registerInterimCollaborators(registry);
    registry.putPermanent<EventBusManager>(std::make_shared<EventBusManager>(
        registry.find<PosPushToOnlineSyncer>(), registry.find<ControlAppbarController>(),
        registry.find<HomeRightController>(), registry.find<HomeLeftController>(),
        registry.find<InvoiceSideViewController>(), registry.find<InvoiceManager>(), registry.find<BaseSellRepository>(),
        registry.find<PrintReceiptUseCase>(), eventBusServices(interim, returnBuilder_)));

    // After the event-bus manager: it listens to the bus before the first connectivity answer
    // is posted.
    registry.putPermanent<ConnectivityController>(std::make_shared<ConnectivityController>(
        [](bool isConnected) { EventBusDispatcher::fire(pos_event::OnConnectionStatusChanged{isConnected}); },
        connectivityMonitor_));

    // LoginController: LoginController (factory)
    // DemoEntry: DemoController (permanent)
    // SplashController: SplashController (factory)
    // ExpenseDialogController: ExpenseDialogController (factory)
    // DropdownSearchItemController: DropdownSearchItemController (factory)
    // RecentTransactionController: RecentTransactionController (factory)
    // AddCustomerController: AddCustomerController (factory)
    // MultiplePayController: MultiplePayController (factory)
}

} // namespace quillomar
