#include "binding/app/app_binding.h"

#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/service_registry.h"

#include <memory>

namespace quillomar {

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

    // KeyboardRepository: KeyboardRepositoryImpl
    // KeyboardController: KeyboardController (permanent)
    // BaseAuthRepo: AuthRepoImpl (factory)
    // UnitsRepository: UnitsRepositoryImpl (factory)
    // BusinessLocationRepository: BusinessLocationRepoImpl (factory)
    // CategoryRepository: CategoryRepositoryImpl (factory)
    // BrandRepository: BrandRepositoryImpl (factory)
    // TaxRepository: the one constant TaxRepositoryImpl (factory)
    // BaseVariationRepository: the one constant VariationRepositoryImpl (factory)
    // AddProductController: AddProductController (factory)
    // BaseExpenseRepository: ExpenseRepositoryImpl (permanent)
    // BasePaymentAccountRepo: PaymentAccountRepoImpl (permanent)
    // PosEntryController: PosEntryController (factory)
    // BaseCustomerRepository: CustomerRepositoryImpl (permanent)
    // BaseSellRepository: the one constant SellRepositoryImpl (permanent)
    // PosSellRepository: PosSellRepositoryImpl (permanent)
    // PosPushToOnlineSyncer: PosPushToOnlineSyncer (permanent, initialised here first)
    // SellController: SellController (permanent)
    // InvoiceSummaryController: InvoiceSummaryController (permanent)
    // CustomerController: CustomerController (permanent)
    // InvoiceOrdersController: InvoiceOrdersController (permanent)
    // ShiftDrawerController: ShiftDrawerController with its ShiftDrawerRepository (permanent)
    // ControlAppbarController: ControlAppbarController (permanent)
    // InvoiceManager: InvoiceManager (initialised here first)
    // BaseProductRepository: the one constant ProductRepositoryImpl (permanent)
    // VariationListController: VariationListController (permanent)
    // HomeRightController: HomeRightController (permanent)
    // BarcodeScannerService: BarcodeScannerService (permanent)
    // HomeLeftController: HomeLeftController (permanent)
    // InvoiceSideViewController: InvoiceSideViewController (permanent)
    // PrintingRepository: PrintingRepositoryImpl (factory)
    // PrintReceiptUseCase: PrintReceiptUseCase (factory)
    // EventBusManager: EventBusManager (permanent)

    // After the event-bus manager: it listens to the bus before the first connectivity answer
    // is posted.
    registry.putPermanent<ConnectivityController>(std::make_shared<ConnectivityController>(
        [](bool isConnected) { EventBusDispatcher::fire(PosEventState::onConnectionStatusChanged(isConnected)); },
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
