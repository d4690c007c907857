// quillomar-backend: a local back-end with a sample business, for trying the application on a
// machine without the real one. It listens on 127.0.0.1 only.
//
//   quillomar-backend [--port 8765] [--db FILE] [--products 300] [--user cashier] [--password TEXT]
//                     [--session-days 30] [--parent-pid PID]
//
// The first line it prints is "QUILLOMAR_API_ORIGIN=http://127.0.0.1:<port>", for scripts that
// start it on any free port (--port 0); the sample sign-in follows.

#include "backend/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>

#include <cstdio>
#include <exception>

// The exit code is 2 for a number option out of range, 1 when the back-end cannot start, and
// otherwise what the event loop returns, which is 0 after quit().
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Both names have to be set before the default of --db is built below, because AppDataLocation
    // is made up from them.
    QCoreApplication::setOrganizationName(QStringLiteral("quillomar"));
    QCoreApplication::setApplicationName(QStringLiteral("quillomar-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local back-end serving a sample business over 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("8765"));
    const QCommandLineOption db(
        QStringLiteral("db"), QStringLiteral("The SQLite file that holds the business."), QStringLiteral("file"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("backend.sqlite")));
    const QCommandLineOption products(QStringLiteral("products"),
                                      QStringLiteral("Products of the catalogue made for a new file (e.g. 100000)."),
                                      QStringLiteral("count"), QStringLiteral("300"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name of the sample sign-in (new file)."),
                                  QStringLiteral("name"), QStringLiteral("cashier"));
    // This option has no default value, only a help text that names one: without --password,
    // value() is empty and goes into the options like that.
    const QCommandLineOption password(
        QStringLiteral("password"),
        QStringLiteral("Password of the sample sign-in (the file keeps a salted hash of it; default \"%1\").")
            .arg(QString::fromLatin1(quillomar::backend::LocalBackend::defaultPassword)),
        QStringLiteral("text"));
    const QCommandLineOption sessionDays(QStringLiteral("session-days"),
                                         QStringLiteral("Days a sign-in session lasts (demo sessions: 3 days)."),
                                         QStringLiteral("days"), QStringLiteral("30"));
    const QCommandLineOption parentPid(QStringLiteral("parent-pid"),
                                       QStringLiteral("End when this process ends (the script that started it)."),
                                       QStringLiteral("pid"));
    parser.addOptions({port, db, products, user, password, sessionDays, parentPid});
    // process() handles --help and unknown options by printing a text and ending the program, so
    // the code below runs only for a command line that could be parsed.
    parser.process(app);

    bool portOk = false;
    // A text that is no number, such as "abc", gives 0 here, and 0 is a port with a meaning of its
    // own; only portOk tells the two apart.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool countOk = false;
    const int productCount = parser.value(products).toInt(&countOk);
    // The upper bound matters for the cast to quint16 further down: 65536 would wrap round to 0
    // and silently ask for any free port.
    if (!portOk || portNumber > 65535) {
        std::fprintf(stderr, "--port must be a number from 0 to 65535.\n");
        return 2;
    }
    // Text that cannot be read as an int, or that is too large for one, clears countOk, so the
    // range is checked on a real number only.
    if (!countOk || productCount < 1 || productCount > 1000000) {
        std::fprintf(stderr, "--products must be a number from 1 to 1000000.\n");
        return 2;
    }
    bool daysOk = false;
    const int days = parser.value(sessionDays).toInt(&daysOk);
    if (!daysOk || days < 1 || days > 3650) {
        std::fprintf(stderr, "--session-days must be a number from 1 to 3650.\n");
        return 2;
    }

    quillomar::backend::LocalBackendOptions options;
    options.databasePath = parser.value(db);
    options.port = quint16(portNumber);
    options.productCount = productCount;
    options.username = parser.value(user).toStdString();
    options.password = parser.value(password).toStdString();
    options.sessionDays = days;
    // The program's own data folder holds the business and its sign-ins: its owner's only (a
    // folder given with --db is left as the user set it).
    if (!parser.isSet(db)) {
        // The three owner flags amount to mode 0700. The execute flag is needed as well, since
        // without it the owner could not open files in the folder.
        const QString folder = QFileInfo(options.databasePath).absolutePath();
        if (QDir(folder).exists())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // An exception during the start ends as one line on the error output and exit code 1 instead
    // of an abort.
    try {
        quillomar::backend::LocalBackend backend(options);
        if (!backend.listen()) {
            std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u (is another back-end running?).\n", portNumber);
            return 1;
        }
        // With --port 0 the real port is known only once the back-end listens, so the origin is
        // asked for after listen() and not put together from portNumber. The byte array has a name
        // so that constData() stays valid for the prints below.
        const QByteArray origin = backend.origin().toString().toUtf8();
        std::printf("QUILLOMAR_API_ORIGIN=%s\n", origin.constData());
        std::printf("Quillomar local back-end on %s (base address %s/public/), 127.0.0.1 only\n", origin.constData(),
                    origin.constData());
        // The temporary made by toUtf8() lives until the whole printf statement is done, so its
        // constData() may be used here directly.
        std::printf("  data file: %s%s\n", QDir::toNativeSeparators(options.databasePath).toUtf8().constData(),
                    backend.seededNow() ? " (new sample business)" : "");
        std::printf("  catalogue: %lld products\n", static_cast<long long>(backend.productCount()));
        // An empty password() means there is none to show, so the user is pointed to the one given
        // before.
        if (!backend.password().empty())
            std::printf("  sample sign-in: user name \"%s\", password \"%s\"\n", backend.username().c_str(),
                        backend.password().c_str());
        else
            std::printf("  sample sign-in: user name \"%s\", the password given with --password before\n",
                        backend.username().c_str());
        std::printf("  terms page: %s%s\n", origin.constData(), quillomar::backend::LocalBackend::termsPath);
        // Output to a pipe is buffered in blocks: without the flush, a script waiting for the
        // origin would get nothing while exec() runs.
        std::fflush(stdout);
        // Started for one run of the application: end with the script that started it, even
        // when that script could not stop us itself.
        QTimer parentWatch;
        // Without --parent-pid the timer is left unstarted, and the program runs until something
        // else ends it.
        if (parser.isSet(parentPid)) {
            const qint64 pid = parser.value(parentPid).toLongLong();
            // Signal 0 delivers nothing and only asks whether the process can be signalled. The
            // test for pid <= 0 comes first because kill() takes 0 as the caller's own process
            // group and would succeed. An unreadable --parent-pid becomes 0 and so ends the
            // program at the first tick, a second after the start.
            QObject::connect(&parentWatch, &QTimer::timeout, &app, [pid] {
                if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
                    QCoreApplication::quit();
            });
            parentWatch.start(1000);
        }
        // The back-end and the timer are locals of this block, so they live exactly as long as the
        // event loop needs them.
        return app.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quillomar-backend: %s\n", error.what());
        return 1;
    }
}
