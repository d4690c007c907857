/*
 * Checks that the navigator keeps three things in step: its list of route names, the pages of a
 * QStackedWidget, and the controllers the service registry holds for each route. The fixture sets
 * up a small route table whose screens and bindings create counting controllers, so a test moves
 * between routes and then reads how many were built and closed. A lazily built, a permanent and a
 * binding-made controller stand for the different lifetimes. Failed navigation must leave all of
 * this as it was.
 */
#include "shell_fixture.h"

#include "binding/bindings.h"
#include "features/reports/domain/report_key.h"
#include "navigation/app_pages.h"
#include "navigation/navigator.h"
#include "runtime/lifecycle_controller.h"

#include <QStackedWidget>
#include <QWidget>

#include <stdexcept>

namespace quillomar {
namespace {

using test::drainEvents;

// Controllers that count how many of them were closed.
struct Counters {
    int built = 0;
    int closed = 0;
};

// Counts its construction and its onClose call, not its destruction, so a test can tell a closed
// controller from one that merely lost its last pointer. The counters are held by reference and
// must outlive the controller.
class RouteController : public LifecycleController {
public:
    explicit RouteController(Counters &counters) : counters_(counters) { ++counters_.built; }
    void onClose() override { ++counters_.closed; }

private:
    Counters &counters_;
};
// The registry looks objects up by type, so each lifetime under test needs a class of its own. The
// inherited constructor keeps the public access it has in the base, although the using line stands
// in a private section.
class FormController : public RouteController {
    using RouteController::RouteController;
};
class SharedController : public RouteController {
    using RouteController::RouteController;
};
class BoundController : public RouteController {
    using RouteController::RouteController;
};

class BindingForRoute final : public Bindings {
public:
    explicit BindingForRoute(Counters &counters) : counters_(counters) {}
    void dependencies() override
    {
        // Puts in a finished object instead of a factory: it counts as built as soon as the
        // binding runs, and nothing remains registered to build another.
        ServiceRegistry::instance().put<BoundController>(std::make_shared<BoundController>(counters_));
    }

private:
    Counters &counters_;
};

class NavigatorTest : public test::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        auto &registry = ServiceRegistry::instance();
        // Only the factory is registered here; the controller is built, and counted, at the first
        // find.
        registry.lazyPut<FormController>([this] { return std::make_shared<FormController>(form); });
        registry.putPermanent<SharedController>(std::make_shared<SharedController>(shared));
        // A screen that finds its controller while it is built, as screens do.
        const auto screenWithForm = [](QWidget *parent) {
            // The result is dropped on purpose. What matters is that the lookup happens during the
            // screen's build, so the controller belongs to this route and is closed with it.
            find<FormController>();
            return new QWidget(parent);
        };
        navigator = std::make_unique<Navigator>(
            &stack, std::vector<AppRoute>{
                        {QStringLiteral("/a"), [](QWidget *parent) { return new QWidget(parent); }, {}},
                        {QStringLiteral("/form"), screenWithForm, {}},
                        {QStringLiteral("/bound"), [](QWidget *parent) { return new QWidget(parent); },
                         [this] { return std::make_unique<BindingForRoute>(bound); }},
                        {QStringLiteral("/broken"), [](QWidget *) -> QWidget * {
                             // The lookup comes before the throw, so that a controller already
                             // exists when the build fails and has to be let go.
                             find<FormController>();
                             throw std::runtime_error("screen failed");
                         }, {}},
                    });
    }
    void TearDown() override
    {
        // The navigator goes first, while the stack it points to and the counters still exist and
        // before the base fixture is torn down.
        navigator.reset();
        ShellTest::TearDown();
    }

    QStackedWidget stack;
    Counters form, shared, bound;
    std::unique_ptr<Navigator> navigator;
};

TEST_F(NavigatorTest, PushReplaceAndReplaceAllShapeTheStackAndShowTheTop)
{
    navigator->push(QStringLiteral("/a"));
    // In this test the local form and bound are widgets and hide the fixture's counters of the
    // same names.
    QWidget *form = navigator->push(QStringLiteral("/form"));
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/a", "/form"}));
    EXPECT_EQ(stack.currentWidget(), form);
    // The route's builder sets no name, so the name comes from the navigator.
    EXPECT_EQ(form->objectName(), QStringLiteral("/form"));

    QWidget *bound = navigator->replace(QStringLiteral("/bound"));
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/a", "/bound"}));
    EXPECT_EQ(stack.currentWidget(), bound);
    // No events were drained, so the replaced page must leave the stacked widget at once, even if
    // its deletion comes later.
    EXPECT_EQ(stack.count(), 2);

    navigator->push(QStringLiteral("/a"));
    QWidget *last = navigator->replaceAll(QStringLiteral("/form"));
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/form"}));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.currentWidget(), last);
    EXPECT_EQ(ServiceRegistry::instance().currentRoute(), QStringLiteral("/form"));

    EXPECT_FALSE(navigator->pop()); // the last route stays
    navigator->push(QStringLiteral("/a"));
    EXPECT_TRUE(navigator->pop());
    // Going back shows the same widget again; the screen is not rebuilt.
    EXPECT_EQ(navigator->currentScreen(), last);
}

