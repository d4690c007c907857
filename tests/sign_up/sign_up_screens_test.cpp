// The sign-up screen, the account entry actions and the deletion dialog on screen: layout by
// width, what a submit sends, and pictures (only when QUILLOMAR_SHOTS_DIR names a folder).
#include "widgets/widget_test_support.h"

#include "features/auth/data/auth_repo.h"
#include "features/delete_account/presentation/delete_account_dialog.h"
#include "features/form_fields/text_form.h"
#include "features/pos_entry/presentation/account_entry_actions.h"
#include "features/sign_up/domain/sign_up_controller.h"
#include "features/sign_up/presentation/sign_up_screen.h"
#include "features/sign_up/sign_up_routes.h"
#include "localization/localization_service.h"
#include "networking/api_constants.h"
#include "overlay_host.h"
#include "support/loopback_client.h"
#include "support/screenshots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

// Drives the sign-up screen, the account buttons and the deletion dialog as real widgets, by
// clicks and typed text. The fixture joins a widget test with a loopback back-end and registers
// the sign-up controller in the ServiceRegistry, since the screen is made without being handed
// one. A submit goes from the screen through that controller and a repository to the scripted
// back-end, and a successful one ends as a token in signedIn. The deletion dialogs get their
// controller from dialogController(), which answers from fixed values. After a widget is shown,
// resized or clicked, events have to be drained before its state is read.
class SignUpScreens : public WidgetTest, public LoopbackClient {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // Comes before the registration, whose repository is built on http. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(startLoopback());
        registerController();
    }

    // Kept apart from SetUp() so that a test can remove the used controller and register a fresh
    // one. The factory is registered lazily and captures this, so a controller made by it must not
    // be used after the fixture is gone.
    void registerController()
    {
        auto repo = std::make_shared<AuthRepoImpl>(http);
        ServiceRegistry::instance().lazyPut<SignUpController>([repo, this] {
            return std::make_shared<SignUpController>(
                repo,
                [this](LoginResponse response) -> QCoro::Task<> {
                    signedIn.push_back(response.sessionToken());
                    co_return;
                },
                [] { return false; }, [] { return QStringLiteral("en"); });
        });
    }

    // Searches all descendants of the screen by object name and gives null when none matches, so
    // the key has to be exactly the name the screen sets.
    QLineEdit *lineOf(QWidget *screen, const char *key)
    {
        return screen->findChild<QLineEdit *>(QString::fromLatin1(key));
    }

    std::vector<QString> signedIn;
};

TEST_F(SignUpScreens, PairsFollowTheWidthAndASubmitSendsTheForm)
{
    // Wide enough for fields side by side; at 560 the same screen has to fall back to single
    // fields. The layout passes each new window width on to the screen.
    auto window = makeWindow(900, 800);
    auto *layout = new QVBoxLayout(window.get());
    auto *screen = new SignUpScreen(window.get());
    layout->addWidget(screen);
    drainEvents();
    EXPECT_TRUE(screen->paired());
    window->resize(560, 800);
    // The screen rearranges itself when the resize reaches it, so the events have to run before
    // paired() is asked again.
    drainEvents();
    EXPECT_FALSE(screen->paired());

    // Nothing is judged before the first submit; an empty form sends nothing.
    auto *submit = screen->findChild<QPushButton *>(QStringLiteral("sign_up_submit"));
    ASSERT_NE(submit, nullptr);
    QTest::mouseClick(submit, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(backend.requests().empty());
    // The refused press still counts as a submit, which is what allows the fields to show their
    // messages.
    EXPECT_TRUE(screen->controller()->submitted());

    backend.on("POST", ApiConstants::registerAccount,
               ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "new-owner"}}, 201));
    typeText(lineOf(screen, "sign_up_business_name"), QStringLiteral("Nile Beans"));
    typeText(lineOf(screen, "sign_up_owner_name"), QStringLiteral("Mona Adel"));
    typeText(lineOf(screen, "sign_up_email"), QStringLiteral("mona@nile.example"));
    // The Arabic-Indic digits one, zero, zero between ASCII ones: the body below must carry
    // +201001234567.
    typeText(lineOf(screen, "sign_up_mobile"), QStringLiteral("+20 \u0661\u0660\u0660 123 4567"));
    typeText(lineOf(screen, "sign_up_password"), QStringLiteral("secret123"));
    typeText(lineOf(screen, "sign_up_confirmation"), QStringLiteral("secret123"));
    QTest::mouseClick(submit, Qt::LeftButton);
    // The request really travels to the loopback back-end, so the test spins the event loop until
    // the token has arrived or the time limit is reached.
    spinUntil([&] { return !signedIn.empty(); }, 5000);
    ASSERT_EQ(backend.requests().size(), 1u);
    // No currency was chosen, so the body shows the default, EGP with Egypt and its time zone. The
    // username was left empty and is missing from the body.
    EXPECT_EQ(backend.requests().front().json().dump(),
              R"({"business_name":"Nile Beans","owner_name":"Mona Adel","email":"mona@nile.example",)"
              R"("password":"secret123","password_confirmation":"secret123","mobile":"+201001234567",)"
              R"("currency_code":"EGP","country":"Egypt","time_zone":"Africa/Cairo","language":"en"})");
    EXPECT_EQ(signedIn, std::vector<QString>{QStringLiteral("Bearer new-owner")});
}

