// Start-up over real stores that cannot be used: each failure ends start-up with a message that
// says what happened and what to do, and nothing already stored is lost.
#include "binding/box_table.h"
#include "shell_fixture.h"

#include "app.h"
#include "main.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "service/telemetry/startup_services.h"
#include "single_instance.h"
#include "startup_failure.h"
#include "support/files.h"
#include "utils/ui_window_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace quillomar {
namespace {

using test::fileBytes;
using test::runTask;
using test::unixMode;

// The permission cases need an account that file modes apply to: a test run as root takes the
// unprivileged "nobody" for their duration.
constexpr uid_t kOrdinaryUser = 65534;

bool runsAsRoot()
{
    // The effective user counts, so this answers false while an AsOrdinaryUser is active, even in
    // a run started as root.
    return ::geteuid() == 0;
}

// Hands a folder and everything in it to the ordinary user (when running as root).
void giveToOrdinaryUser(const QString &path)
{
    if (!runsAsRoot())
        return;
    // The folder itself is changed first because the iterator below yields only what lies inside
    // it.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOrdinaryUser, kOrdinaryUser), 0);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), kOrdinaryUser, kOrdinaryUser), 0);
}

// Drops root for the length of a scope. Only the effective user changes, so the destructor can
// still go back to 0.
class AsOrdinaryUser {
public:
    // Stays false when the run is not root or the switch fails, and the destructor then has
    // nothing to undo.
    AsOrdinaryUser() : active_(runsAsRoot() && ::seteuid(kOrdinaryUser) == 0) {}
    ~AsOrdinaryUser()
    {
        if (active_)
            EXPECT_EQ(::seteuid(0), 0);
    }

private:
    bool active_;
};

// Satisfies start-up's window steps without touching a real window, so the tests depend on the
// stores alone.
class QuietWindowPlugin final : public WindowManagerPlugin {
public:
    void ensureInitialized() override {}
    void setResizable(bool) override {}
    void setSize(QSize) override {}
    std::optional<bool> isMaximized() override { return false; }
    void maximize() override {}
};

// Runs the real start-up sequence with its preference file and database under a temporary folder.
// A test prepares that folder, calls startUp() and looks at the error it returns.
class StartupFailureTest : public test::ShellTest {
protected:
    void TearDown() override
    {
        // The window goes first, so that whatever start-up placed in it is gone before the
        // database closes and the services are deleted.
        window.reset();
        PosBoxManager::closeDatabase();
        // Still null when start-up ended before it created the services, and deleting null does
        // nothing.
        delete services;
        ShellTest::TearDown();
    }

    QString preferenceFolder() const { return dir.filePath(QStringLiteral("cache")); }
    QString databaseFolder() const { return dir.filePath(QStringLiteral("db")); }
    QString databaseFile() const { return QDir(databaseFolder()).filePath(PosBoxManager::kDatabaseFileName); }

    // The real preference file and box database, in this test's folder.
    StartupOperations realStoreSteps()
    {
        StartupOperations steps;
        // The protected store stays in memory, so the preference folder and the database folder
        // are the only stores a test can spoil on disk.
        steps.openProtectedStore = []() -> QCoro::Task<std::shared_ptr<ProtectedStore>> {
            co_return std::make_shared<InMemoryProtectedStore>();
        };
        steps.openPreferences = [this](std::shared_ptr<ProtectedStore> protectedStore) -> QCoro::Task<> {
            // Takes away the in-memory store that ShellTest::SetUp installed, so it cannot stand
            // in for the file when opening the file fails.
            CacheStorageManager::setCacheStorage(nullptr);
            // The coroutine reaches its captured this through the lambda object, so that object
            // must live until the task is done. startUp() sees to this by waiting in runTask.
            co_await CacheStorageManager::init(preferenceFolder(), std::move(protectedStore));
        };
        steps.openBoxDatabase = [this](std::shared_ptr<ProtectedStore> protectedStore) {
            return openBoxDatabase(databaseFolder(), std::move(protectedStore));
        };
        steps.windowManager = [](QWidget *) { return std::make_unique<QuietWindowPlugin>(); };
        steps.loadLocaleData = [] { LocalizationService::useLatinDigits(); };
        steps.setUpLocalization = [] { return LocalizationService::setUp(); };
        // The fixture remembers the pointer so that TearDown can delete the services.
        steps.createStartupServices = [this] {
            services = new StartupServices();
            return services;
        };
        return steps;
    }

