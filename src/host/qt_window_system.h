#pragma once

// The native window system of this build: Qt top-level widgets. Qt works in logical pixels and
// scales to the monitor itself, so the engine's monitor DPI here is always the standard 96 and
// no DPI-change message arrives.

#include "native_window_system.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace quillomar::host {

class QtWindowSystem final : public NativeWindowSystem {
public:
    QtWindowSystem() = default;
    ~QtWindowSystem() override;

    // Gives a widget made elsewhere (the engine's view) a handle.
    NativeHandle adopt(QWidget *widget);
    // Forgets an adopted widget (its owner deletes it).
    void forget(NativeHandle window);
    QWidget *widget(NativeHandle window) const;
    NativeHandle handleOf(const QWidget *widget) const;
    // Hands a message to the window's class procedure, or to the default one.
    MessageResult send(NativeHandle window, Message message, FirstParam first = 0, SecondParam second = 0);

    bool registerClass(const WindowClass &windowClass) override;
    void unregisterClass(std::u16string_view name) override;
    MonitorHandle monitorNearest(Point point) override;
    NativeHandle createWindow(std::u16string_view className, std::u16string_view title, unsigned style,
                              Point position, Point size, void *creationParameter) override;
    void destroyWindow(NativeHandle window) override;
    MessageResult defaultProcedure(NativeHandle window, Message message, FirstParam first, SecondParam second) override;
    // The creation record is the creation parameter itself.
    void *creationParameter(SecondParam creationRecord) override { return reinterpret_cast<void *>(creationRecord); }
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
    bool debuggerPresent() override { return false; }
    bool allocConsole() override { return false; }
    bool reopenOnConsole(int) override { return false; }
    void duplicateStandardOutput(int) override {}
    void synchroniseFormattedStreams() override {}
    void initializeComApartment() override {}
    void uninitializeCom() override {}
    std::u16string commandLine() override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        WindowProcedure procedure = nullptr;
        void *userData = nullptr;
    };

    std::map<NativeHandle, Entry> windows_;
    std::map<std::u16string, WindowClass, std::less<>> classes_;
    // Destroyed windows, deleted once control is back in the event loop or at the end.
    std::vector<QPointer<QWidget>> destroyed_;
    NativeHandle next_ = 1;
    std::optional<int> pendingQuit_;
};

} // namespace quillomar::host
