// Storing a new session: the invoice prefix of a first sign-in, the refusals that keep a
// device as it was, recovery of unsent work by the same account, the log-in's choices, and
// where the splash sends each device.
#include "sign_in_fakes.h"

#include "features/login/login_controller.h"
#include "features/login/sign_in_again_controller.h"
#include "features/pos_entry/pos_entry_controller.h"
#include "features/splash/splash_controller.h"
#include "localization/localization_service.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "support/async.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

const LoginResponse kResponse{QStringLiteral("Bearer"), QStringLiteral("tok")};

TEST(InvoicePrefix, FourSymbolsOfTheAlphabetAndAHyphen)
{
    const QRegularExpression shape(QStringLiteral("^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{4}-$"));
    for (int i = 0; i < 200; ++i) {
        const QString scheme = generateInvoiceScheme();
        EXPECT_TRUE(shape.match(scheme).hasMatch()) << scheme.toStdString();
    }
    quint32 next = 0;
    // The injected source returns 0, 10, 20 and 30, which pick A, L, W and 8 from the symbols in
    // the order of the pattern above. The bound check pins the size of the alphabet, the expected
    // text its order.
    EXPECT_EQ(generateInvoiceScheme([&](quint32 bound) {
                  EXPECT_EQ(bound, 32u);
                  return next++ * 10 % 32;
              }),
              QStringLiteral("ALW8-"));
}

TEST(InvoicePrefix, ConfiguredMeansAPrefixThatIsNotBlank)
{
    EXPECT_FALSE(isDeviceConfigured(nullptr));
    EXPECT_FALSE(isDeviceConfigured(FakeDevice::configWith(QString()).get()));
    EXPECT_FALSE(isDeviceConfigured(FakeDevice::configWith(QStringLiteral("   ")).get()));
    EXPECT_TRUE(isDeviceConfigured(FakeDevice::configWith(QStringLiteral(" AB2C- ")).get()));
}

TEST(FirstSignIn, KeepsAStoredPrefixExactlyAndReplacesABlankOne)
{
    struct Case {
        const char *name;
        std::shared_ptr<const ConfigModel> previous;
        QString scheme;
        QStringList steps;
    };
    // With a previous configuration, the old data goes before the new configuration and session
    // are written, all between begin and end, and the splash opens while the lock is still held.
    // Clearing after the writes would let a failed clearing leave a new configuration over old
    // data.
    const QStringList cleared{"begin", "clearAccountProof", "clearBoxes", "removeSessionKeys", "writeConfig",
                              "writeSession", "route:/splash", "end"};
    // The blank and empty prefixes still expect the clearing steps, since the presence of a
    // previous configuration decides, not its prefix. A kept prefix retains its outer spaces.
    const std::vector<Case> cases{
        {"no configuration", nullptr, "NEW1-", {"begin", "writeConfig", "writeSession", "route:/splash", "end"}},
        {"stored prefix", FakeDevice::configWith(" KEEP- "), " KEEP- ", cleared},
        {"blank prefix", FakeDevice::configWith("   "), "NEW1-", cleared},
        {"empty prefix", FakeDevice::configWith(""), "NEW1-", cleared},
    };
    for (const Case &c : cases) {
        FakeDevice device;
        device.config = c.previous;
        FirstSignInCompleter completer(device.services(), [] { return QStringLiteral("NEW1-"); });
        EXPECT_TRUE(runTask(completer.complete(kResponse))) << c.name;
        ASSERT_TRUE(device.config) << c.name;
        EXPECT_EQ(device.config->invoiceScheme, c.scheme) << c.name;
        // The configuration made by configWith has order number 7, so 1 shows that the numbering
        // restarts even when the prefix is kept. The client secret, in contrast, is carried over,
        // and stays empty when there was nothing to carry it from.
        EXPECT_EQ(device.config->invoiceOrderNo, 1) << c.name;
        EXPECT_EQ(device.config->invoiceIncrementalNo, 1) << c.name;
        EXPECT_EQ(device.config->clientSecret, c.previous ? QStringLiteral("secret") : QString()) << c.name;
        EXPECT_EQ(device.token, QStringLiteral("Bearer tok")) << c.name;
        EXPECT_EQ(device.log, c.steps) << c.name;
        EXPECT_TRUE(device.alerts.isEmpty()) << c.name;
    }
}

