#pragma once

#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_panel_cart.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/core/data/model/checkout_settings.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/reward_points_policy.h"
#include "features/sell/domain/sell_controller.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sale_bus_notices.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"
#include "localization/localization_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "support/sample_records.h"
#include "support/app_adapters.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

class CheckoutStandIn final : public InvoiceSideViewController {
public:
    void setPayableAmount(Money amount) override { payable = amount; }
    void onConnectionChanged(bool) override {}
    void onUserClockStatusChanged(bool) override {}
    Money payable = Money::fromWhole(-1);
};

// The sales screen of one device: a stored invoice prefix "AB-" at counter 7, branch "1" chosen
// among "1" and "2", a stored customer 7, the real invoice panel controllers, the real sale
// controller saving into the box database, and the bus: every posted event is recorded, and
// a stored sale is finished the way the event-bus manager does (reset, then numbering).
class SaleManagerFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        branch = QStringLiteral("1");
        autoPrint = false;
        slowSound = false;
        for (QStringList *list : {&events, &errors, &errorInvoices, &printed, &banners, &offers, &createdInvoices, &returnRequests})
            list->clear();
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        Clock::setCurrent(&clock);
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0, 120)));
        // A fresh database for every set-up, so that a table of cases can start each case anew.
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db%1").arg(++databases_)), protectedStore_));
        PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                        std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                      QStringLiteral("AB-"), 1, 7,
                                                                      QDateTime(QDate(2026, 1, 4), QTime(18, 0))));
        auto contact = test::sampleCustomer(7, QStringLiteral("Mira Holt"));
        contact->firstName = QStringLiteral("Mira");
        PosBoxManager::customerBox().put(BoxKey(QStringLiteral("7")), contact);

        repository = std::make_shared<SellRepositoryImpl>([this] { return branch; });
        SellControllerNotices saleNotices;
        postSaleNoticesOnBus(saleNotices);
        sales = std::make_shared<SellController>(repository, saleNotices);
        // Reward points on, a point worth 1, and a customer with 100 points to redeem.
        InvoiceSummaryController::Operations readers;
        readers.settings = [] {
            CheckoutSettings settings;
            settings.enableRp = true;
            return settings;
        };
        readers.maxDiscountPercent = [] { return std::optional<double>(); };
        readers.rewardCustomer = [] { return RewardCustomer{100, false}; };
        readers.hasTaxRates = [] { return false; };
        summary = std::make_shared<InvoiceSummaryController>(readers);
        customers = std::make_shared<CustomerController>();
        cart = std::make_shared<InvoiceOrdersController>();
        numbering = std::make_shared<InvoiceManager>();
        panel = std::make_shared<HomeLeftControllerImpl>(summary, customers, cart, numbering, repository);
        customers->contacts.set({contact});
        customers->selectContact(std::shared_ptr<const CustomerModel>(contact));

        SellManagerOperations services;
        postSaleNoticesOnBus(services);
        services.selectedBranchId = [this] { return branch; };
        services.branchIds = [] { return QStringList{QStringLiteral("1"), QStringLiteral("2")}; };
        services.saveSale = [this](SellsRequestPtr sale) -> QCoro::Task<> { co_await sales->createSell(sale); };
        services.showSuccess = [this](const QString &text) { banners << text; };
        services.autoPrint = [this] { return autoPrint; };
        services.offerReceipt = [this](const QString &invoiceNo) { offers << invoiceNo; };
        services.deleteSale = [this](QString invoiceNo) -> QCoro::Task<> { co_await sales->deleteDraftSell(invoiceNo); };
        // A stand-in return builder: the whole remaining sale as one return, keyed by a count.
        services.buildReturn = [this](const SellsRequestPtr &sale, const std::optional<ReturnQuantities> &quantities,
                                      const std::optional<ReturnQuantities> &,
                                      const std::optional<QString> &customerName) -> SellReturnRequestPtr {
            returnRequests << QStringLiteral("%1 %2 %3")
                                  .arg(sale->invoiceNo.value_or(QString()), quantities ? QStringLiteral("some") : QStringLiteral("all"),
                                       customerName.value_or(QStringLiteral("none")));
            return std::make_shared<SellReturnRequest>(
                sale->transactionId, sale->transactionDate, sale->invoiceNo, std::nullopt, std::nullopt,
                SellReturnRequest::Lines{}, false, WholeOrReal<Money>::ofReal(Money::fromWhole(10)), customerName, sale->locationId,
                QString::number(returnRequests.size()));
        };
        services.offerReturnReceipt = [this](const QString &modelId) { offers << modelId; };
        services.printReturn = [this](const QString &modelId) { printed << modelId; };
        services.playPopup = [this]() -> QCoro::Task<> {
            if (slowSound)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        };
        manager = std::make_shared<SellManagerImpl>(std::make_shared<InvoicePanelCart>(panel, checkout), numbering,
                                                    repository, services);

        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            events << toString(event);
            if (const auto *created = std::get_if<pos_event::OnSellCreated>(&event))
                createdInvoices << created->invoiceNo;
            if (const auto *failed = std::get_if<pos_event::OnError>(&event)) {
                errors << std::get<pos_error::Message>(failed->error).message;
                errorInvoices << std::get<pos_error::Message>(failed->error).invoiceNo;
            }
            if (const auto *print = std::get_if<pos_event::OnPrintSell>(&event))
                printed << print->invoiceNo;
        });
    }
    void TearDown() override
    {
        drainEvents();
        posted_.cancel();
        manager.reset();
        panel.reset();
        PosBoxManager::closeDatabase();
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // A cashier's step: run it, deliver what it posted, and finish every stored sale the way
    // the event-bus manager does.
    void step(QCoro::Task<> task)
    {
        runTask(std::move(task));
        drainEvents();
        while (!createdInvoices.isEmpty()) {
            const QString invoiceNo = createdInvoices.takeFirst();
            runTask(manager->onSellCreated(invoiceNo));
            runTask(numbering->onInvoiceSaved(invoiceNo));
            drainEvents();
        }
    }
    void addLine(const QString &uuid, const QString &variationId, std::int64_t quantity, double price)
    {
        OrderModel line;
        line.uuid = uuid;
        line.variationId = variationId;
        line.productId = QStringLiteral("p") + variationId;
        line.unitPrice = moneyOf(price);
        line.unitPriceIncTax = moneyOf(price);
        auto lines = cart->orders();
        lines.push_back(line.withQuantity(quantity));
        cart->orders.set(lines);
        panel->setItemsQuantityAndSubTotal();
    }
    // A stored sale of customer 7 at branch "1" with one line of 2 x 10.
    SellsRequestPtr storeSale(const QString &invoiceNo, const QString &status, const QString &location = QStringLiteral("1"))
    {
        auto sale = test::earlierColdBrewSale(invoiceNo, status, location);
        const auto saved = runTask(repository->cacheSell(sale));
        EXPECT_TRUE(saved.isValue()) << saved.errorMessage().toStdString();
        return sale;
    }
    SellsRequestPtr stored(const QString &invoiceNo) const
    {
        auto outcome = repository->getSellById(invoiceNo);
        return outcome ? outcome.value() : nullptr;
    }

    FakeClock clock;
    QString branch = QStringLiteral("1");
    bool autoPrint = false;
    QStringList events, errors, errorInvoices, printed, banners, offers, createdInvoices, returnRequests;
    bool slowSound = false;
    std::shared_ptr<SellRepositoryImpl> repository;
    std::shared_ptr<SellController> sales;
    std::shared_ptr<InvoiceSummaryController> summary;
    std::shared_ptr<CustomerController> customers;
    std::shared_ptr<InvoiceOrdersController> cart;
    std::shared_ptr<InvoiceManager> numbering;
    std::shared_ptr<HomeLeftControllerImpl> panel;
    std::shared_ptr<CheckoutStandIn> checkout = std::make_shared<CheckoutStandIn>();
    std::shared_ptr<SellManagerImpl> manager;

private:
    QTemporaryDir dir_;
    int databases_ = 0;
    std::shared_ptr<ProtectedStore> protectedStore_ = test::newProtectedStore();
    BusSubscription posted_;
};

} // namespace quillomar::test
