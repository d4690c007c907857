// The way in on screen, against the test back-end: the application's root with its real
// binding and routes, from the splash through the entry screen's sign-in and the start-up
// download to the sales screen.
#include "sign_in_fakes.h"

#include "app.h"
#include "support/test_backend.h"
#include "binding/app/app_binding.h"
#include "binding/box_table.h"
#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "navigation/navigator.h"
#include "networking/api_constants.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/fake_connectivity_monitor.h"
#include "support/files.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// A distinctive text, so that finding it in a file on the disk means the token was written there
// and not that the bytes matched by chance.
constexpr char kAccessToken[] = "e2eTok123xyz";

class SignInOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(backend.listen());
        // The back-end has to be listening before its origin is asked for, and the variable has to
        // be set before the application builds its HTTP client from it.
        qputenv("QUILLOMAR_API_ORIGIN", backend.origin().toString().toUtf8());
        ServiceRegistry::instance().reset();
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        // The cache and the box database share this one protected store. It lives in memory, so
        // what it holds never appears among the files of the temporary folder.
        protectedStore = std::make_shared<InMemoryProtectedStore>();
        runTask(CacheStorageManager::init(dir_.filePath(QStringLiteral("cache")), protectedStore));
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), protectedStore));
        backend.on("POST", ApiConstants::login,
                   ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", kAccessToken}, {"expires_in", 60}}));
        download = std::make_shared<FakeStartupSession>();
    }

    void TearDown() override
    {
        // Takes things down in the reverse of their use: the window first, while the services
        // behind its screens still exist, then the services, and then the database and the cache
        // they work on. Draining the events in between lets work that is still queued run before
        // the next layer goes.
        root.reset();
        drainEvents();
        ServiceRegistry::instance().reset();
        drainEvents();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
        qunsetenv("QUILLOMAR_API_ORIGIN");
    }

    void openRoot()
    {
        AppOptions options;
        // The binding is the real one; the connectivity monitor, which reports Ethernet, and the
        // start-up session are the fakes put into it. The lambda hands out the fixture's own
        // download object, so a test can read afterwards what was asked of it.
        options.initialBinding = [this]() -> std::unique_ptr<Bindings> {
            return std::make_unique<AppBinding>(
                [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); },
                SellManagerOperations::ReturnBuilder{}, [this] { return std::static_pointer_cast<StartupSession>(download); });
        };
        root = std::make_unique<App>(nullptr, options);
        QObject::connect(&root->navigator(), &Navigator::routeChanged, [this](const QString &route) { routes << route; });
        // The signal is connected after the root has been built, so the route it starts on would
        // be missed. Adding it by hand makes the list begin with /splash.
        routes << root->navigator().currentRoute();
        root->resize(1024, 768);
        root->show();
    }

    bool reaches(const QString &route)
    {
        // Runs the event loop until the route is the current one or the limit is used up, and
        // returns false in the latter case. A route that is passed through is not reported here;
        // the routes list records those.
        return spinUntil([&] { return root->navigator().currentRoute() == route; }, 5000);
    }

    // The session slot of the protected store, as the preference store keeps it there (its
    // JSON text).
    QString storedSecret() const
    {
        const auto secret = protectedStore->readSecret(PreferenceKeys::token);
        if (!secret)
            return {};
        // Parsing with exceptions turned off gives a discarded value for broken text, which is not
        // a string. A missing secret, broken JSON and a value of another type therefore all give
        // an empty text.
        const auto value = nlohmann::json::parse(secret->toStdString(), nullptr, false);
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    }

    // Searches the screen shown at the moment of the call and gives null if it has no form. The
    // form belongs to that screen, so the pointer must be fetched again after a change of route.
    SignInForm *form() const { return root->navigator().currentScreen()->findChild<SignInForm *>(); }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last.
    QTemporaryDir dir_;
    TestBackend backend;
    std::shared_ptr<InMemoryProtectedStore> protectedStore;
    std::shared_ptr<FakeStartupSession> download;
    std::unique_ptr<App> root;
    QStringList routes;
};

