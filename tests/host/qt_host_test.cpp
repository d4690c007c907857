// The host over this build's window system (Qt top-level widgets): the main window where it
// always was, its content filling it, and closing it ending the loop with 0.
#include "app.h"
#include "engine_window.h"
#include "host_main.h"
#include "qt_engine.h"
#include "qt_window_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quillomar::host::test {
namespace {

// These tests run the host's window code on real Qt widgets. The first classes stand in for the
// engine: the embedding builds a controller, the controller makes a bare widget and has the window
// system adopt it, and the view reports the handle that comes back. The embedding's content
// pointer lets a test see that widget and notice its deletion. Later cases run the real
// application through HostMain, then check focus, repainting, an early quit and the command line.
// A QApplication must exist before any of them builds a widget.
class QtTestEngine final : public Engine {
public:
    void reloadSystemFonts() override {}
    PluginRegistrar *registrarForPlugin(std::string_view) override { return &registrar_; }

private:
    PluginRegistrar registrar_;
};

class QtTestView final : public EngineView {
public:
    NativeHandle handle = 0;
    NativeHandle nativeWindow() const override { return handle; }
};

class QtTestController final : public ViewController {
public:
    // The caller's pointer and content_ both track the one new widget, which starts without a
    // parent. The handle from adopt is kept in view_, as the destructor needs it again.
    QtTestController(QtWindowSystem &system, QPointer<QWidget> &content)
        : system_(system)
    {
        content = content_ = new QWidget;
        view_.handle = system.adopt(content_);
    }
    // The handle is given up while the view still holds it. If the parent frame has already
    // deleted the widget, content_ is null and the delete does nothing, so the widget is never
    // deleted twice.
    ~QtTestController() override
    {
        system_.forget(view_.handle);
        delete content_.data();
    }
    Engine *engine() override { return &engine_; }
    EngineView *view() override { return &view_; }
    std::optional<MessageResult> handleTopLevelMessage(NativeHandle, Message, FirstParam, SecondParam) override
    {
        return std::nullopt;
    }

private:
    // Held by reference and used in the destructor, so the window system must outlive the
    // controller; the tests declare it first for that reason.
    QtWindowSystem &system_;
    QtTestEngine engine_;
    QtTestView view_;
    QPointer<QWidget> content_;
};

class QtTestEmbedding final : public EngineEmbedding {
public:
    explicit QtTestEmbedding(QtWindowSystem &system)
        : system_(system)
    {
    }
    // Set by the controller's constructor and null again as soon as the widget is deleted, whoever
    // deletes it.
    QPointer<QWidget> content;
    std::unique_ptr<ViewController> createViewController(int, int, const EngineProject &) override
    {
        return std::make_unique<QtTestController>(system_, content);
    }
    // At 96 the scale is 1, so a window asked for at 10, 10 with 1280 by 720 is expected at
    // exactly that geometry.
    int monitorDpi(MonitorHandle) override { return 96; }
    void resynchroniseOutputStreams() override {}

private:
    QtWindowSystem &system_;
};

TEST(QtHost, TheMainWindowKeepsItsPlaceItsContentFillsItAndClosingEndsTheLoopWithZero)
{
    QtWindowSystem system;
    QtTestEmbedding embedding(system);
    QPointer<QWidget> topLevel;
    QSize contentAtClose;
    bool contentGoneAtClose = false;
    // Queued before the window exists; it runs once events are processed, by which time Open has
    // made the content. Without content it exits with 99, which fails the check for 0.
    QTimer::singleShot(0, [&] {
        topLevel = embedding.content ? embedding.content->window() : nullptr;
        if (!topLevel)
            return QCoreApplication::exit(99);
        // The application shows the window once its first screen is in it.
        topLevel->show();
        topLevel->resize(900, 500);
        // Lets the new size reach the content before it is read; after close there is no widget
        // left to measure.
        QApplication::processEvents();
        contentAtClose = embedding.content->size();
        topLevel->close();
        // Read with no event processing after close, so a deletion merely queued for later would
        // not pass.
        contentGoneAtClose = embedding.content.isNull();
    });
    // Never hang on a loop that failed to end.
    QTimer guard;
    guard.setSingleShot(true);
    // 98 differs from the 99 above, so the loop's result tells a timeout from missing content.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(98); });
    guard.start(10000);

    {
        // The enclosing block destroys this object before the window count and the class
        // registration are checked below.
        EngineWindow window(system, embedding, EngineProject {"data", {}});
        ASSERT_TRUE(window.Open(mainWindowTitle, {10, 10}, {1280, 720}));
        QWidget *frame = system.widget(window.nativeWindow());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->geometry(), QRect(10, 10, 1280, 720));
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quillomar"));
        ASSERT_TRUE(embedding.content);
        EXPECT_EQ(embedding.content->parentWidget(), frame);
        // Set before the loop starts, because the close happens inside it.
        window.SetQuitWhenClosed(true);
        EXPECT_EQ(system.runMessageLoop(), 0);
        // The handle is already 0 while the window object itself still lives.
        EXPECT_EQ(window.nativeWindow(), 0u);
    }
    EXPECT_EQ(contentAtClose, QSize(900, 500));
    EXPECT_TRUE(contentGoneAtClose) << "the engine's view outlived its window";
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
    EXPECT_FALSE(WindowClassRegistry::instance().registered);
}

