#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QSize>

#include <optional>

class QWidget;

namespace quillomar {

// Keeps a top-level window on the screen it opens on: its minimum and its size no larger than
// the screen's available area (less the frame, once the window manager has given it one), and
// its frame, title bar included, inside that area. Does nothing to a window that is not a
// top-level window or has no screen.
void fitToScreen(QWidget &window);

// Readies, off the interface thread, the memory a top-level window's first frame is drawn into,
// for the size it will be shown at. A new window's backing store is memory the system has yet
// to hand over, a page fault for every 4 KB of it (8 MB at 1920 by 1080): drawn into for the
// first time, it keeps the interface thread for tens of milliseconds just after the window
// appears, many more on a busy till. This makes the store at that size (a store is kept for a
// window a little smaller, as the frame of a maximised window makes it) and writes each of its
// pages once on the thread pool, while the start-up does its own work. The window must stay
// hidden, unpainted and of that store until the returned future ends; should it be destroyed
// before, its destruction waits for it. Does nothing (and gives a finished future) for a size
// that is empty or a window that is not a top-level one or has no image to draw into.
QFuture<void> prepareFirstFrame(QWidget &window, QSize size);

// The size a maximised window is shown at, frame included: its screen's available area (empty
// when the window has no screen).
QSize maximizedSize(const QWidget &window);

// What the start-up asks of the platform's window management. Any operation may fail by
// throwing; UIWindowManager catches it.
class WindowManagerPlugin {
public:
    virtual ~WindowManagerPlugin() = default;

    // Fails when there is no window to manage.
    virtual void ensureInitialized() = 0;
    virtual void setResizable(bool resizable) = 0;
    // Changes the size only; the position stays.
    virtual void setSize(QSize size) = 0;
    // The platform's answer, or nothing when it cannot tell.
    virtual std::optional<bool> isMaximized() = 0;
    // Maximises in both directions.
    virtual void maximize() = 0;
};

// The plugin over a Qt top-level window. Maximising before the window is shown only marks it,
// so that its first frame already comes up maximised. Sizes are kept within the window's
// screen (fitToScreen): a 1920 by 1080 request on a 1024 by 768 screen gives the screen's
// available area, never a window whose title bar lies off screen.
class QtWindowManagerPlugin final : public WindowManagerPlugin {
public:
    explicit QtWindowManagerPlugin(QWidget *window);

    void ensureInitialized() override;
    void setResizable(bool resizable) override;
    void setSize(QSize size) override;
    std::optional<bool> isMaximized() override;
    void maximize() override;

private:
    QWidget &window();

    QPointer<QWidget> window_;
};

// The window set-up of start-up: resizable, 1920 by 1080, maximised unless it already is.
// Screen orientation is not requested: desktop windows have none. Never fails towards its
// caller: an error is written to the debug log as the line "window_manager_error" followed by
// the error's text, and start-up goes on.
class UIWindowManager {
public:
    static constexpr QSize kWindowSize{1920, 1080};

    QCoro::Task<> setup(WindowManagerPlugin &plugin) const;
};

} // namespace quillomar
