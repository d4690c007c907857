// The event-bus manager's row of the binding: registered for the whole run with the invoice
// panel, numbering and store of the registry, and a collaborator registered at its own row
// before it is used instead of the stand-in that otherwise holds its place.
#include "scenario_fixture.h"

#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/sync_to_online/pos_push_to_online_syncer.h"
#include "packages/printing/print_receipt_use_case.h"

namespace quillomar::test {
namespace {

using BindingRows = SaleScenarioTest;

TEST_F(BindingRows, TheEventBusManagerIsPermanentAndARealCollaboratorWinsOverItsStandIn)
{
    openTill();
    const auto pushJob = registry().find<PosPushToOnlineSyncer>();

    ASSERT_TRUE(registry().isBuilt<EventBusManager>());
    EXPECT_TRUE(eventBus().isInitialized());
    EXPECT_NE(eventBus().sellManager(), nullptr);
    EXPECT_FALSE(registry().remove<EventBusManager>()) << "kept for the whole run";
    // The connectivity watcher's first answer reached the registered push job.
    EXPECT_TRUE(pushJob->isOnline()());
    for (const auto &registered : {registry().isRegistered<ControlAppbarController>(),
                                   registry().isRegistered<HomeRightController>(),
                                   registry().isRegistered<InvoiceSideViewController>(),
                                   registry().isRegistered<PrintReceiptUseCase>()})
        EXPECT_TRUE(registered);

    post(pos_event::OnConnectionStatusChanged{false});
    EXPECT_FALSE(pushJob->isOnline()());
    EXPECT_FALSE(registry().find<SellController>()->isConnected());
}

} // namespace
} // namespace quillomar::test
