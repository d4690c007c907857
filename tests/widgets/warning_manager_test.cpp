/*
 * Checks which actions WarningManager runs for each answer to its dialogs, and in what order. The
 * fake actions and the answer() helper write to one shared list, so a single comparison covers
 * sounds, dialogs and actions together. A test hands answer() a started task, and the helper finds
 * the dialog, notes its texts, answers it and finishes the task. Where no dialog is expected, the
 * task is run directly. The last test stands apart and checks AudioManager alone.
 */
#include "widget_test_support.h"

#include "features/audio_manager/audio_manager.h"
#include "packages/event_handler/service/warning_manager.h"
#include "runtime/lifecycle_controller.h"

#include <QLabel>
#include <QPushButton>

#include <stdexcept>

namespace quillomar::test {
namespace {

// Records what the manager asked for, in order.
struct Fakes {
    // The fixture's answer() adds its "dialog ..." entries here too, between those of the actions.
    QStringList calls;
    bool registerOpen = false;
    bool recheckFails = false;
    bool usesRegister = false;
    // Holds the limit of the latest re-check and is not reset between cases.
    std::chrono::milliseconds recheckLimit{0};
    // Null stands for no mounted screen.
    QWidget *context = nullptr;

    // The lambdas capture this object and read its flags when called, so it must stay in place for
    // as long as a manager uses them, and a flag changed later still takes effect.
    WarningManager::Actions actions()
    {
        return {
            .clockInAction = [this]() -> QCoro::Task<> {
                calls.append(QStringLiteral("clockIn"));
                co_return;
            },
            .logOutAction = [this]() -> QCoro::Task<> {
                calls.append(QStringLiteral("logOut"));
                co_return;
            },
            .contextProvider = [this] { return context; },
            .errorSound = [this]() -> QCoro::Task<> {
                calls.append(QStringLiteral("errorSound"));
                // The call is noted before the wait, so the entry's place in the list does not
                // depend on the sound finishing.
                co_await AudioManager().playError();
            },
            .cashRegisterTest = [this] {
                calls.append(QStringLiteral("registerTest"));
                return usesRegister;
            },
            .recheckRegisterAction = [this](std::chrono::milliseconds limit) -> QCoro::Task<bool> {
                // The call and its limit are noted before the possible throw, so a failed re-check
                // leaves the same trace as one that answers.
                calls.append(QStringLiteral("recheck"));
                recheckLimit = limit;
                if (recheckFails)
                    throw std::runtime_error("server unreachable");
                co_return registerOpen;
            },
            .successNotice = [this](const QString &text) { calls.append(QStringLiteral("success: ") + text); },
        };
    }
};

class WarningManagerTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow();
        fakes.context = window.get();
    }

