/*
 * Checks the dialogs that are drawn inside a window over a scrim: where they sit, how they are
 * painted, how they size themselves, and who has the keyboard while they are open. Most tests
 * follow one path: showAlert starts a task, the test waits for the dialog by object name, acts on
 * it, and runs the task to get the answer. The fixture's focused field serves both as the widget
 * that asks for the dialog and as the place where the focus must return. Each dialog is closed
 * before its test ends.
 */
#include "widget_test_support.h"

#include "features/form_fields/form_operations.h"
#include "packages/event_handler/service/warning_manager.h"
#include "widgets/alert_dialog.h"
#include "widgets/fitting_scroll_area.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QGraphicsEffect>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

// Builds the question used by most tests, with a rejecting and an accepting button in that order,
// which is also the order Tab follows. With focusCancel false neither button asks for the initial
// focus, and Enter then goes to the confirming one.
AlertDialogContent twoButtons(bool dismissible = true, bool focusCancel = false)
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("question");
    content.title = QStringLiteral("Question");
    content.message = QStringLiteral("Go on?");
    content.dismissible = dismissible;
    DialogAction cancel;
    cancel.text = QStringLiteral("Cancel");
    cancel.objectName = QStringLiteral("q-cancel");
    cancel.result = QDialog::Rejected;
    cancel.initialFocus = focusCancel;
    DialogAction confirm;
    confirm.text = QStringLiteral("Go");
    confirm.objectName = QStringLiteral("q-confirm");
    confirm.kind = DialogAction::Kind::filled;
    confirm.result = QDialog::Accepted;
    // The actions are copied into the list, so they must be filled in completely before this line.
    content.actions = {cancel, confirm};
    return content;
}

// A click at a point of the dialog's scrim (its top-left corner, well outside the panel).
void clickScrim(QDialog *dialog)
{
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

// A window with a field that has the keyboard focus, as a screen under a dialog would.
class OverlayDialogTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow(900, 600);
        auto *layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        field->setObjectName(QStringLiteral("screen-field"));
        layout->addWidget(field);
        layout->addStretch(1);
        field->show();
        field->setFocus();
        drainEvents();
        // The later checks that focus comes back mean nothing unless the field had it first. A
        // fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(field->hasFocus());
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
};

TEST_F(OverlayDialogTest, IsDrawnInsideTheWindowOverTheScrim)
{
    // The field is passed as the context and the dialog finds the window from it. The returned
    // task stays pending until the dialog is closed and has to be kept until then.
    auto task = showAlert(twoButtons(), field);
    QDialog *dialog = waitForDialog(QStringLiteral("question"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isWindow()) << "no window of its own: no black frame, no task-list entry";
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->geometry(), window->rect()) << "the scrim covers the whole window";
    EXPECT_FALSE(QApplication::topLevelWidgets().contains(dialog));

    // The scrim: the theme's colour laid over the screen's background.
    const QColor scrim = currentTheme().colors.scrim;
    const QColor under = window->palette().color(QPalette::Window);
    const double a = scrim.alphaF();
    // The sample is taken near the bottom left corner, away from the panel and the field, where
    // just the scrim lies over the background.
    const QColor seen = window->grab().toImage().pixelColor(5, window->height() - 5);
    // Each channel is a weighted mean. With an alpha of 0.5, a scrim value of 0 over a background
    // of 240 gives 120; the tolerance of 2 allows for rounding.
    EXPECT_NEAR(seen.red(), scrim.red() * a + under.red() * (1 - a), 2);
    EXPECT_NEAR(seen.green(), scrim.green() * a + under.green() * (1 - a), 2);
    EXPECT_NEAR(seen.blue(), scrim.blue() * a + under.blue() * (1 - a), 2);

    window->resize(700, 500);
    drainEvents();
    EXPECT_EQ(dialog->geometry(), window->rect()) << "follows the window's size";
    clickButton(dialog, QStringLiteral("q-cancel"));
    // The task is run to its end while the window still exists, since the fixture destroys the
    // window after the test.
    runTask(std::move(task));
}

