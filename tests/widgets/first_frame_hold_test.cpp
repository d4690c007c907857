#include "widgets/first_frame_hold.h"

#include "runtime/clock.h"
#include "support/async.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quillomar {
namespace {

using test::drainEvents;
using test::spinUntil;

// What the hold asked of the display, and the display's answer to give.
struct DisplayLog {
    bool canAsk = true;
    int asked = 0;
    int holdsEnded = 0;
    std::function<void()> caughtUp;
};

class FakeDisplay final : public FirstFrameHold::Display {
public:
    explicit FakeDisplay(std::shared_ptr<DisplayLog> log) : log_(std::move(log)) {}

    bool askCaughtUp(std::function<void()> caughtUp) override
    {
        ++log_->asked;
        if (!log_->canAsk)
            return false;
        log_->caughtUp = std::move(caughtUp);
        return true;
    }
    void holdEnded() override { ++log_->holdsEnded; }

private:
    std::shared_ptr<DisplayLog> log_;
};

class PaintCounter : public QWidget {
public:
    explicit PaintCounter(QWidget *parent) : QWidget(parent) { setGeometry(20, 20, 100, 60); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

class FirstFrameHoldTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&clock); }
    void TearDown() override
    {
        window.reset();
        Clock::setCurrent(nullptr);
    }

    // A window under the hold, shown and drawn once.
    void showHeldWindow(std::shared_ptr<DisplayLog> log)
    {
        window = std::make_unique<QWidget>();
        window->resize(320, 200);
        counter = new PaintCounter(window.get());
        hold = new FirstFrameHold(*window, std::make_unique<FakeDisplay>(std::move(log)));
        window->show();
        ASSERT_TRUE(spinUntil([this] { return counter->paints > 0; }));
        drainEvents();
    }

    // Asks for a repaint and lets the event loop run: whether it was drawn.
    bool repaintsAtOnce()
    {
        const int before = counter->paints;
        counter->update();
        drainEvents();
        return counter->paints > before;
    }

    FakeClock clock;
    std::unique_ptr<QWidget> window;
    PaintCounter *counter = nullptr;
    QPointer<FirstFrameHold> hold;
};

// After the first frame the display is asked once; what changes meanwhile is drawn in one
// repaint when it answers, and nothing is held after that.
TEST_F(FirstFrameHoldTest, RepaintsWaitForTheDisplayToTakeTheFirstFrame)
{
    auto log = std::make_shared<DisplayLog>();
    showHeldWindow(log);
    EXPECT_EQ(log->asked, 1);
    ASSERT_TRUE(log->caughtUp);
    ASSERT_TRUE(hold && hold->holding());

    const int drawn = counter->paints;
    EXPECT_FALSE(repaintsAtOnce());
    counter->update();
    drainEvents();
    EXPECT_EQ(counter->paints, drawn);
    EXPECT_EQ(log->holdsEnded, 0) << "the display keeps back what it holds";

    log->caughtUp();
    drainEvents();
    EXPECT_EQ(counter->paints, drawn + 1) << "what changed, in one repaint";
    EXPECT_FALSE(hold && hold->holding()) << "the hold is over";
    EXPECT_EQ(log->holdsEnded, 1) << "and the display tells what it kept back";
    EXPECT_TRUE(repaintsAtOnce());
    EXPECT_EQ(log->asked, 1);
}

// The hold never keeps a window from repainting for long: not at all when the display cannot
// be asked, the longest hold when it never answers.
TEST_F(FirstFrameHoldTest, AHoldEndsWithoutTheDisplaysAnswer)
{
    for (const bool canAsk : {false, true}) {
        SCOPED_TRACE(canAsk ? "the display never answers" : "the display cannot be asked");
        auto log = std::make_shared<DisplayLog>();
        log->canAsk = canAsk;
        showHeldWindow(log);
        EXPECT_EQ(log->asked, 1);
        if (!canAsk) {
            EXPECT_FALSE(hold && hold->holding());
            EXPECT_TRUE(repaintsAtOnce());
            continue;
        }
        EXPECT_FALSE(repaintsAtOnce());
        clock.advance(FirstFrameHold::kLongestHoldMs - 1);
        drainEvents();
        EXPECT_TRUE(hold && hold->holding());
        EXPECT_EQ(log->holdsEnded, 0);
        clock.advance(1);
        drainEvents();
        EXPECT_FALSE(hold && hold->holding());
        EXPECT_EQ(log->holdsEnded, 1);
        EXPECT_TRUE(repaintsAtOnce());
        // An answer after the hold ended changes nothing.
        log->caughtUp();
        EXPECT_TRUE(repaintsAtOnce());
    }
}

