#pragma once

// A till as the application binds it: the real boxes in a temporary folder, the registry filled
// by the real AppBinding (so the real event-bus manager, sale manager, invoice panel and sale
// controller, with the stand-ins of the features not built yet), and the real bus. A scenario
// posts what the screens post and then looks at what a cashier would see: the stored sales,
// the events on the bus, the banners and the controllers' state.

#include "binding/app/app_binding.h"
#include "binding/box_table.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/order/data/model/product_ui_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/base_sell_repository.h"
#include "features/core/data/model/checkout_settings.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sell_controller.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/core/checkout_command.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "binding/event_bus_manager.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/sample_records.h"
#include "support/fake_printer_platform.h"
#include "support/fake_connectivity_monitor.h"
#include "support/qt_printers.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar::test {

// One error event as the cashier's dialogs see it: the key and the invoice it concerns.
struct PostedError {
    QString key;
    QString invoiceNo;
    bool operator==(const PostedError &) const = default;
};
inline void PrintTo(const PostedError &error, std::ostream *out)
{
    *out << error.key.toStdString() << " @" << error.invoiceNo.toStdString();
}

// The till of one device: invoice prefix "AB-" at counter 7, branches "1" and "2" with "1"
// chosen, item addition method 1, reward points on, the cashier clocked in, and two stored
// contacts: the walk-in customer (1, flagged as the default) and Mira Holt (7, 100 points).
class SaleScenarioTest : public ::testing::Test {
public:
    // The return builder the binding's sale manager uses; empty keeps the binding's own.
    SellManagerOperations::ReturnBuilder returnBuilder;