TEST(FirstSignIn, RefusalsLeaveTheDeviceAsItWas)
{
    {
        FakeDevice device;
        device.pendingWork = true;
        device.config = FakeDevice::configWith("KEEP-");
        EXPECT_FALSE(runTask(FirstSignInCompleter(device.services()).complete(kResponse)));
        EXPECT_EQ(device.alerts, QStringList{"pending_setup_unchanged"});
        EXPECT_TRUE(device.log.isEmpty());
    }
    {
        FakeDevice device;
        device.lockRefused = true;
        EXPECT_FALSE(runTask(FirstSignInCompleter(device.services()).complete(kResponse)));
        EXPECT_EQ(device.alerts, QStringList{"pending_setup_unchanged"});
        EXPECT_TRUE(device.log.isEmpty());
    }
    {
        // Work appeared once the configuration was written: the previous one is put back.
        FakeDevice device;
        const auto previous = FakeDevice::configWith("KEEP-");
        device.config = previous;
        // Pending work is asked about again after the start: the first answer, false, lets the
        // sign-in begin, and the second, true, makes it back out with no token left. A single
        // check at the start would miss work saved while the steps were running.
        device.pendingAnswers = {false, true};
        EXPECT_FALSE(runTask(FirstSignInCompleter(device.services()).complete(kResponse)));
        // This compares pointers, so the very object read before must be back, not an equal copy.
        EXPECT_EQ(device.config, previous);
        EXPECT_FALSE(device.token);
        EXPECT_EQ(device.alerts, QStringList{"pending_signin_unchanged"});
        EXPECT_FALSE(device.lockHeld);
        EXPECT_TRUE(device.routes.isEmpty());
    }
    {
        FakeDevice device;
        // With no earlier configuration, putting things back means removing the one just written,
        // so the device again counts as not set up.
        device.pendingAnswers = {false, true};
        EXPECT_FALSE(runTask(FirstSignInCompleter(device.services()).complete(kResponse)));
        EXPECT_FALSE(device.config);
        EXPECT_EQ(device.alerts, QStringList{"pending_signin_unchanged"});
    }
    {
        FakeDevice device;
        device.config = FakeDevice::configWith("KEEP-");
        SignInOperations services = device.services();
        // The co_return is not reached, but it makes this lambda a coroutine, so the exception is
        // kept in the task and surfaces where the task is awaited, as a failure in the middle of
        // real clearing would.
        services.clearBoxes = []() -> QCoro::Task<> { throw std::runtime_error("unsent work appeared"); co_return; };
        EXPECT_FALSE(runTask(FirstSignInCompleter(services).complete(kResponse)));
        EXPECT_EQ(device.alerts, QStringList{"prepare_sign_in_failed"});
        // Clearing comes before writeConfig, so the failure strikes while the old configuration is
        // in place: 7 is still there, where a new one would have 1. The lock must be released on
        // this path too, or later session changes would be refused.
        EXPECT_EQ(device.config->invoiceOrderNo, 7);
        EXPECT_FALSE(device.lockHeld);
    }
}

// `before` is what the guard answers on the first read of the pending identity, `after` what it
// answers on later reads, and `identity` is the account that the repository reports for the new
// login.
struct RecoveryCase {
    const char *name;
    std::optional<PendingIdentity> before;
    std::optional<PendingIdentity> after;
    std::optional<AuthenticatedIdentity> identity;
    bool accepted;
};

