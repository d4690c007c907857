/*
 * Runs one top-level window from creation to destruction over the abstract window system. Open
 * registers the shared class if needed and passes the object's pointer as the creation parameter;
 * the static procedure stores that pointer in the native window, and later messages reach
 * HandleMessage through it. Destruction can start from the object or from the window, and both
 * routes run the destroyed hook and the class clean-up. The object count and the registration flag
 * are shared by the process without locking, so the windows belong on one thread.
 */
#include "win32_window.h"

namespace quillomar::host {
namespace {

// Counts objects, not native windows: an object that was never opened still keeps the class
// registered.
int liveWindows = 0;

constexpr int iconResource = 101;
constexpr int standardDpi = 96;

} // namespace

WindowClassRegistry &WindowClassRegistry::instance()
{
    // Never freed: windows may outlive the end of main's statics.
    static auto *registry = new WindowClassRegistry;
    return *registry;
}

Win32Window::Win32Window(NativeWindowSystem &system)
    : system_(system)
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // Lowered before the window goes, so that the last object finds zero in
    // unregisterClassWhenUnused and drops the class.
    --liveWindows;
    // Virtual calls from here reach this class's own hooks: the derived part is gone.
    DestroyNativeWindow();
}

const std::u16string &Win32Window::className()
{
    static const std::u16string name = u"QUILLOMAR_MAIN_WINDOW";
    return name;
}

int Win32Window::liveWindowCount()
{
    return liveWindows;
}

int Win32Window::monitorDpi(MonitorHandle)
{
    return standardDpi;
}

bool Win32Window::Open(const std::u16string &title, Point origin, Point size)
{
    DestroyNativeWindow();

    WindowClassRegistry &registry = WindowClassRegistry::instance();
    if (!registry.registered) {
        WindowClass windowClass;
        windowClass.name = className();
        windowClass.styles = ClassHorizontalRedraw | ClassVerticalRedraw;
        windowClass.procedure = &Win32Window::WindowProc;
        windowClass.iconResource = iconResource;
        windowClass.arrowCursor = true;
        // A failed registration shows as a failed window creation below.
        system_.registerClass(windowClass);
        registry.registered = true;
    }

    const MonitorHandle monitor = system_.monitorNearest(origin);
    // At 144 DPI the scale is 1.5, so 1280 by 720 becomes 1920 by 1080; at 120 DPI a width of 801
    // gives 1001.25 and is cut to 1001. The origin is scaled by the same factor.
    const double scale = monitorDpi(monitor) / double(standardDpi);
    const auto scaled = [scale](int value) { return int(value * scale); }; // truncated toward zero

    const NativeHandle window = system_.createWindow(className(), title, StyleOverlappedWindow | StyleVisible,
                                                     {scaled(origin.x), scaled(origin.y)},
                                                     {scaled(size.x), scaled(size.y)}, this);
    // The handle is only tested here: NonClientCreate has already put it in window_, so that
    // messages sent during creation, and OnWindowCreated, can use it.
    if (!window)
        return false;
    return OnWindowCreated();
}

void Win32Window::DestroyNativeWindow()
{
    // The hook runs while the native window still exists. Destroying the window then sends
    // Destroy, whose handler runs the hook again, so an override must accept repeated calls and
    // calls with no window open.
    OnWindowDestroyed();
    if (window_) {
        const NativeHandle window = window_;
        // Cleared before the call, so that a nested DestroyNativeWindow finds nothing left to
        // destroy.
        window_ = 0;
        system_.destroyWindow(window);
    }
    unregisterClassWhenUnused();
}

void Win32Window::unregisterClassWhenUnused()
{
    if (liveWindows == 0) {
        system_.unregisterClass(className());
        WindowClassRegistry::instance().registered = false;
    }
}

Rect Win32Window::ClientArea()
{
    return system_.clientRect(window_);
}

void Win32Window::AttachContent(NativeHandle child)
{
    content_ = child;
    // The parent comes first because the move below is in its client coordinates. Size messages
    // that came before this had no content to fit, hence the explicit move.
    system_.setParent(child, window_);
    const Rect area = ClientArea();
    system_.moveWindow(child, area.left, area.top, area.width(), area.height(), true);
    system_.setFocus(child);
}

MessageResult Win32Window::WindowProc(NativeWindowSystem &system, NativeHandle window, Message message,
                                      FirstParam first, SecondParam second)
{
    if (message == Message::NonClientCreate) {
        auto *object = static_cast<Win32Window *>(system.creationParameter(second));
        system.setUserData(window, object);
        system.enableNonClientDpiScaling(window);
        if (object)
            object->window_ = window;
        return system.defaultProcedure(window, message, first, second);
    }
    if (auto *object = static_cast<Win32Window *>(system.userData(window)))
        return object->HandleMessage(window, message, first, second);
    // Messages that arrive before NonClientCreate has stored the pointer end here.
    return system.defaultProcedure(window, message, first, second);
}

MessageResult Win32Window::HandleMessage(NativeHandle window, Message message, FirstParam first, SecondParam second)
{
    switch (message) {
    case Message::Destroy:
        window_ = 0;
        // The rest of DestroyNativeWindow; the class stays registered while this object lives.
        OnWindowDestroyed();
        unregisterClassWhenUnused();
        if (quitWhenClosed_)
            system_.postQuitMessage(0);
        return 0;
    case Message::DpiChanged: {
        const auto *suggested = reinterpret_cast<const Rect *>(second);
        // The suggested rectangle is already in pixels for the new DPI, so it is not scaled again.
        // The content follows through the Size message that a changed size causes.
        if (suggested)
            system_.setWindowPosition(window, suggested->left, suggested->top, suggested->width(),
                                      suggested->height(), PositionNoZOrder | PositionNoActivate);
        return 0;
    }
    case Message::Size:
        if (content_) {
            const Rect area = ClientArea();
            system_.moveWindow(content_, area.left, area.top, area.width(), area.height(), true);
        }
        return 0;
    case Message::Activate:
        if (content_)
            system_.setFocus(content_);
        return 0;
    default:
        return system_.defaultProcedure(window, message, first, second);
    }
}

} // namespace quillomar::host
