#pragma once

// The UI engine as the host sees it: a view controller over a project description, its engine
// and view, plugin registrars. The program's engine is the application library (qt_engine.h).

#include "native_window_system.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::host {

struct EngineProject {
    std::string bundleFolder;
    std::vector<std::string> entryArguments;
};

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual void reloadSystemFonts() = 0;
    // The registrar for the plugin of that registrar name.
    virtual PluginRegistrar *registrarForPlugin(std::string_view name) = 0;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual NativeHandle nativeWindow() const = 0;
};

// Owns the engine and its view; destroying it shuts both down.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual Engine *engine() = 0;
    virtual EngineView *view() = 0;
    // The engine's handling of a top-level window message; nothing when it leaves it alone.
    virtual std::optional<MessageResult> handleTopLevelMessage(NativeHandle window, Message message,
                                                               FirstParam first, SecondParam second) = 0;
};

class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;
    // Creating the controller starts the engine, which runs the application's entry point.
    virtual std::unique_ptr<ViewController> createViewController(int width, int height,
                                                                 const EngineProject &project) = 0;
    virtual int monitorDpi(MonitorHandle monitor) = 0;
    virtual void resynchroniseOutputStreams() = 0;
};

} // namespace quillomar::host
