// The program: creates the application object and runs the host over Qt's windows, with the
// application library as its engine.
#include "app.h"
#include "application.h"
#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "host_main.h"
#include "navigation/navigator.h"
#include "qt_engine.h"
#include "qt_window_system.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

void printMark(const char *line)
{
    std::fputs(line, stderr);
    std::fflush(stderr);
}

// Runs `reached` once the sales screen's catalogue has drawn tiles: after the paint of its grid
// returns, when that frame has been handed to the window system.
class SalesFrameWatch final : public QObject {
public:
    SalesFrameWatch(std::function<void()> reached, QObject *parent) : QObject(parent), reached_(std::move(reached)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || done_)
            return false;
        const auto *grid = qobject_cast<const quillomar::ProductGrid *>(watched->parent());
        if (grid && grid->viewport() == watched && grid->count() > 0) {
            done_ = true;
            QTimer::singleShot(0, this, [this] {
                qApp->removeEventFilter(this);
                reached_();
            });
        }
        return false;
    }

private:
    std::function<void()> reached_;
    bool done_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    quillomar::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillomar POS"));
    QApplication::setOrganizationName(QStringLiteral("quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));

    // A smoke run (QUILLOMAR_QUIT_AFTER_START, used by the tests) starts, shows the first frame
    // and quits: after the number of milliseconds the variable gives (wherever the start then
    // stands), 200 when it gives none.
    // A benchmark of the start (QUILLOMAR_FIRST_FRAME_MARK set) reads a line on the error stream
    // when the window shows ("QUILLOMAR_FIRST_FRAME" and the route of the page it shows) and
    // another when the sales screen has drawn its catalogue's tiles ("QUILLOMAR_SALES_FRAME");
    // with both variables, the quit's delay counts from the sales screen's frame.
    const bool quit = qEnvironmentVariableIsSet("QUILLOMAR_QUIT_AFTER_START");
    const bool mark = qEnvironmentVariableIsSet("QUILLOMAR_FIRST_FRAME_MARK");
    bool given = false;
    const int delay = qEnvironmentVariableIntValue("QUILLOMAR_QUIT_AFTER_START", &given);
    const auto quitLater = [delay = given && delay >= 0 ? delay : 200] {
        QTimer::singleShot(delay, qApp, &QApplication::quit);
    };
    std::function<void(quillomar::App &)> started;
    if (quit || mark) {
        started = [quit, mark, quitLater](quillomar::App &root) {
            if (mark)
                printMark(("QUILLOMAR_FIRST_FRAME " + root.navigator().currentRoute() + "\n").toUtf8().constData());
            else if (quit)
                quitLater();
        };
    }
    if (mark) {
        app.installEventFilter(new SalesFrameWatch(
            [quit, quitLater] {
                printMark("QUILLOMAR_SALES_FRAME\n");
                if (quit)
                    quitLater();
            },
            &app));
    }

    // Both go before the application object does.
    quillomar::host::QtWindowSystem windows;
    quillomar::host::QtEngineEmbedding engine(windows, std::move(started));
    const int code = quillomar::host::HostMain(windows, engine);
    return engine.startupFailure() != 0 ? engine.startupFailure() : code;
}
