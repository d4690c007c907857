// The program: creates the application object and runs the host over Qt's windows, with the
// application library as its engine.
#include "application.h"
#include "host_main.h"
#include "qt_engine.h"
#include "qt_window_system.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    quillomar::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillomar POS"));
    QApplication::setOrganizationName(QStringLiteral("quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));

    // A smoke run (used by the tests) starts, shows the first frame and quits: after the number
    // of milliseconds the variable gives (wherever the start then stands), 200 when it gives
    // none.
    // A benchmark of the start (QUILLOMAR_FIRST_FRAME_MARK set) reads a line on the error stream
    // when the first frame is in the window.
    std::function<void(quillomar::App &)> started;
    const bool markFirstFrame = qEnvironmentVariableIsSet("QUILLOMAR_FIRST_FRAME_MARK");
    if (qEnvironmentVariableIsSet("QUILLOMAR_QUIT_AFTER_START") || markFirstFrame) {
        bool given = false;
        const int delay = qEnvironmentVariableIntValue("QUILLOMAR_QUIT_AFTER_START", &given);
        const bool quit = qEnvironmentVariableIsSet("QUILLOMAR_QUIT_AFTER_START");
        started = [delay = given && delay >= 0 ? delay : 200, quit, markFirstFrame](quillomar::App &) {
            if (markFirstFrame) {
                std::fputs("QUILLOMAR_FIRST_FRAME\n", stderr);
                std::fflush(stderr);
            }
            if (quit)
                QTimer::singleShot(delay, qApp, &QApplication::quit);
        };
    }

    // Both go before the application object does.
    quillomar::host::QtWindowSystem windows;
    quillomar::host::QtEngineEmbedding engine(windows, std::move(started));
    const int code = quillomar::host::HostMain(windows, engine);
    return engine.startupFailure() != 0 ? engine.startupFailure() : code;
}