// The back-end refuses the e-mail as taken: the field and the form show why. Correcting the
// e-mail takes both messages away at once (not at the next press), and neither message moves
// "Create account" nor the terms and "Sign in" links under it: they stand where they stood
// before the press, with the messages and after they went, and a tap on the button sends the
// corrected form.
TEST_F(SignUpScreens, ACorrectedEmailLosesItsMessageAtOnceAndCreateAccountAndTheLinksStayPut)
{
    // Two landscape sizes and a narrow, tall one, so that the button is checked with different
    // arrangements of the form.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080), QSize(500, 1400)}) {
        SCOPED_TRACE(size.width());
        // The controller of the previous size still holds its inputs and messages. A fresh one,
        // together with the cleared request list, lets each size start from nothing and makes the
        // count of two requests further down hold for every round.
        ServiceRegistry::instance().remove<SignUpController>();
        registerController();
        backend.clearRequests();
        auto window = makeWindow(size.width(), size.height());
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the screen gets the full window width, which is the width under test.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new SignUpScreen(window.get());
        layout->addWidget(screen);
        drainEvents();
        auto *submit = screen->findChild<QPushButton *>(QStringLiteral("sign_up_submit"));
        auto *formError = screen->findChild<QWidget *>(QStringLiteral("sign_up_form_error"));
        auto *email = screen->findChild<TextForm *>(QStringLiteral("sign_up_email-field"));
        ASSERT_TRUE(submit && formError && email);
        // Where the button stands in the form (which scrolls in a low window); at the larger
        // sizes the form does not scroll, so it also stands still in the window.
        auto *card = screen->findChild<QWidget *>(QStringLiteral("sign_up_card"));
        ASSERT_NE(card, nullptr);
        // The rectangle holds the size as well as the position, so a button that stays in its
        // corner but grows counts as moved too.
        const auto place = [&] { return QRect(submit->mapTo(card, QPoint(0, 0)), submit->size()); };
        // Taken before the first press and kept for the whole round: every later check compares
        // with this state and not with the one just before it, so small shifts cannot add up
        // unseen.
        const QRect before = place();
        const auto linksPlace = [&] {
            QList<QRect> places;
            for (const char *name : {"sign_up_terms", "sign_up_sign_in"}) {
                const auto *link = screen->findChild<QWidget *>(QString::fromLatin1(name));
                places << (link ? QRect(link->mapTo(card, QPoint(0, 0)), link->size()) : QRect());
            }
            return places;
        };
        const QList<QRect> linksBefore = linksPlace();

        // An empty form pressed: every field's own message, and the button stays.
        QTest::mouseClick(submit, Qt::LeftButton);
        drainEvents();
        // The picture is thrown away. Grabbing makes Qt finish the pending layout work, so that
        // place() measures the geometry a user would see.
        window->grab();
        EXPECT_TRUE(email->errorText().has_value());
        EXPECT_EQ(place(), before) << "the fields' messages moved the button";

        // Set after the empty press, which sends nothing, and before the filled form is submitted,
        // so this refusal answers the first request of the round.
        backend.on("POST", ApiConstants::registerAccount,
                   ScriptedReply::json({{"error", "email_taken"}, {"errors", {{"email", {"The email has already been taken."}}}}}, 422));
        typeText(lineOf(screen, "sign_up_business_name"), QStringLiteral("Nile Beans"));
        typeText(lineOf(screen, "sign_up_owner_name"), QStringLiteral("Mona Adel"));
        typeText(lineOf(screen, "sign_up_email"), QStringLiteral("mona@nile.example"));
        typeText(lineOf(screen, "sign_up_password"), QStringLiteral("secret123"));
        typeText(lineOf(screen, "sign_up_confirmation"), QStringLiteral("secret123"));
        // Each mended field loses its message as it is typed.
        EXPECT_FALSE(email->errorText().has_value());
        QTest::mouseClick(submit, Qt::LeftButton);
        // The reply comes in later through the event loop, and the form message becoming visible
        // is the sign that it has been handled.
        ASSERT_TRUE(spinUntil([&] { return formError->isVisible(); }, 5000));
        drainEvents();
        window->grab();
        // The field shows translated text and not the key, so the expected value goes through
        // translate() as well.
        EXPECT_EQ(email->errorText(), std::optional<QString>(translate(QStringLiteral("signup_email_taken"))));
        EXPECT_EQ(place(), before) << "the messages moved the button";
        EXPECT_EQ(linksPlace(), linksBefore) << "the form's message moved the links";

        // One key in the e-mail: both messages go at once.
        typeText(lineOf(screen, "sign_up_email"), QStringLiteral("m"));
        drainEvents();
        window->grab();
        EXPECT_FALSE(email->errorText().has_value());
        EXPECT_FALSE(formError->isVisible());
        EXPECT_EQ(place(), before) << "the messages' going moved the button";
        EXPECT_EQ(linksPlace(), linksBefore) << "the form's message's going moved the links";

        backend.on("POST", ApiConstants::registerAccount,
                   ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "new-owner"}}, 201));
        // The centre of the button as it stood before any press, turned into window coordinates.
        // Tapping there, and not where the button is now, proves that a user who aims at the old
        // place still hits it.
        const QPoint tap = card->mapTo(window.get(), before.center());
        // childAt() returns the innermost widget at the point, which may be a child of the button;
        // the check below therefore accepts the button or anything inside it.
        QWidget *under = window->childAt(tap);
        ASSERT_NE(under, nullptr);
        EXPECT_TRUE(under == submit || submit->isAncestorOf(under)) << under->objectName().toStdString();
        // signedIn keeps growing from one size to the next, so the wait looks for one more entry
        // than before and not just for a filled list.
        const std::size_t signedBefore = signedIn.size();
        // The click position is given in the coordinates of the widget that receives it, hence the
        // mapping back from the window.
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), tap));
        ASSERT_TRUE(spinUntil([&] { return signedIn.size() > signedBefore; }, 5000));
        // The refused request and the corrected one. The press on the empty form must not add a
        // third.
        ASSERT_EQ(backend.requests().size(), 2u);
        EXPECT_EQ(backend.requests().back().json().value("email", ""), "mona@nile.examplem");
        // The screen goes before the next round removes the controller it works with.
        delete screen;
        drainEvents();
    }
}

