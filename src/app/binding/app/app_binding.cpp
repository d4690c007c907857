#include "binding/app/app_binding.h"

#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/core/data/model/business_details_model.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "features/products/domain/add_product_controller.h"
#include "features/products/data/repository/product_repository.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/checkout_context.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sell_controller.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/units/data/repository/units_repository.h"
#include "features/variations/data/repository/variation_repository.h"
#include "networking/http_service.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"

#include <memory>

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

} // namespace

AppBinding::AppBinding(ConnectivityController::MonitorFactory connectivityMonitor)
    : connectivityMonitor_(std::move(connectivityMonitor))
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

    registry.put<KeyboardRepository>(std::make_shared<KeyboardRepositoryImpl>());
    registry.putPermanent<KeyboardController>(std::make_shared<KeyboardController>(registry.find<KeyboardRepository>()));
    // The labelled form fields open that keyboard.
    registry.put<FieldKeyboard>(std::make_shared<KeyboardFieldAdapter>());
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
    registry.lazyPut<AddProductController>([] {
        auto &registry = ServiceRegistry::instance();
        return std::make_shared<AddProductController>(
            registry.find<KeyboardController>(), registry.find<UnitsRepository>(), registry.find<BusinessLocationRepository>(),
            registry.find<CategoryRepository>(), registry.find<TaxRepository>(), registry.find<BaseProductRepository>(),
            &storedBusinessId);
    });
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
    // ShiftDrawerController: ShiftDrawerController with its ShiftDrawerRepository (permanent)
    // ControlAppbarController: ControlAppbarController (permanent)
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
    // InvoiceSideViewController: InvoiceSideViewController (permanent)
    // PrintingRepository: PrintingRepositoryImpl (factory)
    // PrintReceiptUseCase: PrintReceiptUseCase (factory)
    // EventBusManager: EventBusManager (permanent)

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
