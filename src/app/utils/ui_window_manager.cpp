#include "utils/ui_window_manager.h"

#include <QBackingStore>
#include <QImage>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>
#include <QtDebug>

#include <exception>
#include <stdexcept>

namespace quillomar {

void fitToScreen(QWidget &window)
{
    if (!window.isWindow())
        return;
    QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (available.isEmpty())
        return;
    // The frame's share (title bar and borders); nothing before the window manager framed it.
    const QSize frameExtra = (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(0, 0));
    const QSize room = (available.size() - frameExtra).expandedTo(QSize(1, 1));
    // A minimum of its own (or of its layout) larger than the screen would push the window off.
    const QSize minimum = window.minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window.setMinimumSize(minimum.boundedTo(room));
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    // The whole frame inside the available area, the title bar first.
    QRect frame = window.frameGeometry();
    frame.setSize(window.size() + frameExtra);
    QPoint topLeft = frame.topLeft();
    topLeft.setX(qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - frame.width())));
    topLeft.setY(qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - frame.height())));
    if (topLeft != frame.topLeft())
        window.move(topLeft);
}

QSize maximizedSize(const QWidget &window)
{
    const QScreen *screen = window.screen();
    return screen ? screen->availableGeometry().size() : QSize();
}

QFuture<void> prepareFirstFrame(QWidget &window, QSize size)
{
    if (!window.isWindow() || size.isEmpty() || window.isVisible())
        return QtFuture::makeReadyFuture();
    window.winId(); // the platform window, hidden, and with it the backing store
    QBackingStore *store = window.backingStore();
    if (!store)
        return QtFuture::makeReadyFuture();
    store->resize(size);
    // Opening a paint is what makes the platform's store take its memory; nothing is drawn.
    store->beginPaint(QRegion(QRect(QPoint(), size)));
    QPaintDevice *device = store->paintDevice();
    uchar *bits = nullptr;
    qsizetype bytes = 0;
    if (device && device->devType() == QInternal::Image) {
        auto *image = static_cast<QImage *>(device);
        bits = image->bits();
        bytes = image->sizeInBytes();
    }
    store->endPaint();
    if (!bits || bytes <= 0)
        return QtFuture::makeReadyFuture();
    QFuture<void> done = QtConcurrent::run([bits, bytes] {
        // One write a page is what makes the system hand each page over.
        constexpr qsizetype kPage = 4096;
        for (qsizetype at = 0; at < bytes; at += kPage)
            bits[at] = 0;
    });
    // A widget is destroyed (and its store with it) after it says so.
    QObject::connect(&window, &QObject::destroyed, [done]() mutable { done.waitForFinished(); });
    return done;
}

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
    QWidget &w = window();
    w.resize(size);
    fitToScreen(w);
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