TEST_F(NavigatorTest, RemovingARouteClosesWhatItBuiltAndKeepsFactoriesAndPermanentObjects)
{
    navigator->push(QStringLiteral("/a"));
    navigator->push(QStringLiteral("/form"));
    // The screen has already built the controller, so this find returns it and the count stays at
    // 1. Holding the pointer keeps the object alive after its removal, which lets the test ask
    // whether it was closed and makes the later comparison of addresses meaningful.
    auto first = find<FormController>();
    ASSERT_EQ(form.built, 1);

    // The leaving route is cleaned up before the next screen is built: the new screen gets a
    // fresh controller, never the one being closed.
    navigator->replace(QStringLiteral("/form"));
    EXPECT_EQ(form.closed, 1);
    EXPECT_TRUE(first->isClosed());
    auto second = find<FormController>();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->isClosed());

    navigator->replaceAll(QStringLiteral("/a"));
    EXPECT_EQ(form.closed, 2);
    // The object is gone but its factory stays, so a later visit to the route can build a new one.
    EXPECT_TRUE(ServiceRegistry::instance().isRegistered<FormController>());
    EXPECT_FALSE(ServiceRegistry::instance().isBuilt<FormController>());
    EXPECT_EQ(shared.closed, 0);
    EXPECT_TRUE(ServiceRegistry::instance().isBuilt<SharedController>());
    drainEvents(); // the removed screens go on the next turn of the event loop
}

// Objects belong to the route's name, not to a single entry. With /form, /a, /form on the stack,
// the pop removes the upper /form while the lower one still holds the name, so nothing is closed;
// replaceAll then removes the last /form and the count becomes 1.
TEST_F(NavigatorTest, AnEntryOfTheSameNameStillOnTheStackKeepsItsObjects)
{
    navigator->push(QStringLiteral("/form"));
    navigator->push(QStringLiteral("/a"));
    navigator->push(QStringLiteral("/form"));
    navigator->pop();
    EXPECT_EQ(form.closed, 0);
    navigator->replaceAll(QStringLiteral("/a"));
    EXPECT_EQ(form.closed, 1);
}

TEST_F(NavigatorTest, ARouteBindingRunsOnPushAndItsObjectsLeaveWithTheRoute)
{
    navigator->push(QStringLiteral("/a"));
    navigator->push(QStringLiteral("/bound"));
    // No screen looks this controller up, so the count of 1 comes from the binding alone.
    EXPECT_EQ(bound.built, 1);
    EXPECT_TRUE(ServiceRegistry::instance().isBuilt<BoundController>());
    navigator->pop();
    EXPECT_EQ(bound.closed, 1);
    // Unlike the form controller, this one had no factory, so its registration disappears along
    // with the object.
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<BoundController>());
}

TEST_F(NavigatorTest, UnknownOrFailingRoutesLeaveNothingBehind)
{
    navigator->push(QStringLiteral("/a"));
    EXPECT_THROW(navigator->push(QStringLiteral("/nowhere")), RouteError);
    // The unknown name must be noticed before the stack is emptied, or the user would be left
    // without a screen.
    EXPECT_THROW(navigator->replaceAll(QStringLiteral("/nowhere")), RouteError);
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/a"}));

    EXPECT_THROW(navigator->push(QStringLiteral("/broken")), std::runtime_error);
    EXPECT_EQ(navigator->routeStack(), (QStringList{"/a"}));
    EXPECT_EQ(form.closed, 1); // the controller the broken screen looked up is let go
    // The registry's current route must return to /a too, or objects built afterwards would be
    // counted to the failed route.
    EXPECT_EQ(ServiceRegistry::instance().currentRoute(), QStringLiteral("/a"));
}

TEST(AppPagesTable, HasTheFiveRoutesInOrderEachNamedOnItsScreen)
{
    QStringList names;
    for (const AppRoute &route : AppPages::routes()) {
        names << route.name;
        // Built without a parent, so the unique_ptr is the sole owner and deletes each screen
        // before the next is made.
        std::unique_ptr<QWidget> screen(route.build(nullptr));
        EXPECT_EQ(screen->objectName(), route.name);
    }
    // Then the reports area: its page and one page per report.
    QStringList expected{"/splash", "/entry", "/login", "/sign-up", "/home", "/reports"};
    // The order counts as well: the report routes must follow the order of ReportKey::all().
    for (ReportKey key : ReportKey::all())
        expected << QStringLiteral("/reports/") + key.wire();
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace quillomar
