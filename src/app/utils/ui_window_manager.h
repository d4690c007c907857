#pragma once

#include <QCoroTask>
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
