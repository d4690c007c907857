#include "shell_fixture.h"

#include "binding/app/app_binding.h"
#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "support/fake_connectivity_monitor.h"

namespace quillomar {
namespace {

using test::FakeConnectivityMonitor;
using test::spinUntil;

using AppBindingTest = test::ShellTest;

TEST_F(AppBindingTest, RegistersTheBackEndClientTheBackEndServiceAndTheConnectivityWatcher)
{
    std::vector<bool> statuses;
    BusSubscription subscription = EventBusDispatcher::stream().listen([&](const PosEventState &event) {
        if (const auto *status = std::get_if<pos_event::OnConnectionStatusChanged>(&event))
            statuses.push_back(status->isConnected);
    });

    AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); }).dependencies();

    auto &registry = ServiceRegistry::instance();
    // Row 1: the one HTTP client, started (its client exists).
    auto http = std::dynamic_pointer_cast<HttpService>(registry.find<BaseHttpService>());
    ASSERT_NE(http, nullptr);
    EXPECT_TRUE(http->isInitialized());
    EXPECT_NO_THROW(http->client());
    // Row 2, built and started.
    EXPECT_TRUE(registry.isBuilt<NetworkingAppService>());
    EXPECT_TRUE(registry.find<NetworkingAppService>()->isInitialized());
    // Row 36: permanent, started, and its first answer goes onto the event bus.
    auto connectivity = registry.find<ConnectivityController>();
    EXPECT_TRUE(connectivity->isInitialized());
    EXPECT_FALSE(registry.remove<ConnectivityController>());
    ASSERT_TRUE(spinUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<bool>{true});

    // Only non-permanent objects built outside any route: a route's clean-up leaves them alone.
    registry.routeRemoved(QStringLiteral("/splash"));
    EXPECT_TRUE(registry.isBuilt<BaseHttpService>());
    EXPECT_TRUE(registry.isBuilt<NetworkingAppService>());
}

} // namespace
} // namespace quillomar