// An X event as xcb hands it over: 32 bytes (a generic event's own bytes start at 32).
struct XEvent {
    std::array<unsigned char, 36> bytes{};

    static XEvent core(int type, std::uint32_t window)
    {
        XEvent event;
        event.bytes[0] = std::uint8_t(type);
        std::memcpy(event.bytes.data() + 12, &window, sizeof window);
        return event;
    }
    static XEvent generic(int extension, std::uint16_t evtype, std::uint32_t window)
    {
        XEvent event;
        event.bytes[0] = 35;
        event.bytes[1] = std::uint8_t(extension);
        std::memcpy(event.bytes.data() + 8, &evtype, sizeof evtype);
        std::memcpy(event.bytes.data() + 24, &window, sizeof window);
        return event;
    }
};

// Only the pointer's entry into the held window is dropped: no other event, no other window.
TEST(FirstFrameHoldEvents, OnlyThePointersEntryIntoTheWindowIsTold)
{
    constexpr std::uint32_t window = 0x2a00007;
    constexpr int xinput = 131;
    const struct {
        const char *what;
        XEvent event;
        int opcode;
        bool entry;
    } cases[] = {
        {"core enter", XEvent::core(7, window), xinput, true},
        {"core enter, sent by the server (high bit)", XEvent::core(7 | 0x80, window), xinput, true},
        {"core enter into another window", XEvent::core(7, window + 1), xinput, false},
        {"core leave", XEvent::core(8, window), xinput, false},
        {"core motion", XEvent::core(6, window), xinput, false},
        {"XInput 2 enter", XEvent::generic(xinput, 7, window), xinput, true},
        {"XInput 2 enter into another window", XEvent::generic(xinput, 7, window + 1), xinput, false},
        {"XInput 2 leave", XEvent::generic(xinput, 8, window), xinput, false},
        {"XInput 2 motion", XEvent::generic(xinput, 6, window), xinput, false},
        {"another extension's event 7", XEvent::generic(xinput + 1, 7, window), xinput, false},
        {"a server without XInput", XEvent::generic(xinput, 7, window), 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstFrameHold::isPointerEntry(c.event.bytes.data(), window, c.opcode), c.entry);
    }
}

// Only the window manager's changes of the held window's own state are kept back: no other
// property, no other window, no other event.
TEST(FirstFrameHoldEvents, OnlyTheWindowsStateChangesAreKeptBack)
{
    constexpr std::uint32_t window = 0x2a00007;
    constexpr std::uint32_t wmState = 301, netWmState = 302, frameExtents = 303;
    const auto change = [](int type, std::uint32_t onWindow, std::uint32_t atom) {
        XEvent event = XEvent::core(type, 0);
        std::memcpy(event.bytes.data() + 4, &onWindow, sizeof onWindow);
        std::memcpy(event.bytes.data() + 8, &atom, sizeof atom);
        return event;
    };
    const struct {
        const char *what;
        XEvent event;
        std::uint32_t wmStateAtom;
        bool kept;
    } cases[] = {
        {"WM_STATE", change(28, window, wmState), wmState, true},
        {"_NET_WM_STATE", change(28, window, netWmState), wmState, true},
        {"sent again by a client (high bit)", change(28 | 0x80, window, wmState), wmState, true},
        {"WM_STATE of another window", change(28, window + 1, wmState), wmState, false},
        {"another property", change(28, window, frameExtents), wmState, false},
        {"WM_STATE's atom not known", change(28, window, 0), 0, false},
        {"another event with the same bytes", change(22, window, wmState), wmState, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstFrameHold::isWindowStateChange(c.event.bytes.data(), window, c.wmStateAtom, netWmState), c.kept);
    }
}

} // namespace
} // namespace quillomar