TEST(PendingRecovery, AcceptsOnlyTheUserAndBusinessThatOwnTheWork)
{
    const PendingIdentity owner{"s1", QString("scope"), 12, 3};
    // Same user and business, different scope: the whole stored identity has to stay equal between
    // the reads, so matching 12 and 3 is not enough once something else has changed.
    PendingIdentity otherScope = owner;
    otherScope.scope = QStringLiteral("changed");
    const std::vector<RecoveryCase> cases{
        {"same user and business", owner, owner, AuthenticatedIdentity{12, 3}, true},
        {"same user, another business", owner, owner, AuthenticatedIdentity{12, 4}, false},
        {"another user", owner, owner, AuthenticatedIdentity{13, 3}, false},
        {"identity unknown", owner, owner, std::nullopt, false},
        {"no recoverable identity", std::nullopt, std::nullopt, AuthenticatedIdentity{12, 3}, false},
        {"stored state changed during the check", owner, otherScope, AuthenticatedIdentity{12, 3}, false},
        {"identity gone during the check", owner, std::nullopt, AuthenticatedIdentity{12, 3}, false},
    };
    for (const RecoveryCase &c : cases) {
        FakeDevice device;
        device.guard->identities = {c.before, c.after};
        FakeAuthRepo repo;
        repo.identity = c.identity;
        const SignInOperations s = device.services();
        // The rule gets its steps one by one here, without a controller. The token is written
        // through the last callback, so a refusal shows as a missing token, and the lock must be
        // free again whichever way the row ends.
        const bool stored = runTask(recoverPendingAuthentication(
            [&] { return repo.authenticatedIdentity(kResponse); }, s.beginSessionChange, s.endSessionChange,
            device.guard, [&]() { return s.writeSession(kResponse.sessionToken()); }));
        EXPECT_EQ(stored, c.accepted) << c.name;
        EXPECT_EQ(device.token.has_value(), c.accepted) << c.name;
        EXPECT_FALSE(device.lockHeld) << c.name;
        // Clearing would defeat the recovery, whose point is to keep the unsent work for its
        // owner. This holds for the refused rows as well.
        EXPECT_FALSE(device.log.contains("clearBoxes")) << c.name;
    }
}

// The log-in of a set-up device, for each state of its unsent work and its lock.
TEST(Login, SwitchesOrKeepsTheSessionByThePendingWorkAndTheLock)
{
    struct Case {
        const char *name;
        bool pending;
        std::optional<PendingIdentity> recoverable;
        std::optional<AuthenticatedIdentity> identity;
        bool lockRefused;
        // Counts calls to the repository. Work without an owner expects 0, because the refusal
        // comes before any credentials are sent; another business can be found out only once a
        // login has answered, so that row expects 1 and still keeps the old token.
        int logins;
        std::optional<QString> token;
        QStringList alerts;
        QStringList routes;
    };
    const PendingIdentity owner{"s1", QString("scope"), 12, 3};
    const std::vector<Case> cases{
        {"no work", false, std::nullopt, std::nullopt, false, 1, "Bearer tok", {}, {"/splash"}},
        {"no work, lock refused", false, std::nullopt, std::nullopt, true, 1, "Bearer old", {"pending_signin_paused"}, {}},
        {"work without owner", true, std::nullopt, std::nullopt, false, 0, "Bearer old", {"pending_contact_support"}, {}},
        {"work, same owner", true, owner, AuthenticatedIdentity{12, 3}, false, 1, "Bearer tok", {}, {"/splash"}},
        {"work, another business", true, owner, AuthenticatedIdentity{12, 9}, false, 1, "Bearer old",
         {"pending_identity_unverified"}, {}},
    };
    for (const Case &c : cases) {
        FakeDevice device;
        device.config = FakeDevice::configWith("KEEP-");
        // An old session is in place beforehand, so a refused row proves that the previous token
        // survives.
        device.token = QStringLiteral("Bearer old");
        device.pendingWork = c.pending;
        device.lockRefused = c.lockRefused;
        device.guard->identity = c.recoverable;
        auto repo = std::make_shared<FakeAuthRepo>();
        repo->identity = c.identity;
        LoginController controller(repo, device.services());
        controller.onInit();
        EXPECT_EQ(controller.showAccountActions(), !c.pending) << c.name;
        controller.validateFields = [] { return true; };
        controller.username.set(QStringLiteral(" cashier "));
        controller.password.set(QStringLiteral("pw"));
        runTask(controller.login());
        EXPECT_EQ(repo->logins, c.logins) << c.name;
        EXPECT_EQ(device.token, c.token) << c.name;
        EXPECT_EQ(device.alerts, c.alerts) << c.name;
        EXPECT_EQ(device.routes, c.routes) << c.name;
        EXPECT_FALSE(controller.busy()) << c.name;
        // Log-in never touches the device configuration.
        EXPECT_EQ(device.config->invoiceOrderNo, 7) << c.name;
        // The name is a char pointer, so it is compared through std::string; against the bare
        // literal this would compare addresses. Clearing is expected in the first row alone: with
        // the same owner the work is kept, and the refused rows change nothing.
        EXPECT_EQ(device.log.contains("clearBoxes"), c.name == std::string("no work")) << c.name;
    }
}