TEST_F(SignUpScreens, AccountButtonsStackBelow420AndADemoThatFailsCanBeTriedAgain)
{
    int opened = 0;
    AccountRoutes routes;
    routes.openSignUp = [&opened] { ++opened; };
    // The co_return can't be reached, but it makes the lambda a coroutine. Without it the
    // exception would leave the plain call at once instead of being carried by the task, which is
    // the way a failing demo start is meant to be tried here.
    routes.startDemo = []() -> QCoro::Task<> {
        throw std::runtime_error("no demo");
        co_return;
    };
    // The buttons receive no routes through their constructor, so these have to be in the registry
    // before the first press.
    ServiceRegistry::instance().put<AccountRoutes>(std::make_shared<AccountRoutes>(routes));
    auto window = makeWindow(600, 300);
    auto *actions = new AccountEntryActions(window.get());
    // The widget is in no layout and is sized by hand, which allows the limit to be tested to the
    // pixel: 419 stacks the buttons, 420 puts them side by side.
    actions->resize(419, 150);
    actions->show();
    drainEvents();
    EXPECT_FALSE(actions->sideBySide());
    actions->resize(420, 150);
    drainEvents();
    EXPECT_TRUE(actions->sideBySide());
    QTest::mouseClick(actions->createAccountButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(actions->tryDemoButton(), Qt::LeftButton);
    drainEvents();
    // After the failed start the busy state must be gone and both buttons usable again; otherwise
    // the user could not make a second attempt.
    EXPECT_FALSE(actions->demoStarting());
    EXPECT_TRUE(actions->tryDemoButton()->isEnabled());
    EXPECT_TRUE(actions->createAccountButton()->isEnabled());
}

// Builds a deletion controller that answers from the given values. blocked is a message key, and
// nothing means that deletion is allowed. The first argument can be null and clearDevice can
// simply report success because no test here ticks the confirmation box, so no deletion gets under
// way.
std::shared_ptr<DeleteAccountController> dialogController(AccountKind kind, std::optional<QString> blocked = {},
                                                          int drafts = 0, bool registerOpen = false)
{
    DeleteAccountController::Operations around;
    around.readKind = [kind] { return kind; };
    around.readBlockedReason = [blocked] { return blocked; };
    around.readDraftCount = [drafts] { return drafts; };
    around.readRegisterOpen = [registerOpen] { return registerOpen; };
    around.clearDevice = []() -> QCoro::Task<bool> { co_return true; };
    around.openEntry = [] {};
    return std::make_shared<DeleteAccountController>(nullptr, std::move(around));
}

TEST_F(SignUpScreens, DeletionDialogAsksAPasswordExceptForADemoAndRefusesWithoutTheTick)
{
    auto window = makeWindow(1024, 768);
    for (const AccountKind kind : {AccountKind::owner, AccountKind::staff, AccountKind::demo}) {
        auto *dialog = new DeleteAccountDialog(dialogController(kind), window.get());
        dialog->show();
        drainEvents();
        // For a demo the password field does not exist at all, so the accessor gives null; the
        // other two kinds must have one.
        EXPECT_EQ(dialog->passwordInput() != nullptr, kind != AccountKind::demo);
        // Pressed with the box unticked and, where there is one, the password empty: the message
        // about the missing confirmation is the one that must appear.
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        drainEvents();
        EXPECT_TRUE(dialog->errorLabel()->isVisible());
        EXPECT_EQ(dialog->errorLabel()->text(), translate(QStringLiteral("delete_account_confirm_required")));
        // The window is the parent and lives through the whole test, so each dialog is deleted by
        // hand before the next one is put into the same window.
        delete dialog;
    }
    // An open register is said before the box is ticked, for every kind; a closed one is not.
    for (const bool open : {false, true}) {
        auto *dialog = new DeleteAccountDialog(dialogController(AccountKind::owner, {}, 0, open), window.get());
        dialog->show();
        drainEvents();
        auto *note = dialog->findChild<QLabel *>(QStringLiteral("delete-account-register-open"));
        // With a closed register the note is not just hidden but absent, so a failed lookup is the
        // expected result in that round.
        EXPECT_EQ(note != nullptr, open);
        if (note) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), translate(QStringLiteral("delete_account_register_open")));
        }
        delete dialog;
    }
    // An owner would normally be asked for a password. With a blocking reason there is no password
    // field and the button is disabled, yet the number of drafts is still told.
    auto *blocked = new DeleteAccountDialog(
        dialogController(AccountKind::owner, QStringLiteral("delete_account_invoice_open"), 3), window.get());
    blocked->show();
    drainEvents();
    EXPECT_FALSE(blocked->submitButton()->isEnabled());
    EXPECT_EQ(blocked->passwordInput(), nullptr);
    ASSERT_NE(blocked->findChild<QLabel *>(QStringLiteral("delete-account-drafts")), nullptr);
    // Looking for the number alone leaves the wording of the sentence free to change.
    EXPECT_TRUE(blocked->findChild<QLabel *>(QStringLiteral("delete-account-drafts"))->text().contains(QLatin1Char('3')));
    delete blocked;
}

