/*
 * Runs the host against an engine that only keeps a log: calls from the host and chosen window
 * messages become JSON lines, and a script can drive the host's top-level window. The settings
 * come from environment variables. The embedding registers the view's window class and owns the
 * log, so it must outlive its controllers, which keep a reference to it. A controller makes the
 * view window and posts it a private message; each script step then runs from the message loop,
 * logs what it finds and posts the next.
 */
#include "recording_engine.h"

#include "host_main.h"
#include "win32_window.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quillomar::host {
namespace {

constexpr wchar_t viewClassName[] = L"QUILLOMAR_ENGINE_VIEW";
// Posted to the view to play the next step of the script once the message loop runs.
constexpr UINT playNextStep = WM_APP + 1;
constexpr COLORREF brandNavy = RGB(0x1E, 0x25, 0x53);

// An unset variable and an empty one both give an empty string, so callers cannot tell them apart.
std::string environment(const wchar_t *name)
{
    const wchar_t *value = _wgetenv(name);
    return value ? WideToUtf8(reinterpret_cast<const char16_t *>(value)) : std::string();
}

// Empty parts are dropped, so "size:800,600;;close" split at ';' gives two steps, and text made
// only of separators gives an empty list.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

std::string jsonBool(bool value)
{
    return value ? "true" : "false";
}

std::string jsonRect(const RECT &rect)
{
    std::string out = "[";
    out += std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + ","
        + std::to_string(rect.bottom) + "]";
    return out;
}

bool hostClassRegistered(HINSTANCE instance)
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    return GetClassInfoExW(instance, reinterpret_cast<const wchar_t *>(Win32Window::className().c_str()), &description);
}

// The one registrar is a member and is handed out for every name, so the pointers stay valid only
// as long as the controller that holds this engine.
class RecordingEngine final : public Engine {
public:
    explicit RecordingEngine(RecordingEmbedding &embedding)
        : embedding_(embedding)
    {
    }
    void reloadSystemFonts() override { embedding_.record("fontsReloaded"); }
    PluginRegistrar *registrarForPlugin(std::string_view name) override
    {
        embedding_.record("registrar", "\"name\":" + jsonString(std::string(name)));
        return &registrar_;
    }

private:
    RecordingEmbedding &embedding_;
    PluginRegistrar registrar_;
};

class RecordingView final : public EngineView {
public:
    NativeHandle nativeWindow() const override { return NativeHandle(window); }
    HWND window = nullptr;
};

class RecordingViewController final : public ViewController {
public:
    RecordingViewController(RecordingEmbedding &embedding, int width, int height)
        : embedding_(embedding)
        , engine_(embedding)
        , failEngine_(embedding.settings().fail == "engine")
    {
        // CreateWindowExW calls viewProcedure before it returns, so messages can reach this object
        // while view_.window is still null. All members are already initialised by then, which the
        // procedure relies on.
        if (embedding.settings().fail == "view")
            return;
        // Made as a child of the message-only parent until the host gives it its window.
        view_.window = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                       height, HWND_MESSAGE, nullptr, embedding.instance(), this);
        // Posted, not sent: the host is still waiting for this controller and cannot yet have put
        // the view into its window. Without a view the script never starts.
        if (view_.window && !embedding.settings().script.empty())
            PostMessageW(view_.window, playNextStep, 0, 0);
    }

    ~RecordingViewController() override
    {
        // The host's class must still be there while its window object lives.
        embedding_.record("destroy", "\"classRegistered\":" + jsonBool(hostClassRegistered(embedding_.instance())));
        // DestroyWindow also calls viewProcedure before returning. The embedding reference and the
        // other members are still usable then, as they end only after this body.
        if (view_.window)
            DestroyWindow(view_.window);
    }

    // The "engine" failure shows only here, since the view window is still made; the "view"
    // failure leaves the engine available and makes view() null.
    Engine *engine() override { return failEngine_ ? nullptr : &engine_; }
    EngineView *view() override { return view_.window ? &view_ : nullptr; }

    // A configured answer of 0 still counts as an answer and differs from nullopt. With the
    // setting "0x10=0", Close (0x10) returns a result holding 0.
    std::optional<MessageResult> handleTopLevelMessage(NativeHandle, Message message, FirstParam, SecondParam) override
    {
        embedding_.record("offered", "\"message\":" + std::to_string(unsigned(message)));
        const auto found = embedding_.settings().answers.find(unsigned(message));
        if (found == embedding_.settings().answers.end())
            return std::nullopt;
        return found->second;
    }

    // The controller travels as the creation parameter and is kept in the window's user data.
    // Messages arriving before it is stored or after it is cleared get the default handling.
    static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
    {
        if (message == WM_NCCREATE) {
            const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(second);
            // WM_NCCREATE has no case below, so it goes on to DefWindowProcW; a zero result here
            // would make the window's creation fail.
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(creation->lpCreateParams));
        }
        auto *controller = reinterpret_cast<RecordingViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!controller)
            return DefWindowProcW(window, message, first, second);
        switch (message) {
        case WM_SIZE:
            controller->embedding_.record("viewSize", "\"width\":" + std::to_string(LOWORD(second))
                                                          + ",\"height\":" + std::to_string(HIWORD(second)));
            return 0;
        case WM_SETFOCUS:
            controller->embedding_.record("viewFocused");
            return 0;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_NCDESTROY:
            // The window may go before the controller or during its destructor; clearing the
            // pointer keeps any later message from reaching it.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        case playNextStep:
            controller->playStep();
            return 0;
        default:
            break;
        }
        return DefWindowProcW(window, message, first, second);
    }