// Signing in again where the cashier stands: the same user and business get the new session in
// place and everything on the device stays; another account follows the log-in's rules; an
// owner that cannot be told, or a lock that stays taken, changes nothing.
TEST(SignInAgain, KeepsEverythingForTheSameAccountAndFollowsTheLogInsRulesOtherwise)
{
    // `done` and `renewed` part ways for another user with nothing waiting: the sign-in succeeds,
    // but as a switch through "/splash" and not as a renewal in place, so `done` is true and
    // `renewed` false.
    struct Case {
        const char *name;
        std::optional<AuthenticatedIdentity> onDevice;
        std::optional<AuthenticatedIdentity> newSession;
        bool pending;
        bool lockRefused;
        std::optional<QString> token;
        QStringList alerts;
        QStringList routes;
        bool done;
        bool renewed;
        // The default lets rows leave this field out. The row with no name kept passes a null
        // string, and so expects the general key in place of the sentence with the name.
        QString signedInAs = QStringLiteral("cashier");
    };
    // This alert arrives as finished text with the name filled in, while the other alerts are
    // plain keys, so the expected value is built by the translation function too.
    const QString waitsForCashier =
        translateParams(QStringLiteral("sign_in_again_work_waits"), {{QStringLiteral("name"), QStringLiteral("cashier")}});
    const AuthenticatedIdentity cashier{12, 3};
    const std::vector<Case> cases{
        {"same account", cashier, cashier, false, false, "Bearer tok", {}, {}, true, true},
        {"same account, work waiting", cashier, cashier, true, false, "Bearer tok", {}, {}, true, true},
        // Whose work waits, and that signing in as that account sends it.
        {"another business, work waiting", cashier, AuthenticatedIdentity{12, 9}, true, false, "Bearer old",
         {waitsForCashier}, {}, false, false},
        {"another business, work waiting, no name kept", cashier, AuthenticatedIdentity{12, 9}, true, false,
         "Bearer old", {"pending_identity_unverified"}, {}, false, false, QString()},
        {"another user, nothing waiting", cashier, AuthenticatedIdentity{14, 3}, false, false, "Bearer tok", {},
         {"/splash"}, true, false},
        {"owner unknown", cashier, std::nullopt, false, false, "Bearer old", {"pending_identity_unverified"}, {}, false,
         false},
        {"no account on the device", std::nullopt, cashier, false, false, "Bearer old", {"pending_identity_unverified"},
         {}, false, false},
        {"lock stays taken", cashier, cashier, true, true, "Bearer old", {"pending_signin_paused"}, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        device.config = FakeDevice::configWith("KEEP-");
        device.token = QStringLiteral("Bearer old");
        device.pendingWork = c.pending;
        device.lockRefused = c.lockRefused;
        // The owner of the device's data comes from here and not from the guard's pending
        // identity, which stays unset in this test, so the same account is recognised even with no
        // work waiting.
        device.signedIn = c.onDevice;
        auto repo = std::make_shared<FakeAuthRepo>();
        repo->identity = c.newSession;
        SignInAgainController controller(repo, device.services());
        // `lockRefused` stays true for a whole row, so waiting for the lock would only delay the
        // same "pending_signin_paused" answer.
        controller.lockWaitMs = 0;
        controller.validateFields = [] { return true; };
        controller.username.set(QStringLiteral("cashier"));
        controller.signedInAs = c.signedInAs;
        controller.password.set(QStringLiteral("pw"));
        runTask(controller.login());
        EXPECT_EQ(device.token, c.token);
        EXPECT_EQ(device.alerts, c.alerts);
        EXPECT_EQ(device.routes, c.routes);
        EXPECT_EQ(controller.done(), c.done);
        EXPECT_FALSE(controller.busy());
        EXPECT_FALSE(device.lockHeld);
        EXPECT_EQ(device.log.contains("renewed"), c.renewed);
        if (c.renewed) {
            // Nothing is cleared, the cached data's proof follows the new session.
            EXPECT_FALSE(device.log.contains("clearBoxes"));
            // The filter keeps these five entries in their order and drops others. The token is
            // written inside renewSession, between begin and end, and the "renewed" notice follows
            // once the lock is released, so it does not go out while the change is still running.
            EXPECT_EQ(device.log.filter(QRegularExpression("^(begin|renewSession|writeSession|end|renewed)$")),
                      (QStringList{"begin", "renewSession", "writeSession", "end", "renewed"}));
        }
        EXPECT_EQ(device.config->invoiceOrderNo, 7) << "the device configuration stays";
    }
}

TEST(Login, InvalidFieldsOrAMissingConfigurationSendNothing)
{
    FakeDevice device;
    auto repo = std::make_shared<FakeAuthRepo>();
    LoginController controller(repo, device.services());
    controller.onInit();
    runTask(controller.login()); // no form bound: invalid
    controller.validateFields = [] { return false; };
    runTask(controller.login());
    EXPECT_EQ(repo->logins, 0);
    controller.validateFields = [] { return true; };
    runTask(controller.login()); // the configuration is gone
    EXPECT_EQ(repo->logins, 0);
    EXPECT_EQ(device.routes, QStringList{"/entry"});
    repo->loginAnswer = Outcome<LoginResponse>::failure(apiFailure(QStringLiteral("auth_rejected")));
    // The three attempts above stop before the repository. With the configuration back, the fourth
    // reaches it, and the key of its failure becomes the alert.
    device.config = FakeDevice::configWith("KEEP-");
    runTask(controller.login());
    EXPECT_EQ(device.alerts, QStringList{"auth_rejected"});
}

TEST(Entry, PendingWorkBlocksTheFirstSignIn)
{
    FakeDevice device;
    device.pendingWork = true;
    auto repo = std::make_shared<FakeAuthRepo>();
    PosEntryController controller(repo, device.services());
    controller.onInit();
    EXPECT_FALSE(controller.showAccountActions());
    controller.validateForm = [] { return true; };
    controller.username.set(QStringLiteral("cashier"));
    // The password stays at three spaces to the end, and the last sign-in goes through with it:
    // spaces count as a password. A username of spaces does not, and since the form check here
    // returns true, it is login itself that stops on it.
    controller.password.set(QStringLiteral("   "));
    runTask(controller.login());
    EXPECT_EQ(repo->logins, 0);
    EXPECT_EQ(device.alerts, QStringList{"pending_config_locked"});

    // The same controller goes on without another onInit, so login must ask about pending work
    // anew at each attempt.
    device.pendingWork = false;
    device.alerts.clear();
    controller.username.set(QStringLiteral("  "));
    runTask(controller.login());
    EXPECT_EQ(repo->logins, 0);
    controller.username.set(QStringLiteral("cashier"));
    runTask(controller.login());
    EXPECT_EQ(repo->logins, 1);
    EXPECT_EQ(device.token, QStringLiteral("Bearer tok"));
    EXPECT_EQ(device.routes, QStringList{"/splash"});
    EXPECT_FALSE(controller.busy());
}

// Where the splash goes, by configuration, session, connectivity and the download's answers.
TEST(Splash, RoutesByTheStoredStateAndTheDownload)
{
    using R = SyncDialogResult;
    struct Case {
        const char *name;
        QString scheme; // null: no configuration
        bool token;
        bool online;
        bool offlineCache;
        // Each download takes the next answer. A retry, or continuing offline without a verified
        // cache, brings a second download, so those rows list two answers and expect 2 syncs. Rows
        // with 0 syncs leave the answers unused.
        std::deque<R> results;
        bool pending;
        std::optional<PendingIdentity> recoverable;
        QStringList routes;
        int syncs;
        bool tokenAfter;
        bool syncComplete;
    };
    const PendingIdentity owner{"s1", QString("scope"), 12, 3};
    // A token without a usable prefix is dropped on the way to "/entry". When the download asks
    // for a new sign-in, the token is removed if no work is pending; with a known owner it stays
    // while "/login" opens, and with work but no owner the splash downloads again instead of
    // leaving.
    const std::vector<Case> cases{
        {"nothing stored", QString(), false, true, false, {R::ofCompleted()}, false, {}, {"/entry"}, 0, false, false},
        {"configured, no token", "AB2C-", false, true, false, {R::ofCompleted()}, false, {}, {"/login"}, 0, false, false},
        {"token without configuration", QString(), true, true, false, {R::ofCompleted()}, false, {}, {"/entry"}, 0, false, false},
        {"token, blank prefix", "   ", true, true, false, {R::ofCompleted()}, false, {}, {"/entry"}, 0, false, false},
        {"signed in, download completes", "AB2C-", true, true, false, {R::ofCompleted()}, false, {}, {"/home"}, 1, true, true},
        // The download already told the sales screen when it was saved: not told twice.
        {"completed, already announced", "AB2C-", true, true, false, {R{false, false, true, false, true}}, false, {},
         {"/home"}, 1, true, false},
        {"offline with verified cache", "AB2C-", true, false, true, {R::ofCompleted()}, false, {}, {"/home"}, 0, true, false},
        {"offline without cache", "AB2C-", true, false, false, {R::ofRetry(), R::ofCompleted()}, false, {}, {"/home"}, 2, true, true},
        {"continue offline with cache", "AB2C-", true, true, true, {R::ofContinueOffline()}, false, {}, {"/home"}, 1, true, false},
        {"continue offline without cache", "AB2C-", true, true, false, {R::ofContinueOffline(), R::ofCompleted()}, false, {},
         {"/home"}, 2, true, true},
        {"sign in again, no work", "AB2C-", true, true, false, {R::ofReauthenticate()}, false, {}, {"/login"}, 1, false, false},
        {"sign in again, work and owner", "AB2C-", true, true, false, {R::ofReauthenticate()}, true, owner, {"/login"}, 1, true, false},
        {"sign in again, work without owner", "AB2C-", true, true, false, {R::ofReauthenticate(), R::ofCompleted()}, true, {},
         {"/home"}, 2, true, true},
    };
    for (const Case &c : cases) {
        FakeDevice device;
        // Tests for null and not for empty: a null scheme means no configuration at all, while "
        // " creates one with a blank prefix. Both must lead to "/entry".
        if (!c.scheme.isNull())
            device.config = FakeDevice::configWith(c.scheme);
        if (c.token)
            device.token = QStringLiteral("Bearer t");
        device.online = c.online;
        device.pendingWork = c.pending;
        device.guard->offlineCache = c.offlineCache;
        device.guard->identity = c.recoverable;
        device.guard->results = c.results;
        std::vector<QString> seen; // routes opened and sync-complete events, in order
        SignInOperations services = device.services();
        // The original is copied first, because calling services.replaceAll from inside its own
        // replacement would recurse without end.
        auto replace = services.replaceAll;
        services.replaceAll = [&, replace](const QString &route) {
            // Events are queued, so they are delivered before the route is noted. A sync-complete
            // posted ahead of "/home" thus lands in seen[0]; without this call it would arrive
            // after the route and the order could not be told.
            drainEvents();
            seen.push_back(route);
            replace(route);
        };
        const auto listening = EventBusDispatcher::stream().listen([&](const PosEventState &event) {
            if (std::holds_alternative<pos_event::OnSyncComplete>(event))
                seen.push_back(QStringLiteral("sync-complete"));
        });
        SplashController controller(services);
        runTask(controller.redirect());
        drainEvents();
        // The sync-complete event is posted before "/home" opens.
        EXPECT_EQ(seen.size() == 2 && seen[0] == QStringLiteral("sync-complete"), c.syncComplete) << c.name;
        EXPECT_EQ(device.routes, c.routes) << c.name;
        EXPECT_EQ(int(device.guard->syncedOnline.size()), c.syncs) << c.name;
        EXPECT_EQ(device.token.has_value(), c.tokenAfter) << c.name;
        EXPECT_FALSE(device.lockHeld) << c.name;
        if (c.name == std::string("sign in again, no work")) {
            // Starting at "begin" leaves out the download's own entry. Here the route follows
            // "end", unlike the first sign-in, which opens the splash while still holding the
            // lock.
            EXPECT_EQ(device.log.mid(device.log.indexOf("begin")),
                      (QStringList{"begin", "clearAccountProof", "clearBoxes", "removeSessionKeys", "removeSession", "end",
                                   "route:/login"}));
        }
    }
}

TEST(Splash, APageThatLeftWhileTheDialogWasOpenNavigatesNoMore)
{
    FakeDevice device;
    device.config = FakeDevice::configWith("AB2C-");
    device.token = QStringLiteral("Bearer t");
    SplashController controller(device.services());
    device.guard->results = {SyncDialogResult::ofCompleted()};
    // The hook closes the controller from inside startSyncing, so the page is gone when the
    // completed answer comes back. Without a check after that wait, "/home" would replace whatever
    // page came next.
    device.guard->duringSync = [&] { controller.close(); };
    runTask(controller.redirect());
    // One download shows that the redirect got as far as the dialog, so the empty routes come from
    // the closing and not from an earlier exit.
    EXPECT_EQ(device.guard->syncedOnline.size(), 1u);
    EXPECT_TRUE(device.routes.isEmpty());
}

} // namespace
} // namespace quillomar::test
