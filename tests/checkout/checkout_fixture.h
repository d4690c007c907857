/*
 * Builds one till's checkout from working controllers, a fresh database and a fake clock, so that
 * tests sell along the same event path as the payment dialogs. A payment event reaches the
 * listener, which starts the sale manager; its save passes the checkout gate, then the sale
 * controller, then the wrapped repository. The sale-created event comes back over the same bus and
 * ends the round. Much of this hangs on process-wide state (service registry, current clock, cache
 * storage, box database), which SetUp installs before the controllers that need it and TearDown
 * takes down again.
 */
#pragma once

#include "binding/box_table.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_panel_cart.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/core/data/model/checkout_settings.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/reward_points_policy.h"
#include "features/sell/domain/sell_controller.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sale_bus_notices.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/money_literal.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// The sales box, with a save that takes 5 s of the fake clock while *hold is set.
class SlowSellRepository final : public BaseSellRepository {
public:
    // The flag is borrowed, not copied: its owner must outlive this object, and a change to it
    // counts from the next save on.
    SlowSellRepository(std::shared_ptr<BaseSellRepository> inner, const bool *hold) : inner_(std::move(inner)), hold_(hold) {}

    Outcome<SellsRequestPtr> getSellById(const QString &invoiceNo) const override { return inner_->getSellById(invoiceNo); }
    QCoro::Task<TextOutcome<NoValue>> cacheSell(SellRequestModelPtr record) override
    {
        // Read once as the save starts, so clearing the flag later does not shorten a delay
        // already running. Until the fake clock has moved 5000 ms on, the inner store has seen
        // nothing of the sale.
        if (*hold_)
            co_await Clock::current().delay(5000);
        co_return co_await inner_->cacheSell(std::move(record));
    }
    QCoro::Task<TextOutcome<NoValue>> deleteSell(QString invoiceNo) override { return inner_->deleteSell(std::move(invoiceNo)); }
    TextOutcome<PaginationDataModel<SellsRequestPtr>> getSells(const PaginationDataModel<SellsRequestPtr> &page,
                                                               const RecentTransactionFilter &filter) const override
    {
        return inner_->getSells(page, filter);
    }
    TextOutcome<PaginationDataModel<SellReturnRequestPtr>> getSellsReturn(const PaginationDataModel<SellReturnRequestPtr> &page,
                                                                          const RecentTransactionFilter &filter) const override
    {
        return inner_->getSellsReturn(page, filter);
    }
    std::vector<SellReturnRequestPtr> getReturnsForSale(const SellsRequest &sale) const override
    {
        return inner_->getReturnsForSale(sale);
    }
    TextOutcome<SellReturnRequestPtr> getSellReturnById(const QString &id) const override { return inner_->getSellReturnById(id); }
    Outcome<std::int64_t> getLastInvoiceNo(const QString &prefix) const override { return inner_->getLastInvoiceNo(prefix); }
    QCoro::Task<TextOutcome<NoValue>> cacheServerSale(SellsRequestPtr sale) override
    {
        return inner_->cacheServerSale(std::move(sale));
    }

private:
    std::shared_ptr<BaseSellRepository> inner_;
    const bool *hold_;
};