    // Runs a handler; when a dialog is expected, answers it with the button (or escape) and
    // records its texts.
    void answer(QCoro::Task<> task, const QString &titleKey, const QString &how)
    {
        QDialog *dialog = waitForDialog(WarningManager::dialogName(titleKey));
        // A failed ASSERT leaves only this helper; the calling test goes on to its own
        // comparisons.
        ASSERT_NE(dialog, nullptr) << titleKey.toStdString();
        // The texts are copied before the answer, since the dialog may be gone after it.
        seenTitle = dialog->findChild<QLabel *>(QStringLiteral("dialog-title"))->text();
        seenButtons.clear();
        // The order of seenButtons comes from this loop, cancel before confirm, and not from the
        // layout. A button the dialog lacks is skipped, so a dialog with one button gives a list
        // of one.
        for (const QString &name : {WarningManager::kCancelButton, WarningManager::kConfirmButton}) {
            if (auto *button = dialog->findChild<QPushButton *>(name))
                seenButtons.append(button->text());
        }
        // Written before the click, so that it stands ahead of what the answer sets off: "dialog
        // log_out", then "logOut".
        calls.append(QStringLiteral("dialog ") + titleKey);
        if (how == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickButton(dialog, how);
        runTask(std::move(task));
    }

    std::unique_ptr<QWidget> window;
    Fakes fakes;
    // Bound to the list inside `fakes`, so it has to be declared after it.
    QStringList &calls = fakes.calls;
    QString seenTitle;
    QStringList seenButtons;
};

TEST_F(WarningManagerTest, LogOutRunsOnlyWhenConfirmed)
{
    WarningManager manager(fakes.actions());
    struct Case {
        QString how;
        QStringList calls;
    };
    const Case cases[] = {
        {WarningManager::kConfirmButton, {"dialog log_out", "logOut"}},
        {WarningManager::kCancelButton, {"dialog log_out"}},
        {QStringLiteral("escape"), {"dialog log_out"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how.toStdString());
        // One manager and one list serve all three cases, so entries of the case before must go
        // first.
        calls.clear();
        answer(manager.handleOnUserLogOut(), QStringLiteral("log_out"), c.how);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(seenTitle, QStringLiteral("Log out"));
        EXPECT_EQ(seenButtons, (QStringList{"Cancel", "Yes, Logout !"}));
    }
}

TEST_F(WarningManagerTest, LogOutConfirmButtonIsDrawnInTheErrorColour)
{
    WarningManager manager(fakes.actions());
    auto task = manager.handleOnUserLogOut();
    QDialog *dialog = waitForDialog(WarningManager::dialogName(QStringLiteral("log_out")));
    ASSERT_NE(dialog, nullptr);
    auto *confirm = dialog->findChild<QPushButton *>(WarningManager::kConfirmButton);
    // grab() renders the button itself, so the test does not depend on what covers the window on
    // the screen.
    const QImage image = confirm->grab().toImage();
    // A point inside the button, left of its label.
    EXPECT_EQ(image.pixelColor(6, image.height() / 2).rgb(), QColor::fromRgba(0xFFB91C1C).rgb());
    // The task is still waiting for an answer; cancelling lets it end without logging out.
    clickButton(dialog, WarningManager::kCancelButton);
    runTask(std::move(task));
}

TEST_F(WarningManagerTest, NoMountedScreenShowsNothingAndRunsNothing)
{
    fakes.context = nullptr;
    WarningManager manager(fakes.actions());
    runTask(manager.handleOnUserLogOut());
    runTask(manager.handleNoProductsInInvoice());
    runTask(manager.handleUserNotClockedIn());
    EXPECT_EQ(visibleDialogCount(), 0);
    // The log-out leaves no entry, the empty invoice gives "errorSound", and the clock-in warning
    // gives "registerTest" and "errorSound". The sound is thus played even when there is no screen
    // for the dialog. No "recheck" appears because usesRegister is false by default.
    EXPECT_EQ(calls, (QStringList{"errorSound", "registerTest", "errorSound"}));
}

TEST_F(WarningManagerTest, EmptyInvoicePlaysTheSoundThenShowsOneCloseButton)
{
    WarningManager manager(fakes.actions());
    // The lone Close button carries the confirm button's name, so it is clicked as such.
    answer(manager.handleNoProductsInInvoice(), QStringLiteral("no_products"), WarningManager::kConfirmButton);
    EXPECT_EQ(calls, (QStringList{"errorSound", "dialog no_products"}));
    EXPECT_EQ(seenTitle, QStringLiteral("Add product to sell"));
    EXPECT_EQ(seenButtons, QStringList{"Close"});
}

TEST_F(WarningManagerTest, NotClockedInBranches)
{
    struct Case {
        const char *name;
        bool usesRegister;
        bool registerOpen;
        bool recheckFails;
        // Empty when no dialog is expected; otherwise the name of the button to click.
        QString how;
        QStringList calls;
    };
    const QString confirm = WarningManager::kConfirmButton;
    const QString cancel = WarningManager::kCancelButton;
    const Case cases[] = {
        {"open register found by the re-check: only the success text", true, true, false, {},
         {"registerTest", "recheck", "success: The register is already open. Tap pay again to finish the sale."}},
        {"register still closed: register dialog, confirm opens it", true, false, false, confirm,
         {"registerTest", "recheck", "errorSound", "dialog register_required_title", "clockIn"}},
        {"re-check failed: same as closed", true, false, true, confirm,
         {"registerTest", "recheck", "errorSound", "dialog register_required_title", "clockIn"}},
        {"register dialog cancelled", true, false, false, cancel,
         {"registerTest", "recheck", "errorSound", "dialog register_required_title"}},
        {"no header controller: no re-check, clock-in dialog", false, false, false, confirm,
         {"registerTest", "errorSound", "dialog clock_in", "clockIn"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        fakes.usesRegister = c.usesRegister;
        fakes.registerOpen = c.registerOpen;
        // A throwing re-check must end like a closed register, so its case expects the same list
        // as the one before it.
        fakes.recheckFails = c.recheckFails;
        WarningManager manager(fakes.actions());
        auto task = manager.handleUserNotClockedIn();
        if (c.how.isEmpty()) {
            runTask(std::move(task));
            EXPECT_EQ(visibleDialogCount(), 0);
        } else {
            // The title key depends on the register: with one the dialog asks to open it, without
            // one it asks to clock in.
            answer(std::move(task), c.usesRegister ? QStringLiteral("register_required_title") : QStringLiteral("clock_in"),
                   c.how);
        }
        EXPECT_EQ(calls, c.calls);
        // Without a register no re-check runs, and the field would still hold the 4000 ms of an
        // earlier case, so comparing it there would prove nothing.
        if (c.usesRegister)
            EXPECT_EQ(fakes.recheckLimit, std::chrono::milliseconds(4000));
    }
}

TEST_F(WarningManagerTest, TwoWarningsOpenTwoDialogsEachWithItsOwnAnswer)
{
    WarningManager manager(fakes.actions());
    auto first = manager.handleOnUserLogOut();
    auto second = manager.handleUserNotClockedIn();
    // Both dialogs must be up before either is answered, or the test would not show that they can
    // stand side by side.
    ASSERT_TRUE(spinUntil([] { return visibleDialogCount() == 2; }));
    // The dialog opened last is answered first, so each answer has to reach its own task:
    // confirming clocks in, and cancelling the other must not log out.
    clickButton(findDialog(WarningManager::dialogName(QStringLiteral("clock_in"))), WarningManager::kConfirmButton);
    runTask(std::move(second));
    clickButton(findDialog(WarningManager::dialogName(QStringLiteral("log_out"))), WarningManager::kCancelButton);
    runTask(std::move(first));
    // No "dialog" entries here, as the buttons are clicked without answer().
    EXPECT_EQ(calls, (QStringList{"registerTest", "errorSound", "clockIn"}));
}

TEST_F(WarningManagerTest, ScreenGoingAwayWhileTheDialogIsOpenCountsAsDeclined)
{
    WarningManager manager(fakes.actions());
    auto task = manager.handleOnUserLogOut();
    ASSERT_NE(waitForDialog(WarningManager::dialogName(QStringLiteral("log_out"))), nullptr);
    // The task is waiting on the dialog when the window is destroyed. It must still come to an
    // end, and without running logOut.
    window.reset();
    runTask(std::move(task));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(WarningManagerTest, HeaderTestLooksTheControllerUpOnlyWhenRegistered)
{
    struct HeaderController : LifecycleController {};
    // Asked before anything is registered: the answer is false, with no exception.
    EXPECT_FALSE(WarningManager::headerUsesCashRegister<HeaderController>());
    int built = 0;
    ServiceRegistry::instance().lazyPut<HeaderController>([&built] {
        ++built;
        return std::make_shared<HeaderController>();
    });
    EXPECT_TRUE(WarningManager::headerUsesCashRegister<HeaderController>());
    // Registering with lazyPut only stores the factory; the lookup in the call above runs it,
    // taking the count from 0 to 1.
    EXPECT_EQ(built, 1);
}

TEST(AudioManagerTest, SoundHooksCompleteAtOnce)
{
    const AudioManager audio;
    auto error = audio.playError();
    auto popup = audio.playPopup();
    // Checked with no event loop run in between, so awaiting a sound, as the fake errorSound does,
    // does not hold up the dialog that follows.
    EXPECT_TRUE(error.isReady());
    EXPECT_TRUE(popup.isReady());
}

} // namespace
} // namespace quillomar::test