TEST_F(SignInOnScreen, ANewDeviceSignsInDownloadsAndOpensTheTill)
{
    openRoot();
    ASSERT_TRUE(reaches(QStringLiteral("/entry")));
    SignInForm *entry = form();
    ASSERT_NE(entry, nullptr);
    // Blanks are typed around the user name and inside the password. The request checked below has
    // the name without them and the password unchanged.
    QTest::keyClicks(entry->usernameField()->input(), QStringLiteral("  cashier@example.com "));
    QTest::keyClicks(entry->passwordField()->input(), QStringLiteral("s3cret pass"));
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    drainEvents();

    // The splash comes up twice: once at the start, where the lack of a set-up leads to the entry
    // screen, and again after the sign-in for the download. The single true in the next check
    // means one download, done online.
    EXPECT_EQ(routes, (QStringList{"/splash", "/entry", "/splash", "/home"}));
    EXPECT_EQ(download->syncedOnline, std::vector<bool>{true});

    const auto login = backend.requestsTo("POST", ApiConstants::login);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].json(), (nlohmann::ordered_json{{"username", "cashier@example.com"}, {"password", "s3cret pass"}}));
    EXPECT_FALSE(login[0].header("Authorization"));

    // The device is set up with a fresh prefix and counters at 1.
    const auto config = PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
    ASSERT_TRUE(config);
    // For the prefix just the length is checked here, not its text.
    EXPECT_EQ(config->invoiceScheme.size(), 5);
    EXPECT_EQ(config->invoiceOrderNo, 1);

    // The session is in the protected store, and nowhere else on the disk.
    EXPECT_EQ(storedSecret(), QStringLiteral("Bearer ") + QLatin1String(kAccessToken));
    EXPECT_EQ(CacheStorageManager::cacheStorage().readString(PreferenceKeys::token),
              QStringLiteral("Bearer ") + QLatin1String(kAccessToken));
    // Both the cache and the database lie below this folder, so the search covers all they have
    // written. It compares raw bytes and would find the token in plain form inside a file of any
    // format.
    QDirIterator files(dir_.path(), QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        ++seen;
        EXPECT_FALSE(fileBytes(path).contains(kAccessToken)) << path.toStdString();
    }
    // Without this count the loop would pass on an empty folder and prove nothing.
    EXPECT_GE(seen, 2);
}

TEST_F(SignInOnScreen, EmptyFieldsShowTheirMessagesAndSendNothing)
{
    openRoot();
    ASSERT_TRUE(reaches(QStringLiteral("/entry")));
    SignInForm *entry = form();
    ASSERT_NE(entry, nullptr);
    // Three blanks must count as an empty user name.
    QTest::keyClicks(entry->usernameField()->input(), QStringLiteral("   "));
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(entry->usernameField()->errorText(), translate(QStringLiteral("username_empty")));
    EXPECT_EQ(entry->passwordField()->errorText(), translate(QStringLiteral("password_empty")));
    // Looks at requests to any path, so neither the start-up nor the refused submission may have
    // contacted the back-end.
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/entry"));
}

TEST_F(SignInOnScreen, ASetUpDeviceWithoutASessionLogsInAndKeepsItsPrefix)
{
    // Stored before the root opens, since the route taken from the splash depends on it: with this
    // record it is /login, without it /entry. The 9 is the incremental number checked at the end,
    // where a fresh set-up would have put its own values.
    PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                    std::make_shared<ConfigModel>(QString(), QString(), QStringLiteral("KEEP-"), 4, 9,
                                                                  QDateTime(QDate(2026, 1, 5), QTime(8, 0))));
    openRoot();
    ASSERT_TRUE(reaches(QStringLiteral("/login")));
    SignInForm *login = form();
    ASSERT_NE(login, nullptr);
    QTest::keyClicks(login->usernameField()->input(), QStringLiteral("cashier"));
    QTest::keyClicks(login->passwordField()->input(), QStringLiteral("pw"));
    // Submits with the Return key, the other way in besides the button.
    QTest::keyClick(login->passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_EQ(routes, (QStringList{"/splash", "/login", "/splash", "/home"}));
    const auto config = PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
    EXPECT_EQ(config->invoiceScheme, QStringLiteral("KEEP-"));
    EXPECT_EQ(config->invoiceIncrementalNo, 9);
    EXPECT_EQ(storedSecret(), QStringLiteral("Bearer ") + QLatin1String(kAccessToken));
}

