/*
 * Ties the engine's lifetime to that of the main window. Creation makes the controller, registers
 * the plugins and then attaches the engine's view as the window's content; destruction releases
 * the controller before the base class does its part. In between, messages go to the engine first,
 * and reach the base window when the engine gives no result.
 */
#include "engine_window.h"

#include "plugins.h"

namespace quillomar::host {

EngineWindow::EngineWindow(NativeWindowSystem &system, EngineEmbedding &embedding, const EngineProject &project)
    : Win32Window(system)
    , embedding_(embedding)
    , project_(project)
{
}

EngineWindow::~EngineWindow()
{
    // Does nothing when OnWindowDestroyed has already released it.
    controller_.reset();
}

int EngineWindow::monitorDpi(MonitorHandle monitor)
{
    return embedding_.monitorDpi(monitor);
}

bool EngineWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;
    const Rect area = ClientArea();
    // The new controller replaces, and so releases, any previous one.
    controller_ = embedding_.createViewController(area.width(), area.height(), project_);
    if (!controller_ || !controller_->engine() || !controller_->view())
        return false;
    RegisterAllPlugins(*controller_->engine());
    AttachContent(controller_->view()->nativeWindow());
    return true;
}

void EngineWindow::OnWindowDestroyed()
{
    // The view and the engine shut down with their controller.
    controller_.reset();
    Win32Window::OnWindowDestroyed();
}

MessageResult EngineWindow::HandleMessage(NativeHandle window, Message message, FirstParam first, SecondParam second)
{
    // Without a controller, before it is made or after its release, messages go straight to the
    // base window.
    if (controller_) {
        if (const std::optional<MessageResult> result = controller_->handleTopLevelMessage(window, message, first, second))
            return *result;
    }
    if (message == Message::FontChange && controller_)
        controller_->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, first, second);
}

} // namespace quillomar::host
