// Account deletion: the back-end's replies as outcomes and messages, the dialog controller's
// refusals, and clearing the device under the push job's lock.
#include "features/delete_account/domain/delete_account_controller.h"
#include "networking/api_constants.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/till_day.h"

#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/home/control_app_bar/presentation/control_app_bar.h"
#include "features/home/home_screen.h"
#include "features/form_fields/base_form.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "utils/service_addresses.h"
#include "navigation/app_pages.h"
#include "packages/drop_down_alert/dropdown_alert.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Tests account deletion at three depths. The first tests run a DeleteAccountController against
// scripted HTTP replies, with counters standing in for clearing the device and opening the entry
// screen. The clearing tests run clearDeviceAfterDeletion on steps that write their names to a
// log, so that order, lock and partial failure can be compared as lists. The last tests drive the
// whole program through its widgets against a running back-end, whose clock the fixture holds and
// can move past the grace period.
class AccountDeletionTest : public LoopbackClientTest {
protected:
    // Leaves exitDemo unset, so a demo account made here goes through the plain DELETE request.
    // The callbacks count through this, so the controller must not outlive the fixture.
    std::unique_ptr<DeleteAccountController> makeController(AccountKind kind, bool clearedCompletely = true)
    {
        DeleteAccountController::Operations around;
        around.readKind = [kind] { return kind; };
        around.readDraftCount = [] { return 0; };
        // A coroutine lambda reads its captures from the closure, not from its own frame. The
        // stored function therefore has to live until the task has finished.
        around.clearDevice = [this, clearedCompletely]() -> QCoro::Task<bool> {
            ++clearings;
            co_return clearedCompletely;
        };
        around.openEntry = [this] { ++entryOpened; };
        return std::make_unique<DeleteAccountController>(std::make_shared<NetworkAccountApi>(http), std::move(around));
    }

    int clearings = 0;
    int entryOpened = 0;
};

TEST_F(AccountDeletionTest, OutcomeTable)
{
    struct Case {
        const char *name;
        // What the back-end answers to the one DELETE of this row.
        ScriptedReply reply;
        bool deleted;
        // No value means that the controller must hold no error after submit; otherwise it is the
        // translation key, not the translated text.
        std::optional<QString> error;
    };
    // Only a JSON boolean true counts as deleted: the text "true" and an empty 204 both end as a
    // failure, though the status is 2xx. For 401 and 403 the body's error field picks the message,
    // and an unknown one falls back to signed out for 401 and to the general failure for 403.
    const std::vector<Case> cases{
        {"deleted", ScriptedReply::json({{"deleted", true}}), true, std::nullopt},
        {"deleted in words", ScriptedReply::json({{"deleted", "true"}}), false, QStringLiteral("delete_account_failed")},
        {"2xx without flag", ScriptedReply::empty(204), false, QStringLiteral("delete_account_failed")},
        {"401 invalid password", ScriptedReply::json({{"error", "invalid_password"}}, 401), false,
         QStringLiteral("delete_account_wrong_password")},
        {"401 other", ScriptedReply::json({{"message", "Unauthenticated."}}, 401), false,
         QStringLiteral("delete_account_signed_out")},
        {"403 not allowed", ScriptedReply::json({{"error", "deletion_not_allowed"}}, 403), false,
         QStringLiteral("delete_account_not_allowed")},
        {"403 other", ScriptedReply::json({{"error", "nope"}}, 403), false, QStringLiteral("delete_account_failed")},
        {"429", ScriptedReply::json({}, 429), false, QStringLiteral("delete_account_too_many")},
        {"500", ScriptedReply::json({}, 500), false, QStringLiteral("delete_account_failed")},
        {"no reply", ScriptedReply::dropped(), false, QStringLiteral("delete_account_failed")},
    };
    for (const Case &c : cases) {
        // One fixture serves the whole table, so the counters go back to zero or a successful
        // first row would spoil the checks of the next.
        clearings = entryOpened = 0;
        backend.on("DELETE", ApiConstants::account, c.reply);
        // A new controller for each row, so that no error or busy state is carried over from the
        // row before.
        auto controller = makeController(AccountKind::owner);
        EXPECT_EQ(runTask(controller->submit(true, QStringLiteral("pw"))), c.deleted) << c.name;
        EXPECT_EQ(controller->error(), c.error) << c.name;
        // Clearing and routing hang on a confirmed deletion: a refused one must leave the device's
        // data and the current screen alone.
        EXPECT_EQ(clearings, c.deleted ? 1 : 0) << c.name;
        EXPECT_EQ(entryOpened, c.deleted ? 1 : 0) << c.name;
        // Busy has to be released on the failing paths too, the dropped connection among them, or
        // the dialog could not be submitted again.
        EXPECT_FALSE(controller->busy()) << c.name;
    }
    // The front request is that of the first row. The comparison is on exact text: nlohmann::json
    // sorts its keys and dumps without spaces, so confirm comes before password.
    EXPECT_EQ(backend.requests().front().json().dump(), R"({"confirm":true,"password":"pw"})");
}

