/*
 * Drives the register and attendance screens as real widgets over a controller with a faked
 * back-end, and checks what the cashier sees and what the dialogs hand back. The shared fixture
 * joins a controller to a failing API and a repository without a box; tests then write the
 * controller's state by hand, let the event loop run and find controls by object name. Where
 * storage matters, a test opens its own box database, and the full closing scenario also builds
 * its own controller. Dialogs shown as coroutines are started, operated and only then awaited,
 * because their task ends when the dialog does.
 */
#include "features/form_fields/numeric_form.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"
#include "features/keyboard/presentation/keyboard_overlay.h"
#include "features/form_fields/text_form.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "features/shift_drawer/presentation/register_dialogs.h"
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"
#include "support/app_adapters.h"
#include "support/money_literal.h"
#include "support/sample_records.h"
#include "widgets/widget_test_support.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"

#include <QTemporaryDir>

#include <deque>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using test::operator""_money;

// A back-end that is never reached: every call fails at once.
class UnreachableApi final : public ShiftDrawerApi {
public:
    // Goes up for requests of every kind, so a test can show that a cancelled dialog sent nothing
    // at all.
    int calls = 0;
    // A QCoro task starts running when it is called, so the count rises with the call itself, even
    // if the result is awaited later. The error code is the one the panel cases use for a network
    // failure.
    QCoro::Task<ShiftDrawerApiResult> fail()
    {
        ++calls;
        co_return ShiftDrawerApiResult::failure(QStringLiteral("shift_drawer_network_error"));
    }
    QCoro::Task<ShiftDrawerApiResult> openRegister(ShiftPayload) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> closeRegister(QString, ShiftPayload) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> currentRegister(QString) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> registerDetails(QString) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> clockIn(ShiftPayload) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> clockOut(ShiftPayload) override { return fail(); }
    QCoro::Task<ShiftDrawerApiResult> currentAttendance(QString) override { return fail(); }
};

// Derives the summary from transaction rows instead of setting its fields. summaryWith(150, 3)
// makes one initial row of 150 and three card sales of 10; the close dialog then has to offer
// 150.00 in cash and 3 slips, so the card sales count as slips and add nothing to the expected
// cash.
RegisterSummary summaryWith(double expected, int cardSlips)
{
    // The braces inside the call stand for the list of elements, then the one object, then its
    // key-value pairs. With one level fewer the two pairs would become two separate array
    // elements.
    nlohmann::json transactions = nlohmann::json::array({{{"transaction_type", "initial"}, {"amount", expected}}});
    for (int i = 0; i < cardSlips; ++i)
        transactions.push_back({{"transaction_type", "sell"}, {"amount", 10}, {"pay_method", "card"}});
    return RegisterSummary::fromTransactions(transactions);
}

// Gives each test a fresh controller and a parent window. States are put into the controller
// directly, so a screen can be checked in any state without playing the actions that lead to it.
class ShiftScreens : public test::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        api = std::make_shared<UnreachableApi>();
        // The sale flag is read through the lambda at the time of asking, so a test may change it
        // after the set-up. The box getter throws: an action that reaches for storage fails here,
        // and a test that needs stored state must build its own repository.
        controller = std::make_unique<ShiftDrawerController>(
            []() -> QCoro::Task<> { co_return; }, [this] { return activeSale; },
            std::make_shared<ShiftDrawerRepository>([]() -> Box & { throw std::runtime_error("no box"); }, api,
                                                    clock, [] { return QStringLiteral("id"); }));
        window = makeWindow(900, 700);
    }
    void TearDown() override
    {
        // The window goes first, because the panels and dialogs parented to it were given the
        // controller by reference and must be destroyed while it still exists.
        window.reset();
        controller.reset();
        WidgetTest::TearDown();
    }

    // Starts from the initial state of one fixed identity and sets only the two statuses.
    // Everything else, such as the time of the last register check, stays as the initial state has
    // it; a case that needs more sets it on the returned copy.
    static ShiftDrawerState state(DrawerStatus drawer, AttendanceStatus attendance = AttendanceStatus::signedOut)
    {
        auto s = ShiftDrawerState::initial({QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("3")});
        s.drawerStatus = drawer;
        s.attendanceStatus = attendance;
        return s;
    }
    // A control of the panel that the cashier sees now.
    QWidget *shown(QWidget *root, const QString &name) const
    {
        // Looks through every widget of that name, since a hidden one may come before the one on
        // show. isVisibleTo asks only about the widget and its ancestors below the root, so the
        // answer does not depend on the window itself being on screen.
        const auto found = root->findChildren<QWidget *>(name);
        for (QWidget *widget : found) {
            if (widget->isVisibleTo(root))
                return widget;
        }
        // Null covers both a control that does not exist and one that is hidden; the tests treat
        // the two alike.
        return nullptr;
    }
    // Gives an empty string when the label is hidden, missing or not a QLabel, so comparing with
    // an expected sentence also fails when the label is not on show.
    QString shownText(QWidget *root, const QString &name) const
    {
        auto *label = qobject_cast<QLabel *>(shown(root, name));
        return label ? label->text() : QString();
    }

    // Declared in the order they depend on each other, so destruction in reverse also takes the
    // window before the controller.
    FakeClock clock;
    std::shared_ptr<UnreachableApi> api;
    std::unique_ptr<ShiftDrawerController> controller;
    std::unique_ptr<QWidget> window;
    // Answers the controller's question whether a sale is in progress; while true, the register
    // cannot be closed.
    bool activeSale = false;
};