private:
    static void paint(HWND window)
    {
        PAINTSTRUCT paint {};
        // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
        const HDC context = BeginPaint(window, &paint);
        RECT area {};
        GetClientRect(window, &area);
        const HBRUSH navy = CreateSolidBrush(brandNavy);
        FillRect(context, &area, navy);
        DeleteObject(navy);
        SetBkMode(context, TRANSPARENT);
        SetTextColor(context, RGB(0xFF, 0xFF, 0xFF));
        // DT_VCENTER works only together with DT_SINGLELINE.
        DrawTextW(context, L"Quillomar", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
    }

    // Plays one step per posted message. "dpi:144:0,0,1200,900" splits into three parts and sends
    // DPI 144 with that rectangle. An unknown name or a wrong number of parts sends nothing, but
    // the window's state is still logged with result 0 and the script goes on.
    void playStep()
    {
        const std::vector<std::string> &script = embedding_.settings().script;
        if (nextStep_ >= script.size())
            return;
        const std::vector<std::string> parts = split(script[nextStep_++], ':');
        const std::string step = parts.empty() ? std::string() : parts[0];
        const HWND top = GetAncestor(view_.window, GA_ROOT);
        LRESULT result = 0;
        if (step == "dpi" && parts.size() == 3) {
            const int dpi = std::atoi(parts[1].c_str());
            const std::vector<std::string> edges = split(parts[2], ',');
            RECT suggested {};
            if (edges.size() == 4)
                suggested = {std::atoi(edges[0].c_str()), std::atoi(edges[1].c_str()), std::atoi(edges[2].c_str()),
                             std::atoi(edges[3].c_str())};
            // The rectangle is a local variable, so the message must be sent, not posted:
            // SendMessageW returns only once it has been handled.
            result = SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
        } else if (step == "size" && parts.size() == 2) {
            const std::vector<std::string> size = split(parts[1], ',');
            // This sets the outer size, frame included; SWP_NOMOVE makes the two zeros for the
            // position ignored.
            if (size.size() == 2)
                SetWindowPos(top, nullptr, 0, 0, std::atoi(size[0].c_str()), std::atoi(size[1].c_str()),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (step == "activate") {
            // Take the focus off the view first, so that only the message can give it back.
            SetFocus(top);
            result = SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, 0);
        } else if (step == "fontchange") {
            result = SendMessageW(top, WM_FONTCHANGE, 0, 0);
        } else if (step == "close") {
            // Logged before posting, because the windows may be gone once Close is handled.
            // Returning here posts no further step, so anything after "close" in the script is not
            // played.
            embedding_.record("step", "\"step\":\"close\"");
            PostMessageW(top, WM_CLOSE, 0, 0);
            return;
        }
        observe(step, top, result);
        // Posting instead of looping lets messages already posted to this thread be handled before
        // the next step.
        PostMessageW(view_.window, playNextStep, 0, 0);
    }

    void observe(const std::string &step, HWND top, LRESULT result)
    {
        wchar_t title[256] {};
        GetWindowTextW(top, title, 256);
        RECT outer {};
        GetWindowRect(top, &outer);
        RECT client {};
        GetClientRect(top, &client);
        // The view's rectangle in the client coordinates of its parent.
        RECT view {};
        GetWindowRect(view_.window, &view);
        // The rectangle is converted as two points. A view at 108,131,1308,1031 on screen, in a
        // parent whose client area starts at 108,131, becomes 0,0,1200,900, which can be compared
        // directly with "client".
        MapWindowPoints(HWND_DESKTOP, GetParent(view_.window), reinterpret_cast<POINT *>(&view), 2);
        embedding_.record("step", "\"step\":" + jsonString(step) + ",\"result\":" + std::to_string(result)
                                      + ",\"title\":" + jsonString(WideToUtf8(reinterpret_cast<const char16_t *>(title)))
                                      + ",\"outer\":" + jsonRect(outer) + ",\"client\":" + jsonRect(client)
                                      + ",\"view\":" + jsonRect(view) + ",\"viewIsChild\":"
                                      + jsonBool(GetParent(view_.window) == top) + ",\"viewFocused\":"
                                      + jsonBool(GetFocus() == view_.window) + ",\"classRegistered\":"
                                      + jsonBool(hostClassRegistered(embedding_.instance())));
    }

    RecordingEmbedding &embedding_;
    RecordingEngine engine_;
    RecordingView view_;
    bool failEngine_;
    std::size_t nextStep_ = 0;
};

} // namespace