    // One route with an empty widget is enough for a start that goes through, and keeps the real
    // pages out of these tests.
    AppOptions plainOptions()
    {
        AppOptions options;
        options.routes = {{QStringLiteral("/splash"), [](QWidget *parent) { return new QWidget(parent); }, {}}};
        return options;
    }

    // Runs start-up and answers the error that ended it (null when it went through).
    std::exception_ptr startUp()
    {
        try {
            runTask(startApplication(window.get(), realStoreSteps(), plainOptions()));
        } catch (...) {
            // The returned pointer keeps the exception alive after the handler ends, so a test can
            // pass it to startupFailureMessage() later.
            return std::current_exception();
        }
        return nullptr;
    }

    // The file is closed when the helper returns, so its bytes are on disk before start-up reads
    // them. A failed assertion leaves only this helper, not the test that called it.
    void writePreferences(const QByteArray &json)
    {
        QDir().mkpath(preferenceFolder());
        QFile file(QDir(preferenceFolder()).filePath(QStringLiteral("quillomar_storage.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    void createDatabase()
    {
        QDir().mkpath(databaseFolder());
        // The result is dropped at once, which closes the file and frees its lock for the start-up
        // that follows.
        BoxDatabase::open(databaseFile(), std::make_shared<AdapterRegistry>());
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    StartupServices *services = nullptr;
};

// Each case starts from an empty folder, spoils one store and runs start-up, as the ordinary user
// where file modes matter. The error must map to the expected message key and path, and a database
// that existed beforehand must keep its bytes.
TEST_F(StartupFailureTest, EachUnusableStoreEndsStartUpWithAMessageTheUserCanActOn)
{
    struct Case {
        const char *name;
        std::function<void()> prepare;
        bool asOrdinaryUser;
        QString key;
        // A function and not a fixed string, because the name of a kept damaged file exists only
        // after start-up has run.
        std::function<QString()> path; // the message's @path
        bool needsRoot = false;         // to give a folder to another account
    };
    // 45 characters repeated 20 times give a file of 900 bytes.
    const QByteArray junk = QByteArray("this is not a database, it is a damaged file ").repeated(20);
    const std::vector<Case> cases{
        {"damaged database",
         [&] {
             QDir().mkpath(databaseFolder());
             QFile file(databaseFile());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(junk);
         },
         false, QStringLiteral("startup_database_damaged"),
         [&] {
             const QStringList kept = QDir(databaseFolder()).entryList({QStringLiteral("boxes.sqlite3.damaged-*")});
             // Exactly one kept file is expected. With none or several the answer is an empty
             // string, which does not match the path in the message.
             return kept.size() == 1 ? QDir(databaseFolder()).filePath(kept.front()) : QString();
         }},
        {"read-only database",
         [&] {
             createDatabase();
             // The database is made first and handed over afterwards, so the ordinary user owns it
             // and is stopped only by the missing write permission.
             giveToOrdinaryUser(dir.path());
             QFile::setPermissions(databaseFile(), QFileDevice::ReadOwner);
         },
         true, QStringLiteral("startup_database_read_only"), [&] { return databaseFile(); }},
        // The till fixes the modes of folders it owns; one owned by another account it cannot.
        {"database folder of another account",
         [&] {
             QDir().mkpath(databaseFolder());
             giveToOrdinaryUser(dir.path());
             // Only the database folder goes back to root. The folder above it still belongs to
             // the ordinary user, so the preference folder can be made there and the failure comes
             // from the database.
             ASSERT_EQ(::chown(QFile::encodeName(databaseFolder()).constData(), 0, 0), 0);
         },
         true, QStringLiteral("startup_folder_not_writable"), [&] { return databaseFolder(); }, true},
        {"database folder that cannot be made",
         [&] {
             // The preference folder has to exist before the parent loses its write permission.
             // Otherwise start-up could fail on that folder and report the wrong path.
             writePreferences(R"({"app_locale":"en"})");
             giveToOrdinaryUser(dir.path());
             // Mode 0500 lets the user enter and list the folder but not create the database
             // folder in it.
             QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         true, QStringLiteral("startup_folder_not_writable"), [&] { return databaseFolder(); }},
        {"preference folder of another account",
         [&] {
             writePreferences(R"({"app_locale":"en"})");
             giveToOrdinaryUser(dir.path());
             // The folder and its file were handed over above, and now the folder alone returns to
             // root, so the message must name it and not the database.
             ASSERT_EQ(::chown(QFile::encodeName(preferenceFolder()).constData(), 0, 0), 0);
         },
         true, QStringLiteral("startup_folder_not_writable"), [&] { return preferenceFolder(); }, true},
    };
    for (const Case &c : cases) {
        // Skips this case alone. GTEST_SKIP would leave the whole test and drop the cases after
        // it.
        if (c.needsRoot && !runsAsRoot()) {
            std::cout << "not run without root: " << c.name << '\n';
            continue;
        }
        // An earlier case may have left the folder at 0500, and without root nothing in it could
        // then be removed.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(dir.path()).removeRecursively();
        // removeRecursively() also deletes the folder itself, so it is made again, now owned by
        // the account running the test.
        QDir().mkpath(dir.path());
        c.prepare();
        // Taken after prepare() and before start-up. It is empty for a case without a database,
        // and the comparison further down is then left out.
        const QByteArray databaseBefore = fileBytes(databaseFile());
        std::exception_ptr error;
        {
            // The optional switches users only for the cases that ask for it. The block ends
            // before the checks, so they read files with the run's own rights again.
            std::optional<AsOrdinaryUser> user;
            if (c.asOrdinaryUser)
                user.emplace();
            error = startUp();
        }
        ASSERT_TRUE(error) << c.name;
        // A failed start must not leave a half-built application in the window or an open database
        // behind.
        EXPECT_EQ(window->findChild<App *>(), nullptr) << c.name;
        EXPECT_FALSE(PosBoxManager::isInitialized()) << c.name;

        const StartupFailureMessage message = startupFailureMessage(error);
        EXPECT_EQ(message.key, c.key) << c.name;
        if (c.path) {
            // Asserted and not just expected, because front() on an empty list would be undefined.
            ASSERT_EQ(message.params.size(), 1u) << c.name;
            EXPECT_EQ(message.params.front().first, QStringLiteral("path")) << c.name;
            EXPECT_EQ(message.params.front().second.toStdString(), c.path().toStdString()) << c.name;
        }
        if (!databaseBefore.isEmpty()) {
            // Whatever the database held is still there, as it was (a damaged file where the
            // message says it was kept).
            const QString holder = c.key == QStringLiteral("startup_database_damaged") ? message.params.front().second
                                                                                       : databaseFile();
            EXPECT_EQ(fileBytes(holder), databaseBefore) << c.name;
        }
        // Closes the database in case a start went through against expectation, before the next
        // case deletes the folder.
        PosBoxManager::closeDatabase();
    }
    // Without root the last case that runs is the one that leaves the folder at 0500, and the
    // temporary folder could not be cleaned up like that.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Follows one damaged database through two starts in the same folder. The first moves the file
// aside and reports it, and the second must succeed.
TEST_F(StartupFailureTest, ADamagedDatabaseIsKeptAsideWithItsJournalAndTheNextStartBeginsAfresh)
{
    // The two files differ in length and content, so a mix-up between database and journal would
    // show.
    const QByteArray junk = QByteArray(4096, 'x');
    const QByteArray journal = QByteArray(2048, 'w');
    QDir().mkpath(databaseFolder());
    // SQLite keeps its write-ahead log beside the database, under the same name with -wal added. A
    // kept database needs its log under the matching new name.
    for (const auto &[path, bytes] : {std::pair{databaseFile(), junk}, std::pair{databaseFile() + "-wal", journal}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The saved language is Arabic while the platform locale is en-US, so an Arabic message below
    // proves that the preference was used.
    writePreferences(R"({"app_locale":"ar"})");

    const std::exception_ptr error = startUp();
    ASSERT_TRUE(error);
    const StartupFailureMessage message = startupFailureMessage(error);
    ASSERT_EQ(message.key, QStringLiteral("startup_database_damaged"));
    const QString keptAs = message.params.front().second;
    EXPECT_TRUE(keptAs.startsWith(databaseFile() + QStringLiteral(".damaged-"))) << keptAs.toStdString();
    EXPECT_EQ(fileBytes(keptAs), junk);
    EXPECT_EQ(fileBytes(keptAs + QStringLiteral("-wal")), journal);
    // The files were moved and not copied. Nothing is left under the old names for the next start
    // to trip over.
    EXPECT_FALSE(QFile::exists(databaseFile()));
    EXPECT_FALSE(QFile::exists(databaseFile() + QStringLiteral("-wal")));

    // Told in the saved language, right to left, in a window of its own with a way out.
    chooseStartupFailureLanguage();
    StartupFailureWindow failure(message.text());
    // The layout direction belongs to the whole application, so it is read from QGuiApplication
    // and not from the window.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(failure.message().contains(keptAs));
    EXPECT_TRUE(failure.message().contains(QString::fromUtf8("تالف"))) << failure.message().toStdString();
    EXPECT_EQ(failure.findChild<QLabel *>(QStringLiteral("startup_failure_title"))->text(),
              QString::fromUtf8("تعذّر تشغيل Quillomar POS"));
    failure.show();
    // The key press needs a window that is really shown, so the test waits for it to be exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&failure));
    QTest::keyClick(&failure, Qt::Key_Escape);
    EXPECT_FALSE(failure.isVisible());
    // The language choice is process-wide. It is cleared here and the platform locale pinned
    // again, as in SetUp, before the second start.
    LocalizationService::resetForTesting();
    LocalizationService::setPlatformLocalesForTesting(QStringList{QStringLiteral("en-US")});

    // The next start opens a new database; the kept file stays for support.
    ASSERT_FALSE(startUp());
    // The second start opened a database under the original name and left the kept file byte for
    // byte as it was.
    EXPECT_TRUE(PosBoxManager::isInitialized());
    EXPECT_EQ(fileBytes(keptAs), junk);
}

TEST_F(StartupFailureTest, ADatabaseHeldByAnotherTillSaysTheTillIsAlreadyOpen)
{
    // Creates a sound database first, so the lock taken next is the only thing in the way of
    // start-up.
    createDatabase();
    // What a till that still runs (or still closes) holds: the file's exclusive lock.
    auto holder = BoxDatabase::open(databaseFile(), std::make_shared<AdapterRegistry>());
    // The holder lives until the end of the test, so the lock is in force during the whole start.
    const std::exception_ptr error = startUp();
    ASSERT_TRUE(error);
    const StartupFailureMessage message = startupFailureMessage(error);
    EXPECT_EQ(message.key, QStringLiteral("startup_already_open"));
    EXPECT_EQ(message.text(), translate(QStringLiteral("startup_already_open")));
    // SQLite's own wording is "database is locked", which would tell the user nothing about
    // another till.
    EXPECT_FALSE(message.text().contains(QStringLiteral("locked")));
}

TEST_F(StartupFailureTest, AnyOtherErrorKeepsItsOwnTextInTheMessage)
{
    // A plain runtime_error belongs to none of the store failures, so it gets the general message
    // with its what() text as the details.
    const StartupFailureMessage message =
        startupFailureMessage(std::make_exception_ptr(std::runtime_error("the adapter table is broken")));
    EXPECT_EQ(message.key, QStringLiteral("startup_failed_details"));
    // The text is looked up when text() is called, so the locale can be set after the message was
    // built.
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    EXPECT_TRUE(message.text().endsWith(QStringLiteral("Details: the adapter table is broken")));
}

TEST_F(StartupFailureTest, APathInTheMessageIsIsolatedSoRightToLeftTextDoesNotReorderIt)
{
    // The path mixes slashes, dots and a final digit, which right-to-left text could otherwise
    // show in a different order.
    const QString path = QStringLiteral("/home/till/Documents/quillomar/db/boxes.sqlite3.damaged-1");
    const StartupFailureMessage message{QStringLiteral("startup_database_damaged"), {{QStringLiteral("path"), path}}};
    for (const char *language : {"en", "ar"}) {
        LocalizationService::setInterfaceLookupLocale(AppLocale(QString::fromLatin1(language)));
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Both must enclose the path
        // directly, in English as well as in Arabic.
        EXPECT_TRUE(message.text().contains(QChar(0x2066) + path + QChar(0x2069))) << language;
    }
}

// Needs no shell state, so it is a plain TEST. It leaves a dead socket file by hand and then
// checks that a new instance finds nobody there, takes over the name and can be reached.
TEST(SingleInstanceSocket, ASocketLeftByATillThatCrashedDoesNotStopTheNextStart)
{
    QTemporaryDir data;
    QString path = SingleInstance::socketName(data.path());
    // Qt places a local socket with a relative name in the temporary folder, so a name such as
    // "till" becomes "/tmp/till" where that folder is /tmp.
    if (QDir::isRelativePath(path))
        path = QDir(QDir::tempPath()).filePath(path);
    // What a till that was killed leaves behind: the socket file, with nobody listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the path copied in below is followed by a terminating zero.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Strictly smaller, to leave room for that zero. On Linux the field has 108 bytes, so a path
    // of 107 still fits and one of 108 stops the test here.
    ASSERT_LT(std::size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    // bind() creates the socket file. Without listen() every connection is refused, and closing
    // the descriptor does not remove the file.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    // Built from the same data folder, so it works out the same socket name as the file left
    // above.
    SingleInstance next(data.path());
    // Nobody answers on the dead socket, so the new start must not take it for a running till.
    EXPECT_FALSE(next.askRunningInstanceToShow(500));
    EXPECT_TRUE(next.listen({}));
    QLocalSocket later;
    later.connectToServer(path);
    // A real connection to the old path shows that listen() replaced the dead file and did not
    // settle on another name.
    EXPECT_TRUE(later.waitForConnected(1000)) << "a later start cannot reach the till";
}

// The program itself, started twice for one user account: the second start brings the first
// one's window to the front and ends cleanly instead of running into the database lock.
TEST(SecondStart, BringsTheRunningTillToTheFrontAndEndsCleanly)
{
    const QString program = qEnvironmentVariable("QUILLOMAR_PROGRAM");
    // Without the variable there is no program to start, so the test is skipped and not failed.
    if (program.isEmpty())
        GTEST_SKIP() << "QUILLOMAR_PROGRAM names the program under test (ctest sets it)";
    // Both starts share this home, which makes them one user account and keeps the real user's
    // files out of the test.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    // The XDG rules ask for a runtime folder that only its user can enter, mode 0700.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("Documents")));
    // An inherited value would make the first till quit by itself, and it has to be running when
    // the second one starts.
    environment.remove(QStringLiteral("QUILLOMAR_QUIT_AFTER_START"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstLog;
    // The database is open once the version is written; by then the first one answers.
    const auto firstSays = [&](const char *text) {
        // Each read empties the pipe, so the output is gathered in firstLog. A text that arrives
        // in pieces is still found, and so is one that was written before this call.
        return test::spinUntil([&] {
            first.waitForReadyRead(50);
            firstLog += first.readAllStandardError();
            return firstLog.contains(text);
        }, 20000);
    };
    ASSERT_TRUE(firstSays("protected store:")) << firstLog.constData();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {});
    // The second start has to end by itself within 20 seconds. One that opened a till of its own
    // would run on and fail here.
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start did not end";
    const QByteArray secondLog = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.constData();
    EXPECT_TRUE(secondLog.contains("already open")) << secondLog.constData();
    // The second start must notice the first one before it reaches the database, so the lock error
    // may not appear in its log.
    EXPECT_FALSE(secondLog.contains("locked")) << secondLog.constData();
    EXPECT_TRUE(firstSays("another start asked for this window")) << firstLog.constData();
    // The request must only raise the window, not end the till that was running.
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first till would run on, so it is killed and waited for before the temporary home is
    // deleted.
    first.kill();
    first.waitForFinished(5000);
}

} // namespace
} // namespace quillomar
