#include "main.h"

#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/secure_store/protected_store.h"
#include "binding/box_table.h"
#include "runtime/detached_task.h"
#include "runtime/uncaught_error.h"
#include "service/telemetry/app_telemetry.h"
#include "service/telemetry/startup_services.h"
#include "application.h"
#include "single_instance.h"
#include "startup_failure.h"
#include "utils/ui_window_manager.h"
#include "utils/error_text.h"
#include "widgets/shown_window.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QtConcurrent/QtConcurrentRun>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <exception>
#include <stdexcept>

namespace quillomar {
namespace {

void recordUsage(const QString &name, const QVariantMap &params)
{
    TelemetryParams converted;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        converted.append({it.key(), it.value()});
    AppTelemetry::event(name, converted);
}

// Starts the reporting service in the background; its failure is an uncaught error.
QCoro::Task<> startInBackground(QPointer<StartupServices> services)
{
    try {
        if (services)
            co_await services->start();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

// Puts the root into the window, filling it.
void installRoot(QWidget *window, App *root)
{
    QLayout *layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(root);
    // The root's own minimum must not push the window past its screen.
    layout->activate();
    fitToScreen(*window->window());
}

// Tells the user why the till did not start and what to do, in a window of its own (the main
// window holds nothing yet); the program ends with 1 when it is closed.
void showStartupFailure(const std::exception_ptr &error)
{
    chooseStartupFailureLanguage();
    auto *window = new StartupFailureWindow(startupFailureMessage(error).text());
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, qApp, [] { QCoreApplication::exit(1); });
    window->show();
    window->raise();
    window->activateWindow();
}

// Resumes once the events posted before it have been handled.
QCoro::Task<> afterPostedEvents()
{
    QTimer relay;
    relay.setSingleShot(true);
    QMetaObject::invokeMethod(&relay, [&relay] { relay.start(0); }, Qt::QueuedConnection);
    co_await qCoro(&relay, &QTimer::timeout);
}

QCoro::Task<> runStartup(QPointer<QWidget> window, std::function<void(App &)> started, std::shared_ptr<int> failure)
{
    try {
        // While the stores are read, the pool readies what the first frames need: the window's
        // memory (the start maximises it, so its first frame is of that size) and the system's
        // list of fonts, each otherwise paid for just after the window appears.
        QFuture<void> firstFrame;
        if (window)
            firstFrame = prepareFirstFrame(*window->window(), maximizedSize(*window->window()));
        QFuture<void> fonts = QtConcurrent::run([] { QFontDatabase::families(); });
        App *root = co_await startApplication(window.data(), StartupOperations::standard());
        firstFrame.waitForFinished();
        fonts.waitForFinished();
        // The interface's own font is loaded now, before the window shows, rather than by the
        // first text laid out in it (the download's dialog).
        QFontMetrics(QApplication::font()).averageCharWidth();
        if (!window)
            co_return;
        // The first page decides where the start goes on the turn after it is built (a first
        // start's sign-in page, a later start's download): the window shows after that turn, so
        // that its first frame is what the cashier will see, not the splash screen replaced a
        // frame later (one more whole-window image for the display server to take in).
        co_await afterPostedEvents();
        if (!window)
            co_return;
        // The root may sit in a content widget of the host's top-level window.
        QWidget *topLevel = window->window();
        window->show();
        topLevel->show();
        // Now that the window manager has framed it, the frame stays on screen too.
        fitToScreen(*topLevel);
        if (started)
            started(*root);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCritical().noquote() << "Start-up failed:" << errorText(error);
        *failure = 1;
        showStartupFailure(error);
    }
}

// Brings the running till's window to the front for a later start. While start-up is still
// under way the window is not shown yet; it comes up by itself when ready.
void bringToFront(QWidget &content)
{
    QWidget &window = *content.window();
    QWidget *shown = window.isVisible() ? &window : nullptr;
    // A start that failed shows its message in a window of its own instead.
    for (QWidget *other : shownWindows()) {
        if (!shown && other->objectName() == QLatin1String("startup_failure"))
            shown = other;
    }
    if (!shown)
        return;
    shown->setWindowState((shown->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

} // namespace

StartupOperations StartupOperations::standard()
{
    StartupOperations steps;
    steps.openProtectedStore = [] { return ProtectedStoreManager::open(); };
    steps.openPreferences = [](std::shared_ptr<ProtectedStore> store) {
        return CacheStorageManager::init(std::move(store));
    };
    steps.openBoxDatabase = [](std::shared_ptr<ProtectedStore> store) {
        return quillomar::openBoxDatabase(std::move(store));
    };
    steps.windowManager = [](QWidget *window) { return std::make_unique<QtWindowManagerPlugin>(window); };
    // Qt carries the locale data of every language; what remains is to make every supported
    // locale's dates and numbers use ASCII digits.
    steps.loadLocaleData = [] { LocalizationService::useLatinDigits(); };
    steps.setUpLocalization = [] { return LocalizationService::setUp(&recordUsage); };
    steps.createStartupServices = [] { return new StartupServices(nullptr, StartupServices::defaultPlatformSupported, QString(), qApp); };
    return steps;
}

void installErrorReporting(StartupServices &services)
{
    const QPointer<StartupServices> target(&services);

    if (Application *application = Application::current()) {
        const FrameworkErrorHook previousFramework = application->frameworkErrorHook();
        application->setFrameworkErrorHook([target, previousFramework](const FrameworkErrorDetails &details) {
            if (target)
                target->reportFrameworkError(details);
            if (previousFramework)
                previousFramework(details);
        });
    }

    auto previousEngine = std::make_shared<UncaughtErrorHook>();
    *previousEngine = setUncaughtErrorHook([target, previousEngine](std::exception_ptr error) {
        if (target)
            target->reportError(error, QString(), QStringLiteral("uncaught_error_hook"), true);
        // The error still counts as not handled: whatever reported it before reports it now.
        if (*previousEngine)
            (*previousEngine)(error);
        else
            qWarning().noquote() << "Uncaught error:" << errorText(error);
    });
}

QCoro::Task<App *> startApplication(QWidget *window, StartupOperations steps, AppOptions options)
{
    // 1. Every later step needs the application object.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::logic_error("start-up needs the application object");
    if (!window)
        throw std::logic_error("start-up needs the main window");
    QPointer<QWidget> mainWindow(window);

    // 2. and 3.: the stores. The one protected store is handed to both: the preference file
    // keeps the session token in it and the box database's adapters seal fields with it.
    const std::shared_ptr<ProtectedStore> protectedStore = co_await steps.openProtectedStore();
    co_await steps.openPreferences(protectedStore);
    co_await steps.openBoxDatabase(protectedStore);

    // 4. The window; never fails.
    if (!mainWindow)
        throw std::runtime_error("the main window was closed during start-up");
    {
        std::unique_ptr<WindowManagerPlugin> plugin = steps.windowManager(mainWindow->window());
        co_await UIWindowManager().setup(*plugin);
    }

    // 5. and 6. Both write the interface language's state, which is registered first.
    LocalizationState::ensureRegistered();
    steps.loadLocaleData();
    steps.setUpLocalization();

    // 7. to 9.
    StartupServices *services = steps.createStartupServices();
    installErrorReporting(*services);
    startDetached(startInBackground(services));

    // 10. The root; from here on errors are reported through the hooks as well.
    if (!mainWindow)
        throw std::runtime_error("the main window was closed during start-up");
    try {
        auto *root = new App(mainWindow.data(), std::move(options));
        installRoot(mainWindow.data(), root);
        co_return root;
    } catch (...) {
        reportUncaughtError(std::current_exception());
        throw;
    }
}

ApplicationLaunch::ApplicationLaunch() = default;
ApplicationLaunch::~ApplicationLaunch() = default;

std::unique_ptr<ApplicationLaunch> launchApplication(QWidget &window, std::function<void(App &root)> started)
{
    auto launch = std::unique_ptr<ApplicationLaunch>(new ApplicationLaunch);
    launch->instance = std::make_unique<SingleInstance>(SingleInstance::defaultKey());
    if (launch->instance->askRunningInstanceToShow()) {
        qInfo("Quillomar POS is already open for this user account; its window was brought to the front.");
        launch->handedOver = true;
        return launch;
    }
    launch->instance->listen([target = QPointer<QWidget>(&window)] {
        if (target)
            bringToFront(*target);
    });

    QTimer::singleShot(0, &window, [target = QPointer<QWidget>(&window), started = std::move(started),
                                    failure = launch->failure] {
        startDetached(runStartup(target, started, failure));
    });
    return launch;
}

int runApplication(QWidget &window, std::function<void(App &root)> started)
{
    const std::unique_ptr<ApplicationLaunch> launch = launchApplication(window, std::move(started));
    if (launch->handedOver)
        return 0;
    const int code = QApplication::exec();
    return *launch->failure != 0 ? *launch->failure : code;
}

} // namespace quillomar