TEST_F(AccountDeletionTest, RefusalsSendNothingAndADemoSendsNoPassword)
{
    // The scripted reply is a success, so a request sent in spite of a refusal would show up as a
    // deletion.
    backend.on("DELETE", ApiConstants::account, ScriptedReply::json({{"deleted", true}}));
    auto demo = makeController(AccountKind::demo);
    // The missing confirmation is refused before anything is said of a password, which a demo does
    // not need.
    EXPECT_FALSE(runTask(demo->submit(false, std::nullopt)));
    EXPECT_EQ(demo->error(), QStringLiteral("delete_account_confirm_required"));
    auto staff = makeController(AccountKind::staff);
    // The box is ticked here, so what stops the staff account is the empty password alone.
    EXPECT_FALSE(runTask(staff->submit(true, QString())));
    EXPECT_EQ(staff->error(), QStringLiteral("delete_account_password_required"));
    // Checked after both refusals and before the valid submit, since the request list keeps
    // growing.
    EXPECT_TRUE(backend.requests().empty());

    // The same controller that refused before now succeeds: a refusal does not block a later try.
    // The password given is dropped from the body instead of being sent.
    EXPECT_TRUE(runTask(demo->submit(true, QStringLiteral("ignored"))));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests().front().json().dump(), R"({"confirm":true})");
}

TEST_F(AccountDeletionTest, ADemoAccountLeavesThroughTheDemoExitAndNothingElse)
{
    // Scripted as a success, so that a request sent by mistake would go through and be seen in the
    // list below.
    backend.on("DELETE", ApiConstants::account, ScriptedReply::json({{"deleted", true}}));
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "demo ended" : "demo exit refused");
        clearings = entryOpened = 0;
        int exits = 0;
        DeleteAccountController::Operations around;
        around.readKind = [] { return AccountKind::demo; };
        around.readDraftCount = [] { return 0; };
        around.clearDevice = [this]() -> QCoro::Task<bool> {
            ++clearings;
            co_return true;
        };
        around.openEntry = [this] { ++entryOpened; };
        // Giving this callback is what moves a demo account off the plain deletion. Its result
        // becomes the result of submit: true leaves no error, false gives the general failure.
        around.exitDemo = [&exits, ended]() -> QCoro::Task<bool> {
            ++exits;
            co_return ended;
        };
        DeleteAccountController controller(std::make_shared<NetworkAccountApi>(http), std::move(around));
        EXPECT_EQ(runTask(controller.submit(true, std::nullopt)), ended);
        EXPECT_EQ(exits, 1);
        // The demo's own exit deletes, clears and routes; the plain deletion does none of it.
        EXPECT_TRUE(backend.requests().empty());
        EXPECT_EQ(clearings, 0);
        EXPECT_EQ(entryOpened, 0);
        // The right-hand side is spelled out as an optional because nullopt and a QString have no
        // common type for the conditional operator.
        EXPECT_EQ(controller.error(), ended ? std::nullopt : std::optional<QString>(QStringLiteral("delete_account_failed")));
        EXPECT_FALSE(controller.busy());
    }
}

