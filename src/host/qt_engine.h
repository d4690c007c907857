#pragma once

// The engine of this build: the application library, started inside a content widget that
// the host makes the main window's child.

#include "engine.h"
#include "qt_window_system.h"

#include <functional>

namespace quillomar {
class App;
}

namespace quillomar::host {

class QtEngineEmbedding final : public EngineEmbedding {
public:
    // `started` is called with the application's root once its first screen is in the window.
    QtEngineEmbedding(QtWindowSystem &system, std::function<void(App &)> started = {});

    std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project) override;
    int monitorDpi(MonitorHandle monitor) override;
    void resynchroniseOutputStreams() override {}

private:
    QtWindowSystem &system_;
    std::function<void(App &)> started_;
};

} // namespace quillomar::host
