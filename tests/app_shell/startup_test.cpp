/*
 * Runs the application's start-up with recorders in place of its outside steps and checks the
 * order of the steps, what the first screen sees while it is built, and where errors go. The
 * steps, the binding and the window plug-in all append to one log held by the fixture, so a single
 * list shows the order across them. They hold the fixture or its log by reference, so the root
 * that uses them must go before the fixture's members do. The later tests leave out
 * startApplication() and drive the error hooks or the root directly.
 */
#include "shell_fixture.h"

#include "app.h"
#include "binding/bindings.h"
#include "main.h"
#include "navigation/app_pages.h"
#include "overlay_host.h"
#include "packages/secure_store/protected_store.h"
#include "packages/drop_down_alert/dropdown_alert.h"
#include "service/telemetry/startup_services.h"
#include "support/fake_telemetry_backend.h"
#include "styles/app_theme.h"
#include "utils/ui_window_manager.h"

#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>

namespace quillomar {
namespace {

using test::drainEvents;
using test::runTask;
using test::FakeTelemetryBackend;

// Records one line per call.
class RecordingBinding final : public Bindings {
public:
    // Keeps a reference rather than a copy, so the lines land in the fixture's log, which must
    // outlive the binding.
    explicit RecordingBinding(QStringList &log) : log_(log) {}
    void dependencies() override { log_ << QStringLiteral("binding"); }

private:
    QStringList &log_;
};

class RecordingWindowPlugin final : public WindowManagerPlugin {
public:
    explicit RecordingWindowPlugin(QStringList &log) : log_(log) {}
    void ensureInitialized() override { log_ << QStringLiteral("window"); }
    void setResizable(bool) override {}
    // Fails in the middle of the window set-up, after ensureInitialized() has logged "window". A
    // full start-up run in this fixture therefore also shows that a window failure does not hold
    // back the steps after it.
    void setSize(QSize) override { throw std::runtime_error("resizing refused"); }
    std::optional<bool> isMaximized() override { return true; }
    void maximize() override {}

private:
    QStringList &log_;
};

// What the first screen saw while it was built.
struct FirstFrame {
    // The defaults are the opposite of what the Arabic test expects, so a screen that was never
    // built cannot pass for one built right to left.
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString dismiss;
    bool built = false;
};

class StartupTest : public test::ShellTest {
protected:
    void TearDown() override
    {
        // The root is a child of the window and goes with it, while the services and the log that
        // its callbacks use are still there. The services follow, and the base class cleans up
        // last. When a test never reached the telemetry step the pointer is null and delete does
        // nothing.
        window.reset();
        delete services;
        ShellTest::TearDown();
    }

    // Steps that record their order; the stores are in memory, the reporting service inert.
    StartupOperations recordingSteps()
    {
        StartupOperations steps;
        // Both stores are handed the one protected store that was opened first.
        steps.openProtectedStore = [this]() -> QCoro::Task<std::shared_ptr<ProtectedStore>> {
            // Adds no line to the log, so this step is missing from the expected lists. That it
            // ran first is shown by the two stores below, which compare the pointer they are given
            // with this one.
            co_return protectedStore;
        };
        steps.openPreferences = [this](std::shared_ptr<ProtectedStore> given) -> QCoro::Task<> {
            // Logged before the first suspension, so the list gives the order in which the steps
            // begin.
            log << QStringLiteral("preferences");
            EXPECT_EQ(given, protectedStore);
            // Plays the part of a language saved by an earlier run. It has to be written before
            // the localization step, which is how "ar" turns into a right-to-left first screen.
            // The member is read when the step runs, so a test may change it up to then.
            co_await store_->write(QStringLiteral("app_locale"), storedLocale.toStdString());
        };
        steps.openBoxDatabase = [this](std::shared_ptr<ProtectedStore> given) -> QCoro::Task<> {
            log << QStringLiteral("boxes");
            EXPECT_EQ(given, protectedStore);
            co_return;
        };
        steps.windowManager = [this](QWidget *w) {
            EXPECT_EQ(w, window.get());
            // No line is logged here; "window" comes from the plug-in once the set-up calls
            // ensureInitialized().
            return std::make_unique<RecordingWindowPlugin>(log);
        };
        steps.loadLocaleData = [this] {
            log << QStringLiteral("locale data");
            LocalizationService::useLatinDigits();
        };
        steps.setUpLocalization = [this] {
            log << QStringLiteral("localization");
            return LocalizationService::setUp();
        };
        steps.createStartupServices = [this] {
            log << QStringLiteral("telemetry");
            // The step hands out a plain pointer, and the fixture keeps the same one to delete in
            // TearDown().
            services = new StartupServices();
            return services;
        };
        return steps;
    }