TEST_F(AccountDeletionTest, PartialClearingStillOpensEntryAndIsReported)
{
    backend.on("DELETE", ApiConstants::account, ScriptedReply::json({{"deleted", true}}));
    auto controller = makeController(AccountKind::owner, false);
    // Submit still returns true: the account is gone at the back-end whatever the device managed
    // to clear, and the leftover is told separately through clearingIncomplete.
    EXPECT_TRUE(runTask(controller->submit(true, QStringLiteral("pw"))));
    EXPECT_TRUE(controller->clearingIncomplete());
    EXPECT_EQ(entryOpened, 1);
    // The retry runs only the clearing and hands back its result, which this fixture keeps at
    // false.
    EXPECT_FALSE(runTask(controller->retryClearing()));
    // One clearing from submit and one from the retry; the entry screen was opened by the first.
    EXPECT_EQ(clearings, 2);
}

TEST(AccountKindTest, ResolutionTable)
{
    // Wraps a literal as an optional id, so that a row can also pass nullopt for an id that is not
    // there.
    const auto q = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
    // Spaces around an id do not count: " 12 " and "12" are the same, which makes this account the
    // owner.
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(false, q(" 12 "), q("12")), AccountKind::owner);
    // An empty, missing or different id falls to staff and never to owner, so owner needs a
    // positive match.
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(false, q(""), q("12")), AccountKind::staff);
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(false, std::nullopt, q("12")), AccountKind::staff);
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(false, q("13"), q("12")), AccountKind::staff);
    // The demo flag is looked at before the ids: the same matching pair without it would be an
    // owner.
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(true, q("12"), q("12")), AccountKind::demo);
    // The shared sample, whoever signed in to it; a demo copied from it stays a demo.
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(false, q("1"), q("1"), true), AccountKind::sample);
    EXPECT_EQ(DeleteAccountController::resolveAccountKind(true, q("1"), q("1"), true), AccountKind::demo);
}

// A recording of the clearing's steps.
struct ClearingLog {
    // Names of the steps that finished, in order. A step that fails throws before it adds its
    // name, so a gap in the list marks the failure.
    std::vector<QString> steps;
    int lockTries = 0;
    int grantOnTry = 1; // 0: never
    // Makes the configuration step throw, as when the boxes cannot be deleted yet.
    bool failDeleteConfig = false;
    QString failKey;

    // Builds the steps around this log, which must outlive them because the lambdas hold its
    // address. Without a push job both lock functions stay unset, and the clearing must then run
    // without asking for a lock.
    DeviceClearing steps_(bool withPushJob)
    {
        DeviceClearing s;
        if (withPushJob) {
            // Grants on exactly one try: with grantOnTry 4 the tries 1, 2 and 3 are refused and
            // the fourth is granted. With 0 the count, which starts at 1, never matches.
            s.beginSessionChange = [this] { return ++lockTries == grantOnTry; };
            s.endSessionChange = [this] { steps.push_back(QStringLiteral("unlock")); };
        }
        // A wait of 150 ms polled every 10 ms leaves room for about fifteen tries, so a grant on
        // the fourth falls well inside it and a lock that is never granted ends the test quickly.
        s.lockWait = std::chrono::milliseconds(150);
        s.lockPoll = std::chrono::milliseconds(10);
        s.removeLocalDrafts = [this] { steps.push_back(QStringLiteral("drafts")); };
        s.deleteConfig = [this]() -> QCoro::Task<> {
            if (failDeleteConfig)
                throw std::runtime_error("pending");
            steps.push_back(QStringLiteral("config"));
            co_return;
        };
        // The key is taken by value because a coroutine keeps its parameters in its frame; a
        // reference could dangle once the task is suspended.
        s.removeKey = [this](QString key) -> QCoro::Task<> {
            if (key == failKey)
                throw std::runtime_error("disk");
            steps.push_back(key);
            co_return;
        };
        s.clearDemoRecord = [this]() -> QCoro::Task<> {
            steps.push_back(QStringLiteral("demo"));
            co_return;
        };
        s.resetIds = [this] { steps.push_back(QStringLiteral("ids")); };
        return s;
    }
};

