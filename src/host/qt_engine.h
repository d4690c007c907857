#pragma once

// The engine of this build: the application library, started inside a content widget that
// the host makes the main window's child.

#include "engine.h"
#include "qt_window_system.h"

#include <QWidget>

#include <functional>

namespace quillomar {
class App;
}

namespace quillomar::host {

// The widget the application runs in, filling the main window. It draws nothing of its own, so
// taking or losing the focus (each time the main window is activated, and when an overlay takes
// the keyboard) repaints nothing: a plain widget repaints itself, here the whole window, an image
// the size of the screen that the display server must copy again just as the first frames come.
class EngineContentWidget final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void focusInEvent(QFocusEvent *) override {}
    void focusOutEvent(QFocusEvent *) override {}
};

class QtEngineEmbedding final : public EngineEmbedding {
public:
    // `started` is called with the application's root once its first screen is in the window.
    QtEngineEmbedding(QtWindowSystem &system, std::function<void(App &)> started = {});

    std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project) override;
    int monitorDpi(MonitorHandle monitor) override;
    void resynchroniseOutputStreams() override {}

    // 1 once the application's start-up failed (its message window ends the loop when closed;
    // the loop's own code may then still be 0).
    int startupFailure() const { return failure_ ? *failure_ : 0; }

private:
    QtWindowSystem &system_;
    std::function<void(App &)> started_;
    std::shared_ptr<int> failure_;
};

} // namespace quillomar::host