// The shared sample account: the dialog promises only what its deletion does (this device is
// signed out and emptied; the account stays for everyone), at both window sizes.
TEST_F(SignUpScreens, SampleDeletionDialogSaysOnlyThisDeviceIsSignedOut)
{
    const auto t = [](const char *key) { return translate(QString::fromLatin1(key)); };
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        auto window = makeWindow(size.width(), size.height());
        auto *dialog = new DeleteAccountDialog(dialogController(AccountKind::sample), window.get());
        dialog->show();
        drainEvents();
        // Gathers what a user can actually read: hidden and empty labels are left out, so a
        // promise in a label that is not shown does not count.
        QStringList shown;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                shown << label->text();
        const QString all = shown.join(QLatin1Char('\n'));
        // The list matches whole labels, which is why the bullet and its two blanks belong to the
        // expected texts below. The joined text serves as the failure output.
        EXPECT_TRUE(shown.contains(t("delete_sample_title"))) << all.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("\u2022  ") + t("delete_device_cleared"))) << all.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("\u2022  ") + t("delete_sample_kept_shared"))) << all.toStdString();
        // Nothing of what an owner's deletion does elsewhere.
        for (const char *promise : {"delete_account_title", "delete_owner_deleted_business", "delete_owner_deleted_sessions",
                                    "delete_owner_kept_grace", "delete_staff_deleted_user"})
            EXPECT_FALSE(all.contains(t(promise))) << promise;
        ASSERT_NE(dialog->confirmBox(), nullptr);
        EXPECT_EQ(dialog->confirmBox()->text(), t("delete_sample_confirm_check"));
        EXPECT_EQ(dialog->submitButton()->text(), t("delete_sample"));
        // Its password is asked as for any account: the back-end ends the session only for it.
        ASSERT_NE(dialog->passwordInput(), nullptr);
        EXPECT_TRUE(dialog->passwordInput()->isVisible());
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        drainEvents();
        // Even with the password still empty, the unticked box is what the dialog complains about.
        EXPECT_EQ(dialog->errorLabel()->text(), t("delete_account_confirm_required"));
        delete dialog;
    }
}