TEST_F(ShiftScreens, PanelShowsWhatTheStateAllows)
{
    // Whether a check time is set decides between the offline notice and the closed notice in the
    // cases below.
    const QDateTime checked(QDate(2026, 1, 5), QTime(9, 0));
    struct Case {
        const char *what;
        // Builds the state when the case runs. Some of these capture the check time by reference,
        // so the table must not outlive it.
        std::function<ShiftDrawerState()> make;
        // Neither list is complete: a control that a case leaves out of both is simply not
        // checked.
        QStringList present;
        QStringList absent;
        // Compared only when not empty. It holds the sentence shown to the cashier, not the code
        // kept in the state.
        QString error;
    };
    const std::vector<Case> cases = {
        {"unavailable, whatever the attendance",
         [] { return state(DrawerStatus::unavailable, AttendanceStatus::signedIn); },
         {"register-unavailable"},
         {"register-card", "attendance-card", "register-recovery"}},
        {"closed, never checked",
         [] { return state(DrawerStatus::closed); },
         {"register-offline-notice", "drawer-open", "shift-clock-in"},
         {"register-closed-notice", "register-error", "drawer-close"}},
        {"closed, checked and refused",
         [&] {
             // Differs from the case before by the check time, which swaps the offline notice for
             // the closed notice, and by an error code that the panel has to turn into a sentence.
             auto s = state(DrawerStatus::closed);
             s.registerCheckedAt = checked;
             s.lastError = QStringLiteral("register_open_rejected");
             return s;
         },
         {"register-closed-notice", "register-error"},
         {"register-offline-notice"},
         QStringLiteral("The server did not allow opening the register.")},
        {"closed, open elsewhere",
         [&] {
             // Same state as the refused case except for the error code. This code also takes the
             // closed notice away, as "closed" and "open elsewhere" would contradict each other on
             // screen.
             auto s = state(DrawerStatus::closed);
             s.registerCheckedAt = checked;
             s.lastError = QStringLiteral("register_open_elsewhere");
             return s;
         },
         {"register-error"},
         {"register-closed-notice"}},
        {"opening waiting with a network error",
         [] {
             // The same network error is shown in two ways: while an opening is still waiting it
             // appears as recovery with a retry button, and the settled case further down shows it
             // as a plain error.
             auto s = state(DrawerStatus::pendingOpen);
             s.lastError = QStringLiteral("shift_drawer_network_error");
             return s;
         },
         {"register-recovery", "shift-recover"},
         {"register-error", "drawer-open", "drawer-close"}},
        {"settled with a network error",
         [&] {
             // With nothing waiting to be sent there is nothing to recover, so the network error
             // appears as an error line.
             auto s = state(DrawerStatus::closed);
             s.registerCheckedAt = checked;
             s.lastError = QStringLiteral("shift_drawer_network_error");
             return s;
         },
         {"register-error"},
         {"register-recovery"},
         QStringLiteral("The register could not be updated. Try again.")},
        {"conflict offers neither action",
         [] { return state(DrawerStatus::conflict); },
         {"register-recovery"},
         {"drawer-open", "drawer-close"}},
        {"clocked in with the register open",
         [] {
             // An open register holds back the clock-out: the cashier is told to close it first
             // and gets no clock-out button. The next case has the same attendance with the
             // register closed, and there the button is back.
             auto s = state(DrawerStatus::open, AttendanceStatus::signedIn);
             s.registerServerId = QStringLiteral("88");
             s.registerAdopted = true;
             s.openingCash = 12.5_money;
             return s;
         },
         {"attendance-close-first", "drawer-close", "register-details", "register-adopted-notice", "register-opening-cash"},
         {"shift-clock-out", "shift-clock-in"}},
        {"clocked in, register closed",
         [] { return state(DrawerStatus::closed, AttendanceStatus::signedIn); },
         {"shift-clock-out"},
         {"attendance-close-first"}},
    };
    // One panel lives through all the cases, so each also checks the change from the state before
    // it: a control left over from the previous case fails the absent list. The window owns the
    // panel.
    auto *panel = new ShiftDrawerPanel(*controller, window.get());
    panel->resize(600, 600);
    panel->show();
    EXPECT_TRUE(shown(panel, QStringLiteral("shift-drawer-loading"))); // nothing bound yet
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        controller->state.set(c.make(), true);
        // Lets updates and deletions posted to the event loop finish before the controls are
        // looked up.
        test::drainEvents();
        for (const auto &name : c.present)
            EXPECT_TRUE(shown(panel, name)) << name.toStdString();
        for (const auto &name : c.absent)
            EXPECT_FALSE(shown(panel, name)) << name.toStdString();
        if (!c.error.isEmpty())
            EXPECT_EQ(shownText(panel, QStringLiteral("register-error")), c.error);
    }
    // Leans on the last row of the table, which leaves the cashier signed in. A row added after it
    // with another attendance changes this text.
    EXPECT_EQ(shownText(panel, QStringLiteral("attendance-status")), QStringLiteral("Clocked in"));

    // While an action runs every action is disabled.
    controller->state.set(state(DrawerStatus::pendingOpen), true);
    // Tried on the recovery button of a waiting opening and then on the open button of a closed
    // register. The buttons must stay on show but disabled, not disappear.
    controller->busy.set(true);
    test::drainEvents();
    auto *recover = shown(panel, QStringLiteral("shift-recover"));
    ASSERT_TRUE(recover);
    EXPECT_FALSE(recover->isEnabled());
    controller->busy.set(false);
    controller->state.set(state(DrawerStatus::closed), true);
    controller->busy.set(true);
    test::drainEvents();
    ASSERT_TRUE(shown(panel, QStringLiteral("drawer-open")));
    EXPECT_FALSE(shown(panel, QStringLiteral("drawer-open"))->isEnabled());
    EXPECT_TRUE(shown(panel, QStringLiteral("action-busy")));
    controller->busy.set(false);
}

