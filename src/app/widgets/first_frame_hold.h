#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class QWindow;

namespace quillomar {

class ClockTimer;

// Holds a top-level window's repaints from its first frame until the display server has taken
// that frame in. A new window's first image is the costliest the server ever copies (every page
// of the window's shared image is new to it too): on a busy two-core till under X, tens of
// milliseconds, a hundred and more. The next repaint has to wait for that copy to end before it
// may draw into the image again, and it came at once (a later start's download dialog fills its
// rows from the first moment), so the interface thread sat waiting on the server. Held, the
// repaints gather; the interface goes on with its work meanwhile, and one repaint draws them all
// once the server has answered. Nothing the cashier sees comes later than the server could show
// it.
class FirstFrameHold : public QObject {
public:
    // The display server's side: asks it to report back once it has handled everything sent to
    // it so far (the first frame with it).
    class Display {
    public:
        virtual ~Display() = default;
        // Calls caughtUp (on the interface thread) once the server has caught up; false when it
        // cannot ask, and caughtUp is never called.
        virtual bool askCaughtUp(std::function<void()> caughtUp) = 0;
        // The hold is over while the window lives: what the display kept back is told now.
        virtual void holdEnded() {}
    };

    // Longest hold: a server that never answers keeps the window from repainting no longer.
    static constexpr int kLongestHoldMs = 1000;

    // Whether event, an X event as xcb hands it over, reports the pointer entering window: a
    // core EnterNotify, or XInput 2's Enter when xinputOpcode (the extension's major opcode, 0
    // for none) is given. The X display drops these while it holds the first frame (see
    // install).
    static bool isPointerEntry(const void *event, std::uint32_t window, int xinputOpcode);

    // Whether event reports that the window manager changed window's state: a PropertyNotify of
    // WM_STATE or _NET_WM_STATE (their atoms given) on it. Qt reads the state back at once, and
    // that read waited behind the server's copy of the first frame. The X display keeps these
    // from Qt while it holds the first frame and has the server send them again after.
    static bool isWindowStateChange(const void *event, std::uint32_t window, std::uint32_t wmState,
                                    std::uint32_t netWmState);

    // Holds window's repaints after its first frame, with the platform's display (X11); does
    // nothing where there is no display to ask (other platforms, the offscreen one). Call before
    // the window is first shown.
    //
    // Until the hold ends, the pointer's entry into the window is not reported to Qt either. A
    // window mapped under the pointer is entered just after its first frame, and Qt answers the
    // entry with requests it waits on (the scroll state of every pointing device, one at a time;
    // the pointer's place when a widget shows next): each waited behind the server's copy of
    // that frame. Widgets learn of the pointer from its first move, as they do anyway. Changes of
    // the window manager's state of the window come to Qt when the hold ends.
    static void install(QWidget &window);

    // The hold over display; it ends itself (and is deleted) once the server caught up, after
    // kLongestHoldMs, or with the window.
    FirstFrameHold(QWidget &window, std::unique_ptr<Display> display);
    ~FirstFrameHold() override;

    bool holding() const { return state_ == State::Holding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { BeforeFirstFrame, Holding, Done };

    void startHolding();
    void askDisplay();
    void release();

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<ClockTimer> longest_;
    State state_ = State::BeforeFirstFrame;
    bool repaintHeld_ = false;
};

} // namespace quillomar
