/*
 * Declares a window that owns the engine's view controller and overrides the base window's hooks
 * to create, feed and release it.
 */
#pragma once

// The main window: starts the engine inside itself and hands it its messages.

#include "engine.h"
#include "win32_window.h"

#include <memory>

namespace quillomar::host {

class EngineWindow : public Win32Window {
public:
    EngineWindow(NativeWindowSystem &system, EngineEmbedding &embedding, const EngineProject &project);
    ~EngineWindow() override;

    // Null before the controller is made and after its release; the window keeps ownership.
    ViewController *viewController() const { return controller_.get(); }

protected:
    MessageResult HandleMessage(NativeHandle window, Message message, FirstParam first, SecondParam second) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;
    int monitorDpi(MonitorHandle monitor) override;

private:
    // Kept by reference, so it must outlive the window.
    EngineEmbedding &embedding_;
    EngineProject project_;
    std::unique_ptr<ViewController> controller_;
};

} // namespace quillomar::host
