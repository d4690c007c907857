// The program: creates the application object and the main window and hands the window to
// the application library's entry point.
#include "application.h"
#include "main.h"

#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    quillomar::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillomar POS"));
    QApplication::setOrganizationName(QStringLiteral("quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));

    QWidget window;
    window.setGeometry(10, 10, 1280, 720);

    // A smoke run (used by the tests) starts, shows the first frame and quits.
    std::function<void(quillomar::App &)> started;
    if (qEnvironmentVariableIsSet("QUILLOMAR_QUIT_AFTER_START"))
        started = [](quillomar::App &) { QTimer::singleShot(200, qApp, &QApplication::quit); };

    return quillomar::runApplication(window, started);
}
