/*
 * Stands in for the native window system and the engine, so the host's code runs in one process
 * without real windows. FakeWindowSystem keeps windows and classes in maps, passes each sent
 * message to the procedure stored when its window was created, and logs many of the host's
 * requests in the order they come. FakeEmbedding makes view controllers whose view is a child
 * window of that same system, and they write what happens to them into the embedding's one
 * EngineRecord, which can still be read after they are gone. A test sets the switches first, then
 * opens a window or runs the host, and drives it through send() or through steps queued in script.
 */
#pragma once

// A native window system and an engine embedding that record what the host asks of them and
// let a test send the window messages a user or the system would cause.

#include "engine.h"
#include "native_window_system.h"
#include "win32_window.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::host::test {

// Holds a corner and a size, whereas Rect holds four edges, so a Rect from the host has to be
// converted before the two can be compared.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Geometry &, const Geometry &) = default;
};

class FakeWindowSystem final : public NativeWindowSystem {
public:
    // The frame around a top-level window's client area.
    static constexpr int frameWidth = 16;
    // With this frame a window of 1280 by 720 has a client area of 1264 by 681.
    static constexpr int frameHeight = 39;

    // topLevel decides whether clientRect() takes the frame off: createWindow() leaves it true,
    // addChildWindow() clears it.
    struct Window {
        std::u16string title;
        unsigned style = 0;
        Geometry outer;
        WindowProcedure procedure = nullptr;
        void *userData = nullptr;
        NativeHandle parent = 0;
        bool topLevel = true;
    };

    // Requests in the order they came, some with their arguments in the text. setFocus, setParent,
    // setUserData, setWindowPosition and debuggerPresent leave no entry here, so a check on this
    // list says nothing about them.
    std::vector<std::string> calls;
    std::map<NativeHandle, Window> windows;
    std::map<std::u16string, WindowClass> classes;
    std::vector<NativeHandle> destroyed;
    NativeHandle focus = 0;
    // Empty until a quit is posted. Zero is a real code, so test for presence and not for the
    // value.
    std::optional<int> quitCode;
    bool loopRan = false;
    // Messages the loop delivers in turn, as a user or the system would cause them.
    std::deque<std::function<void()>> script;
    // The live window count each time the class was unregistered.
    std::vector<int> unregisteredAtLiveCount;

    bool failRegistration = false;
    int monitorForPoint = 7;
    std::u16string line = u"quillomar.exe";
    bool parentConsole = true;
    bool debugger = false;
    bool consoleAllocates = true;
    // Answers for descriptors 1 and 2 in that order: reopenOnConsole(2) reads entry 1. A
    // descriptor outside the list makes at() throw.
    std::vector<bool> reopenSucceeds {true, true};

    // A window made elsewhere, as the engine's view is.
    NativeHandle addChildWindow()
    {
        // Both kinds of window draw on one counter, so no child shares a handle with a top-level
        // window. The child gets no procedure, and messages sent to it go to the default one.
        const NativeHandle handle = next_++;
        windows[handle].topLevel = false;
        return handle;
    }

    // Runs the procedure before returning, so a test can check the effects on its next line. A
    // handle that is unknown or already destroyed falls through to the default procedure, which
    // logs the message.
    MessageResult send(NativeHandle window, Message message, FirstParam first = 0, SecondParam second = 0)
    {
        const auto found = windows.find(window);
        if (found == windows.end() || !found->second.procedure)
            return defaultProcedure(window, message, first, second);
        // The procedure may destroy the window and erase this entry, so found must not be used
        // after the call.
        return found->second.procedure(*this, window, message, first, second);
    }
    // The user drags the window to a new outer size.
    void resize(NativeHandle window, int width, int height)
    {
        // The new size is stored before the message goes out, because a handler that asks for
        // clientRect() has to see it. The handle must be in the map, as operator[] would add an
        // entry for a strange one.
        windows[window].outer.width = width;
        windows[window].outer.height = height;
        send(window, Message::Size);
    }

