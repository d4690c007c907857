/*
 * Carries out the host's window, message loop, console, COM and command line operations with
 * Windows API calls. Each class it registers gets the same native procedure, which finds the live
 * object through a process-wide pointer and the class's own procedure through the class atom. The
 * object must therefore exist before a class is registered and outlast the windows of its classes.
 * Strings cross the boundary by reinterpreting UTF-16 text as wide characters, which are 16 bits
 * on Windows.
 */
#include "win32_window_system.h"

#include "win32_window.h"

#include <objbase.h>
#include <shellapi.h>

#include <io.h>

#include <cstddef>
#include <cstdio>
#include <iostream>

namespace quillomar::host {
namespace {

// A DPI-change message points to a Windows rectangle, which the host reads as its own.
static_assert(sizeof(Rect) == sizeof(RECT) && offsetof(Rect, left) == offsetof(RECT, left)
              && offsetof(Rect, top) == offsetof(RECT, top) && offsetof(Rect, right) == offsetof(RECT, right)
              && offsetof(Rect, bottom) == offsetof(RECT, bottom));
// These checks let the host's constants, styles and message numbers pass to and from Windows by a
// plain cast; a value that differed would stop the build.
static_assert(ClassHorizontalRedraw == CS_HREDRAW && ClassVerticalRedraw == CS_VREDRAW);
static_assert(StyleOverlappedWindow == WS_OVERLAPPEDWINDOW && StyleVisible == WS_VISIBLE);
static_assert(PositionNoZOrder == SWP_NOZORDER && PositionNoActivate == SWP_NOACTIVATE);
static_assert(unsigned(Message::NonClientCreate) == WM_NCCREATE && unsigned(Message::Destroy) == WM_DESTROY
              && unsigned(Message::Close) == WM_CLOSE && unsigned(Message::Size) == WM_SIZE
              && unsigned(Message::Activate) == WM_ACTIVATE && unsigned(Message::DpiChanged) == WM_DPICHANGED
              && unsigned(Message::FontChange) == WM_FONTCHANGE && unsigned(Message::Paint) == WM_PAINT);

// Windows calls a window procedure with no context of ours, so classProcedure finds the object
// here. A second object would take over the messages of the first one's windows.
Win32WindowSystem *current = nullptr;

HWND hwnd(NativeHandle window)
{
    return reinterpret_cast<HWND>(window);
}

} // namespace

Win32WindowSystem::Win32WindowSystem(HINSTANCE instance)
    : instance_(instance)
{
    current = this;
}

Win32WindowSystem::~Win32WindowSystem()
{
    current = nullptr;
}

void Win32WindowSystem::observe(const std::string &event)
{
    // Calling an empty std::function throws, so without an observer events are dropped.
    if (observer_)
        observer_(event);
}

LRESULT CALLBACK Win32WindowSystem::classProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (current) {
        // The lookup is by atom rather than by window, so it already works for the first messages
        // of a window still being created. With no entry, or no live object, Windows' default
        // handling applies.
        const auto found = current->procedures_.find(ATOM(GetClassWord(window, GCW_ATOM)));
        if (found != current->procedures_.end())
            return found->second(*current, NativeHandle(window), Message(message), first, second);
    }
    return DefWindowProcW(window, message, first, second);
}

bool Win32WindowSystem::registerClass(const WindowClass &windowClass)
{
    WNDCLASSW description {};
    description.style = windowClass.styles;
    description.lpfnWndProc = &Win32WindowSystem::classProcedure;
    description.hInstance = instance_;
    if (windowClass.iconResource)
        description.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(windowClass.iconResource));
    if (windowClass.arrowCursor)
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.lpszClassName = reinterpret_cast<const wchar_t *>(windowClass.name.c_str());
    const ATOM atom = RegisterClassW(&description);
    observe(atom ? "registerClass" : "registerClass failed");
    if (!atom)
        return false;
    // Filled before a window of the class can be created through this object, as creation itself
    // sends messages that need the entry.
    procedures_[atom] = windowClass.procedure;
    atoms_[windowClass.name] = atom;
    return true;
}

void Win32WindowSystem::unregisterClass(std::u16string_view name)
{
    const std::u16string terminated(name);
    // Windows refuses while a window of the class exists, and the entries then stay so that its
    // remaining messages still find their procedure. This happens when the last Win32Window is
    // destroyed while open: the attempt made inside its Destroy message fails, and the one after
    // DestroyWindow returns succeeds. Both are reported to the observer.
    if (UnregisterClassW(reinterpret_cast<const wchar_t *>(terminated.c_str()), instance_)) {
        if (const auto found = atoms_.find(terminated); found != atoms_.end()) {
            procedures_.erase(found->second);
            atoms_.erase(found);
        }
    }
    observe("unregisterClass liveWindows=" + std::to_string(Win32Window::liveWindowCount()));
}

MonitorHandle Win32WindowSystem::monitorNearest(Point point)
{
    // A point outside every monitor gives the closest one, so the caller has a monitor to take its
    // DPI from.
    return MonitorHandle(MonitorFromPoint(POINT {point.x, point.y}, MONITOR_DEFAULTTONEAREST));
}

NativeHandle Win32WindowSystem::createWindow(std::u16string_view className, std::u16string_view title, unsigned style,
                                             Point position, Point size, void *creationParameter)
{
    // A string view need not end in a null character, which the API requires, so both texts are
    // copied.
    const std::u16string classText(className);
    const std::u16string titleText(title);
    return NativeHandle(CreateWindowExW(0, reinterpret_cast<const wchar_t *>(classText.c_str()),
                                        reinterpret_cast<const wchar_t *>(titleText.c_str()), style, position.x,
                                        position.y, size.x, size.y, nullptr, nullptr, instance_, creationParameter));
}