TEST_F(ShiftScreens, OpenDialogValidatesTheAmount)
{
    // An empty optional means the dialog must refuse the text. Zero is a valid opening amount, a
    // lone separator is not. 7.125 gives 7.12 and not a rounded 7.13, because the third decimal
    // never enters the field.
    const std::vector<std::pair<QString, std::optional<Money>>> cases = {
        {QString(), std::nullopt}, {QStringLiteral("."), std::nullopt}, {QStringLiteral("0"), 0_money},
        {QStringLiteral("12.5"), 12.5_money}, {QStringLiteral("abc"), std::nullopt},
        // Arabic-Indic digits and the Arabic decimal separator.
        {QString::fromUtf8("١٢٫٥"), 12.5_money},
        // The field takes no more decimals than the currency has.
        {QStringLiteral("7.125"), 7.12_money}};
    for (const auto &[typed, amount] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // A new dialog each round, so no error or amount from the previous text carries over.
        auto *dialog = new OpenRegisterDialog(window.get());
        dialog->show();
        auto *line = dialog->amountField()->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        test::typeText(line, typed);
        EXPECT_EQ(dialog->amountField()->errorText(), std::nullopt); // nothing judged while typing
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // Still readable after a valid amount has closed the dialog, because the dialog is deleted
        // only at the end of the round.
        EXPECT_EQ(dialog->openingAmount(), amount);
        EXPECT_EQ(dialog->isVisible(), !amount.has_value());
        if (!amount)
            EXPECT_EQ(dialog->amountField()->errorText(), QStringLiteral("Enter a valid amount, 0 or more."));
        delete dialog;
    }
    // The checks are called directly here, so the text reaches them as written, without a field
    // filtering it first. Spaces around a number are accepted, a minus sign is not, and a count is
    // stricter than an amount: 2.5 is no whole number.
    EXPECT_EQ(registerAmountError(QStringLiteral("-1")), QStringLiteral("Enter a valid amount, 0 or more."));
    EXPECT_EQ(registerAmountError(QStringLiteral(" 7 ")), std::nullopt);
    EXPECT_EQ(registerAmountError(QString::fromUtf8("٧٫٥")), std::nullopt);
    EXPECT_EQ(registerCountError(QStringLiteral("2.5")), QStringLiteral("Enter a whole number, 0 or more."));
}