    bool registerClass(const WindowClass &windowClass) override
    {
        // Logged before the refusal, so a failed attempt counts as a call too.
        calls.push_back("registerClass");
        if (failRegistration)
            return false;
        classes[windowClass.name] = windowClass;
        return true;
    }
    void unregisterClass(std::u16string_view name) override
    {
        calls.push_back("unregisterClass");
        // Taken at the moment of the call, so a test can tell whether a window object was still
        // alive when the class went.
        unregisteredAtLiveCount.push_back(Win32Window::liveWindowCount());
        classes.erase(std::u16string(name));
    }
    MonitorHandle monitorNearest(Point point) override
    {
        calls.push_back("monitorNearest " + std::to_string(point.x) + "," + std::to_string(point.y));
        return monitorForPoint;
    }
    // Gives 0 when the class is not registered, which is how a refused registration reaches the
    // host. Otherwise the procedure runs twice before this returns, so it sees messages for a
    // handle that the caller does not have yet.
    NativeHandle createWindow(std::u16string_view className, std::u16string_view title, unsigned style,
                              Point position, Point size, void *creationParameter) override
    {
        calls.push_back("createWindow");
        const auto found = classes.find(std::u16string(className));
        if (found == classes.end())
            return 0;
        const NativeHandle handle = next_++;
        Window &window = windows[handle];
        window.title = title;
        window.style = style;
        window.outer = {position.x, position.y, size.x, size.y};
        window.procedure = found->second.procedure;
        // Messages before the first one that binds the object get default handling.
        send(handle, Message::Paint);
        // The parameter travels as the message's second parameter without a record around it, and
        // creationParameter() only casts it back. The two casts have to stay a pair.
        send(handle, Message::NonClientCreate, 0, reinterpret_cast<SecondParam>(creationParameter));
        return handle;
    }
    void destroyWindow(NativeHandle window) override
    {
        calls.push_back("destroyWindow");
        if (!windows.contains(window))
            return;
        // Destroy goes out while the entry is still in the map, so the procedure can still find
        // its user data. Erasing first would send the message to the default procedure instead.
        send(window, Message::Destroy);
        windows.erase(window);
        destroyed.push_back(window);
    }
    // Close becomes a destroyWindow() here, so a procedure that passes Close on loses its window
    // before this returns.
    MessageResult defaultProcedure(NativeHandle window, Message message, FirstParam, SecondParam) override
    {
        defaultHandled.push_back(message);
        if (message == Message::Close)
            destroyWindow(window);
        return 0;
    }
    std::vector<Message> defaultHandled;
    void *creationParameter(SecondParam creationRecord) override { return reinterpret_cast<void *>(creationRecord); }
    void setUserData(NativeHandle window, void *data) override { windows[window].userData = data; }
    void *userData(NativeHandle window) override
    {
        // Looks up with find, so asking about an unknown handle gives null and adds no window to
        // the map.
        const auto found = windows.find(window);
        return found == windows.end() ? nullptr : found->second.userData;
    }
    bool enableNonClientDpiScaling(NativeHandle) override
    {
        calls.push_back("enableNonClientDpiScaling");
        return true;
    }
    void setWindowPosition(NativeHandle window, int x, int y, int width, int height, unsigned flags) override
    {
        // Kept with numbers and flags instead of as text in calls. Neither this nor moveWindow()
        // sends a Size message; resize() does.
        positioned.push_back({window, {x, y, width, height}, flags});
        windows[window].outer = {x, y, width, height};
    }
    struct Positioned {
        NativeHandle window;
        Geometry geometry;
        unsigned flags;
    };
    std::vector<Positioned> positioned;
    void moveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint) override
    {
        calls.push_back(std::string("moveWindow") + (repaint ? " repaint" : ""));
        windows[window].outer = {x, y, width, height};
    }
    void setFocus(NativeHandle window) override { focus = window; }
    void setParent(NativeHandle child, NativeHandle parent) override { windows[child].parent = parent; }
    Rect clientRect(NativeHandle window) override
    {
        const auto found = windows.find(window);
        if (found == windows.end())
            return {};
        const Geometry &outer = found->second.outer;
        // A child has no frame, so its client area is its full size.
        if (!found->second.topLevel)
            return {0, 0, outer.width, outer.height};
        return {0, 0, outer.width - frameWidth, outer.height - frameHeight};
    }
    void postQuitMessage(int code) override
    {
        calls.push_back("postQuitMessage " + std::to_string(code));
        quitCode = code;
    }
    // Stops at the first quit code and leaves later steps in script unrun.
    int runMessageLoop() override
    {
        calls.push_back("runMessageLoop");
        loopRan = true;
        while (!quitCode && !script.empty()) {
            // The step leaves the queue before it runs, so it can append further steps or post the
            // quit without touching its own entry.
            const std::function<void()> next = std::move(script.front());
            script.pop_front();
            next();
        }
        // A loop that never received its quit message would run forever.
        return quitCode ? *quitCode : -1;
    }
    bool attachParentConsole() override
    {
        calls.push_back("attachParentConsole");
        return parentConsole;
    }
    bool debuggerPresent() override { return debugger; }
    bool allocConsole() override
    {
        calls.push_back("allocConsole");
        return consoleAllocates;
    }
    bool reopenOnConsole(int descriptor) override
    {
        calls.push_back("reopenOnConsole " + std::to_string(descriptor));
        return reopenSucceeds.at(std::size_t(descriptor - 1));
    }
    void duplicateStandardOutput(int descriptor) override
    {
        calls.push_back("duplicateStandardOutput " + std::to_string(descriptor));
    }
    void synchroniseFormattedStreams() override { calls.push_back("synchroniseFormattedStreams"); }
    void initializeComApartment() override { calls.push_back("initializeComApartment"); }
    void uninitializeCom() override { calls.push_back("uninitializeCom"); }
    std::u16string commandLine() override { return line; }