// The panel's shadow is drawn beneath it from a picture, not by an effect that renders the panel
// again at every repaint inside it, and it follows the panel on the screen when it changes size.
TEST_F(OverlayDialogTest, ThePanelsShadowFollowsItOnTheScreen)
{
    AlertDialogContent content = twoButtons();
    QStringList lines;
    // Twelve lines make the panel tall enough to lose more than 100 pixels when the message is cut
    // to one line further down.
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("A line of the message, number %1.").arg(i);
    content.message = lines.join(QLatin1Char('\n'));
    auto task = showAlert(content, field);
    auto *dialog = qobject_cast<AlertDialog *>(waitForDialog(QStringLiteral("question")));
    ASSERT_NE(dialog, nullptr);
    QFrame *panel = dialog->panel();
    EXPECT_EQ(panel->graphicsEffect(), nullptr);

    // What the window shows: its backing store, as last painted, not a fresh rendering.
    const auto onScreen = [&] {
        drainEvents();
        return window->screen()->grabWindow(window->winId()).toImage();
    };
    const auto lightness = [](const QImage &image, int x, int y) { return image.pixelColor(x, y).lightness(); };
    QImage shown = onScreen();
    // The brightness of the bare scrim is the reference that both shadow checks compare with.
    const int scrim = lightness(shown, 5, window->height() - 5);
    const QRect tall = panel->geometry();
    const int x = tall.center().x();
    // The shadow is sampled 6 pixels below the panel, so the window must reach further down than
    // that.
    ASSERT_LT(tall.bottom() + 12, window->height());
    EXPECT_LT(lightness(shown, x, tall.bottom() + 6), scrim - 4) << "a shadow under the panel";

    dialog->messageLabel()->setText(QStringLiteral("Go on?"));
    // The panel shrinks through the event loop after its label changes, so the test waits for the
    // new height before it takes the second picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->height() < tall.height() - 100; }, 10000));
    shown = onScreen();
    const QRect small = panel->geometry();
    EXPECT_LT(lightness(shown, x, small.bottom() + 6), scrim - 4) << "the shadow moved with the panel";
    // The sample is at the old place of the shadow. It matches the scrim only if the area the
    // panel left was repainted too, not just the area it now covers.
    EXPECT_NEAR(lightness(shown, x, tall.bottom() + 6), scrim, 1) << "no shadow left where the panel was";

    clickButton(dialog, QStringLiteral("q-cancel"));
    runTask(std::move(task));
}