// Bytes from 0x80 up pass through, so UTF-8 text stays intact.
std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Where char is signed, UTF-8 bytes are negative and would pass for control characters
            // without the cast.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

RecordingSettings RecordingSettings::fromEnvironment()
{
    RecordingSettings settings;
    // Without a path nothing is logged, but the script, failures and answers still take effect.
    if (const wchar_t *log = _wgetenv(L"QUILLOMAR_ENGINE_LOG"))
        settings.logPath = log;
    settings.script = split(environment(L"QUILLOMAR_ENGINE_SCRIPT"), ';');
    settings.fail = environment(L"QUILLOMAR_ENGINE_FAIL");
    // Base 0 lets a message number be decimal or hexadecimal: "16=0" and "0x10=0" are the same
    // entry, and the later of two wins. An entry without exactly two parts is skipped.
    for (const std::string &answer : split(environment(L"QUILLOMAR_ENGINE_ANSWER"), ',')) {
        const std::vector<std::string> pair = split(answer, '=');
        if (pair.size() == 2)
            settings.answers[unsigned(std::strtoul(pair[0].c_str(), nullptr, 0))] = std::atoll(pair[1].c_str());
    }
    return settings;
}

RecordingEmbedding::RecordingEmbedding(HINSTANCE instance, RecordingSettings settings)
    : instance_(instance)
    , settings_(std::move(settings))
{
    // No background brush is set, so the default erase leaves the area alone and paint fills all
    // of it.
    WNDCLASSW description {};
    description.lpfnWndProc = &RecordingViewController::viewProcedure;
    description.hInstance = instance_;
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.lpszClassName = viewClassName;
    RegisterClassW(&description);
}

RecordingEmbedding::~RecordingEmbedding()
{
    // Windows refuses to unregister a class that still has windows, so the controllers must be
    // gone by now.
    UnregisterClassW(viewClassName, instance_);
    record("end", "\"classRegistered\":" + jsonBool(hostClassRegistered(instance_)));
}

// `fields` must be ready-made JSON members without braces; only the event name is escaped here.
// "monitorDpi" with "dpi":96 becomes {"event":"monitorDpi","dpi":96}. Lines are appended, so a
// second run with the same path adds to the first, and a log that cannot be opened loses the line
// without stopping the host.
void RecordingEmbedding::record(const std::string &event, const std::string &fields)
{
    if (settings_.logPath.empty())
        return;
    // Opened for each line, so that what was recorded survives however the process ends.
    FILE *log = _wfopen(settings_.logPath.c_str(), L"ab");
    if (!log)
        return;
    const std::string line = "{\"event\":" + jsonString(event) + (fields.empty() ? "" : "," + fields) + "}\n";
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
}

std::unique_ptr<ViewController> RecordingEmbedding::createViewController(int width, int height,
                                                                         const EngineProject &project)
{
    std::string arguments = "[";
    for (const std::string &argument : project.entryArguments) {
        if (arguments.size() > 1)
            arguments += ",";
        arguments += jsonString(argument);
    }
    // Logged before the controller exists, so this line precedes those of its view. The closing
    // bracket of the arguments is added here.
    record("create", "\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height)
                         + ",\"bundle\":" + jsonString(project.bundleFolder) + ",\"arguments\":" + arguments + "]");
    return std::make_unique<RecordingViewController>(*this, width, height);
}

int RecordingEmbedding::monitorDpi(MonitorHandle monitor)
{
    // Asked by name: Windows before 8.1 has no per-monitor DPI and answers with the system's.
    int dpi = 0;
    if (const HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        using Function = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
        const auto function = reinterpret_cast<Function>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        // 0: the effective DPI.
        if (function && SUCCEEDED(function(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y)))
            dpi = int(x);
        FreeLibrary(shcore);
    }
    // Zero means that the library, the function or the call failed; the screen's own value is used
    // then.
    if (dpi == 0) {
        const HDC screen = GetDC(nullptr);
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    record("monitorDpi", "\"dpi\":" + std::to_string(dpi));
    return dpi;
}

void RecordingEmbedding::resynchroniseOutputStreams()
{
    record("outputStreamsResynchronised");
}

} // namespace quillomar::host