    // The business's currency from now on (its code), the rest of its details kept.
    static void putCurrency(const char *code)
    {
        auto details = std::make_shared<BusinessDetailsModel>(
            *PosBoxManager::businessDetailsBox().get<BusinessDetailsModel>(BoxKey(12)));
        auto currency = std::make_shared<Currency>();
        currency->code = QString::fromLatin1(code);
        details->currency = currency;
        PosBoxManager::businessDetailsBox().put(BoxKey(12), details);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // No back-end answers these scenarios: a closed loopback port refuses every request at
        // once (the register re-check, the push job), and nothing leaves the machine.
        qputenv("QUILLOMAR_API_ORIGIN", "http://127.0.0.1:9");
        // Nothing left of an earlier till; the interface speaks English, as after start-up.
        ServiceRegistry::instance().reset();
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        preferences_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(preferences_);
        Clock::setCurrent(&clock);
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 120)));
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db%1").arg(++databases_)), protectedStore_));

        runTask(preferences_->write(PreferenceKeys::userBusinessLocation, "1"));
        runTask(preferences_->write(PreferenceKeys::clockedIn, true));
        // The signed-in cashier: the checkout counts the clocked-in flag only for a stored user.
        auto cashier = std::make_shared<UserModel>();
        cashier->id = 3;
        cashier->businessId = QStringLiteral("12");
        cashier->firstName = QStringLiteral("Sam");
        PosBoxManager::userBox().put(BoxKey(3), cashier);
        PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                        std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                      QStringLiteral("AB-"), 1, 7,
                                                                      QDateTime(QDate(2026, 1, 5), QTime(8, 0))));
        CheckoutSettings settings;
        settings.enableRp = true;
        putBusiness(1, settings);
        for (const char *id : {"1", "2"}) {
            auto location = std::make_shared<BusinessLocation>();
            location->id = QString::fromLatin1(id);
            location->businessId = QStringLiteral("12");
            PosBoxManager::businessLocationBox().put(BoxKey(QString::fromLatin1(id)), location);
        }
        storeContact(1, QStringLiteral("Walk-In Customer"), QStringLiteral("1"));
        storeContact(7, QStringLiteral("Mira Holt"), QStringLiteral("0"), QStringLiteral("100"));

        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert type) {
            (type == TypeAlert::error ? redBanners : banners) << message;
        });
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) { record(event); });
    }

    void TearDown() override
    {
        settle();
        posted_.cancel();
        AlertController::registered()->detach(this);
        ServiceRegistry::instance().reset();
        drainEvents();
        PosBoxManager::closeDatabase();
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
        for (QStringList *list : {&banners, &redBanners, &created, &warnings, &printRequests})
            list->clear();
        errors.clear();
    }

    // Opens the till: the registry is filled as at start-up.
    void openTill()
    {
        AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); },
                   returnBuilder, StartupSessionFactory{}, printers)
            .dependencies();
        // The header bar publishes the stored clock-in once its start-up checks are over; a
        // scenario starts after that, as a cashier would, however busy the machine is.
        spinUntil(
            [] {
                auto &registry = ServiceRegistry::instance();
                return registry.find<InvoiceSideViewController>()->isClockedIn()
                    && !registry.find<ControlAppbarController>()->isRecheckingRegister();
            },
            3000);
        settle();
        errors.clear();
        banners.clear();
        redBanners.clear();
    }

    // --- What the screens post ---------------------------------------------------------------

    void post(PosEventState event)
    {
        EventBusDispatcher::fire(std::move(event));
        settle();
    }
    void post(CheckoutCommand command)
    {
        EventBusDispatcher::fire(std::move(command));
        settle();
    }
    // A tap on a catalogue tile: variation id, net and gross price.
    void tapProduct(const QString &variationId, const QString &price = QStringLiteral("50"))
    {
        post(pos_event::AddProductToInvoice{std::make_shared<const ProductUIModel>(product(variationId, price))});
    }
    static ProductUIModel product(const QString &variationId, const QString &price)
    {
        ProductUIModel row;
        row.productId = QStringLiteral("p") + variationId;
        row.productVariationId = QStringLiteral("pv") + variationId;
        row.variationId = variationId;
        row.name = QStringLiteral("Product ") + variationId;
        row.defaultSellPrice = price;
        row.sellPriceIncTax = price;
        return row;
    }
    static PaymentSellLinePtr payment(Money amount, const QString &method = QStringLiteral("cash"))
    {
        auto line = std::make_shared<PaymentSellLine>();
        line->amount = amount;
        line->method = method;
        return line;
    }
    static PaymentSellLinePtr payment(double amount, const QString &method = QStringLiteral("cash"))
    {
        return payment(moneyOf(amount), method);
    }
    // The tendered-cash dialog's confirmation.
    void tenderCash(double amount) { tenderCash(moneyOf(amount)); }
    void tenderCash(Money amount) { post(pos_event::OnSellWithMultiplePayment::of({payment(amount)})); }
    // The recent-transactions screen's return action.
    std::optional<QString> submitReturn(const QString &invoiceNo, std::optional<ReturnQuantities> quantities = {})
    {
        auto result = runTask(eventBus().submitReturn(invoiceNo, std::move(quantities), std::nullopt));
        settle();
        return result;
    }

    // Lets the bus deliver and every handler it started run to its end.
    static void settle() { drainEvents(20); }

    // --- What is registered, stored and shown ------------------------------------------------

    static ServiceRegistry &registry() { return ServiceRegistry::instance(); }
    static EventBusManager &eventBus() { return *registry().find<EventBusManager>(); }
    static HomeLeftControllerImpl &panel()
    {
        return dynamic_cast<HomeLeftControllerImpl &>(*registry().find<HomeLeftController>());
    }
    static InvoiceOrdersController &cart() { return *registry().find<InvoiceOrdersController>(); }
    static InvoiceSummaryController &summary() { return *registry().find<InvoiceSummaryController>(); }
    static CustomerController &customers() { return *registry().find<CustomerController>(); }
    static InvoiceManager &numbering() { return *registry().find<InvoiceManager>(); }
    static BaseSellRepository &sales() { return *registry().find<BaseSellRepository>(); }

    static SellsRequestPtr storedSale(const QString &invoiceNo)
    {
        const auto outcome = sales().getSellById(invoiceNo);
        return outcome ? outcome.value() : nullptr;
    }
    static qsizetype storedRecords() { return PosBoxManager::sellsBox().length(); }
    // The quantities of the cart lines, in cart order.
    static std::vector<std::int64_t> cartQuantities()
    {
        std::vector<std::int64_t> quantities;
        for (const auto &line : cart().orders())
            quantities.push_back(line.quantity);
        return quantities;
    }
    // The cashier picks a stored contact in the customer picker.
    static void pickCustomer(const QString &contactId) { customers().selectContact(customers().findContact(contactId)); }
    static QString selectedCustomerName()
    {
        const auto customer = customers().customer();
        return customer ? customer->name.value_or(QString()) : QString();
    }

    // A sale stored earlier on this till: customer 7, branch "1", one line of 2 x 10.
    SellsRequestPtr storeSale(const QString &invoiceNo, const QString &status, const QString &location = QStringLiteral("1"))
    {
        auto sale = earlierColdBrewSale(invoiceNo, status, location);
        const auto saved = runTask(sales().cacheSell(sale));
        EXPECT_TRUE(saved.isValue()) << saved.errorMessage().toStdString();
        return sale;
    }
    static void putBusiness(std::int64_t additionMethod, const CheckoutSettings &settings)
    {
        auto details = std::make_shared<BusinessDetailsModel>();
        details->id = 12;
        details->itemAdditionMethod = static_cast<int>(additionMethod);
        details->currency = std::make_shared<Currency>();
        details->encodedCheckoutSettings = settings.encode();
        PosBoxManager::businessDetailsBox().put(BoxKey(12), details);
    }
    static void storeContact(std::int64_t id, const QString &name, const QString &isDefault,
                             std::optional<QString> points = std::nullopt)
    {
        auto contact = std::make_shared<CustomerModel>();
        contact->id = id;
        contact->name = name;
        contact->firstName = name.section(QLatin1Char(' '), 0, 0);
        contact->isDefault = isDefault;
        contact->totalRp = std::move(points);
        contact->synced = true;
        PosBoxManager::customerBox().put(BoxKey(QString::number(id)), contact);
    }

    FakeClock clock;
    std::vector<PostedError> errors;
    QStringList banners, redBanners, created, warnings, printRequests;
    // The printers the till sees: every print or preview is recorded, nothing reaches a device.
    std::shared_ptr<FakePrinterPlatform> printers = std::make_shared<FakePrinterPlatform>();

private:
    void record(const PosEventState &event)
    {
        if (const auto *failed = std::get_if<pos_event::OnError>(&event)) {
            const auto &message = std::get<pos_error::Message>(failed->error);
            errors.push_back({message.message, message.invoiceNo});
        } else if (const auto *sold = std::get_if<pos_event::OnSellCreated>(&event)) {
            created << sold->invoiceNo;
        } else if (const auto *warned = std::get_if<pos_event::OnWarning>(&event)) {
            warnings << toString(warned->warning);
        } else if (const auto *print = std::get_if<pos_event::OnPrintSell>(&event)) {
            printRequests << print->invoiceNo;
        }
    }

    QTemporaryDir dir_;
    int databases_ = 0;
    std::shared_ptr<ProtectedStore> protectedStore_ = newProtectedStore();
    std::shared_ptr<InMemoryKeyValueStore> preferences_;
    BusSubscription posted_;
};

} // namespace quillomar::test
