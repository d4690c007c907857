/*
 * Puts objects and factories into the process-wide service registry and checks what can be found,
 * how often a controller is started and closed, and what a removal leaves behind. Entries are
 * looked up by the type they were registered under. A factory and the object built from it are
 * separate: removing the object closes it, while the factory stays and builds a new one on the
 * next find. Objects also belong to the route that was current when they were made, unless they
 * are permanent.
 */
#include "runtime/service_registry.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

struct Counters {
    int inits = 0;
    int closes = 0;
};

class Tracked : public LifecycleController {
public:
    explicit Tracked(Counters &c) : c_(c) {}
    void onInit() override { ++c_.inits; }
    void onClose() override { ++c_.closes; }

private:
    Counters &c_;
};

// Unrelated to LifecycleController, so it also shows that the registry takes types that have no
// start or close.
class Base {
public:
    virtual ~Base() = default;
};
class Impl : public Base {};

class RegistryTest : public ::testing::Test {
protected:
    // The registry is a single instance shared by the tests, so entries left in it would be found
    // by the next one.
    void TearDown() override { ServiceRegistry::instance().reset(); }
    ServiceRegistry &reg = ServiceRegistry::instance();
};

TEST_F(RegistryTest, PutStartsControllerAndFindReturnsSameObject)
{
    Counters c;
    auto obj = reg.put(std::make_shared<Tracked>(c));
    EXPECT_EQ(c.inits, 1);
    EXPECT_EQ(reg.find<Tracked>(), obj);
    EXPECT_TRUE(reg.isRegistered<Tracked>());
}

TEST_F(RegistryTest, FindOfUnregisteredTypeIsAnError)
{
    EXPECT_FALSE(reg.isRegistered<Impl>());
    EXPECT_THROW(reg.find<Impl>(), RegistryError);
    EXPECT_EQ(reg.tryFind<Impl>(), nullptr);
}

TEST_F(RegistryTest, LazyFactoryBuildsOnFirstFindAndAgainAfterRemoval)
{
    Counters c;
    int built = 0;
    reg.lazyPut<Tracked>([&] { ++built; return std::make_shared<Tracked>(c); });
    EXPECT_EQ(built, 0);
    // A factory alone counts as registered; whether an object exists yet is what isBuilt tells.
    EXPECT_TRUE(reg.isRegistered<Tracked>());
    auto first = reg.find<Tracked>();
    EXPECT_EQ(reg.find<Tracked>(), first);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(c.inits, 1);

    EXPECT_TRUE(reg.remove<Tracked>());
    EXPECT_EQ(c.closes, 1);
    EXPECT_TRUE(reg.isRegistered<Tracked>()) << "the factory stays";
    auto second = reg.find<Tracked>();
    // The variable first still owns the removed object, so its address cannot be reused and
    // different pointers do mean a second build.
    EXPECT_NE(second, first);
    EXPECT_EQ(built, 2);
}

TEST_F(RegistryTest, RegisteredUnderInterfaceType)
{
    auto impl = std::make_shared<Impl>();
    // The explicit template argument makes Base the key; without it the object would be filed
    // under Impl and the find below would throw.
    reg.put<Base>(impl);
    EXPECT_EQ(reg.find<Base>().get(), impl.get());
}

// The composition root registers one controller under its own type and under the interface
// the rest of the application uses: both find the same object, which starts and closes once.
TEST_F(RegistryTest, OneControllerUnderItsTypeAndAnInterfaceStartsAndClosesOnce)
{
    class Entry {
    public:
        virtual ~Entry() = default;
    };
    class TrackedEntry final : public Tracked, public Entry {
    public:
        using Tracked::Tracked;
    };
    Counters c;
    auto controller = reg.putPermanent(std::make_shared<TrackedEntry>(c));
    reg.putPermanent<Entry>(controller);
    EXPECT_EQ(c.inits, 1);
    // With two base classes the Entry part may lie at another address than the controller itself,
    // so the cast brings the expected pointer to the same part before comparing.
    EXPECT_EQ(reg.find<Entry>().get(), static_cast<Entry *>(controller.get()));
    EXPECT_EQ(reg.find<TrackedEntry>(), controller);
    reg.reset();
    EXPECT_EQ(c.closes, 1);
}

TEST_F(RegistryTest, RouteCleanUpKeepsPermanentEntriesAndFactories)
{
    Counters lazyC, plainC, permC;
    reg.lazyPut<Tracked>([&] { return std::make_shared<Tracked>(lazyC); });
    // The route is set after the factory was registered but before the first find: the built
    // object belongs to the route current when it is built, so it is closed with /login.
    reg.setCurrentRoute("/login");
    auto lazy = reg.find<Tracked>();
    reg.put<Base>(std::make_shared<Impl>());
    // A type of its own gives the permanent object its own key, apart from the Tracked factory
    // above.
    struct Perm : Tracked { using Tracked::Tracked; };
    reg.putPermanent(std::make_shared<Perm>(permC));

    reg.routeRemoved("/login");
    EXPECT_EQ(lazyC.closes, 1);
    EXPECT_TRUE(reg.isRegistered<Tracked>()) << "factory kept";
    EXPECT_FALSE(reg.isBuilt<Tracked>());
    EXPECT_FALSE(reg.isRegistered<Base>()) << "plain entry of the route removed";
    EXPECT_TRUE(reg.isBuilt<Perm>());
    EXPECT_EQ(permC.closes, 0);
    EXPECT_FALSE(reg.remove<Perm>()) << "permanent entries need force";
}

TEST_F(RegistryTest, ObjectsBuiltOutsideAnyRouteSurviveRouteRemoval)
{
    Counters c;
    reg.lazyPut<Tracked>([&] { return std::make_shared<Tracked>(c); });
    // This test sets no route before the object is built, so removing /home must leave it in
    // place.
    auto obj = reg.find<Tracked>();
    reg.routeRemoved("/home");
    EXPECT_EQ(reg.find<Tracked>(), obj);
}

} // namespace
} // namespace quillomar
