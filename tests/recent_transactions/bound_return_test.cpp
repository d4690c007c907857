// The recent-transactions controller as the application binds it: a return prepared from the
// list goes through the real event-bus manager and sale engine into the sales box.
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_controller.h"
#include "sale_scenarios/scenario_fixture.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

class BoundRecentTransactions : public SaleScenarioTest {};

TEST_F(BoundRecentTransactions, AReturnFromTheListIsSubmittedThroughTheBus)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("final"));
    auto controller = ServiceRegistry::instance().find<RecentTransactionController>();
    ASSERT_TRUE(controller);

    const auto data = runTask(controller->prepareReturn(QStringLiteral("AB-3")));
    ASSERT_TRUE(data.has_value());
    const auto key = runTask(controller->submitReturn(QStringLiteral("AB-3"), {{0, 1.0}}, data->serverReturned));
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(sales().getSellReturnById(*key).isValue());
    settle();

    // The list follows the box: the sale is now partly returned and the return is listed.
    const auto rows = controller->transactions().items();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].isPartiallyReturned);
    controller->onSelect(SellRequestType::returnInvoice);
    ASSERT_EQ(controller->transactions().items().size(), 1);
    EXPECT_EQ(controller->transactions().items()[0].returnModelId, key);

    // A branch other than the sale's refuses the return before anything is asked.
    ServiceRegistry::instance().find<ControlAppbarController>()->setBusinessLocationId(QStringLiteral("2"));
    EXPECT_FALSE(runTask(controller->prepareReturn(QStringLiteral("AB-3"))).has_value());
    ASSERT_FALSE(redBanners.isEmpty());
    EXPECT_EQ(redBanners.back(), translate(QStringLiteral("select_invoice_branch")));
}

} // namespace
} // namespace quillomar::test