// Each way of closing answers as the dialog's rule says and gives the focus back to the field.
TEST_F(OverlayDialogTest, KeysScrimAndButtonsAnswerAndFocusGoesBack)
{
    // The text in how is both the trace message and the selector of the action, matched by its
    // beginning, so rewording a case can send it down another branch.
    struct Case {
        const char *how;
        bool focusCancel;
        int answer;
    };
    const Case cases[] = {
        {"enter answers the default (confirming) button", false, QDialog::Accepted},
        {"enter answers the button that has the initial focus", true, QDialog::Rejected},
        {"enter answers the focused button after tab", false, QDialog::Rejected},
        {"escape cancels", false, QDialog::Rejected},
        {"a click on the scrim dismisses", false, QDialog::Rejected},
        {"a button answers its own result", false, QDialog::Accepted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        auto task = showAlert(twoButtons(true, c.focusCancel), field);
        QDialog *dialog = waitForDialog(QStringLiteral("question"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(field->hasFocus()) << "the dialog takes the keyboard";
        const std::string how = c.how;
        // Keys are sent to whichever widget holds the focus, as a real keyboard would, and not to
        // the dialog directly.
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        // This test must come before the general "enter" one, which would match the same text and
        // leave out the Tab.
        if (how.starts_with("enter answers the focused")) {
            // The focus starts at the confirming button and Tab wraps round to the cancelling one,
            // so Return must now answer Rejected instead of Accepted.
            QTest::keyClick(keys, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("q-cancel"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how.starts_with("enter")) {
            // The keypad's Enter is a different key from Return, which the branch above uses, so
            // the two together cover both.
            QTest::keyClick(keys, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (how.starts_with("escape")) {
            QTest::keyClick(keys, Qt::Key_Escape);
        } else if (how.starts_with("a click on the scrim")) {
            clickScrim(dialog);
        } else {
            clickButton(dialog, QStringLiteral("q-confirm"));
        }
        EXPECT_EQ(runTask(std::move(task)), c.answer);
        // The focus may be handed back just after the answer is delivered, so pending events run
        // before it is checked.
        drainEvents();
        EXPECT_TRUE(field->hasFocus()) << "the focus is back where it was";
        EXPECT_EQ(visibleDialogCount(), 0);
    }
}

// Wrapped text gets the height its width needs: the panel is not sized by a guess.
TEST_F(OverlayDialogTest, LongMessagesAreShownWhole)
{
    AlertDialogContent content = twoButtons();
    content.message = QStringLiteral("Help improve the shop by sending anonymous reports. ").repeated(8);
    content.lineHeight = 1.5;
    // The message is shown once directly and once in a scrollable panel, because the two place the
    // label differently.
    for (bool scrollable : {false, true}) {
        SCOPED_TRACE(scrollable ? "scrollable" : "plain");
        content.scrollable = scrollable;
        auto task = showAlert(content, field);
        auto *dialog = qobject_cast<AlertDialog *>(waitForDialog(QStringLiteral("question")));
        ASSERT_NE(dialog, nullptr);
        drainEvents();
        QLabel *message = dialog->messageLabel();
        // A wrapped label needs more height the narrower it is. Comparing with heightForWidth at
        // the width it really got shows that no line is cut off.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_TRUE(dialog->rect().contains(dialog->panel()->geometry()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        runTask(std::move(task));
    }
}

TEST_F(OverlayDialogTest, AListThatGrowsWhileOpenGrowsItsDialogUntilTheWindowIsFull)
{
    // A dialog of rows above a total, as the return dialog is: rows that gain a line while it is
    // open (a refund under a chosen line) make the dialog taller, not the rows scroll.
    auto *dialog = new OverlayDialog(field);
    // This dialog is built by hand and not through showAlert, so it is told to delete itself when
    // closed at the end of the test.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog->panel());
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    std::vector<QLabel *> added;
    for (int i = 0; i < 20; ++i) {
        auto *row = new QLabel(QStringLiteral("Line %1").arg(i), list);
        row->setMinimumHeight(40);
        rows->addWidget(row);
        auto *more = new QLabel(QStringLiteral("Refund of line %1").arg(i), list);
        more->setMinimumHeight(30);
        more->hide();
        rows->addWidget(more);
        // Three of the twenty rows are visible at first, and all the refund lines are hidden; the
        // pointers kept in added let the test reveal them later.
        row->setVisible(i < 3);
        added.push_back(more);
    }
    auto *scroll = new FittingScrollArea(dialog->panel());
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(new QLabel(QStringLiteral("Total"), dialog->panel()));
    dialog->show();
    drainEvents();
    // Taken after the events are drained, so it is the height of a finished layout and a fair base
    // for the growth below.
    const int before = dialog->panel()->height();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

    for (int i = 0; i < 3; ++i)
        added[std::size_t(i)]->show();
    // Three refund lines of at least 30 pixels each must add 90 or more; the spacing between rows
    // may add to that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->panel()->height() >= before + 3 * 30; }, 10000))
        << before << " -> " << dialog->panel()->height();
    drainEvents();
    EXPECT_GE(scroll->viewport()->height(), list->sizeHint().height()) << "every row in sight";
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

    // Far more than the window holds: the dialog stops at the window and the rows scroll.
    for (QLabel *label : list->findChildren<QLabel *>())
        label->show();
    // Twenty rows of 40 and twenty refund lines of 30 need at least 1400 pixels, while the window
    // is 600 high, so the bar has to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible(); }, 10000));
    EXPECT_TRUE(dialog->rect().contains(dialog->panel()->geometry()));
    // The panel stays smaller than its content would ask for, which is what makes the rows scroll
    // instead of running out of the window.
    EXPECT_LT(dialog->panel()->height(), list->sizeHint().height());
    dialog->close();
}

TEST_F(OverlayDialogTest, ClicksInsideThePanelAndOnAFixedDialogsScrimKeepItOpen)
{
    auto task = showAlert(twoButtons(/*dismissible=*/false), field);
    QDialog *dialog = waitForDialog(QStringLiteral("question"));
    ASSERT_NE(dialog, nullptr);
    clickScrim(dialog);
    auto *panel = dialog->findChild<QFrame *>(QStringLiteral("dialog-surface"));
    ASSERT_NE(panel, nullptr);
    // The point lies at the corner of the panel, away from the buttons, so the click lands on the
    // panel's surface.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    // Escape still cancels a dialog that is not dismissible; the setting governs clicks on the
    // scrim and does not lock the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), QDialog::Rejected);
}

TEST_F(OverlayDialogTest, KeyboardStaysInsideWhileOpen)
{
    int shortcutFired = 0;
    // A QShortcut by default works anywhere in its parent's window. The dialog is a child of that
    // window and not a window itself, so it has to hold the shortcut back on its own.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F2), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });

    auto task = showAlert(twoButtons(), field);
    QDialog *dialog = waitForDialog(QStringLiteral("question"));
    ASSERT_NE(dialog, nullptr);
    QStringList visited;
    // Five steps with two buttons go round more than twice, which shows that Tab wraps at the end
    // of the dialog. The focus starts on q-confirm, so the first stop is q-cancel.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(dialog->isAncestorOf(now)) << "tab never leaves the dialog";
        visited.append(now->objectName());
    }
    EXPECT_EQ(visited, (QStringList{"q-cancel", "q-confirm", "q-cancel", "q-confirm", "q-cancel"}));
    // From q-cancel, the first button, going backwards wraps to the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("q-confirm"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(shortcutFired, 0) << "the screen's shortcut waits under the dialog";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    runTask(std::move(task));
    // The same key works again once the dialog is closed, so the zero above came from the dialog
    // and not from a shortcut that could not fire.
    QTest::keyClick(field, Qt::Key_F2);
    EXPECT_EQ(shortcutFired, 1);
}

TEST_F(OverlayDialogTest, TwoDialogsCloseInAnyOrderAndTheFocusEndsOnTheField)
{
    auto first = showAlert(twoButtons(), field);
    QDialog *under = waitForDialog(QStringLiteral("question"));
    ASSERT_NE(under, nullptr);
    AlertDialogContent second = twoButtons();
    second.objectName = QStringLiteral("second");
    // The second dialog opens while the focus is inside the first, although both name the field as
    // their context.
    auto secondTask = showAlert(second, field);
    QDialog *over = waitForDialog(QStringLiteral("second"));
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(OverlayDialog::topmostIn(window.get()), over);
    // The lower one closes first (its owner closed it); the upper one keeps the keys.
    under->accept();
    EXPECT_EQ(runTask(std::move(first)), QDialog::Accepted);
    // Fatal, because the Escape that follows goes to the focused widget and must reach the upper
    // dialog.
    ASSERT_TRUE(over->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(secondTask)), QDialog::Rejected);
    drainEvents();
    // The focus the upper dialog took over came from the lower one, which has closed in the
    // meantime. Giving it back must therefore reach past that dialog to the field.
    EXPECT_TRUE(field->hasFocus());
}

// The application's own dialogs follow their rules: dismissed by a click outside, each answers
// false and runs nothing.
TEST_F(OverlayDialogTest, ApplicationDialogsDismissedOnTheScrimAnswerNo)
{
    // The names of the actions that were run. The two actions do nothing else, so an empty list
    // means that the dismissed dialog started neither.
    QStringList ran;
    WarningManager::Actions actions;
    actions.contextProvider = [this] { return field; };
    actions.logOutAction = [&ran]() -> QCoro::Task<> {
        ran.append(QStringLiteral("logOut"));
        co_return;
    };
    actions.clockInAction = [&ran]() -> QCoro::Task<> {
        ran.append(QStringLiteral("clockIn"));
        co_return;
    };
    WarningManager manager(actions);

    struct Case {
        const char *dialog;
        std::function<QCoro::Task<bool>()> open;
    };
    // A lambda that is a coroutine reads its captures through the lambda object itself, so that
    // object must outlive the task. The table does, as each task is finished within its own pass
    // of the loop.
    const Case cases[] = {
        {"warning-dialog-log_out",
         [&]() -> QCoro::Task<bool> {
             co_await manager.handleOnUserLogOut();
             // The manager's call returns no answer of its own, so whether the action ran is
             // turned into one.
             co_return !ran.isEmpty();
         }},
        {"warning-dialog-clock_in",
         [&]() -> QCoro::Task<bool> {
             co_await manager.handleUserNotClockedIn();
             co_return !ran.isEmpty();
         }},
        {"warning-dialog-no_products",
         [&]() -> QCoro::Task<bool> {
             co_await manager.handleNoProductsInInvoice();
             // This dialog has no action to watch, so its answer is fixed. The case checks that
             // the click ends the wait and that the focus returns.
             co_return false;
         }},
        {"discard_changes_dialog", [&]() { return confirmDiscardChanges(field); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        // Cleared for each case, so that an action run by one would not be counted against the
        // next.
        ran.clear();
        auto task = c.open();
        QDialog *dialog = waitForDialog(QString::fromLatin1(c.dialog));
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isWindow());
        clickScrim(dialog);
        EXPECT_FALSE(runTask(std::move(task)));
        EXPECT_TRUE(ran.isEmpty());
        drainEvents();
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(OverlayDialogTest, WithoutAWindowItIsAPlainDialogWindow)
{
    // With no widget as context there is no window to be drawn in, so the dialog keeps the
    // ordinary window frame and an opaque background. These properties are set by the constructor,
    // so the dialog need not be shown.
    AlertDialog dialog(twoButtons(), nullptr);
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_FALSE(dialog.isEmbedded());
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_TranslucentBackground));
}

} // namespace
} // namespace quillomar::test
