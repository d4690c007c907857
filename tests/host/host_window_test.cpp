// The main window over a fake window system: its size on monitors of different DPI, what each
// window message does, and when the engine starts and ends.
#include "fake_host.h"

#include "engine_window.h"
#include "plugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quillomar::host::test {
namespace {

// TearDown runs after the locals of the test body are destroyed, so a window held in a unique_ptr
// there is already gone when the counts are checked.
class HostWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every window of a test is gone by its end, and the class with it.
        EXPECT_EQ(Win32Window::liveWindowCount(), 0);
        EXPECT_FALSE(WindowClassRegistry::instance().registered);
    }

    // Gives the object back even when opening failed. The outcome is in opened, which a test has
    // to check before it relies on a native window or an engine.
    std::unique_ptr<EngineWindow> openMainWindow()
    {
        auto window = std::make_unique<EngineWindow>(system, embedding, EngineProject {"data", {"--x"}});
        opened = window->Open(u"Quillomar", {10, 10}, {1280, 720});
        return window;
    }

    // Declared before embedding, which keeps a reference to it.
    FakeWindowSystem system;
    FakeEmbedding embedding {system};
    bool opened = false;
};

struct DpiCase {
    int dpi;
    Geometry expected;
};

TEST_F(HostWindow, OpensAtTheOriginAndSizeScaledByTheMonitorsDpiTruncated)
{
    // Each number is multiplied by the DPI over 96 and cut, not rounded. At 120 the factor is
    // 1.25: 10 gives 12.5 and becomes 12, while 1280 by 720 gives exactly 1600 by 900.
    const DpiCase cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        // 1.0416..: 10.4 -> 10, 1333.3 -> 1333, 750.
        {100, {10, 10, 1333, 750}},
        // 1.75: 17.5 -> 17.
        {168, {17, 17, 2240, 1260}},
    };
    for (const DpiCase &dpiCase : cases) {
        SCOPED_TRACE(dpiCase.dpi);
        // Each case gets its own pair, because the logs must start empty and the DPI has to be set
        // before the window opens.
        FakeWindowSystem windows;
        FakeEmbedding engine(windows);
        engine.dpi = dpiCase.dpi;
        {
            EngineWindow window(windows, engine, EngineProject {"data", {}});
            ASSERT_TRUE(window.Open(u"Quillomar", {10, 10}, {1280, 720}));
            const FakeWindowSystem::Window &native = windows.windows.at(window.nativeWindow());
            EXPECT_EQ(native.outer, dpiCase.expected);
            EXPECT_EQ(native.title, u"Quillomar");
            EXPECT_EQ(native.style, StyleOverlappedWindow | StyleVisible);
            // The monitor is the one nearest the unscaled origin.
            EXPECT_NE(std::find(windows.calls.begin(), windows.calls.end(), "monitorNearest 10,10"), windows.calls.end());
            // One entry: the DPI is asked for once, with the handle that monitorNearest() gave.
            EXPECT_EQ(engine.dpiAskedFor, std::vector<MonitorHandle> {MonitorHandle(windows.monitorForPoint)});
            // The engine's view starts at the client area's size, inside the frame.
            EXPECT_EQ(engine.record.width, dpiCase.expected.width - FakeWindowSystem::frameWidth);
            EXPECT_EQ(engine.record.height, dpiCase.expected.height - FakeWindowSystem::frameHeight);
        }
    }
}

TEST_F(HostWindow, RunningStartsTheEngineRegistersThePluginsInOrderAndShowsItsView)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(embedding.record.alive);
    EXPECT_EQ(embedding.record.project.bundleFolder, "data");
    EXPECT_EQ(embedding.record.project.entryArguments, std::vector<std::string> {"--x"});

    std::vector<std::string> order;
    for (const PlatformPlugin &plugin : platformPlugins())
        order.emplace_back(plugin.registrarName);
    // The table is held against a written list first, so a plugin added, dropped or moved there
    // fails here, before the engine's record is compared with the table.
    EXPECT_EQ(order, (std::vector<std::string> {"connectivity", "file_selection", "cloud_auth", "cloud_core",
                                                "printing", "screen_info", "sharing", "url_launcher",
                                                "window_manager"}));
    EXPECT_EQ(embedding.record.registrars, order);

    const FakeWindowSystem::Window &view = system.windows.at(embedding.viewWindow);
    EXPECT_EQ(view.parent, window->nativeWindow());
    // 1280 by 720 less the frame leaves 1264 by 681, placed at the client area's own origin.
    EXPECT_EQ(view.outer, (Geometry {0, 0, 1280 - FakeWindowSystem::frameWidth, 720 - FakeWindowSystem::frameHeight}));
    EXPECT_EQ(system.focus, embedding.viewWindow);
    // Messages before the object is bound get the default handling.
    EXPECT_EQ(system.defaultHandled.front(), Message::Paint);
}