private:
    // Starts above 0, since 0 means no window.
    NativeHandle next_ = 100;
};

// Carries the handle without owning it: the child window stays in the system's map after the view
// is gone.
class FakeView final : public EngineView {
public:
    explicit FakeView(NativeHandle handle)
        : handle_(handle)
    {
    }
    NativeHandle nativeWindow() const override { return handle_; }

private:
    NativeHandle handle_;
};

// Shared by all controllers of one embedding. A second one replaces the size and project but adds
// to registrars and fontReloads.
struct EngineRecord {
    int width = 0;
    int height = 0;
    EngineProject project;
    bool alive = false;
    std::vector<std::string> registrars;
    int fontReloads = 0;
};

class FakeEngine final : public Engine {
public:
    explicit FakeEngine(EngineRecord &record)
        : record_(record)
    {
    }
    void reloadSystemFonts() override { ++record_.fontReloads; }
    PluginRegistrar *registrarForPlugin(std::string_view name) override
    {
        // Records each request, repeats included, in the order made. All names get the same
        // registrar.
        record_.registrars.emplace_back(name);
        return &registrar_;
    }

private:
    EngineRecord &record_;
    PluginRegistrar registrar_;
};

class FakeViewController final : public ViewController {
public:
    FakeViewController(EngineRecord &record, bool withEngine, std::optional<FakeView> view,
                       std::map<Message, MessageResult> answers)
        : record_(record)
        , engine_(record)
        , withEngine_(withEngine)
        , view_(std::move(view))
        , answers_(std::move(answers))
    {
        record_.alive = true;
    }
    // If a new controller were made before the old one was destroyed, this would leave alive false
    // although an engine is running. That makes the flag a check on the order of replacement.
    ~FakeViewController() override { record_.alive = false; }
    Engine *engine() override { return withEngine_ ? &engine_ : nullptr; }
    EngineView *view() override { return view_ ? &*view_ : nullptr; }
    // An empty result lets the host go on with its own handling; a value, even 0, is an answer.
    std::optional<MessageResult> handleTopLevelMessage(NativeHandle, Message message, FirstParam, SecondParam) override
    {
        const auto found = answers_.find(message);
        if (found == answers_.end())
            return std::nullopt;
        return found->second;
    }

private:
    EngineRecord &record_;
    FakeEngine engine_;
    bool withEngine_;
    std::optional<FakeView> view_;
    std::map<Message, MessageResult> answers_;
};

class FakeEmbedding final : public EngineEmbedding {
public:
    explicit FakeEmbedding(FakeWindowSystem &system)
        : system_(system)
    {
    }

    // 96 is a scale factor of 1, so sizes pass through unchanged.
    int dpi = 96;
    bool withEngine = true;
    bool withView = true;
    // Messages the engine's own handler answers, with its result.
    std::map<Message, MessageResult> answers;
    std::vector<MonitorHandle> dpiAskedFor;
    int resynchronised = 0;
    EngineRecord record;
    int controllersMade = 0;
    // The view of the latest controller, or 0 while none has been made with a view.
    NativeHandle viewWindow = 0;

    std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project) override
    {
        ++controllersMade;
        record.width = width;
        record.height = height;
        record.project = project;
        std::optional<FakeView> view;
        if (withView) {
            viewWindow = system_.addChildWindow();
            view.emplace(viewWindow);
        }
        // answers is copied here, so a test has to fill it before the window opens.
        return std::make_unique<FakeViewController>(record, withEngine, std::move(view), answers);
    }
    int monitorDpi(MonitorHandle monitor) override
    {
        dpiAskedFor.push_back(monitor);
        return dpi;
    }
    void resynchroniseOutputStreams() override { ++resynchronised; }

private:
    FakeWindowSystem &system_;
};

} // namespace quillomar::host::test
