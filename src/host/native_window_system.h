#pragma once

// The few operations of a native window system that the host program needs: window classes,
// windows and their messages, monitors, the message loop, the console, the command line and
// the thread's COM apartment. The Linux program runs over the Qt implementation
// (qt_window_system.h), the Windows program over the Windows API (win32_window_system.h); tests
// run over a fake that records calls and sends messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::host {

using NativeHandle = std::uintptr_t; // 0: no window
using MonitorHandle = std::uintptr_t;
using MessageResult = std::intptr_t;
using FirstParam = std::uintptr_t;
using SecondParam = std::intptr_t;

// The Windows message numbers, so that any message of the system passes through unchanged;
// the host acts on the named ones.
enum class Message : unsigned {
    Destroy = 0x0002,
    Size = 0x0005,
    Activate = 0x0006,
    Paint = 0x000F,
    Close = 0x0010,
    FontChange = 0x001D,
    NonClientCreate = 0x0081, // second parameter: the system's creation record (see creationParameter)
    DpiChanged = 0x02E0, // second parameter: the suggested outer rectangle (const Rect *)
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// Laid out as the Windows rectangle, which a DPI-change message points to.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// Class styles.
inline constexpr unsigned ClassHorizontalRedraw = 0x2;
inline constexpr unsigned ClassVerticalRedraw = 0x1;
// Window styles.
inline constexpr unsigned StyleOverlappedWindow = 0x00CF0000;
inline constexpr unsigned StyleVisible = 0x10000000;
// Window position flags.
inline constexpr unsigned PositionNoZOrder = 0x4;
inline constexpr unsigned PositionNoActivate = 0x10;

class NativeWindowSystem;
// A class's window procedure; the system it is called from comes first.
using WindowProcedure = MessageResult (*)(NativeWindowSystem &, NativeHandle, Message, FirstParam, SecondParam);

struct WindowClass {
    std::u16string name;
    unsigned styles = 0;
    WindowProcedure procedure = nullptr;
    int iconResource = 0;
    bool arrowCursor = false;
};

class NativeWindowSystem {
public:
    virtual ~NativeWindowSystem() = default;

    virtual bool registerClass(const WindowClass &windowClass) = 0;
    virtual void unregisterClass(std::u16string_view name) = 0;

    virtual MonitorHandle monitorNearest(Point point) = 0;

    // Creates a window of a registered class; the class's procedure receives NonClientCreate
    // with `creationParameter` before this returns. 0 when no window could be made.
    virtual NativeHandle createWindow(std::u16string_view className, std::u16string_view title, unsigned style,
                                      Point position, Point size, void *creationParameter) = 0;
    // Sends Destroy to the window's procedure and removes the window.
    virtual void destroyWindow(NativeHandle window) = 0;
    // The system's own handling of a message (Close destroys the window).
    virtual MessageResult defaultProcedure(NativeHandle window, Message message, FirstParam first,
                                           SecondParam second) = 0;
    // The creation parameter given to createWindow, from NonClientCreate's second parameter.
    virtual void *creationParameter(SecondParam creationRecord) = 0;
    virtual void setUserData(NativeHandle window, void *data) = 0;
    virtual void *userData(NativeHandle window) = 0;
    // Lets frame and title bar follow the monitor's DPI; false when the system cannot.
    virtual bool enableNonClientDpiScaling(NativeHandle window) = 0;
    virtual void setWindowPosition(NativeHandle window, int x, int y, int width, int height, unsigned flags) = 0;
    virtual void moveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint) = 0;
    virtual void setFocus(NativeHandle window) = 0;
    virtual void setParent(NativeHandle child, NativeHandle parent) = 0;
    virtual Rect clientRect(NativeHandle window) = 0;

    // Ends the message loop with `code`.
    virtual void postQuitMessage(int code) = 0;
    // Fetches, translates and dispatches messages until the quit message; returns its code.
    virtual int runMessageLoop() = 0;

    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual bool allocConsole() = 0;
    // Reopens standard output (1) or standard error (2) on the console's output device.
    virtual bool reopenOnConsole(int descriptor) = 0;
    // Makes `descriptor` a duplicate of standard output's.
    virtual void duplicateStandardOutput(int descriptor) = 0;
    // Keeps the program's formatted streams in step with the standard ones.
    virtual void synchroniseFormattedStreams() = 0;

    virtual void initializeComApartment() = 0;
    virtual void uninitializeCom() = 0;

    // The process's command line as one text, program name first.
    virtual std::u16string commandLine() = 0;
    // Splits a command line into its arguments, program name first, as the system's own
    // splitter does; nothing when it cannot. This one is splitCommandLine (host_main.h).
    virtual std::optional<std::vector<std::u16string>> commandLineToArgv(std::u16string_view commandLine);
};

} // namespace quillomar::host
