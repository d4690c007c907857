#include "utils/ui_window_manager.h"

#include <QWidget>
#include <QtDebug>

#include <exception>
#include <stdexcept>

namespace quillomar {

QtWindowManagerPlugin::QtWindowManagerPlugin(QWidget *window) : window_(window) {}

QWidget &QtWindowManagerPlugin::window()
{
    if (!window_)
        throw std::runtime_error("window manager: there is no main window");
    return *window_;
}

void QtWindowManagerPlugin::ensureInitialized()
{
    QWidget &w = window();
    if (!w.isWindow())
        throw std::runtime_error("window manager: the main window is not a top-level window");
}

void QtWindowManagerPlugin::setResizable(bool resizable)
{
    QWidget &w = window();
    if (resizable) {
        w.setMinimumSize(0, 0);
        w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        w.setFixedSize(w.size());
    }
}

void QtWindowManagerPlugin::setSize(QSize size)
{
    window().resize(size);
}

std::optional<bool> QtWindowManagerPlugin::isMaximized()
{
    return window().windowState().testFlag(Qt::WindowMaximized);
}

void QtWindowManagerPlugin::maximize()
{
    QWidget &w = window();
    w.setWindowState((w.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
}

QCoro::Task<> UIWindowManager::setup(WindowManagerPlugin &plugin) const
{
    try {
        plugin.ensureInitialized();
        plugin.setResizable(true);
        plugin.setSize(kWindowSize);
        if (plugin.isMaximized() != std::optional<bool>(true))
            plugin.maximize();
    } catch (const std::exception &error) {
        qDebug().noquote() << "window_manager_error";
        qDebug().noquote() << QString::fromUtf8(error.what());
    } catch (...) {
        qDebug().noquote() << "window_manager_error";
        qDebug().noquote() << "unknown error";
    }
    co_return;
}

} // namespace quillomar