// The keys typed on the keyboard and the keys tapped on the on-screen keypad edit one text,
// the opening cash's, at its cursor: "20" typed and "0" tapped is 200, in either script.
TEST_F(ShiftScreens, TypedKeysAndTheKeypadMakeOneAmount)
{
    // The keyboard and its adapter are registered before the dialogs are built, so that clicking
    // the amount field can bring up the keypad.
    auto &registry = ServiceRegistry::instance();
    const auto keyboard = registry.putPermanent<KeyboardController>(
        std::make_shared<KeyboardController>(std::make_shared<KeyboardRepositoryImpl>()));
    registry.putPermanent<FieldKeyboard>(std::make_shared<KeyboardFieldAdapter>());
    // In the window, as the till holds it over its screens.
    auto *keypad = new KeyboardOverlay(keyboard, window.get());
    // Drains events first so that the keypad shows the keys for the current field. A missing key
    // ends only this lambda, as ASSERT returns from the function it stands in; the test is marked
    // failed but goes on.
    const auto tap = [keypad](const QString &name) {
        test::drainEvents();
        auto *key = keypad->findChild<QToolButton *>(QStringLiteral("keyboard-key-") + name);
        ASSERT_NE(key, nullptr) << name.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
    };
    for (const QString &typed : {QStringLiteral("20"), QString::fromUtf8("٢٠")}) {
        SCOPED_TRACE(typed.toStdString());
        auto *dialog = new OpenRegisterDialog(window.get());
        dialog->show();
        // Qt gives keyboard focus only within the active window, and the keypad comes up for the
        // focused field, so the dialog is made active by hand.
        QApplication::setActiveWindow(dialog->window());
        test::drainEvents();
        auto *line = dialog->amountField()->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        QTest::mouseClick(line, Qt::LeftButton);
        test::drainEvents();
        // The amount field has to call up the numeric layout, since the keys tapped below are
        // looked up on it.
        ASSERT_TRUE(keyboard->isVisible() && keyboard->isNumeric());
        test::typeText(line, typed);
        tap(QStringLiteral("0"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->openingAmount(), 200_money);
        delete dialog;
    }
    // The keypad's backspace takes the character before the cursor, wherever it stands.
    auto *dialog = new OpenRegisterDialog(window.get());
    dialog->show();
    QApplication::setActiveWindow(dialog->window());
    test::drainEvents();
    auto *line = dialog->amountField()->findChild<QLineEdit *>();
    QTest::mouseClick(line, Qt::LeftButton);
    test::typeText(line, QStringLiteral("1250"));
    // Puts the cursor after "12". Backspace removes the 2 and leaves "1" and "50" with the cursor
    // between them, and the point goes in there: 1.50. A keypad that edited at the end of the text
    // would give "125." instead.
    line->setCursorPosition(2);
    tap(QStringLiteral("backspace"));
    tap(QStringLiteral("."));
    EXPECT_EQ(line->text(), QStringLiteral("1.50"));
    delete dialog;
}

// The opening and the counted cash take the currency's decimals and no more: three in dinars,
// none in yen.
TEST_F(ShiftScreens, CashFieldsTakeTheCurrencysPlaces)
{
    test::ScopedBoxDatabase boxes;
    // The same keys, "12.3456", are typed for each currency. Yen refuses the point but takes the
    // digits after it, which makes 123456; dinars stop after 12.345 and riyals after 12.34.
    for (const auto &[currency, kept, amount] : {std::tuple{"JPY", "123456", 123456_money},
                                                 std::tuple{"KWD", "12.345", 12.345_money},
                                                 std::tuple{"SAR", "12.34", 12.34_money}}) {
        SCOPED_TRACE(currency);
        // Stored before the two dialogs are made, so that their fields are set up with this
        // currency's decimals.
        test::storeBusinessCurrency(QString::fromLatin1(currency));
        auto *opening = new OpenRegisterDialog(window.get());
        opening->show();
        auto *line = opening->amountField()->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        test::typeText(line, QStringLiteral("12.3456"));
        EXPECT_EQ(line->text(), QString::fromLatin1(kept));
        QTest::mouseClick(opening->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(opening->openingAmount(), amount);
        delete opening;

        auto *closing = new CloseRegisterDialog(std::nullopt, 0_money, window.get());
        closing->show();
        auto *counted = closing->countedField()->findChild<QLineEdit *>();
        ASSERT_TRUE(counted);
        // The expected cash is already filled in, so it is selected for the typing to replace it.
        counted->selectAll();
        test::typeText(counted, QStringLiteral("12.3456"));
        EXPECT_EQ(counted->text(), QString::fromLatin1(kept));
        delete closing;
    }
}

TEST_F(ShiftScreens, CancellingOrAnActiveSaleLeavesTheRegisterAlone)
{
    controller->state.set(state(DrawerStatus::closed), true);
    // Started but not awaited yet: the task ends only once the dialog is answered, so running it
    // to the end before the click would wait for an answer that never comes.
    auto opening = showOpenRegisterDialog(window.get(), *controller);
    auto *dialog = test::waitForDialog(QStringLiteral("open-register-dialog"));
    ASSERT_TRUE(dialog);
    test::clickButton(dialog, QStringLiteral("cancel-open-drawer"));
    test::runTask(std::move(opening));
    // The cancel made no request, and the drawer status below shows that no opening was left
    // waiting either.
    EXPECT_EQ(api->calls, 0);
    EXPECT_EQ(controller->state()->drawerStatus, DrawerStatus::closed);

    auto open = state(DrawerStatus::open);
    open.registerServerId = QStringLiteral("88");
    controller->state.set(open, true);
    // The closing is turned down before a dialog is made, so the task can be run straight to its
    // end. The reason is left as a code in the controller's message.
    activeSale = true;
    test::runTask(showCloseRegisterDialog(window.get(), *controller));
    EXPECT_FALSE(test::findDialog(QStringLiteral("close-register-dialog")));
    EXPECT_EQ(controller->message(), QStringLiteral("active_invoice_blocks_shift_change"));
}

TEST_F(ShiftScreens, CloseDialogStartsFromTheSummary)
{
    struct Case {
        const char *what;
        // When there is a summary, its expected cash decides and the state's value is not used,
        // not even as a fallback: with -5 in the summary and 20 in the state, the counted field
        // stays empty.
        std::optional<RegisterSummary> summary;
        std::optional<Money> stateExpected;
        QString counted, slips;
    };
    const std::vector<Case> cases = {
        {"summary", summaryWith(150, 3), std::nullopt, QStringLiteral("150.00"), QStringLiteral("3")},
        {"no summary", std::nullopt, 75.5_money, QStringLiteral("75.50"), QStringLiteral("0")},
        {"expected below zero", summaryWith(-5, 0), 20_money, QString(), QStringLiteral("0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives on the stack with the window as its parent. It is destroyed at the end of the
        // round and takes itself off the window's children, so the window does not delete it a
        // second time.
        CloseRegisterDialog dialog(c.summary, c.stateExpected, window.get());
        EXPECT_EQ(dialog.countedField()->text(), c.counted);
        EXPECT_EQ(dialog.cardSlipsField()->text(), c.slips);
        EXPECT_EQ(dialog.chequesField()->text(), QStringLiteral("0"));
    }

    CloseRegisterDialog dialog(summaryWith(150, 0), std::nullopt, window.get());
    dialog.show();
    auto *slips = dialog.cardSlipsField()->findChild<QLineEdit *>();
    // The field starts at "0", so it is emptied first. The letter in "1a2" is then dropped and the
    // digits around it stay.
    slips->clear();
    test::typeText(slips, QStringLiteral("1a2"));
    EXPECT_EQ(dialog.cardSlipsField()->text(), QStringLiteral("12"));
    // An empty slip count is not read as zero: the dialog refuses it and gives no input.
    slips->clear();
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.input());
    EXPECT_EQ(dialog.cardSlipsField()->errorText(), QStringLiteral("Enter a whole number, 0 or more."));
    test::typeText(slips, QStringLiteral("2"));
    test::typeText(dialog.noteField()->findChild<QPlainTextEdit *>(), QStringLiteral(" short "));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.input());
    // The counted cash was never touched, so the amount filled in from the summary comes back as
    // the count. The note keeps its outer spaces.
    EXPECT_EQ(dialog.input()->countedCash, 150_money);
    EXPECT_EQ(dialog.input()->cardSlips, 2);
    EXPECT_EQ(dialog.input()->note, QStringLiteral(" short "));

    // A count typed in Arabic-Indic digits.
    CloseRegisterDialog arabic(std::nullopt, std::nullopt, window.get());
    arabic.show();
    test::typeText(arabic.countedField()->findChild<QLineEdit *>(), QString::fromUtf8("١٤٩٫٧٥"));
    QTest::mouseClick(arabic.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(arabic.input());
    EXPECT_EQ(arabic.input()->countedCash, 149.75_money);

    // Side by side from 420 pixels on.
    for (const auto &[width, side] : std::vector<std::pair<int, bool>>{{420, true}, {419, false}}) {
        // The window's width decides, and it is set before the dialog is built. The limit belongs
        // to the wide layout: 420 puts the counts side by side, 419 stacks them.
        window->resize(width, 700);
        CloseRegisterDialog sized(std::nullopt, std::nullopt, window.get());
        sized.show();
        test::drainEvents();
        EXPECT_EQ(sized.countsSideBySide(), side) << width;
    }
}


TEST_F(ShiftScreens, TheDialogGrowsWithWhatTheRegisterShowsWhileTheWindowHasRoom)
{
    // Large enough that the content, not the window, sets the height in the first half of the
    // test.
    window->resize(1200, 1000);
    controller->state.set(state(DrawerStatus::closed), true);
    auto shownTask = ShiftDrawerDialog::show(window.get(), *controller);
    QDialog *dialog = test::waitForDialog(QStringLiteral("shift-drawer-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("shift-drawer-scroll"));
    ASSERT_NE(scroll, nullptr);
    test::drainEvents();
    // The frame around the scroll area is measured, not the dialog, which may cover more than the
    // frame does.
    QWidget *panel = scroll->parentWidget();
    // Taken after the events are drained, so that it is the settled height of the closed register.
    const int closedHeight = panel->height();

    // The register opens and the cashier clocks in while the dialog is up: times, the summary
    // and the attendance lines come in, and the dialog grows to show them, not a scroll bar.
    auto open = state(DrawerStatus::open, AttendanceStatus::signedIn);
    open.registerOpenedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 5));
    open.openingCash = 100_money;
    open.clockInAt = QDateTime(QDate(2026, 1, 5), QTime(7, 58));
    controller->summaryLoading.set(true);
    controller->summary.set(summaryWith(100, 2));
    controller->state.set(open, true);
    // Waits because the new height comes through later turns of the event loop; it goes on as soon
    // as the panel is taller and gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->height() > closedHeight; }, 10000))
        << closedHeight << " -> " << panel->height();
    test::drainEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    QWidget *content = scroll->widget();
    // The height of wrapped text depends on the width, so the content is asked for its height at
    // the viewport's real width; the size hint serves when its height does not vary. Checking this
    // as well as the scroll bar catches content that is cut off without one.
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(scroll->viewport()->width())
                                                    : content->sizeHint().height();
    EXPECT_GE(scroll->viewport()->height(), needed) << "everything in sight";

    // In a low window it stops at the window and scrolls.
    window->resize(1200, 420);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible(); }, 10000));
    // geometry() is in the parent's coordinates, so this comparison takes the panel to be a direct
    // child of the dialog.
    EXPECT_TRUE(dialog->rect().contains(panel->geometry()));
    controller->summaryLoading.set(false);
    // Ends the dialog, which lets the task from show() finish; running the task first would wait
    // for the dialog.
    dialog->reject();
    test::runTask(std::move(shownTask));
}

