#include "shell_fixture.h"

#include "utils/ui_window_manager.h"

#include <QWidget>

#include <stdexcept>

namespace quillomar {
namespace {

using test::LogCapture;
using test::runTask;

// Records every call; answers isMaximized as told and fails at the named step.
class FakeWindowPlugin final : public WindowManagerPlugin {
public:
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
        if (name.startsWith(failAt) && !failAt.isEmpty())
            throw std::runtime_error(("cannot " + name).toStdString());
        calls << name;
    }
};

TEST(WindowSetUp, MaximisesOnlyWhenThePlatformDoesNotSayItIsMaximised)
{
    struct Case {
        std::optional<bool> answer;
        bool maximizes;
    };
    for (const Case &c : {Case{true, false}, Case{false, true}, Case{std::nullopt, true}}) {
        FakeWindowPlugin plugin;
        plugin.maximizedAnswer = c.answer;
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
        LogCapture log;
        EXPECT_NO_THROW(runTask(UIWindowManager().setup(plugin))) << failAt.toStdString();
        const QStringList lines = log.lines();
        const qsizetype at = lines.indexOf(QStringLiteral("window_manager_error"));
        ASSERT_GE(at, 0) << failAt.toStdString();
        ASSERT_LT(at + 1, lines.size());
        EXPECT_TRUE(lines.at(at + 1).startsWith(QStringLiteral("cannot ") + failAt)) << lines.at(at + 1).toStdString();
        EXPECT_FALSE(plugin.calls.contains(QStringLiteral("maximize")));
    }
}

TEST(WindowSetUp, QtWindowComesUpResizableAt1920By1080AndMaximised)
{
    QWidget window;
    window.setFixedSize(300, 200);
    QtWindowManagerPlugin plugin(&window);
    runTask(UIWindowManager().setup(plugin));
    EXPECT_EQ(window.size(), QSize(1920, 1080));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    // Setting it up again leaves the maximised window as it is.
    runTask(UIWindowManager().setup(plugin));
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
}

TEST(WindowSetUp, AMissingWindowIsLoggedNotRaised)
{
    auto *window = new QWidget;
    QtWindowManagerPlugin plugin(window);
    delete window;
    LogCapture log;
    EXPECT_NO_THROW(runTask(UIWindowManager().setup(plugin)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("window_manager_error")));
}

} // namespace
} // namespace quillomar
