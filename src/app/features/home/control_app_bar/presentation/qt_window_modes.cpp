/*
 * Applies full screen, stay-on-top and maximized state to the top-level window above the widget
 * that window_ returns, looked up again on each call. The coroutines never suspend, so the change
 * is made before the call returns.
 */
#include "features/home/control_app_bar/presentation/qt_window_modes.h"

#include <QWidget>

namespace quillomar {

QWidget *QtWindowModes::window() const
{
    QWidget *widget = window_ ? window_() : nullptr;
    return widget ? widget->window() : nullptr;
}

QCoro::Task<> QtWindowModes::setFullScreen(bool fullScreen)
{
    if (QWidget *top = window()) {
        // Only the full-screen bit changes: a maximized window keeps its maximized bit and returns
        // to it afterwards.
        if (fullScreen)
            top->setWindowState(top->windowState() | Qt::WindowFullScreen);
        else
            top->setWindowState(top->windowState() & ~Qt::WindowFullScreen);
    }
    co_return;
}

QCoro::Task<> QtWindowModes::setAlwaysOnTop(bool onTop)
{
    if (QWidget *top = window()) {
        const bool visible = top->isVisible();
        top->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // Changing a window flag hides the window; show it again as it was.
        if (visible)
            top->show();
    }
    co_return;
}

QCoro::Task<> QtWindowModes::maximize()
{
    if (QWidget *top = window())
        top->showMaximized();
    co_return;
}

} // namespace quillomar
