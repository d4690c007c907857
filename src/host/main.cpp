// The program: creates the application object and the main window and hands the window to
// the application library's entry point.
#include "app_main.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillomar POS"));
    QApplication::setOrganizationName(QStringLiteral("quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillomar POS"));
    window.setGeometry(10, 10, 1280, 720);
    quillomar::runApplication(&window);
    window.show();

    // A smoke run (used by the tests) starts, shows the first frame and quits.
    if (qEnvironmentVariableIsSet("QUILLOMAR_QUIT_AFTER_START"))
        QTimer::singleShot(200, &app, &QApplication::quit);

    return app.exec();
}