// The closing fails outright (its own step throws; the back-end says nothing): the dialog stays
// with the count as typed and says the register could not be updated, instead of closing as if
// the register were closed. Tried again, it goes through and the dialog closes.
TEST_F(ShiftScreens, AClosingThatFailsOutrightKeepsTheDialogAndSaysSo)
{
    auto *dialog = new CloseRegisterDialog(std::nullopt, 50_money, window.get());
    int calls = 0;
    // The handler gives an empty optional when the closing went through. Being a coroutine, it
    // does not throw at the call: the exception is kept in the task and comes out where the dialog
    // awaits it.
    dialog->setSubmitHandler([&calls](CloseRegisterInput) -> QCoro::Task<std::optional<QString>> {
        if (++calls == 1)
            throw std::runtime_error("the register's store could not be written");
        co_return std::nullopt;
    });
    // Tells a dialog that closed because the closing went through from one that was only hidden or
    // rejected.
    QSignalSpy accepted(dialog, &QDialog::accepted);
    dialog->show();
    auto *counted = dialog->countedField()->findChild<QLineEdit *>();
    ASSERT_TRUE(counted);
    counted->selectAll();
    test::typeText(counted, QStringLiteral("48.50"));

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->refusalLabel()->isVisible(); }, 10000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(dialog->refusalLabel()->text(), QStringLiteral("The register could not be updated. Try again."));
    // The count as typed, not the expected 50 that the field started with.
    EXPECT_EQ(counted->text(), QStringLiteral("48.50"));
    // The button has to come back after the failure, or the second attempt below could not be
    // made.
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.count() == 1; }, 10000));
    // One submission for each click: the failed one and the one that went through.
    EXPECT_EQ(calls, 2);
    delete dialog;
}

