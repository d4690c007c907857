// The splash asks the demonstration mode first: an expired demo is ended before anything else
// runs, and a session the back-end rejects ends a running demo instead of asking to sign in.
#include "sign_in/sign_in_fakes.h"

#include "features/demo/demo_entry.h"
#include "features/splash/splash_controller.h"
#include "runtime/service_registry.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Runs SplashController::redirect() through three start-ups, with a stub demo entry in the service
// registry and a FakeDevice for the rest. The stub notes each decision it is asked for and answers
// from two flags, so a row can check which questions came, in which order, how many syncs ran and
// which routes opened. The stub must be registered before the redirect runs, and the registry is
// reset after each row.
class SplashDemoStub final : public DemoEntry {
public:
    bool expired = false;
    bool rejectedEnds = false;
    QStringList calls;
    QCoro::Task<> start() override { co_return; }
    bool isActive() const override { return true; }
    QCoro::Task<bool> exitDemo(DemoExitReason) override { co_return false; }
    QCoro::Task<bool> endIfExpired() override
    {
        calls << QStringLiteral("endIfExpired");
        co_return expired;
    }
    QCoro::Task<bool> onTokenRejected() override
    {
        calls << QStringLiteral("onTokenRejected");
        co_return rejectedEnds;
    }
    QCoro::Task<> clearDemoRecord() override { co_return; }
    QCoro::Task<bool> endDemoInsteadOfSignOut() override { co_return false; }
};

TEST(SplashDemo, AnExpiredDemoIsEndedFirstAndARejectedDemoSessionEndsTheDemo)
{
    struct Case {
        const char *name;
        bool expired;
        bool rejectedEnds;
        // Syncs that reach the guard: 0 when the expired demo stops the redirect first, 1 when the
        // redirect gets as far as the back-end.
        int syncs;
        QStringList calls;
        QStringList routes;
    };
    const std::vector<Case> cases{
        {"expired at start", true, false, 0, {"endIfExpired"}, {}},
        {"rejected demo session", false, true, 1, {"endIfExpired", "onTokenRejected"}, {}},
        {"rejected, no demo ended", false, false, 1, {"endIfExpired", "onTokenRejected"}, {"/login"}},
    };
    for (const Case &c : cases) {
        auto stub = std::make_shared<SplashDemoStub>();
        stub->expired = c.expired;
        stub->rejectedEnds = c.rejectedEnds;
        // Registered under the interface type, because a lookup for DemoEntry would not find an
        // entry stored as SplashDemoStub.
        ServiceRegistry::instance().put<DemoEntry>(stub);
        FakeDevice device;
        device.config = FakeDevice::configWith("AB2C-");
        device.token = QStringLiteral("Bearer t");
        // The one sync result asks for a new sign-in, which is what leads to onTokenRejected in
        // the last two rows.
        device.guard->results = {SyncDialogResult::ofReauthenticate()};
        SplashController controller(device.services());
        runTask(controller.redirect());
        EXPECT_EQ(int(device.guard->syncedOnline.size()), c.syncs) << c.name;
        EXPECT_EQ(stub->calls, c.calls) << c.name;
        EXPECT_EQ(device.routes, c.routes) << c.name;
        ServiceRegistry::instance().reset();
    }
}

} // namespace
} // namespace quillomar::test