TEST(DeviceClearingTest, StepsUnderTheLockAndPartialClearing)
{
    // The full order of a clearing without a lock. The expected lists of the other rows are cut
    // from this one or get "unlock" at the end.
    const QStringList all{"drafts", "config", "token", "clocked_in", "time_stamp", "user_business_location",
                          "user_selling_group", "cash_register", "verified_initial_cache_v1",
                          "verified_empty_queue_owner_v1", "demo", "ids"};
    struct Case {
        const char *name;
        bool pushJob;
        int grantOnTry;
        bool failConfig;
        const char *failKey;
        // The expected result of the clearing: false as soon as one step failed or the lock was
        // not granted.
        bool complete;
        QStringList steps;
    };
    QStringList withoutConfig = all;
    withoutConfig.removeAll(QStringLiteral("config"));
    QStringList withoutStamp = all;
    withoutStamp.removeAll(QStringLiteral("time_stamp"));
    // A failing step does not stop the later ones, and the lock is given back at the end even
    // then. Where the lock is never granted the list is empty: no step runs, and there is no
    // "unlock" for a lock that was not held.
    const std::vector<Case> cases{
        {"lock at once", true, 1, false, "", true, all + QStringList{"unlock"}},
        {"waits for a running push", true, 4, false, "", true, all + QStringList{"unlock"}},
        {"push never ends: nothing cleared", true, 0, false, "", false, {}},
        {"no push job", false, 1, false, "", true, all},
        {"boxes refused", true, 1, true, "", false, withoutConfig + QStringList{"unlock"}},
        {"one key fails, the rest go on", true, 1, false, "time_stamp", false, withoutStamp + QStringList{"unlock"}},
    };
    for (const Case &c : cases) {
        ClearingLog log;
        log.grantOnTry = c.grantOnTry;
        log.failDeleteConfig = c.failConfig;
        log.failKey = QString::fromLatin1(c.failKey);
        EXPECT_EQ(runTask(clearDeviceAfterDeletion(log.steps_(c.pushJob))), c.complete) << c.name;
        // Compared as whole lists, so a step in the wrong place fails as well as a missing or
        // doubled one.
        EXPECT_EQ(QStringList(log.steps.begin(), log.steps.end()), c.steps) << c.name;
    }
}

// The program's own wiring: the root stands inside the main window, as the program puts it
// there. A new shop's owner, with the register open, deletes the account from the header's
// menu: the dialog says the register is open before the box is ticked, the entry screen is
// shown, signing in again is refused while the shop is deactivated, and once the back-end's
// clock is past the grace period the shop is erased.
class AccountDeletionDay : public TillDay {
protected:
    AccountDeletionDay()
    {
        // Reads the member at each call, so changing backendNow later moves the time the back-end
        // sees.
        backendClock = [this] { return backendNow; };
    }

