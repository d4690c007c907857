/*
 * Gives each test a controller over real boxes in a temporary folder, with a loopback back end
 * when the test asks for one. SetUp opens the boxes under a fixed clock and adds one contact and
 * one location; a test then stores sales and returns, calls makeController and compares the rows
 * shown or the recorded banners, bus events and submitted returns. The callbacks read branch and
 * submitAnswer at the moment they are called, so a test may change both after the controller
 * exists. TearDown works from the controller down to the database.
 */
#pragma once

// A device with a real sales box, a contact, the real sale repository and a recent-transactions
// controller over them; banners and bus events are recorded.

#include "binding/box_table.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/sync_to_online/pos_push_to_online_syncer.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/sample_records.h"
#include "widgets/widget_test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// The push job as the controller reads it: only the online flag.
class OnlineFlag final : public PosPushToOnlineSyncer {
public:
    Observable<bool> &isOnline() override { return online; }
    bool beginSessionChange() override { return true; }
    void endSessionChange() override {}
    Observable<bool> online{true};
};

// A test gives the invoice number and the fields it cares about. The defaults fit the rest of the
// fixture: contact 7 is the one in customers, location 1 is the default branch, and the date is
// four days before the fixed clock.
struct StoredSale {
    QString invoiceNo;
    QString status = QStringLiteral("final");
    QString date = QStringLiteral("2026-03-01 09:00:00");
    QString total = QStringLiteral("20.00");
    QString contactId = QStringLiteral("7");
    int isCreditSale = 0;
    QString location = QStringLiteral("1");
};

class RecentFixture : public WidgetTest, public LoopbackClient {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        // The clock is installed by pointer to a member, so TearDown has to clear it before the
        // fixture goes away.
        Clock::setCurrent(&clock);
        clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        auto contact = sampleCustomer(7, QStringLiteral("Mira Holt"));
        customers = std::make_shared<CustomerController>();
        customers->contacts.set({contact});
        auto location = std::make_shared<BusinessLocation>();
        location->id = QStringLiteral("1");
        PosBoxManager::businessLocationBox().put(BoxKey(QStringLiteral("1")), location);
        repository = std::make_shared<SellRepositoryImpl>([this] { return branch; });
        // Whatever is not an error lands in successes, so a banner of any other type counts as a
        // success here.
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert type) {
            (type == TypeAlert::error ? errors : successes) << message;
        });
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) { events.push_back(event); });
    }

    void TearDown() override
    {
        // Queued work runs while the controller and the lists it reports to still exist;
        // cancelling the subscription next keeps later events out of the list.
        drainEvents();
        posted_.cancel();
        if (controller)
            controller->close();
        controller.reset();
        WidgetTest::TearDown();
        network_.reset();
        stopLoopback();
        // The database closes before dir_ deletes its folder, which happens when the members are
        // destroyed after TearDown.
        PosBoxManager::closeDatabase();
        Clock::setCurrent(nullptr);
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Replaces controller without closing an earlier one, so a test that makes several in a row
    // closes each before the next.
    std::shared_ptr<RecentTransactionController> makeController()
    {
        RecentTransactionController::Operations around;
        around.currentBusinessLocationId = [this] { return branch; };
        // Notes the invoice number and the quantities, drops the third argument and answers with
        // submitAnswer. There is no co_await inside, so the task is finished when the call
        // returns. With submitAnswer set to nullopt the controller gets no text back.
        around.submitReturn = [this](QString invoiceNo, ReturnSelection quantities,
                                     std::optional<ReturnSelection>) -> QCoro::Task<std::optional<QString>> {
            submitted.emplace_back(invoiceNo, quantities);
            co_return submitAnswer;
        };
        controller = std::make_shared<RecentTransactionController>(customers, repository, std::move(around));
        controller->start();
        return controller;
    }

    // The push job's flag and the back-end client, registered as the binding does.
    void goOnline(bool online = true)
    {
        ASSERT_TRUE(startLoopback());
        network_ = std::make_shared<NetworkingAppService>(http);
        ServiceRegistry::instance().putPermanent<NetworkingAppService>(network_);
        pushJob = std::make_shared<OnlineFlag>();
        // With false, the client is still registered and the loopback still runs; the flag alone
        // says offline.
        pushJob->online.set(online);
        ServiceRegistry::instance().putPermanent<PosPushToOnlineSyncer>(pushJob);
    }

    static Box &box() { return PosBoxManager::sellsBox(); }

public:
    // The lines are two cold brews whatever total says, so another total changes the sale's amount
    // and not its lines.
    static std::shared_ptr<SellsRequest> saleOf(const StoredSale &s)
    {
        return SaleBuilder(s.invoiceNo)
            .status(s.status)
            .on(s.date)
            .total(s.total)
            .contact(s.contactId)
            .creditSale(s.isCreditSale)
            .at(s.location)
            .coldBrews(2)
            .build();
    }
protected:
    static void store(const StoredSale &s) { box().put(BoxKey(s.invoiceNo), saleOf(s)); }
    // The total is 10.00 for each unit: the default 2 gives 20.00, a full return of a default
    // sale, and 1 gives 10.00, half of it. The return goes into the same box as the sales, under
    // its own modelId().
    static void storeReturn(const QString &invoiceNo, const QString &key, double quantity = 2,
                            const QString &date = QStringLiteral("2026-03-02 10:00:00"))
    {
        SellReturnRequest::Lines lines;
        auto line = std::make_shared<SellReturnProductRequest>();
        line->productId = QStringLiteral("15");
        line->variationId = QStringLiteral("31");
        line->quantity = WholeOrReal<double>(quantity);
        lines.push_back(line);
        auto ret = std::make_shared<SellReturnRequest>(std::nullopt, date, invoiceNo, std::nullopt, std::nullopt,
                                                       lines, false, WholeOrReal<Money>::ofReal(Money::orZero(10.0 * quantity)),
                                                       QStringLiteral("Mira Holt"), QStringLiteral("1"), key);
        box().put(BoxKey(ret->modelId()), ret);
    }

    // The invoice numbers of the rows of the current page, in order.
    QStringList shownInvoices() const
    {
        QStringList out;
        for (const auto &row : controller->transactions().items())
            out << row.invoiceNo;
        return out;
    }

    FakeClock clock;
    QString branch = QStringLiteral("1");
    std::shared_ptr<CustomerController> customers;
    std::shared_ptr<SellRepositoryImpl> repository;
    std::shared_ptr<RecentTransactionController> controller;
    std::shared_ptr<OnlineFlag> pushJob;
    QStringList errors;
    QStringList successes;
    std::vector<PosEventState> events;
    std::vector<std::pair<QString, ReturnSelection>> submitted;
    std::optional<QString> submitAnswer = QStringLiteral("RK1");

private:
    QTemporaryDir dir_;
    std::shared_ptr<NetworkingAppService> network_;
    BusSubscription posted_;
};

} // namespace quillomar::test
