#pragma once

#include "app.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace quillomar {

class LocalizationService;
class ProtectedStore;
class SingleInstance;
class StartupServices;
class WindowManagerPlugin;

// The steps of start-up that reach outside the process. standard() gives the real ones; tests
// replace some with fakes.
struct StartupOperations {
    // Opens the protected store of the user account (never raises: without a device key it
    // opens not available).
    std::function<QCoro::Task<std::shared_ptr<ProtectedStore>>()> openProtectedStore;
    // Opens the key/value preference file, keeping the session token in the protected store.
    std::function<QCoro::Task<>(std::shared_ptr<ProtectedStore>)> openPreferences;
    // Opens the box database with its record adapters and boxes; the adapters seal and open
    // protected fields with the protected store.
    std::function<QCoro::Task<>(std::shared_ptr<ProtectedStore>)> openBoxDatabase;
    // The window-management plugin over the main window.
    std::function<std::unique_ptr<WindowManagerPlugin>(QWidget *window)> windowManager;
    // Prepares the date and number data of every supported locale.
    std::function<void()> loadLocaleData;
    // Creates, restores and registers the localization service.
    std::function<std::shared_ptr<LocalizationService>()> setUpLocalization;
    // Creates the usage and crash reporting service (owned by the application object).
    std::function<StartupServices *()> createStartupServices;

    static StartupOperations standard();
};

// Installs the two error hooks: errors escaping widgets' event handling go to
// services.reportFrameworkError and then to the hook the Application had before (by default
// the printer of error details); without an Application object nothing guards event delivery
// and that half is skipped. Errors nothing caught go to services.reportError as fatal,
// labelled "uncaught_error_hook", and then to the hook installed before, or to the debug log
// when there was none.
void installErrorReporting(StartupServices &services);

// The start-up sequence, each step finished before the next:
//   1. the application object must exist;
//   2. protected store, then the preference file with it; 3. box database with the same
//      protected store;
//   4. window set-up (never fails: errors are logged as "window_manager_error");
//   5. locale data (first the interface language's LocalizationState is registered, which
//      both steps write); 6. localization service (restored from "app_locale", with its
//      usage events recorded through AppTelemetry);
//   7. StartupServices; 8. installErrorReporting; 9. StartupServices started, not awaited;
//   10. the root App in the window, which fills the registry and shows "/splash".
// An error in steps 1 to 6 ends the sequence before the root exists and reaches the caller.
// An error while the root is built is reported through the hooks and then reaches the
// caller as well.
QCoro::Task<App *> startApplication(QWidget *window, StartupOperations steps, AppOptions options = {});

// The entry point of the program. When a till already runs for this user account and data
// folder, asks it to bring its window to the front and returns 0 at once. Otherwise answers
// such later starts itself, runs start-up inside the event loop into the host's main window,
// shows the window with the root, calls started with the root, and runs the event loop until
// the application quits. When start-up fails, the error is logged and a small window of its
// own says what happened and what to do (see startupFailureMessage); the result is then 1.
// Otherwise the event loop's exit code.
int runApplication(QWidget &window, std::function<void(App &root)> started = {});

// What runApplication does before its event loop, for a host that runs the loop itself. The
// window may be a content widget inside the host's top-level window: the root goes into it and
// the top-level window is the one shown, sized and brought to the front. Keep the result for as
// long as the loop runs (it answers later starts).
struct ApplicationLaunch {
    ApplicationLaunch();
    ~ApplicationLaunch();
    ApplicationLaunch(const ApplicationLaunch &) = delete;
    ApplicationLaunch &operator=(const ApplicationLaunch &) = delete;

    // Another till runs for this user account and was asked to show its window; nothing else
    // was started and the program should end with 0.
    bool handedOver = false;
    // 1 once start-up failed (its message window ends the event loop with 1 when closed).
    // Shared with the start-up still under way, which may outlive this object.
    std::shared_ptr<int> failure = std::make_shared<int>(0);
    std::unique_ptr<SingleInstance> instance;
};
std::unique_ptr<ApplicationLaunch> launchApplication(QWidget &window, std::function<void(App &root)> started = {});

} // namespace quillomar