    AppOptions recordingOptions()
    {
        AppOptions options;
        options.initialBinding = [this] { return std::make_unique<RecordingBinding>(log); };
        // The direction and the translated word are copied at the moment the screen is built.
        // Reading them after start-up would also accept a language that was applied too late for
        // the first frame.
        options.routes = {{QStringLiteral("/splash"), [this](QWidget *parent) {
                               log << QStringLiteral("/splash");
                               firstFrame.built = true;
                               firstFrame.direction = QGuiApplication::layoutDirection();
                               firstFrame.dismiss = translate(QStringLiteral("dismiss"));
                               return new QWidget(parent);
                           }, {}}};
        return options;
    }

    QString storedLocale = QStringLiteral("ar");
    QStringList log;
    // One object for the whole test; the steps compare it by pointer, so a second store with equal
    // contents would not pass.
    const std::shared_ptr<ProtectedStore> protectedStore = std::make_shared<InMemoryProtectedStore>();
    FirstFrame firstFrame;
    StartupServices *services = nullptr;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(StartupTest, RunsTheStepsInOrderAndShowsArabicRightToLeftFromTheFirstFrame)
{
    test::LogCapture debugLog;
    // Runs the start-up task to its end and hands back the root it produced.
    App *root = runTask(startApplication(window.get(), recordingSteps(), recordingOptions()));
    ASSERT_NE(root, nullptr);

    // "window" is in the list although its set-up failed later on. "binding" and "/splash" come
    // last because they belong to the root, which is built after the steps have finished.
    EXPECT_EQ(log, (QStringList{"preferences", "boxes", "window", "locale data", "localization", "telemetry",
                                "binding", "/splash"}));
    // The window set-up failed, was logged, and start-up went on.
    EXPECT_TRUE(debugLog.lines().contains(QStringLiteral("window_manager_error")));
    EXPECT_TRUE(debugLog.lines().contains(QStringLiteral("resizing refused")));

    // Arabic, right to left, before the first screen existed.
    ASSERT_TRUE(firstFrame.built);
    EXPECT_EQ(firstFrame.direction, Qt::RightToLeft);
    EXPECT_EQ(firstFrame.dismiss, QString::fromUtf8("إغلاق"));
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    // The alert is part of the root and not of the screen, so this shows that the root's own texts
    // were translated in time too.
    EXPECT_EQ(root->alert()->closeButton()->toolTip(), QString::fromUtf8("إغلاق"));

    // The root fills the window, which carries the title; the registry knows the service.
    EXPECT_EQ(root->parentWidget(), window.get());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillomar POS"));
    EXPECT_EQ(root->navigator().routeStack(), QStringList{"/splash"});
    EXPECT_TRUE(ServiceRegistry::instance().isBuilt<LocalizationService>());
    EXPECT_EQ(StartupServices::current(), services);
}

TEST_F(StartupTest, TheRealSplashShowsTheLogoInTheStoredLanguage)
{
    AppOptions options = recordingOptions();
    options.routes.clear(); // the application's own table
    App *root = runTask(startApplication(window.get(), recordingSteps(), options));
    EXPECT_NE(root->findChild<QWidget *>(QStringLiteral("splash_logo")), nullptr);
    ASSERT_TRUE(LocalizationService::interfaceLocale());
    EXPECT_EQ(LocalizationService::interfaceLocale()->languageCode(), storedLocale);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The screen carries its route as its object name, which shows that the application's own
    // table also starts at the splash.
    EXPECT_EQ(root->navigator().currentScreen()->objectName(), QStringLiteral("/splash"));
}

TEST_F(StartupTest, AFailingStepEndsStartUpBeforeTheRootAndInstallsNoHooks)
{
    struct Case {
        const char *step;
        // Replaces one step in an otherwise complete recording set. The replacement does not log,
        // so the broken step's own name is absent from reached: breaking "boxes" leaves just
        // "preferences".
        std::function<void(StartupOperations &)> breakIt;
        QStringList reached;
    };
    const std::vector<Case> cases{
        {"preferences",
         [](StartupOperations &s) {
             // The co_return after the throw is never executed but makes the lambda a coroutine.
             // The exception is then kept in the task and raised where the task is awaited, as
             // with a real step that fails while running.
             s.openPreferences = [](std::shared_ptr<ProtectedStore>) -> QCoro::Task<> {
                 throw std::runtime_error("preferences failed");
                 co_return;
             };
         },
         {}},
        {"boxes",
         [](StartupOperations &s) {
             s.openBoxDatabase = [](std::shared_ptr<ProtectedStore>) -> QCoro::Task<> {
                 throw std::runtime_error("boxes failed");
                 co_return;
             };
         },
         {"preferences"}},
        {"locale data", [](StartupOperations &s) { s.loadLocaleData = [] { throw std::runtime_error("locale data failed"); }; },
         {"preferences", "boxes", "window"}},
        {"localization",
         [](StartupOperations &s) { s.setUpLocalization = []() -> std::shared_ptr<LocalizationService> { throw std::runtime_error("localization failed"); }; },
         {"preferences", "boxes", "window", "locale data"}},
    };
    for (const Case &c : cases) {
        // The log belongs to the fixture and is shared by the rounds, so lines from the round
        // before have to go.
        log.clear();
        int frameworkCalls = 0;
        Application::current()->setFrameworkErrorHook([&](const FrameworkErrorDetails &) { ++frameworkCalls; });
        StartupOperations steps = recordingSteps();
        c.breakIt(steps);
        EXPECT_THROW(runTask(startApplication(window.get(), steps, recordingOptions())), std::runtime_error) << c.step;
        EXPECT_EQ(log, c.reached) << c.step;
        // The same window serves each round, so a root left behind by one failure would also show
        // up in the next.
        EXPECT_EQ(window->findChild<App *>(), nullptr) << c.step;
        // The hook installed before start-up is still the one in place.
        reportFrameworkError(FrameworkErrorDetails{});
        EXPECT_EQ(frameworkCalls, 1) << c.step;
    }
}

// A reporting service that is running, with receivers that record what reaches them.
// A widget whose mouse handler fails.
class FailingWidget final : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("press failed"); }
};

TEST_F(StartupTest, ErrorHooksReportThroughTheServiceAndThenPassOnToThePreviousHooks)
{
    auto backend = std::make_shared<FakeTelemetryBackend>();
    StartupServices reporting(backend, true);
    // Reporting is checked on a service that is ready, so initialisation has to finish before the
    // hooks are tried.
    runTask(reporting.initialize(true));
    ASSERT_EQ(reporting.state(), TelemetryState::ready);

    QStringList previous;
    // Both earlier hooks must be in place before installErrorReporting(), which passes errors on
    // to the hooks it finds at that moment.
    Application::current()->setFrameworkErrorHook([&](const FrameworkErrorDetails &d) { previous << QStringLiteral("framework ") + d.context; });
    setUncaughtErrorHook([&](std::exception_ptr) { previous << QStringLiteral("engine"); });
    installErrorReporting(reporting);

    // An exception escaping a widget's event handler: reported, then printed as before, and
    // the event counts as not handled.
    FailingWidget widget;
    widget.setObjectName(QStringLiteral("failing"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The qualified call goes straight to QApplication::notify() and past any override in the
    // application class, so the guard under test is the one written here.
    const bool handled = deliverGuarded(&widget, &press, [&] { return qApp->QApplication::notify(&widget, &press); });
    EXPECT_FALSE(handled);

    reportUncaughtError(std::make_exception_ptr(std::runtime_error("lost task")));
    // Lets queued work run before the backend's records are read.
    drainEvents();

    // Filtering keeps other entries of the backend's log out of the comparison. The widget's
    // failure is recorded as a framework error, the lost task as a fatal one.
    EXPECT_EQ(backend->log.filter(QStringLiteral("crash.")),
              (QStringList{QStringLiteral("crash.framework"), QStringLiteral("crash.error fatal uncaught_error_hook")}));
    ASSERT_EQ(backend->frameworkErrors.size(), 1);
    const QString context = backend->frameworkErrors.at(0).context;
    EXPECT_TRUE(context.startsWith(QStringLiteral("while delivering MouseButtonPress to")));
    EXPECT_TRUE(context.contains(QStringLiteral("\"failing\"")));
    ASSERT_EQ(previous.size(), 2);
    // The earlier hook receives the same context text as the service, with nothing added or cut.
    EXPECT_EQ(previous.at(0), QStringLiteral("framework ") + context);
    EXPECT_EQ(previous.at(1), QStringLiteral("engine"));
}

TEST_F(StartupTest, WithoutAnEarlierEngineHookUncaughtErrorsAreStillLogged)
{
    StartupServices reporting;
    // An empty function leaves no hook to pass the error on to, so the line expected below has to
    // come from the reporting hook itself.
    setUncaughtErrorHook({});
    installErrorReporting(reporting);
    test::LogCapture debugLog;
    reportUncaughtError(std::make_exception_ptr(std::runtime_error("lost task")));
    EXPECT_TRUE(debugLog.lines().contains(QStringLiteral("Uncaught error: lost task")));
}

TEST_F(StartupTest, AFailingBindingIsReportedAndTheRootStillComesUp)
{
    class FailingBinding final : public Bindings {
    public:
        void dependencies() override { throw std::runtime_error("row failed"); }
    };
    QStringList reported;
    setUncaughtErrorHook([&](std::exception_ptr) { reported << QStringLiteral("reported"); });
    AppOptions options = recordingOptions();
    options.initialBinding = [] { return std::make_unique<FailingBinding>(); };
    // Built without startApplication(), so the binding fails inside the constructor. The exception
    // goes to the uncaught-error hook instead of the caller, and the constructor carries on to the
    // first route.
    App root(nullptr, options);
    EXPECT_EQ(reported, QStringList{"reported"});
    EXPECT_EQ(root.navigator().currentRoute(), QStringLiteral("/splash"));
}

} // namespace
} // namespace quillomar
