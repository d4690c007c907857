#pragma once

// The native window system of the Windows program: the Windows API itself. One per process (the
// window procedure of the classes it registers finds it through a process-wide pointer).

#include "native_window_system.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace quillomar::host {

class Win32WindowSystem final : public NativeWindowSystem {
public:
    explicit Win32WindowSystem(HINSTANCE instance);
    ~Win32WindowSystem() override;
    Win32WindowSystem(const Win32WindowSystem &) = delete;
    Win32WindowSystem &operator=(const Win32WindowSystem &) = delete;

    // Told of each class registration, the message loop's start and end and the COM apartment's
    // end, so that a recording engine can show their order.
    void setObserver(std::function<void(const std::string &)> observer) { observer_ = std::move(observer); }

    bool registerClass(const WindowClass &windowClass) override;
    void unregisterClass(std::u16string_view name) override;
    MonitorHandle monitorNearest(Point point) override;
    NativeHandle createWindow(std::u16string_view className, std::u16string_view title, unsigned style,
                              Point position, Point size, void *creationParameter) override;
    void destroyWindow(NativeHandle window) override;
    MessageResult defaultProcedure(NativeHandle window, Message message, FirstParam first, SecondParam second) override;
    void *creationParameter(SecondParam creationRecord) override;
    void setUserData(NativeHandle window, void *data) override;
    void *userData(NativeHandle window) override;
    bool enableNonClientDpiScaling(NativeHandle window) override;
    void setWindowPosition(NativeHandle window, int x, int y, int width, int height, unsigned flags) override;
    void moveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint) override;
    void setFocus(NativeHandle window) override;
    void setParent(NativeHandle child, NativeHandle parent) override;
    Rect clientRect(NativeHandle window) override;
    void postQuitMessage(int code) override;
    int runMessageLoop() override;
    bool attachParentConsole() override;
    bool debuggerPresent() override;
    bool allocConsole() override;
    bool reopenOnConsole(int descriptor) override;
    void duplicateStandardOutput(int descriptor) override;
    void synchroniseFormattedStreams() override;
    void initializeComApartment() override;
    void uninitializeCom() override;
    std::u16string commandLine() override;
    std::optional<std::vector<std::u16string>> commandLineToArgv(std::u16string_view commandLine) override;

private:
    static LRESULT CALLBACK classProcedure(HWND window, UINT message, WPARAM first, LPARAM second);
    void observe(const std::string &event);

    HINSTANCE instance_;
    // The procedure of each registered class, by the class's atom.
    std::map<ATOM, WindowProcedure> procedures_;
    std::map<std::u16string, ATOM> atoms_;
    std::function<void(const std::string &)> observer_;
};

} // namespace quillomar::host
