#include "binding/app/app_binding.h"

#include "app.h"
#include "binding/app/interim_collaborators.h"
#include "features/audio_manager/audio_manager.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/repository/local_account_boxes.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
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

// The branch chosen in the header bar, as its preference holds it; empty when none.
QString chosenBusinessLocationId()
{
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

// Prints the receipt of a stored return; a failure is shown as a warning banner.
void printReturnReceipt(const QString &modelId)
{
    startDetached(ReturnReceiptPrinter([](const QString &message) { AlertController::show(message, TypeAlert::warning); })
                      .printReturn(modelId));
}

// What the sale manager does besides reading the invoice panel: the header's branches, the
// checkout's gate to the sale controller, banners, receipts, sound and usage events.
SellManagerServices saleManagerServices(const InterimCollaborators &interim,
                                        const SellManagerServices::ReturnBuilder &returns)
{
    SellManagerServices services;
    services.selectedBranchId = &chosenBusinessLocationId;
    services.branchIds = &InterimAppbarController::branchIds;
    if (const auto checkout = interim.checkout) {
        services.saveSale = [checkout](SellsRequestPtr sale) { return checkout->createSell(std::move(sale)); };
        services.deleteSale = [checkout](QString invoiceNo) { return checkout->deleteSell(std::move(invoiceNo)); };
    }
    services.showSuccess = [](const QString &text) { AlertController::show(text, TypeAlert::success); };
    services.autoPrint = [] { return PrinterSettingsStore::device().load().autoPrint; };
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
    services.receiptBuilder = std::make_shared<StoredSaleReceiptBuilder>();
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

} // namespace

AppBinding::AppBinding(ConnectivityController::MonitorFactory connectivityMonitor,
                       SellManagerServices::ReturnBuilder returnBuilder,
                       std::shared_ptr<PrinterPlatform> printerPlatform)
    : connectivityMonitor_(std::move(connectivityMonitor)), returnBuilder_(std::move(returnBuilder)),
      printerPlatform_(std::move(printerPlatform))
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
    registry.putPermanent<BaseExpenseRepository>(std::make_shared<ExpenseRepositoryImpl>());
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
    // ControlAppbarController: ControlAppbarController (permanent)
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
    registry.lazyPut<PrintingRepository>([platform = printerPlatform_] {
        return std::make_shared<PrintingRepositoryImpl>(platform ? platform : std::make_shared<PrintingPluginPlatform>());
    });
    registry.lazyPut<PrintReceiptUseCase>([] {
        return std::make_shared<PrintReceiptUseCase>(
            ServiceRegistry::instance().find<PrintingRepository>(), PrinterSettingsStore::device(),
            PrintReceiptUseCase::defaultLogoLoader(),
            [](const QString &message) { AlertController::show(message, TypeAlert::warning); });
    });
    // The one general listener of the bus, with the real sale manager. The collaborators whose
    // features have not landed are stand-ins, registered under their types only while nothing
    // else is.
    const InterimCollaborators interim = registerInterimCollaborators(registry, &chosenBusinessLocationId);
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
    // DropdownSearchItemController: DropdownSearchItemController (factory)
    registry.lazyPut<RecentTransactionController>([] {
        ServiceRegistry &services = ServiceRegistry::instance();
        RecentTransactionController::Surroundings around;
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
    registry.lazyPut<AddCustomerController>(
        [] { return std::make_shared<AddCustomerController>(ServiceRegistry::instance().find<BaseCustomerRepository>()); });
    // MultiplePayController: MultiplePayController (factory)
}

} // namespace quillomar