TEST_F(HostWindow, SizeKeepsTheViewOnTheWholeClientAreaAndActivateFocusesIt)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    const NativeHandle main = window->nativeWindow();

    system.resize(main, 1000, 600);
    // The client area of 1000 by 600 is 984 by 561.
    EXPECT_EQ(system.windows.at(embedding.viewWindow).outer,
              (Geometry {0, 0, 1000 - FakeWindowSystem::frameWidth, 600 - FakeWindowSystem::frameHeight}));
    EXPECT_EQ(system.calls.back(), "moveWindow repaint");

    // Opening has already focused the view, so the focus is cleared to show that Activate sets it
    // again.
    system.focus = 0;
    EXPECT_EQ(system.send(main, Message::Activate), 0);
    EXPECT_EQ(system.focus, embedding.viewWindow);
}

TEST_F(HostWindow, WithoutContentSizeAndActivateTouchNoWindow)
{
    Win32Window window(system);
    ASSERT_TRUE(window.Open(u"Plain", {10, 10}, {200, 100}));
    // Counted after Open, so that its own calls are left out. Moving a window would add an entry;
    // setting the focus would not, which is why focus is checked by itself.
    const std::size_t callsBefore = system.calls.size();
    system.resize(window.nativeWindow(), 300, 200);
    system.send(window.nativeWindow(), Message::Activate);
    EXPECT_EQ(system.calls.size(), callsBefore);
    EXPECT_EQ(system.focus, 0u);
}

TEST_F(HostWindow, DpiChangeMovesTheWindowToExactlyTheSuggestedRectangle)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    // These are edges: the width is 20 - (-1900) = 1920 and the height 1120 - 40 = 1080. A
    // negative left edge is valid on a monitor to the left of the main one, so the sign has to
    // survive.
    const Rect suggested {-1900, 40, 20, 1120};
    // The new DPI is in both the low and the high word, and the second parameter is the address of
    // the rectangle. It may be a local because send() returns only after the message is handled.
    EXPECT_EQ(system.send(window->nativeWindow(), Message::DpiChanged, 144 | (144 << 16),
                          reinterpret_cast<SecondParam>(&suggested)),
              0);
    ASSERT_EQ(system.positioned.size(), 1u);
    EXPECT_EQ(system.positioned[0].window, window->nativeWindow());
    EXPECT_EQ(system.positioned[0].geometry, (Geometry {-1900, 40, 1920, 1080}));
    EXPECT_EQ(system.positioned[0].flags, PositionNoZOrder | PositionNoActivate);
}

TEST_F(HostWindow, TheEnginesAnswerToAMessageIsFinal)
{
    embedding.answers = {{Message::Size, 42}};
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    const NativeHandle view = embedding.viewWindow;
    const Geometry before = system.windows.at(view).outer;
    // The size is changed without resize(), so no message has gone out yet. Had the host handled
    // the Size sent next, the view would now be 484 wide.
    system.windows.at(window->nativeWindow()).outer.width = 500;
    // The default procedure answers 0, so 42 can only be the engine's own result.
    EXPECT_EQ(system.send(window->nativeWindow(), Message::Size), 42);
    EXPECT_EQ(system.windows.at(view).outer, before);
}

TEST_F(HostWindow, FontChangeReloadsTheEnginesFontsAndThenGetsDefaultHandling)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    // Opening leaves its own messages in the list, Paint among them.
    system.defaultHandled.clear();
    system.send(window->nativeWindow(), Message::FontChange);
    EXPECT_EQ(embedding.record.fontReloads, 1);
    EXPECT_EQ(system.defaultHandled, std::vector<Message> {Message::FontChange});
}