TEST_F(SignUpScreens, Pictures)
{
    const ShotFolder shots = ShotFolder::orSkip();
    // orSkip() can't leave this function by itself, so without a folder the test has to return
    // here.
    if (shots.isEmpty())
        return;
    useShotFont();
    const auto save = [&shots](QWidget *window, const QString &name) { shots.save(window, name, 100); };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const AppLocale locale = language == QLatin1String("en") ? AppLocale(QStringLiteral("en"), QStringLiteral("US"))
                                                                 : AppLocale(QStringLiteral("ar"), QStringLiteral("EG"));
        // The language is switched before any widget of the round is made, so that screen and
        // dialogs are built with its texts from the start.
        LocalizationService::switchInterfaceLocale(locale);
        useLocale(locale);
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768), QSize(480, 800)}) {
            // The tag keeps the pictures apart: English at 1920 by 1080 gives "en_1920x1080", and
            // the first file is named "sign_up_en_1920x1080".
            const QString tag = QStringLiteral("%1_%2x%3").arg(language).arg(size.width()).arg(size.height());
            auto window = makeWindow(size.width(), size.height());
            window->setProperty(OverlayDialog::kHostProperty, true);
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *screen = new SignUpScreen(window.get());
            layout->addWidget(screen);
            save(window.get(), QStringLiteral("sign_up_") + tag);
            QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("sign_up_submit")), Qt::LeftButton);
            // Pressing the empty form brings up the field messages but sends nothing, so there is
            // no reply to set the form's message; it is set by hand to get both kinds into one
            // picture.
            screen->controller()->formMessage.set(QStringLiteral("signup_check_details"));
            save(window.get(), QStringLiteral("sign_up_errors_") + tag);
            delete screen;
            // The controller now carries the messages of the error picture. Without a new one they
            // would show up in the clean picture of the next size.
            ServiceRegistry::instance().remove<SignUpController>(true);
            registerController();
            // The narrow window is pictured with the sign-up screen alone; the dialogs follow at
            // the two larger sizes.
            if (size.width() == 480)
                continue;
            const std::vector<std::pair<AccountKind, const char *>> kinds{
                {AccountKind::owner, "owner"}, {AccountKind::staff, "staff"}, {AccountKind::demo, "demo"},
                {AccountKind::sample, "sample"}};
            for (const auto &[kind, name] : kinds) {
                // The owner gets two drafts, so that the set has a picture with the drafts
                // mentioned and others without.
                auto *dialog = new DeleteAccountDialog(dialogController(kind, {}, kind == AccountKind::owner ? 2 : 0),
                                                       window.get());
                dialog->show();
                save(window.get(), QStringLiteral("delete_%1_%2").arg(QString::fromLatin1(name), tag));
                delete dialog;
            }
            // A blocked dialog looks different from the ones above, as its button is disabled, so
            // it gets its own picture.
            auto *blocked = new DeleteAccountDialog(
                dialogController(AccountKind::staff, QStringLiteral("delete_account_sync_pending")), window.get());
            blocked->show();
            save(window.get(), QStringLiteral("delete_blocked_") + tag);
            delete blocked;
            auto *registerOpen = new DeleteAccountDialog(dialogController(AccountKind::owner, {}, 2, true), window.get());
            registerOpen->show();
            save(window.get(), QStringLiteral("delete_register_open_") + tag);
            delete registerOpen;
        }
    }
    // The interface language is shared by the whole process and stands at Arabic after the last
    // round; it goes back to English so that later tests do not inherit it.
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
}

} // namespace
} // namespace quillomar::test