TEST_F(SignInOnScreen, ASecondSubmissionWhileSigningInSendsNothing)
{
    // Replaces the reply from SetUp with a delayed one, so the first log-in is still open when the
    // second is tried.
    backend.on("POST", ApiConstants::login,
               ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", kAccessToken}}).after(300));
    openRoot();
    ASSERT_TRUE(reaches(QStringLiteral("/entry")));
    SignInForm *entry = form();
    QTest::keyClicks(entry->usernameField()->input(), QStringLiteral("cashier"));
    QTest::keyClicks(entry->passwordField()->input(), QStringLiteral("pw"));
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    // Checked straight after the click, before events are processed again. A disabled button takes
    // no clicks, but Return in the password field does not pass through the button, so the form
    // itself has to ignore it.
    EXPECT_FALSE(entry->submitButton()->isEnabled());
    QTest::keyClick(entry->passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_EQ(backend.requestsTo("POST", ApiConstants::login).size(), 1u);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// Pictures of the entry and log-in screens (empty, with the field messages, and signing in)
// in English and Arabic at two window sizes, for a person to look at. Runs only when
// QUILLOMAR_SHOTS_DIR names a folder; with QUILLOMAR_SHOTS_X the X screen is taken as well.
TEST_F(SignInOnScreen, Pictures)
{
    const ShotFolder shots = ShotFolder::orSkip();
    // A skip inside a helper returns from the helper alone, so the test has to leave by itself
    // when no folder was given.
    if (shots.isEmpty())
        return;
    useShotFont();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    // The sign-in never answers, so the busy state stays on screen.
    backend.on("POST", ApiConstants::login, ScriptedReply::never());
    // Reads root when it is called and not when it is defined, so it may be used only after
    // openRoot.
    auto save = [&](const QString &name) { shots.save(root->window(), name, 150); };
    openRoot();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        LocalizationService::switchInterfaceLocale(language == QLatin1String("en")
                                                       ? AppLocale(QStringLiteral("en"), QStringLiteral("US"))
                                                       : AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            // Gives names such as entry_empty_en_1920x1080. Two languages, two sizes, two screens
            // and three states make 24 pictures.
            const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width()).arg(size.height());
            root->resize(size);
            for (const QString &route : {QStringLiteral("/entry"), QStringLiteral("/login")}) {
                const QString screen = route.mid(1);
                // Moves to the other screen in each round, which starts with empty fields and
                // leaves behind the sign-in that is still waiting. The form is looked up after
                // this, as the earlier one belonged to the screen that was replaced.
                root->navigator().replaceAll(route);
                drainEvents();
                save(screen + QStringLiteral("_empty_") + tag);
                SignInForm *shown = form();
                ASSERT_NE(shown, nullptr);
                // Submitting the empty form brings up the field messages and sends nothing, so the
                // same form can be filled in and submitted again below.
                QTest::mouseClick(shown->submitButton(), Qt::LeftButton);
                save(screen + QStringLiteral("_errors_") + tag);
                QTest::keyClicks(shown->usernameField()->input(), QStringLiteral("cashier@example.com"));
                QTest::keyClicks(shown->passwordField()->input(), QStringLiteral("secret"));
                // The log-in screen belongs to a device that is already set up, so the record is
                // put in place before its sign-in starts.
                if (route == QLatin1String("/login")) {
                    PosBoxManager::configBox().put(
                        BoxKey(ConfigModel::kBoxKey),
                        std::make_shared<ConfigModel>(QString(), QString(), QStringLiteral("KEEP-"), 1, 1,
                                                      QDateTime(QDate(2026, 1, 5), QTime(8, 0))));
                }
                QTest::mouseClick(shown->submitButton(), Qt::LeftButton);
                save(screen + QStringLiteral("_signing_in_") + tag);
                // Removes the record again, so that the entry screen of the next round is shown
                // for a device that is not set up.
                PosBoxManager::configBox().deleteKey(BoxKey(ConfigModel::kBoxKey));
            }
        }
    }
    // The language was switched through a static call, so it is put back to the English that SetUp
    // chose.
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
}

} // namespace
} // namespace quillomar::test
