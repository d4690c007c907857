#pragma once

// A top-level window that owns one native window and hosts at most one child content window.

#include "native_window_system.h"

#include <string>

namespace quillomar::host {

// Whether the private window class is registered; created on first use and never freed.
class WindowClassRegistry {
public:
    static WindowClassRegistry &instance();
    bool registered = false;

private:
    WindowClassRegistry() = default;
};

class Win32Window {
public:
    explicit Win32Window(NativeWindowSystem &system);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // The private class's name.
    static const std::u16string &className();
    // Windows alive in the process; the class is unregistered only when none is.
    static int liveWindowCount();

    // Creates and shows the native window, its size given in logical pixels and scaled by the
    // DPI of the monitor nearest to the origin. The result of OnWindowCreated when the window
    // exists, else false.
    bool Open(const std::u16string &title, Point origin, Point size);
    void DestroyNativeWindow();
    Rect ClientArea();
    void AttachContent(NativeHandle child);
    void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

    NativeHandle nativeWindow() const { return window_; }
    NativeHandle content() const { return content_; }

    static MessageResult WindowProc(NativeWindowSystem &system, NativeHandle window, Message message,
                                    FirstParam first, SecondParam second);

protected:
    virtual MessageResult HandleMessage(NativeHandle window, Message message, FirstParam first, SecondParam second);
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}

    // The DPI of a monitor; the engine's embedding answers in the engine window.
    virtual int monitorDpi(MonitorHandle monitor);

    NativeWindowSystem &system() { return system_; }

private:
    void unregisterClassWhenUnused();

    NativeWindowSystem &system_;
    bool quitWhenClosed_ = false;
    NativeHandle window_ = 0;
    NativeHandle content_ = 0;
};

} // namespace quillomar::host