// The program as it runs: the application starts inside the main window's content, the main
// window (not the content alone) is shown, and closing it ends the program with 0 after the
// application went with its window.
TEST(QtHost, TheApplicationRunsInsideTheMainWindowUntilItIsClosed)
{
    QtWindowSystem windows;
    QPointer<App> root;
    QString contentName;
    bool mainWindowShown = false;
    QString title;
    // Everything is copied out here because the widgets are gone when HostMain returns. The window
    // must also differ from the application's parent: content shown on its own would be its own
    // top-level window. The close is queued so that this callback returns before the application
    // is destroyed.
    QtEngineEmbedding engine(windows, [&](App &started) {
        root = &started;
        contentName = started.parentWidget() ? started.parentWidget()->objectName() : QString();
        QWidget *mainWindow = started.window();
        mainWindowShown = mainWindow->isVisible() && mainWindow != started.parentWidget();
        title = mainWindow->windowTitle();
        QTimer::singleShot(0, mainWindow, [mainWindow] { mainWindow->close(); });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(98); });
    guard.start(30000);

    EXPECT_EQ(HostMain(windows, engine), 0);
    EXPECT_EQ(engine.startupFailure(), 0);
    EXPECT_EQ(contentName, QStringLiteral("engine_view"));
    EXPECT_TRUE(mainWindowShown);
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(root.isNull()) << "the application outlived its window";
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
}

TEST(QtHost, ActivatingTheWindowLeavesTheFocusOnTheControlInsideItsContent)
{
    QtWindowSystem system;
    QtTestEmbedding embedding(system);
    EngineWindow window(system, embedding, EngineProject {"data", {}});
    ASSERT_TRUE(window.Open(mainWindowTitle, {10, 10}, {1280, 720}));
    ASSERT_TRUE(embedding.content);
    auto *field = new QLineEdit(embedding.content);
    QWidget *frame = system.widget(window.nativeWindow());
    frame->show();
    // Qt moves the application's focus only within the active window, so this comes before
    // setFocus.
    QApplication::setActiveWindow(frame);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    system.send(window.nativeWindow(), Message::Activate);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Counts its paints: it stands for the application's screen inside the main window's content.
class PaintCount final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    // Draws nothing. QWidget's default focus handlers update the whole widget, and a child lying
    // over it is painted again too, which is what this counts.
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The content takes the focus each time the main window is activated and loses it to an overlay's
// field; neither may repaint the screen inside it. A plain widget in its place does (the check
// that the case can show the fault).
TEST(QtHost, TheContentRepaintsNothingWhenItTakesOrLosesTheFocus)
{
    const struct {
        const char *content;
        bool repaints;
        std::function<QWidget *(QWidget *)> make;
    } cases[] = {
        {"plain widget", true, [](QWidget *parent) { return new QWidget(parent); }},
        {"engine content", false, [](QWidget *parent) { return new EngineContentWidget(parent); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        QWidget frame;
        frame.resize(400, 300);
        QWidget *content = c.make(&frame);
        content->setGeometry(0, 0, 400, 300);
        content->setFocusPolicy(Qt::StrongFocus);
        auto *screen = new PaintCount(content);
        screen->setGeometry(0, 0, 400, 200);
        auto *field = new QLineEdit(content);
        // Placed at 250 to 280, below the screen's 0 to 200, so the field's own drawing does not
        // add to the count.
        field->setGeometry(0, 250, 400, 30);
        frame.show();
        QApplication::setActiveWindow(&frame);
        const QDeadlineTimer deadline(10000);
        while (screen->paints == 0 && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GT(screen->paints, 0) << "the window never drew";
        // Drops the paints of the first showing, leaving only those caused by the two focus
        // changes.
        screen->paints = 0;

        content->setFocus(Qt::ActiveWindowFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(content->hasFocus());
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
        // One count covers both gaining and losing the focus: above 0 for the plain widget,
        // exactly 0 for the engine content.
        EXPECT_EQ(screen->paints > 0, c.repaints) << screen->paints << " paints";
    }
}

TEST(QtHost, AQuitPostedBeforeTheLoopEndsItAtOnce)
{
    QtWindowSystem system;
    // A code other than 0 shows that the posted value itself comes back from the loop.
    system.postQuitMessage(3);
    EXPECT_EQ(system.runMessageLoop(), 3);
}

TEST(QtHost, TheCommandLineSplitsBackIntoTheProgramsArguments)
{
    QtWindowSystem system;
    const auto split = splitCommandLine(system.commandLine());
    ASSERT_TRUE(split);
    QStringList arguments;
    for (const std::u16string &argument : *split)
        arguments << QString::fromStdU16String(argument);
    // The whole list is compared, program name included, so a lost, merged or reordered argument
    // fails.
    EXPECT_EQ(arguments, QCoreApplication::arguments());
}

} // namespace
} // namespace quillomar::host::test
