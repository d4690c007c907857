// The program as it runs on a real X display (Xvfb), where the window system's own events reach
// it: the till's window comes up under the pointer, and the first move onto a button highlights
// it. The test runs itself again on a display of its own, since the other tests run offscreen.
#include "app.h"
#include "features/auth/presentation/sign_in_form.h"
#include "host_main.h"
#include "qt_engine.h"
#include "qt_window_system.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace quillomar::host::test {
namespace {

using quillomar::test::spinUntil;

// Where the run on X ended.
struct FirstMove {
    bool windowExposed = false;
    bool loginFound = false;
    bool highlighted = false;
};

// On X: the program starts as the till does (a first start, so the sign-in page), its window over
// the place where the pointer rests; as soon as the window is on screen the pointer moves once,
// onto "Login".
FirstMove runFirstMoveOntoLogin()
{
    // Inside the window-to-be, left of the sign-in card: on no button.
    QCursor::setPos(QPoint(12, 300));
    FirstMove seen;
    QtWindowSystem windows;
    QtEngineEmbedding engine(windows, [&](App &root) {
        QPointer<QWidget> window = root.window();
        QPointer<SignInForm> form = root.findChild<SignInForm *>();
        QTimer::singleShot(0, window, [&seen, window, form] {
            const auto close = [window] {
                if (window)
                    window->close();
            };
            seen.windowExposed = spinUntil([window] {
                return window && window->windowHandle() && window->windowHandle()->isExposed();
            });
            seen.loginFound = form && form->submitButton() && form->submitButton()->isVisible();
            if (!seen.windowExposed || !seen.loginFound)
                return close();
            QPushButton *login = form->submitButton();
            QCursor::setPos(login->mapToGlobal(login->rect().center()));
            // What the style reads to draw a button highlighted.
            seen.highlighted = spinUntil([login = QPointer<QPushButton>(login)] { return login && login->underMouse(); });
            close();
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(98); });
    guard.start(120000);
    EXPECT_EQ(HostMain(windows, engine), 0);
    EXPECT_EQ(engine.startupFailure(), 0);
    return seen;
}

// Starts Xvfb on a free display; its name, or empty when it could not start.
QString startDisplay(QProcess &display)
{
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    QByteArray number;
    while (!number.contains('\n') && display.waitForReadyRead(60000))
        number += display.readAllStandardOutput();
    return number.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
}

TEST(PointerOnX, TheFirstMoveOntoAButtonRightAfterTheWindowShowsHighlightsIt)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const FirstMove seen = runFirstMoveOntoLogin();
        EXPECT_TRUE(seen.windowExposed) << "the window never came on screen";
        EXPECT_TRUE(seen.loginFound) << "the first start shows no sign-in button";
        EXPECT_TRUE(seen.highlighted) << "the first move onto the button did not highlight it";
        return;
    }
    // Xvfb comes with the project's packages (scripts/install.sh).
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is missing";
    QProcess display;
    const QString displayName = startDisplay(display);
    ASSERT_FALSE(displayName.isEmpty()) << "Xvfb did not start";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    // A back-end that is not there: the sign-in page needs none.
    environment.insert(QStringLiteral("QUILLOMAR_API_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PointerOnX.TheFirstMoveOntoAButtonRightAfterTheWindowShowsHighlightsIt")});
    const bool ended = run.waitForFinished(180000);
    if (!ended)
        run.kill();
    const QByteArray output = run.readAll();
    display.kill();
    display.waitForFinished(10000);
    ASSERT_TRUE(ended) << "the run on X did not end:\n" << output.constData();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(run.exitCode(), 0) << output.constData();
}

} // namespace
} // namespace quillomar::host::test
