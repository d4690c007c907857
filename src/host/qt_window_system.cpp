#include "qt_window_system.h"

#include "host_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace quillomar::host {
namespace {

// A top-level window: turns the user's and the system's events into messages.
class QtNativeWindow final : public QWidget {
public:
    QtNativeWindow(QtWindowSystem &system, NativeHandle handle)
        : system_(system)
        , handle_(handle)
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Whether and how the window goes is the procedure's call (by default it is destroyed).
        event->ignore();
        system_.send(handle_, Message::Close);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        system_.send(handle_, Message::Size);
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            system_.send(handle_, Message::Activate);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationFontChange)
            system_.send(handle_, Message::FontChange);
        return QWidget::event(event);
    }

private:
    QtWindowSystem &system_;
    NativeHandle handle_;
};

} // namespace

QtWindowSystem::~QtWindowSystem()
{
    for (auto &[handle, entry] : windows_) {
        if (entry.procedure)
            delete entry.widget.data();
    }
    for (const QPointer<QWidget> &widget : destroyed_)
        delete widget.data();
}

NativeHandle QtWindowSystem::adopt(QWidget *widget)
{
    const NativeHandle handle = next_++;
    windows_[handle].widget = widget;
    return handle;
}

void QtWindowSystem::forget(NativeHandle window)
{
    windows_.erase(window);
}

QWidget *QtWindowSystem::widget(NativeHandle window) const
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.widget.data();
}

NativeHandle QtWindowSystem::handleOf(const QWidget *widget) const
{
    for (const auto &[handle, entry] : windows_) {
        if (entry.widget == widget)
            return handle;
    }
    return 0;
}

MessageResult QtWindowSystem::send(NativeHandle window, Message message, FirstParam first, SecondParam second)
{
    const auto found = windows_.find(window);
    if (found == windows_.end())
        return 0;
    if (const WindowProcedure procedure = found->second.procedure)
        return procedure(*this, window, message, first, second);
    return defaultProcedure(window, message, first, second);
}

bool QtWindowSystem::registerClass(const WindowClass &windowClass)
{
    if (!windowClass.procedure || classes_.contains(windowClass.name))
        return false;
    classes_.emplace(windowClass.name, windowClass);
    return true;
}

void QtWindowSystem::unregisterClass(std::u16string_view name)
{
    if (const auto found = classes_.find(name); found != classes_.end())
        classes_.erase(found);
}

MonitorHandle QtWindowSystem::monitorNearest(Point)
{
    // One answer for every screen: the engine's DPI is the same everywhere (see the header).
    return 1;
}

NativeHandle QtWindowSystem::createWindow(std::u16string_view className, std::u16string_view title, unsigned,
                                          Point position, Point size, void *creationParameter)
{
    const auto found = classes_.find(className);
    if (found == classes_.end())
        return 0;
    const NativeHandle handle = next_++;
    auto *window = new QtNativeWindow(*this, handle);
    window->setWindowTitle(QString::fromStdU16String(std::u16string(title)));
    // Qt places the client area; this keeps the window where and as large as it always was.
    // The window stays hidden until the application has its first screen in it, so no empty
    // frame shows and a start-up failure shows only its own message window.
    window->setGeometry(position.x, position.y, size.x, size.y);
    Entry &entry = windows_[handle];
    entry.widget = window;
    entry.procedure = found->second.procedure;
    send(handle, Message::NonClientCreate, 0, reinterpret_cast<SecondParam>(creationParameter));
    return handle;
}

void QtWindowSystem::destroyWindow(NativeHandle window)
{
    const auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    send(window, Message::Destroy);
    const auto again = windows_.find(window);
    if (again == windows_.end())
        return;
    QPointer<QWidget> widget = again->second.widget;
    windows_.erase(again);
    if (widget) {
        widget->hide();
        // This may run inside the widget's own event handler: delete it later.
        widget->deleteLater();
        destroyed_.push_back(widget);
    }
}

MessageResult QtWindowSystem::defaultProcedure(NativeHandle window, Message message, FirstParam, SecondParam)
{
    if (message == Message::Close)
        destroyWindow(window);
    return 0;
}

void QtWindowSystem::setUserData(NativeHandle window, void *data)
{
    if (const auto found = windows_.find(window); found != windows_.end())
        found->second.userData = data;
}

void *QtWindowSystem::userData(NativeHandle window)
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.userData;
}

bool QtWindowSystem::enableNonClientDpiScaling(NativeHandle)
{
    // Qt scales frames with the screen by itself.
    return true;
}

void QtWindowSystem::setWindowPosition(NativeHandle window, int x, int y, int width, int height, unsigned)
{
    if (QWidget *target = widget(window))
        target->setGeometry(x, y, width, height);
}

void QtWindowSystem::moveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint)
{
    QWidget *target = widget(window);
    if (!target)
        return;
    target->setGeometry(x, y, width, height);
    if (repaint)
        target->update();
}

void QtWindowSystem::setFocus(NativeHandle window)
{
    QWidget *target = widget(window);
    if (!target)
        return;
    // A control inside keeps the focus it has (the cashier's field, when the window comes back
    // to the front); only focus outside the window moves to it.
    const QWidget *focused = QApplication::focusWidget();
    if (focused && (focused == target || target->isAncestorOf(focused)))
        return;
    target->setFocus(Qt::ActiveWindowFocusReason);
}

void QtWindowSystem::setParent(NativeHandle child, NativeHandle parent)
{
    QWidget *content = widget(child);
    QWidget *frame = widget(parent);
    if (!content || !frame)
        return;
    // A layout keeps the content's minimum size on the window as well as filling it.
    QLayout *layout = frame->layout();
    if (!layout) {
        layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    content->setParent(frame);
    layout->addWidget(content);
    content->show();
}

Rect QtWindowSystem::clientRect(NativeHandle window)
{
    const QWidget *target = widget(window);
    if (!target)
        return {};
    return {0, 0, target->width(), target->height()};
}

void QtWindowSystem::postQuitMessage(int code)
{
    // Like a queued quit message, one posted while no loop runs ends the next loop at once.
    if (QThread::currentThread()->loopLevel() == 0)
        pendingQuit_ = code;
    else
        QCoreApplication::exit(code);
}

int QtWindowSystem::runMessageLoop()
{
    if (const std::optional<int> code = std::exchange(pendingQuit_, std::nullopt))
        return *code;
    return QApplication::exec();
}

bool QtWindowSystem::attachParentConsole()
{
    // A process here always has the standard streams its parent gave it.
    return true;
}

std::u16string QtWindowSystem::commandLine()
{
    std::u16string line;
    for (const QString &argument : QCoreApplication::arguments()) {
        if (!line.empty())
            line += u' ';
        line += quoteArgument(argument.toStdU16String());
    }
    return line;
}

} // namespace quillomar::host
