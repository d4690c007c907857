/*
 * Checks the application binding through the registry: bind() runs the binding's dependencies, and
 * the test then fetches the numbering, the draft repository, the header controller and the sell
 * controller and uses them together. What is done to one object has to show through another: the
 * branch set in the header controller decides what the repository deletes, and a sale created by
 * the sell controller is read back from the repository and reported on the event bus. Clock and
 * stored configuration have to be in place before bind(), because the numbering starts there.
 */
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "sale_engine_fixture.h"

#include "binding/app/app_binding.h"
#include "features/core/data/model/config_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/base_sell_repository.h"
#include "features/sell/domain/invoice_manager.h"
#include "features/sell/domain/sell_controller.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "runtime/service_registry.h"
#include "sale_records/sale_support.h"
#include "support/fake_connectivity_monitor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

class EngineBindingTest : public SaleEngineTest {
protected:
    void SetUp() override
    {
        SaleEngineTest::SetUp();
        // The registry is one shared instance, so it is emptied before the test as well as after
        // it; a registration left by another test could otherwise be found here.
        ServiceRegistry::instance().reset();
    }
    void TearDown() override
    {
        // Pending events run first, while the registered objects still exist; the base fixture is
        // taken down last.
        drainEvents();
        ServiceRegistry::instance().reset();
        SaleEngineTest::TearDown();
    }
    static void bind()
    {
        AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); })
            .dependencies();
        // The start of the numbering may still be queued at this point; draining lets callers read
        // its result right after bind().
        drainEvents();
    }
};

TEST_F(EngineBindingTest, TheSaleEngineIsReachedThroughTheRegistry)
{
    // Yesterday's order count: the numbering started by the binding resets it.
    clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    // The order count 14 was last moved on 4 January, so the order number expected on 5 January is
    // 1, while the invoice counter 3 carries on as AB-3.
    PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                    std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                  QStringLiteral("AB-"), 14, 3,
                                                                  QDateTime(QDate(2026, 1, 4), QTime(18, 0))));
    bind();
    auto &registry = ServiceRegistry::instance();
    const auto numbering = registry.find<InvoiceManager>();
    EXPECT_EQ(numbering->orderNo(), QStringLiteral("1"));
    EXPECT_EQ(numbering->invoiceNo(), QStringLiteral("AB-3"));

    // The repository deletes drafts of the branch chosen in the header only.
    const auto repository = registry.find<BaseSellRepository>();
    auto draft = std::make_shared<SellsRequest>(*sampleSale());
    draft->status = QStringLiteral("draft");
    draft->locationId = QStringLiteral("4");
    ASSERT_TRUE(runTask(repository->cacheSell(draft)).isValue());
    // The test has not chosen a branch yet, so the draft of branch 4 is refused; the same call
    // passes once the header holds 4.
    EXPECT_EQ(runTask(repository->deleteSell(QStringLiteral("POS-1001"))).error(),
              QStringLiteral("draft_delete_wrong_branch"));
    registry.find<ControlAppbarController>()->setBusinessLocationId(QStringLiteral("4"));
    EXPECT_TRUE(runTask(repository->deleteSell(QStringLiteral("POS-1001"))).isValue());

    // The controller stores through that same repository, and its outcomes reach the bus.
    QStringList posted;
    // The subscription is held past the last drainEvents(). The lambda writes into posted, which
    // is declared earlier and so outlives it.
    const BusSubscription subscription = EventBusDispatcher::stream().listen([&posted](const PosEventState &event) {
        if (const auto *created = std::get_if<pos_event::OnSellCreated>(&event))
            posted << QStringLiteral("created ") + created->invoiceNo;
        else if (const auto *error = std::get_if<pos_event::OnError>(&event)) {
            const auto &refusal = std::get<pos_error::Message>(error->error);
            posted << QStringLiteral("error %1 %2").arg(refusal.message, refusal.invoiceNo);
        }
    });
    const auto controller = registry.find<SellController>();
    runTask(controller->createSell(sampleSale()));
    EXPECT_TRUE(repository->getSellById(QStringLiteral("POS-1001")).isValue());
    auto overwrite = std::make_shared<SellsRequest>(*sampleSale());
    overwrite->status = QStringLiteral("draft");
    // POS-1001 is stored by now, so a draft under the same number has to end in an error event and
    // not in a second created event.
    runTask(controller->createSell(overwrite));
    drainEvents();
    EXPECT_EQ(posted, QStringList({"created POS-1001", "error saved_invoice_cannot_be_overwritten POS-1001"}));
}

} // namespace
} // namespace quillomar::test
