#pragma once

#include <QCoroTask>

namespace quillomar {

// What the header bar asks of the window manager: full screen, always on top, maximised.
// The application's own implementation works on the main window; tests give a fake.
class WindowModes {
public:
    virtual ~WindowModes() = default;

    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
    virtual QCoro::Task<> setAlwaysOnTop(bool onTop) = 0;
    virtual QCoro::Task<> maximize() = 0;
};

} // namespace quillomar