TEST_F(HostWindow, ClosingEndsTheEngineAtDestroyAndKeepsTheClassUntilTheObjectGoes)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    window->SetQuitWhenClosed(true);

    // The close runs to its end inside this call, so the lines below see the state after the
    // window was destroyed.
    system.send(window->nativeWindow(), Message::Close);
    EXPECT_FALSE(embedding.record.alive) << "the engine outlived its window";
    EXPECT_EQ(window->nativeWindow(), 0u);
    EXPECT_EQ(system.quitCode, 0);
    // The window is gone but its object is not, and the class is tied to the object.
    EXPECT_TRUE(WindowClassRegistry::instance().registered);
    EXPECT_TRUE(system.unregisteredAtLiveCount.empty());

    window.reset();
    // Needed before the next check, which an empty list would pass as well.
    ASSERT_FALSE(system.unregisteredAtLiveCount.empty());
    // Compares with as many zeros as there are entries: however often the class was unregistered,
    // no window object was alive at the time.
    EXPECT_EQ(system.unregisteredAtLiveCount, std::vector<int>(system.unregisteredAtLiveCount.size(), 0));
    EXPECT_TRUE(system.classes.empty());
}

TEST_F(HostWindow, WithoutQuitWhenClosedClosingLeavesTheLoopRunning)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    system.send(window->nativeWindow(), Message::Close);
    // Tests that no code was posted at all; a posted 0 would fail here.
    EXPECT_FALSE(system.quitCode);
}

TEST_F(HostWindow, TwoWindowsShareTheClassUntilTheLastOneGoes)
{
    auto first = std::make_unique<Win32Window>(system);
    auto second = std::make_unique<Win32Window>(system);
    ASSERT_TRUE(first->Open(u"One", {0, 0}, {100, 100}));
    ASSERT_TRUE(second->Open(u"Two", {0, 0}, {100, 100}));
    // The second Open finds the class registered and uses it as it is.
    EXPECT_EQ(std::count(system.calls.begin(), system.calls.end(), "registerClass"), 1);
    first.reset();
    // One object is still alive, so the class has to stay although a window has gone.
    EXPECT_TRUE(system.unregisteredAtLiveCount.empty());
    EXPECT_TRUE(system.windows.contains(second->nativeWindow()));
    second.reset();
    ASSERT_FALSE(system.unregisteredAtLiveCount.empty());
    EXPECT_EQ(system.unregisteredAtLiveCount, std::vector<int>(system.unregisteredAtLiveCount.size(), 0));
}

TEST_F(HostWindow, OpeningAgainReplacesTheWindowAndTheEngine)
{
    auto window = openMainWindow();
    ASSERT_TRUE(opened);
    const NativeHandle first = window->nativeWindow();
    ASSERT_TRUE(window->Open(u"Quillomar", {10, 10}, {1280, 720}));
    // The fake never gives a handle out twice, so a different one proves that a new window was
    // created.
    EXPECT_NE(window->nativeWindow(), first);
    EXPECT_FALSE(system.windows.contains(first));
    EXPECT_EQ(embedding.controllersMade, 2);
    // Holds only if the old controller is destroyed before the new one is made, because a
    // controller's destructor clears the flag.
    EXPECT_TRUE(embedding.record.alive);
}

struct FailedStart {
    const char *name;
    bool withEngine;
    bool withView;
};

TEST_F(HostWindow, AViewControllerWithoutEngineOrViewFailsTheOpen)
{
    // The window itself opens in both cases; what fails is the controller, which lacks one of its
    // two parts.
    for (const FailedStart &failed : {FailedStart {"no view", true, false}, FailedStart {"no engine", false, true}}) {
        SCOPED_TRACE(failed.name);
        FakeWindowSystem windows;
        FakeEmbedding engine(windows);
        engine.withEngine = failed.withEngine;
        engine.withView = failed.withView;
        auto window = std::make_unique<EngineWindow>(windows, engine, EngineProject {"data", {}});
        EXPECT_FALSE(window->Open(u"Quillomar", {10, 10}, {1280, 720}));
        // Both parts have to be checked before the plugins are registered. In the first case an
        // engine is there and would have recorded them.
        EXPECT_TRUE(engine.record.registrars.empty());
        // Read before reset(), since the object that knows the handle is about to go.
        const NativeHandle native = window->nativeWindow();
        window.reset();
        EXPECT_FALSE(windows.windows.contains(native)) << "the shown window stayed after the failure";
        EXPECT_FALSE(engine.record.alive);
    }
}

TEST_F(HostWindow, AFailedClassRegistrationShowsAsAFailedWindow)
{
    system.failRegistration = true;
    auto window = openMainWindow();
    EXPECT_FALSE(opened);
    // createWindow() gave no window, so opening stops before the engine is asked for a controller.
    EXPECT_EQ(embedding.controllersMade, 0);
    // The flag was set all the same, so the next open does not try again.
    EXPECT_TRUE(WindowClassRegistry::instance().registered);
    // Destroying the object has to clear the flag even though no class was ever registered, as
    // TearDown checks.
    window.reset();
}

} // namespace
} // namespace quillomar::host::test