    // Stands still at the moment the fixture was made until a test moves it.
    QDateTime backendNow = QDateTime::currentDateTimeUtc();
    // Goes after the day's tear-down has closed the root it holds.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(AccountDeletionDay, DeletingTheAccountReturnsToTheEntryScreen)
{
    startApplication();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the window the parent of root, while the fixture's own pointer still holds
    // it.
    layout->addWidget(root.get());
    window->resize(1400, 900);
    window->show();
    window->activateWindow();
    ASSERT_EQ(root->window(), window.get());
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("100")));
    const std::int64_t shop = business;

    auto *home = qobject_cast<HomeScreen *>(root->navigator().currentScreen());
    ASSERT_NE(home, nullptr);
    QMenu *menu = home->header()->openMenu();
    ASSERT_NE(menu, nullptr);
    auto *deletion = menu->findChild<QAction *>(QStringLiteral("pos-header-menu-deleteAccount"));
    ASSERT_NE(deletion, nullptr);
    deletion->trigger();
    menu->close();
    QDialog *dialog = shownDialog(QStringLiteral("delete-account-dialog"));
    ASSERT_NE(dialog, nullptr) << shown();
    auto *registerNote = dialog->findChild<QLabel *>(QStringLiteral("delete-account-register-open"));
    ASSERT_NE(registerNote, nullptr) << shown();
    EXPECT_TRUE(registerNote->isVisible());
    EXPECT_EQ(registerNote->text(), translate(QStringLiteral("delete_account_register_open")));
    // An open register is a note, not an obstacle: the dialog must not show the blocked message.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("delete-account-blocked")), nullptr) << shown();
    auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("delete-account-password"));
    ASSERT_NE(password, nullptr) << shown();
    QTest::keyClicks(password, QStringLiteral("Corner123"));
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("delete-account-confirm")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("delete-account-submit")), Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();

    // The shop is deactivated, not yet erased: signing in with its owner's password is refused
    // as an inactive business, and the till stays at the entry screen.
    EXPECT_TRUE(server->hasBusiness(shop));
    EXPECT_TRUE(server->erasureOf(shop));
    // Signs in with the deleted shop's owner from the entry screen; the red banner's message.
    const auto signInAgain = [this]() -> QString {
        auto *entry = root->navigator().currentScreen()->findChild<SignInForm *>();
        DropdownAlert *banner = nullptr;
        // The banner is looked for among the application's widgets, not under the entry screen; if
        // there are several, the last one found is used.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<DropdownAlert *>(widget))
                banner = found;
        if (!entry || !banner)
            return QStringLiteral("no sign-in form or banner");
        // Text left from an earlier try would otherwise stand in front of what is typed now.
        for (TextForm *field : {entry->usernameField(), entry->passwordField()})
            if (auto *line = qobject_cast<QLineEdit *>(field->input()))
                line->clear();
        QTest::keyClicks(entry->usernameField()->input(), QStringLiteral("ali.noor"));
        QTest::keyClicks(entry->passwordField()->input(), QStringLiteral("Corner123"));
        // A reference, not a copy, so the waiting conditions below see each change of the banner.
        const DropdownAlertWidget &shownBanner = banner->state();
        // Whatever the banner shows now (the deletion's success) goes first.
        banner->state().hide();
        spinUntil([&] { return shownBanner.phase() == DropdownAlertWidget::Phase::hidden; }, 5000);
        QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
        // The type alone is not enough: after an earlier refusal it may still be error while the
        // banner is hidden, so the wait also needs a banner that shows.
        spinUntil([&] { return shownBanner.type() == TypeAlert::error && shownBanner.phase() != DropdownAlertWidget::Phase::hidden; },
                  30000);
        return shownBanner.type() == TypeAlert::error ? shownBanner.message() : QString();
    };
    // The owner is told that the shop was deleted, the day it is erased and whom to ask; not
    // merely that it is inactive.
    const auto erasure = server->erasureOf(shop);
    ASSERT_TRUE(erasure);
    // The day is taken after the change to local time, as it can differ from the UTC day: 23:30
    // UTC is 01:30 on the next day at UTC+2.
    const QString erasedOn = LocaleFormat::date(erasure->toLocalTime().date(), QLocale::LongFormat);
    const QString deletedText = translateParams(QStringLiteral("auth_business_deleted"), {{QStringLiteral("date"), erasedOn}});
    const QString refused = signInAgain();
    EXPECT_EQ(refused, deletedText) << shown();
    EXPECT_TRUE(refused.contains(erasedOn) && refused.contains(supportEmail())) << refused.toStdString();
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/entry"));

    // Signing up again with its e-mail is not sent back to sign in: the form says the same.
    QPushButton *create = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (create = control<QPushButton>(QStringLiteral("entry_create_account"))); }));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/sign-up"))) << shown();
    // A failed ASSERT leaves only this lambda, so each call is wrapped to end the test as well.
    const auto type = [this](const char *key, const QString &text) {
        auto *field = control<QLineEdit>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        QTest::keyClicks(field, text);
    };
    ASSERT_NO_FATAL_FAILURE(type("sign_up_business_name", QStringLiteral("Corner Shop Two")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_owner_name", QStringLiteral("Ali Noor")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_email", QStringLiteral("ali@corner.example")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_password", QStringLiteral("Corner456")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_confirmation", QStringLiteral("Corner456")));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("sign_up_submit")), Qt::LeftButton);
    auto *formError = control(QStringLiteral("sign_up_form_error"));
    ASSERT_NE(formError, nullptr);
    ASSERT_TRUE(spinUntil([&] { return formError->isVisible(); }, 30000)) << shown();
    QStringList formTexts;
    for (const QLabel *label : formError->findChildren<QLabel *>())
        formTexts << label->text();
    const QString expectedForm =
        translateParams(QStringLiteral("signup_business_deleted"), {{QStringLiteral("date"), erasedOn}});
    EXPECT_TRUE(formTexts.contains(expectedForm)) << formTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(expectedForm.contains(erasedOn) && expectedForm.contains(supportEmail()));
    BaseForm *emailForm = nullptr;
    // Climbs from the line edit through its parents to the nearest BaseForm, which holds the
    // field's error text.
    for (QObject *up = control<QLineEdit>(QStringLiteral("sign_up_email")); up && !emailForm; up = up->parent())
        emailForm = qobject_cast<BaseForm *>(up);
    ASSERT_NE(emailForm, nullptr);
    EXPECT_EQ(emailForm->errorText().value_or(QString()), translate(QStringLiteral("signup_taken_by_deleted")));
    EXPECT_NE(emailForm->errorText().value_or(QString()), translate(QStringLiteral("signup_email_taken")));
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/sign-up")) << "no second shop was made";
    // Back to the entry screen, since signInAgain looks for its form on the current one.
    QTest::mouseClick(control<QAbstractButton>(QStringLiteral("sign_up_sign_in")), Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();

    // The back-end starts again once the grace period is over: the shop is gone with
    // everything in it, and its owner's sign-in is unknown.
    ASSERT_NO_FATAL_FAILURE(stopBackend());
    // The clock is moved while the back-end is stopped. The extra 60 seconds put it past the full
    // number of days and not on the edge.
    backendNow = backendNow.addDays(backend::LocalBackend::deletionGraceDays).addSecs(60);
    ASSERT_NO_FATAL_FAILURE(startBackend());
    EXPECT_FALSE(server->hasBusiness(shop));
    // The message is now the ordinary rejection, no longer the one that names the erasure day.
    EXPECT_EQ(signInAgain(), translate(QStringLiteral("auth_rejected"))) << shown();
}