void Win32WindowSystem::destroyWindow(NativeHandle window)
{
    // The Destroy message is handled before this returns, so the caller's state must be ready for
    // that re-entry.
    DestroyWindow(hwnd(window));
}

MessageResult Win32WindowSystem::defaultProcedure(NativeHandle window, Message message, FirstParam first,
                                                  SecondParam second)
{
    return DefWindowProcW(hwnd(window), UINT(message), first, second);
}

void *Win32WindowSystem::creationParameter(SecondParam creationRecord)
{
    // In a creation message the second parameter points to this record, which holds the pointer
    // given to createWindow. The record lasts only for that message.
    const auto *record = reinterpret_cast<const CREATESTRUCTW *>(creationRecord);
    return record ? record->lpCreateParams : nullptr;
}

void Win32WindowSystem::setUserData(NativeHandle window, void *data)
{
    SetWindowLongPtrW(hwnd(window), GWLP_USERDATA, LONG_PTR(data));
}

void *Win32WindowSystem::userData(NativeHandle window)
{
    // Windows starts this slot at zero, so the result is null until setUserData has run.
    return reinterpret_cast<void *>(GetWindowLongPtrW(hwnd(window), GWLP_USERDATA));
}

bool Win32WindowSystem::enableNonClientDpiScaling(NativeHandle window)
{
    // Looked up by name: systems before Windows 10 have no such function.
    const HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return false;
    using Function = BOOL(WINAPI *)(HWND);
    const auto function = reinterpret_cast<Function>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    // The call must come before FreeLibrary, which gives back the reference taken above.
    const bool enabled = function && function(hwnd(window));
    FreeLibrary(user32);
    return enabled;
}

void Win32WindowSystem::setWindowPosition(NativeHandle window, int x, int y, int width, int height, unsigned flags)
{
    // The null handle stands for the top of the stacking order, and is ignored when the flags
    // contain PositionNoZOrder.
    SetWindowPos(hwnd(window), nullptr, x, y, width, height, flags);
}

void Win32WindowSystem::moveWindow(NativeHandle window, int x, int y, int width, int height, bool repaint)
{
    MoveWindow(hwnd(window), x, y, width, height, repaint);
}

void Win32WindowSystem::setFocus(NativeHandle window)
{
    SetFocus(hwnd(window));
}

void Win32WindowSystem::setParent(NativeHandle child, NativeHandle parent)
{
    SetParent(hwnd(child), hwnd(parent));
}

Rect Win32WindowSystem::clientRect(NativeHandle window)
{
    // Zeroed so that a failed query gives an empty rectangle. On success left and top are zero
    // too, since client coordinates start at the window's own corner.
    RECT area {};
    GetClientRect(hwnd(window), &area);
    return {int(area.left), int(area.top), int(area.right), int(area.bottom)};
}

void Win32WindowSystem::postQuitMessage(int code)
{
    PostQuitMessage(code);
}

int Win32WindowSystem::runMessageLoop()
{
    observe("runMessageLoop");
    MSG message {};
    BOOL got = 0;
    // -1 is a failure of the loop itself (it cannot fetch again), not a message.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    observe("messageLoopEnded");
    // Zero means the quit message, whose first parameter is the code given to postQuitMessage:
    // postQuitMessage(0) makes this return 0.
    return got == 0 ? int(message.wParam) : 1;
}

bool Win32WindowSystem::attachParentConsole()
{
    return AttachConsole(ATTACH_PARENT_PROCESS);
}

bool Win32WindowSystem::debuggerPresent()
{
    return IsDebuggerPresent();
}

bool Win32WindowSystem::allocConsole()
{
    return AllocConsole();
}

bool Win32WindowSystem::reopenOnConsole(int descriptor)
{
    // Descriptor 1 selects standard output; any other value selects standard error.
    FILE *stream = descriptor == 1 ? stdout : stderr;
    return std::freopen("CONOUT$", "w", stream) != nullptr;
}

void Win32WindowSystem::duplicateStandardOutput(int descriptor)
{
    _dup2(_fileno(stdout), descriptor);
}

void Win32WindowSystem::synchroniseFormattedStreams()
{
    std::ios::sync_with_stdio(true);
}

void Win32WindowSystem::initializeComApartment()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void Win32WindowSystem::uninitializeCom()
{
    CoUninitialize();
    observe("uninitializeCom");
}

std::u16string Win32WindowSystem::commandLine()
{
    return reinterpret_cast<const char16_t *>(GetCommandLineW());
}

std::optional<std::vector<std::u16string>> Win32WindowSystem::commandLineToArgv(std::u16string_view commandLine)
{
    const std::u16string terminated(commandLine);
    int count = 0;
    // An empty command line gives the path of the running program instead of an empty list.
    wchar_t **split = CommandLineToArgvW(reinterpret_cast<const wchar_t *>(terminated.c_str()), &count);
    if (!split)
        return std::nullopt;
    std::vector<std::u16string> arguments;
    for (int index = 0; index < count; ++index)
        arguments.emplace_back(reinterpret_cast<const char16_t *>(split[index]));
    // The array and its strings are one block, released by one call, so the texts are copied out
    // first.
    LocalFree(split);
    return arguments;
}

} // namespace quillomar::host
