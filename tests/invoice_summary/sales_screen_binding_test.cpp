// The binding registers both controllers and hands checkout the customer selected on the
// sales screen.
#include "binding/app/app_binding.h"
#include "features/customer/data/model/customer_model.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/sell/domain/checkout_context.h"
#include "packages/pos_caching/box.h"
#include "runtime/service_registry.h"
#include "sale_engine/sale_engine_fixture.h"
#include "support/fake_connectivity_monitor.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// The service registry is shared by the whole process, so each test starts and ends with an empty
// one; otherwise controllers from one test would be found by the next.
class SalesScreenBindingTest : public SaleEngineTest {
protected:
    void SetUp() override
    {
        SaleEngineTest::SetUp();
        ServiceRegistry::instance().reset();
    }
    void TearDown() override
    {
        // Pending events run first, while the registrations they may use still exist. The base
        // fixture goes last, mirroring SetUp.
        drainEvents();
        ServiceRegistry::instance().remove<CheckoutContext::Selection>(true);
        ServiceRegistry::instance().reset();
        SaleEngineTest::TearDown();
    }
    // The box key is the id as decimal text, the same form findContact is given below. The default
    // flag is text too, "1" or "0".
    static void storeContact(std::int64_t id, const QString &name, const QString &isDefault)
    {
        auto contact = std::make_shared<CustomerModel>();
        contact->id = id;
        contact->name = name;
        contact->isDefault = isDefault;
        contact->synced = true;
        PosBoxManager::customerBox().put(BoxKey(QString::number(id)), contact);
    }
};

TEST_F(SalesScreenBindingTest, CheckoutReadsTheCustomerSelectedOnTheSalesScreen)
{
    // Both contacts must be stored before dependencies() runs, because registration loads them.
    // The default has the higher id and is stored second, so picking the first contact would fail
    // the test.
    storeContact(1, QStringLiteral("Walk-In Customer"), QStringLiteral("0"));
    storeContact(2, QStringLiteral("Regular"), QStringLiteral("1"));
    AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); })
        .dependencies();
    drainEvents();

    auto &registry = ServiceRegistry::instance();
    ASSERT_NE(registry.find<InvoiceSummaryController>(), nullptr);
    const auto customers = registry.find<CustomerController>();
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->customer()->name, QStringLiteral("Regular")) << "registration loads and selects the default";
    EXPECT_EQ(CheckoutContext::selectedAccount().customer().id, 2);

    // The selection is changed through the controller and read back through CheckoutContext.
    // Contact 1 counts as walk-in although its default flag is "0".
    customers->selectContact(customers->findContact(QStringLiteral("1")));
    EXPECT_EQ(CheckoutContext::selectedAccount().customer().id, 1);
    EXPECT_TRUE(CheckoutContext::rewardCustomer().isWalkIn);
}

} // namespace
} // namespace quillomar::test