// A back-end whose register closings answer as the test scripts them, one answer a call.
class ScriptedCloseApi final : public ShiftDrawerApi {
public:
    // Taken from the front, one for each closing. A test must queue the answer before it confirms
    // the dialog, since front() needs a queue that is not empty.
    std::deque<ShiftDrawerApiResult> closings;
    // Kept in the order of the calls, so a test can read what was sent on each attempt.
    std::vector<ShiftPayload> closeBodies;
    // Takes the result by value, so the coroutine's frame holds its own copy whatever becomes of
    // the caller's.
    static QCoro::Task<ShiftDrawerApiResult> answer(ShiftDrawerApiResult result) { co_return result; }
    QCoro::Task<ShiftDrawerApiResult> closeRegister(QString, ShiftPayload payload) override
    {
        closeBodies.push_back(std::move(payload));
        auto next = closings.front();
        closings.pop_front();
        return answer(std::move(next));
    }
    // Requests other than closings fail as network errors, so they bring no register or attendance
    // data that could replace what the test has stored.
    QCoro::Task<ShiftDrawerApiResult> none() { return answer(ShiftDrawerApiResult::failure(QStringLiteral("shift_drawer_network_error"))); }
    QCoro::Task<ShiftDrawerApiResult> openRegister(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> currentRegister(QString) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> registerDetails(QString) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> clockIn(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> clockOut(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> currentAttendance(QString) override { return none(); }
};

// The cashier closes with 192.13 counted. The back-end refuses the count (422 with its reason):
// the close dialog stays, the count as typed, the reason over it. Corrected and sent again, the
// closing meets an ended session (401): the dialog closes, the register says it is closing and
// that the closing goes once the cashier signs in again. A refusal that came at a later replay
// brings the refused count back into the dialog with its reason.
TEST_F(ShiftScreens, ARefusedCountStaysOnScreenAndAnEndedSessionKeepsTheClosing)
{
    // The database, repository, controller and panel are declared in this order so that they are
    // destroyed the other way round: the repository's lambda refers to the database, and the
    // database's file lies in the temporary directory.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto boxes = BoxDatabase::open(dir.filePath(QStringLiteral("boxes.db")), std::make_shared<AdapterRegistry>());
    // Opened here because the repository's getter below only looks the box up by name.
    boxes->openUntypedBox(QStringLiteral("shift_drawer_outbox_v1"));
    auto scripted = std::make_shared<ScriptedCloseApi>();
    auto repository = std::make_shared<ShiftDrawerRepository>(
        [&boxes]() -> Box & { return boxes->box(QStringLiteral("shift_drawer_outbox_v1")); }, scripted, clock,
        [] { return QStringLiteral("id"); });
    ShiftDrawerController shift([]() -> QCoro::Task<> { co_return; }, [] { return false; }, repository);
    auto open = state(DrawerStatus::open);
    open.registerServerId = QStringLiteral("88");
    open.registerLocalId = QStringLiteral("L-1");
    open.registerCheckedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    // The open register is written under the identity's storage key before the binding, so that
    // bindIdentity finds it there. The assertion after the binding makes sure that the rest of the
    // test starts from an open register.
    boxes->box(QStringLiteral("shift_drawer_outbox_v1")).putValue(open.identity.storageKey(), nlohmann::json(open.toMap()));
    test::runTask(shift.bindIdentity(open.identity));
    ASSERT_EQ(shift.state()->drawerStatus, DrawerStatus::open);

    ShiftDrawerPanel panel(shift, window.get());
    panel.show();
    auto closing = showCloseRegisterDialog(window.get(), shift);
    auto *dialog = qobject_cast<CloseRegisterDialog *>(test::waitForDialog(QStringLiteral("close-register-dialog")));
    ASSERT_TRUE(dialog);
    auto *counted = dialog->countedField()->findChild<QLineEdit *>();
    ASSERT_TRUE(counted);
    counted->selectAll();
    test::typeText(counted, QStringLiteral("192.13"));

    // Queued before the click, which sends the closing.
    scripted->closings.push_back(ShiftDrawerApiResult::failure(QStringLiteral("The count is above the drawer limit."), false, 422));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->refusalLabel()->isVisible(); }, 10000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(counted->text(), QStringLiteral("192.13"));
    // The dialog's own sentence comes first and the back-end's reason follows on a new line.
    EXPECT_EQ(dialog->refusalLabel()->text(),
              QStringLiteral("The server did not allow closing the register. Your account may not have permission "
                             "to close it.\nThe server said: The count is above the drawer limit."));
    // A refused closing leaves the register open, but the state keeps the refused count, so that
    // it can be offered again.
    EXPECT_EQ(shift.state()->drawerStatus, DrawerStatus::open);
    EXPECT_EQ(shift.state()->countedCash, 192.13_money);
    // The register card says the same.
    test::drainEvents();
    EXPECT_EQ(shownText(&panel, QStringLiteral("register-error")), dialog->refusalLabel()->text());

    // Corrected; the session has ended meanwhile.
    counted->selectAll();
    test::typeText(counted, QStringLiteral("92.13"));
    // Unlike the 422, this answer does not settle the closing: nobody has judged the count, so it
    // must be kept and sent again instead of being handed back for correction.
    scripted->closings.push_back(ShiftDrawerApiResult::failure(QStringLiteral("Unauthenticated."), false, 401));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Can run to its end now, since a closing that is kept for later closes the dialog without
    // another click.
    test::runTask(std::move(closing));
    EXPECT_FALSE(test::findDialog(QStringLiteral("close-register-dialog")));
    ASSERT_EQ(scripted->closeBodies.size(), 2u);
    // The amount travels as text. If it were a JSON number, value() with a string default would
    // throw instead of converting it.
    EXPECT_EQ(scripted->closeBodies[1].value("closing_amount", std::string()), "92.13");
    // A copy, so the checks below look at one moment even if the controller's state changes later.
    const ShiftDrawerState waiting = *shift.state();
    EXPECT_EQ(waiting.drawerStatus, DrawerStatus::pendingClose);
    EXPECT_EQ(waiting.lastError, QString::fromLatin1(kWaitsForSignIn));
    EXPECT_EQ(waiting.countedCash, 92.13_money);
    // The payload is what can still be sent after the next sign-in; without it the status would
    // wait for nothing.
    ASSERT_TRUE(waiting.drawerPendingPayload);
    test::drainEvents();
    EXPECT_EQ(shownText(&panel, QStringLiteral("register-status")), QStringLiteral("Closing, waiting for the server"));
    EXPECT_EQ(shownText(&panel, QStringLiteral("register-recovery-text")),
              QStringLiteral("Saved on this device. Your session has ended: it is sent to the server after you "
                             "sign in again."));
    // A closing that waits is shown as recovery, not as an error.
    EXPECT_FALSE(shown(&panel, QStringLiteral("register-error")));

    // Refused at the replay after the sign-in: the dialog starts from the refused count.
    auto refused = open;
    // No replay is run here. The state it would leave is built by hand from the open register: the
    // count, the error code and the back-end's reason.
    refused.countedCash = 92.13_money;
    refused.lastError = QStringLiteral("register_close_rejected");
    refused.rejectionReason = QStringLiteral("The register was closed on the web.");
    shift.state.set(refused, true);
    auto again = showCloseRegisterDialog(window.get(), shift);
    auto *second = qobject_cast<CloseRegisterDialog *>(test::waitForDialog(QStringLiteral("close-register-dialog")));
    ASSERT_TRUE(second);
    // The count comes from the state's refused one, so the cashier corrects that number instead of
    // starting over.
    EXPECT_EQ(second->countedField()->text(), QStringLiteral("92.13"));
    EXPECT_TRUE(second->refusalLabel()->isVisible());
    // Only the end is compared, where the back-end's reason stands.
    EXPECT_TRUE(second->refusalLabel()->text().endsWith(QStringLiteral("The server said: The register was closed on the web.")));
    // Cancelled, not confirmed: the queue of scripted answers is empty by now, so another closing
    // would have no answer to take.
    test::clickButton(second, QStringLiteral("cancel-close-drawer"));
    test::runTask(std::move(again));
}

} // namespace
} // namespace quillomar
