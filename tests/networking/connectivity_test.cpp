/*
 * Checks how ConnectivityController turns connectivity results into the bool flags it posts: one
 * check at start gives the first flag, and each later report gives one more, repeats included.
 * Watched builds a controller around a fake monitor, so a test can report changes and compare the
 * collected flags in order. The last tests build a controller by hand, for a monitor without a
 * backend and for a start through the service registry.
 */
#include "support/fake_connectivity_monitor.h"

#include "runtime/service_registry.h"
#include "utils/connectivity/connectivity.h"

#include <gtest/gtest.h>

using namespace quillomar;
using namespace quillomar::test;

namespace {

// The controller with a fake monitor; every posted flag lands in posted.
struct Watched {
    std::vector<bool> posted;
    FakeConnectivityMonitor *monitor = nullptr;
    // Declared last, so it is destroyed first, while posted, which its callback writes to, still
    // exists.
    std::unique_ptr<ConnectivityController> controller;

    explicit Watched(ConnectivityResult initial, bool failCheck = false)
    {
        // Both callbacks capture this, so a Watched must stay where it was built.
        controller = std::make_unique<ConnectivityController>(
            [this](bool connected) { posted.push_back(connected); },
            [this, initial, failCheck] {
                auto fake = std::make_unique<FakeConnectivityMonitor>(initial);
                // Set before the controller receives the monitor, so that the very first check
                // already fails.
                fake->setFailCheck(failCheck);
                // A non-owning pointer, taken before ownership moves to the controller.
                monitor = fake.get();
                return fake;
            });
        controller->start();
    }
};

TEST(Connectivity, EveryResultMapsToItsFlag)
{
    const std::pair<ConnectivityResult, bool> table[] = {
        {ConnectivityResult::Wifi, true},       {ConnectivityResult::Ethernet, true},
        {ConnectivityResult::Mobile, true},     {ConnectivityResult::Vpn, true},
        {ConnectivityResult::Other, true},      {ConnectivityResult::Bluetooth, false},
        {ConnectivityResult::None, false},
    };
    for (const auto &[result, connected] : table) {
        EXPECT_EQ(isConnectedResult(result), connected) << int(result);
        // At start: exactly one event, with that flag.
        Watched watched(result);
        EXPECT_EQ(watched.posted, std::vector<bool>{connected}) << int(result);
        EXPECT_EQ(watched.monitor->checks(), 1);
    }
}

TEST(Connectivity, ChangesArePostedInOrderWithoutSuppressingRepeats)
{
    Watched watched(ConnectivityResult::Wifi);
    watched.monitor->report(ConnectivityResult::Ethernet);
    watched.monitor->report(ConnectivityResult::Ethernet);
    watched.monitor->report(ConnectivityResult::Bluetooth);
    watched.monitor->report(ConnectivityResult::None);
    watched.monitor->report(ConnectivityResult::Mobile);
    // The first true is the Wifi check at start; the second Ethernet report adds its own true.
    EXPECT_EQ(watched.posted, (std::vector<bool>{true, true, true, false, false, true}));

    // Once closed, nothing more is posted.
    watched.controller->close();
    watched.monitor->report(ConnectivityResult::None);
    EXPECT_EQ(watched.posted.size(), 6u);
}

TEST(Connectivity, FailedCheckPostsNothingButChangesStillArrive)
{
    Watched watched(ConnectivityResult::Wifi, /*failCheck=*/true);
    EXPECT_TRUE(watched.posted.empty());
    watched.monitor->report(ConnectivityResult::Wifi);
    EXPECT_EQ(watched.posted, std::vector<bool>{true});
}

TEST(Connectivity, WithoutABackendTheDeviceCountsAsOnlineOnce)
{
    std::vector<bool> posted;
    ConnectivityController controller([&](bool connected) { posted.push_back(connected); },
                                      [] { return std::make_unique<NetworkInformationMonitor>(false); });
    controller.start();
    EXPECT_EQ(posted, std::vector<bool>{true});
    // The cast holds because the factory above makes exactly this type.
    auto *monitor = static_cast<NetworkInformationMonitor *>(controller.monitor());
    EXPECT_FALSE(monitor->hasBackend());
    EXPECT_EQ(monitor->checkConnectivity(), ConnectivityResult::Other);
}

TEST(Connectivity, RegisteredPermanentlyItStartsAndPostsAtOnce)
{
    std::vector<bool> posted;
    auto &registry = ServiceRegistry::instance();
    registry.putPermanent(std::make_shared<ConnectivityController>(
        [&](bool connected) { posted.push_back(connected); },
        [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::None); }));
    EXPECT_EQ(posted, std::vector<bool>{false});
    // The registry outlives this test and the callback refers to the local posted, so the
    // controller has to go first.
    registry.reset();
}

} // namespace