// The shared sample account (the README's): its dialog says that only this device is signed
// out and that the account stays; deleting it does exactly that, and it signs in again at once.
TEST_F(AccountDeletionDay, TheSampleAccountOnlyLeavesThisDevice)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(DeleteAccountController::currentAccountKind(), AccountKind::sample)
        << "the back-end's business details say it is the shared sample";

    auto *home = qobject_cast<HomeScreen *>(root->navigator().currentScreen());
    ASSERT_NE(home, nullptr);
    QMenu *menu = home->header()->openMenu();
    ASSERT_NE(menu, nullptr);
    auto *deletion = menu->findChild<QAction *>(QStringLiteral("pos-header-menu-deleteAccount"));
    ASSERT_NE(deletion, nullptr);
    deletion->trigger();
    menu->close();
    QDialog *dialog = shownDialog(QStringLiteral("delete-account-dialog"));
    ASSERT_NE(dialog, nullptr) << shown();
    QStringList texts;
    // Only visible labels count, so a hidden text meant for another kind of account neither passes
    // nor fails the checks below.
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(translate(QStringLiteral("delete_sample_title")))) << all.toStdString();
    EXPECT_TRUE(all.contains(translate(QStringLiteral("delete_sample_kept_shared")))) << all.toStdString();
    EXPECT_FALSE(all.contains(translate(QStringLiteral("delete_owner_deleted_sessions")))) << all.toStdString();
    EXPECT_FALSE(all.contains(translate(QStringLiteral("delete_owner_kept_grace")))) << all.toStdString();

    auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("delete-account-password"));
    ASSERT_NE(password, nullptr) << shown();
    QTest::keyClicks(password, QString::fromStdString(server->password()));
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("delete-account-confirm")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("delete-account-submit")), Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    // Unlike the owner's shop, this one must still be there after the dialog was submitted.
    EXPECT_TRUE(server->hasBusiness(backend::SampleBusiness::businessId));

    // As the dialog said: the sample signs in again at once.
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

} // namespace
} // namespace quillomar::test
