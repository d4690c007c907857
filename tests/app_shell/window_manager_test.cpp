/*
 * Checks the window set-up against a recording plug-in and against real Qt windows, then the
 * helpers that fit a window to its screen and ready it for its first frame.
 * UIWindowManager::setup() takes a plug-in through its steps in a fixed order; a step that throws
 * is logged and ends the sequence without the exception reaching the caller. The tests with real
 * windows compare with the available area of whatever screen they run on, not with fixed screen
 * sizes.
 */
#include "shell_fixture.h"

#include "utils/ui_window_manager.h"

#include <QFuture>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace quillomar {
namespace {

using test::LogCapture;
using test::runTask;

// Records every call; answers isMaximized as told and fails at the named step.
class FakeWindowPlugin final : public WindowManagerPlugin {
public:
    // Empty stands for a platform that gives no answer. The default, false, lets the sequence go
    // on to maximize(), which the failure test needs in order to reach that step.
    std::optional<bool> maximizedAnswer = false;
    QString failAt;
    QStringList calls;

    void ensureInitialized() override { step(QStringLiteral("init")); }
    void setResizable(bool resizable) override { step(resizable ? QStringLiteral("resizable") : QStringLiteral("fixed")); }
    void setSize(QSize size) override { step(QStringLiteral("size %1x%2").arg(size.width()).arg(size.height())); }
    std::optional<bool> isMaximized() override
    {
        step(QStringLiteral("isMaximized"));
        return maximizedAnswer;
    }
    void maximize() override { step(QStringLiteral("maximize")); }

private:
    void step(const QString &name)
    {
        // Matching by prefix lets "size" stand for "size 1920x1080". Any string starts with an
        // empty one, so without the second condition a plug-in with no failure set would throw at
        // its first step.
        if (name.startsWith(failAt) && !failAt.isEmpty())
            throw std::runtime_error(("cannot " + name).toStdString());
        // Reached only by a step that succeeds; a failing step leaves no entry.
        calls << name;
    }
};

TEST(WindowSetUp, MaximisesOnlyWhenThePlatformDoesNotSayItIsMaximised)
{
    struct Case {
        std::optional<bool> answer;
        bool maximizes;
    };
    // Just a definite true skips maximising. No answer is treated like false, so the window is
    // maximised rather than left at its plain size.
    for (const Case &c : {Case{true, false}, Case{false, true}, Case{std::nullopt, true}}) {
        FakeWindowPlugin plugin;
        plugin.maximizedAnswer = c.answer;
        // The temporary manager lives until the end of this statement, and runTask() has finished
        // the task by then.
        runTask(UIWindowManager().setup(plugin));
        QStringList expected{QStringLiteral("init"), QStringLiteral("resizable"), QStringLiteral("size 1920x1080"),
                             QStringLiteral("isMaximized")};
        if (c.maximizes)
            expected << QStringLiteral("maximize");
        EXPECT_EQ(plugin.calls, expected) << (c.answer ? int(*c.answer) : -1);
    }
}

TEST(WindowSetUp, AFailingStepIsLoggedAndEndsOnlyTheWindowSetUp)
{
    for (const QString &failAt : {QStringLiteral("init"), QStringLiteral("size"), QStringLiteral("isMaximized"),
                                  QStringLiteral("maximize")}) {
        FakeWindowPlugin plugin;
        plugin.failAt = failAt;
        // A new capture for each round, so a line from an earlier failure cannot satisfy the
        // checks.
        LogCapture log;
        EXPECT_NO_THROW(runTask(UIWindowManager().setup(plugin))) << failAt.toStdString();
        const QStringList lines = log.lines();
        const qsizetype at = lines.indexOf(QStringLiteral("window_manager_error"));
        ASSERT_GE(at, 0) << failAt.toStdString();
        ASSERT_LT(at + 1, lines.size());
        // The exception's text follows directly after the marker line. For "size" it reads "cannot
        // size 1920x1080", hence the comparison by prefix.
        EXPECT_TRUE(lines.at(at + 1).startsWith(QStringLiteral("cannot ") + failAt)) << lines.at(at + 1).toStdString();
        // Steps after the failing one must not run. This also holds when maximize() itself fails,
        // since a failing step is not recorded.
        EXPECT_FALSE(plugin.calls.contains(QStringLiteral("maximize")));
    }
}

TEST(WindowSetUp, QtWindowComesUpResizableAt1920By1080WithinItsScreenAndMaximised)
{
    QWidget window;
    // A fixed size sets both the minimum and the maximum to 300 by 200, so the set-up has to lift
    // these limits before its own size can take effect.
    window.setFixedSize(300, 200);
    QtWindowManagerPlugin plugin(&window);
    runTask(UIWindowManager().setup(plugin));
    // boundedTo() takes the smaller value of each dimension: with 1024 by 768 available, 1920 by
    // 1080 becomes 1024 by 768.
    EXPECT_EQ(window.size(), QSize(1920, 1080).boundedTo(window.screen()->availableGeometry().size()));
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit.
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    // Setting it up again leaves the maximised window as it is.
    runTask(UIWindowManager().setup(plugin));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
}

// The test platform's screen is smaller than the design's window, as a 1024 by 768 screen is.
TEST(WindowSetUp, AWindowLargerThanItsScreenIsBroughtWithinIt)
{
    struct Case {
        const char *what;
        QRect geometry;
        QSize contentMinimum;
    };
    const Case cases[] = {
        {"too large, placed at the origin", {0, 0, 1920, 1080}, {0, 0}},
        {"title bar above the screen", {200, -300, 400, 300}, {0, 0}},
        {"off to the right and below", {5000, 4000, 400, 300}, {0, 0}},
        {"content whose minimum exceeds the screen", {10, 10, 640, 480}, {2400, 1500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setGeometry(c.geometry);
        // A size of 0 by 0 counts as empty, so the first three cases get no content.
        if (!c.contentMinimum.isEmpty()) {
            auto *layout = new QVBoxLayout(&window);
            auto *content = new QWidget;
            content->setMinimumSize(c.contentMinimum);
            layout->addWidget(content);
            // Applies the layout at once, which gives the window the content's minimum of 2400 by
            // 1500. A window cannot shrink below its minimum, so fitToScreen() has to lower that
            // as well as the size.
            layout->activate();
        }
        fitToScreen(window);
        const QRect available = window.screen()->availableGeometry();
        EXPECT_LE(window.minimumWidth(), available.width());
        EXPECT_LE(window.minimumHeight(), available.height());
        // Before the window is shown no frame is known, and this is the same as its plain
        // geometry.
        EXPECT_TRUE(available.contains(window.frameGeometry())) << "the whole window, title bar first, on screen";

        // Once shown, the window manager's frame counts as well.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        fitToScreen(window);
        EXPECT_TRUE(available.contains(window.frameGeometry())) << "with its frame";
    }
}

// The memory of a window's first frame is readied before it is shown; the window then shows and
// draws as any other, and one that goes while it is being readied goes without harm.
TEST(WindowSetUp, AWindowReadiedForItsFirstFrameShowsAsAnyOther)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    // A colour that a default palette would hardly give, so finding it in the middle shows that
    // the window painted its own background over the readied memory.
    palette.setColor(QPalette::Window, Qt::darkCyan);
    window.setPalette(palette);
    const QSize size = maximizedSize(window);
    ASSERT_FALSE(size.isEmpty());
    QFuture<void> ready = prepareFirstFrame(window, size);
    // Waiting here puts the whole preparation before show(), which is the order being tested.
    ready.waitForFinished();
    window.resize(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    const QImage drawn = window.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::darkCyan));

    // Large enough for the store's memory to go back to the system with it.
    for (int i = 0; i < 3; ++i) {
        auto *going = new QWidget;
        // The future is dropped and the widget deleted straight away, so the preparation may still
        // be running and must not need the widget any more. At four bytes a pixel, 4000 by 3000
        // comes to 48 million bytes.
        prepareFirstFrame(*going, QSize(4000, 3000));
        delete going;
    }
}

TEST(WindowSetUp, AWindowThatIsNoTopLevelHiddenOneOrHasNoSizeIsNotReadied)
{
    QWidget shown;
    shown.show();
    QWidget parent;
    auto *child = new QWidget(&parent);
    QWidget unsized;
    const struct {
        const char *what;
        QWidget *window;
        QSize size;
    } cases[] = {
        {"shown already", &shown, {400, 300}},
        {"a child", child, {400, 300}},
        {"no size", &unsized, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal still returns a finished future, so a caller can wait on the result without
        // asking whether there was anything to do.
        EXPECT_TRUE(prepareFirstFrame(*c.window, c.size).isFinished());
    }
    // Qt sets this attribute once a widget has its native window, so a refused widget must not
    // have been given one. The window shown above has it already from show() and is left out.
    EXPECT_FALSE(child->testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(unsized.testAttribute(Qt::WA_WState_Created));
}

TEST(WindowSetUp, AMissingWindowIsLoggedNotRaised)
{
    auto *window = new QWidget;
    QtWindowManagerPlugin plugin(window);
    // The plug-in was given the window while it existed and now outlives it, so it has to notice
    // the loss by itself when the set-up calls it.
    delete window;
    LogCapture log;
    EXPECT_NO_THROW(runTask(UIWindowManager().setup(plugin)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("window_manager_error")));
}

} // namespace
} // namespace quillomar