// One device's checkout over the real sale engine: invoice prefix "CK-" at counter 3, branch
// "1", the real invoice panel controllers, the real checkout panel controller as the gate, the
// real sale controller storing into a fresh box database, and a bus listener that plays the
// event-bus manager's part for sales (build on the payment event, finish on sale-created).
// The clock is fake, so waits end only when the test moves time on.
class CheckoutTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        Clock::setCurrent(&clock);
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore_));
        // Prefix and counter together make CK-3 the first open invoice number.
        PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                        std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                      QStringLiteral("CK-"), 1, 3,
                                                                      QDateTime(QDate(2026, 1, 5), QTime(8, 0))));
        ServiceRegistry &registry = ServiceRegistry::instance();
        repository = std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); });
        // The registry gets the plain repository; the slowed wrapper goes to the sale controller
        // alone. Lookups through the registry or through the member therefore read the same boxes
        // without a delay.
        registry.putPermanent<BaseSellRepository>(repository);
        SellControllerNotices saleNotices;
        postSaleNoticesOnBus(saleNotices);
        sales = std::make_shared<SellController>(std::make_shared<SlowSellRepository>(repository, &holdSaves), saleNotices);
        InvoiceSummaryController::Operations readers;
        // Fixed answers that keep the sums plain: default settings, no discount limit and no tax
        // rates, so 2 at 10.00 makes 20.00 payable.
        readers.settings = [] { return CheckoutSettings(); };
        readers.maxDiscountPercent = [] { return std::optional<double>(); };
        readers.rewardCustomer = [] { return RewardCustomer{0, false}; };
        readers.hasTaxRates = [] { return false; };
        summary = registry.putPermanent<InvoiceSummaryController>(std::make_shared<InvoiceSummaryController>(readers));
        customers = std::make_shared<CustomerController>();
        cart = std::make_shared<InvoiceOrdersController>();
        numbering = registry.putPermanent<InvoiceManager>(std::make_shared<InvoiceManager>());
        panel = std::make_shared<HomeLeftControllerImpl>(summary, customers, cart, numbering, repository);
        registry.putPermanent<HomeLeftController>(panel);
        auto contact = sampleCustomer(7, QStringLiteral("Mira Holt"));
        PosBoxManager::customerBox().put(BoxKey(QStringLiteral("7")), contact);
        customers->contacts.set({contact});
        customers->selectContact(std::shared_ptr<const CustomerModel>(contact));
        checkout = std::make_shared<InvoiceSideViewController>(sales, customers, summary);
        registry.putPermanent<InvoiceSideViewController>(checkout);

        SellManagerOperations services;
        postSaleNoticesOnBus(services);
        services.selectedBranchId = [] { return QStringLiteral("1"); };
        services.branchIds = [] { return QStringList{QStringLiteral("1")}; };
        // Saves and deletes go through the checkout panel, not straight to the sale controller, so
        // its refusals (not clocked in, nothing in the cart) also meet sales that start from a bus
        // event.
        services.saveSale = [this](SellsRequestPtr sale) { return checkout->createSell(std::move(sale)); };
        services.deleteSale = [this](QString invoiceNo) { return checkout->deleteSell(std::move(invoiceNo)); };
        manager = std::make_shared<SellManagerImpl>(std::make_shared<InvoicePanelCart>(panel, checkout), numbering,
                                                    repository, services);

        // Each event is logged as text before it is acted on, so the log also holds events that
        // start no work. The handlers run detached because this callback is no coroutine and
        // cannot await them; their effects show after drainEvents.
        listening_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            events << toString(event);
            if (const auto *create = std::get_if<pos_event::OnCreateSell>(&event))
                startDetached(manager->onCreateSell(create->method));
            if (const auto *pay = std::get_if<pos_event::OnSellWithMultiplePayment>(&event))
                startDetached(manager->onSellWithMultiplePayment(pay->paymentLines()));
            if (const auto *created = std::get_if<pos_event::OnSellCreated>(&event)) {
                createdInvoices << created->invoiceNo;
                startDetached(finish(created->invoiceNo));
            }
        });
    }

    void TearDown() override
    {
        // Lets detached sale tasks that are ready run on while the listener, the manager and the
        // database still exist. The listener goes next, since its callback captures this fixture,
        // and the database closes only after the manager and the registered services are released.
        drainEvents();
        listening_.cancel();
        manager.reset();
        ServiceRegistry::instance().reset();
        PosBoxManager::closeDatabase();
        // The global clock pointer refers to a member of this fixture and would dangle once the
        // fixture is destroyed.
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The sale manager's part runs to its end before the invoice manager hears that the number was
    // saved. The number is taken by value because the coroutine may go on after the event that
    // carried it is gone.
    QCoro::Task<> finish(QString invoiceNo)
    {
        co_await manager->onSellCreated(invoiceNo);
        co_await numbering->onInvoiceSaved(invoiceNo);
    }

    // The cashier may check out: the stored flag and no clock record.
    void clockIn()
    {
        auto user = std::make_shared<UserModel>();
        user->id = 4;
        user->businessId = QStringLiteral("9");
        PosBoxManager::userBox().put(BoxKey(4), user);
        runTask(CacheStorageManager::cacheStorage().write(PreferenceKeys::clockedIn, true));
        // Must come after the two writes: onInit is what makes the panel pick up the stored user
        // and flag.
        checkout->onInit();
        ASSERT_TRUE(checkout->isClockedIn());
    }

    // Appends without merging: a second call with the same uuid gives a second entry. Both unit
    // prices get the same figure, so the line carries no tax.
    void addLine(const QString &uuid, std::int64_t quantity, double price)
    {
        storeColdBrewRow();
        OrderModel line;
        line.uuid = uuid;
        line.variationId = QStringLiteral("31");
        line.productId = QStringLiteral("15");
        line.unitPrice = moneyOf(price);
        line.unitPriceIncTax = moneyOf(price);
        // The list is copied, extended and set back whole; the panel must then add up anew, or the
        // summary would keep the old total.
        auto lines = cart->orders();
        lines.push_back(line.withQuantity(quantity));
        cart->orders.set(lines);
        panel->setItemsQuantityAndSubTotal();
    }

    int storedSaleCount() const { return int(PosBoxManager::sellsBox().length()); }

    FakeClock clock;
    // The repository wrapper holds this flag's address, so it is declared before the sale
    // controller and destroyed after it.
    bool holdSaves = false;
    // Both lists only grow during a test, in order of arrival; a test clears them or counts from a
    // baseline.
    QStringList events, createdInvoices;
    std::shared_ptr<SellRepositoryImpl> repository;
    std::shared_ptr<SellController> sales;
    std::shared_ptr<InvoiceSummaryController> summary;
    std::shared_ptr<CustomerController> customers;
    std::shared_ptr<InvoiceOrdersController> cart;
    std::shared_ptr<InvoiceManager> numbering;
    std::shared_ptr<HomeLeftControllerImpl> panel;
    std::shared_ptr<InvoiceSideViewController> checkout;
    std::shared_ptr<SellManagerImpl> manager;

private:
    QTemporaryDir dir_;
    std::shared_ptr<ProtectedStore> protectedStore_ = newProtectedStore();
    BusSubscription listening_;
};

} // namespace quillomar::test
