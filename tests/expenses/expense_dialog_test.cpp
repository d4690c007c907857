// The add-expense dialog: its grid, its footer and the question before typed input is dropped.
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/user_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/data/repository/expense_repository.h"
#include "features/expenses/presentation/add_expense_dialog.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/form_fields/base_form.h"
#include "features/form_fields/dropdown_form.h"
#include "features/form_fields/text_form.h"
#include "features/payment_account/data/model/payment_line.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "widgets/widget_test_support.h"
#include "support/app_adapters.h"
#include "support/money_literal.h"
#include "support/sample_records.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// A repository over nothing whose save waits until released, then succeeds.
class HeldExpenses : public BaseExpenseRepository {
public:
    // Offers one category, so choose(0) in the dialog picks Rent and the saved request must carry
    // id 9.
    Outcome<Categories> getExpenseCategory() const override
    {
        auto rent = std::make_shared<ExpenseCategory>();
        rent->id = 9;
        rent->name = QStringLiteral("Rent");
        return Categories{rent};
    }
    // The dialog joins surname and first name, in that order, into the entry "Ms Dana". The id 3
    // is what the controller must report after the choice.
    Outcome<Users> getBusinessUsers() const override
    {
        auto dana = std::make_shared<UserModel>();
        dana->id = 3;
        dana->surname = QStringLiteral("Ms");
        dana->firstName = QStringLiteral("Dana");
        return Users{dana};
    }
    // Records the request first and waits afterwards, so saved already holds it while the save is
    // still open. The wait hands control back to the event loop, which lets the test look at the
    // locked dialog meanwhile.
    QCoro::Task<Outcome<NoValue>> createExpense(std::shared_ptr<const ExpenseRequest> expense) override
    {
        saved.push_back(expense);
        // Asks again after each short delay, so setting released takes effect at the next wake-up
        // and not at once. The test therefore has to run the event loop after setting it.
        while (!released)
            co_await Clock::system().delay(5);
        co_return NoValue{};
    }
    // Hands the clock value back unchanged, so two calls at the same instant would give the same
    // number. That is enough here, where no test saves more than one expense.
    std::int64_t nextLocalId(std::int64_t clockMicros) override { return clockMicros; }
    Outcome<NoValue> markExpenseSynced(const ExpenseRequest &) override { return NoValue{}; }
    std::vector<std::shared_ptr<const ExpenseRequest>> saved;
    // The test must set this to let a save finish. Until then the controller stays in its saving
    // state.
    bool released = false;
};

// No stored accounts: the box database is not open in these tests.
class NoAccounts : public BasePaymentAccountRepo {
public:
    Outcome<Accounts> getPaymentAccounts() const override { return Accounts{}; }
};

// Parameters, not lambda captures: a coroutine frame outlives the lambda that made it.
QCoro::Task<> waitForEnd(QDialog *dialog, std::shared_ptr<bool> ended)
{
    // The flag is set after this wait and not when a button is pressed, so ended() speaks of the
    // dialog itself. The frame holds its own share of the flag and can write to it even when the
    // fixture is gone.
    co_await execDialog(dialog);
    *ended = true;
}

// Gives each test a window, a repository it can hold back and, through open(), a running dialog
// with its controller. The tests act on the widgets and then compare what the widgets show with
// what the controller holds.
class ExpenseDialog : public WidgetTest {
protected:
    // The base set-up comes first, so the window is made in an environment that is ready for
    // widgets.
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow(1280, 900);
    }

    // Builds a controller over a single branch with id 4, which start() then chooses by itself.
    // The repository is the fixture's own object, so a test can release the save and read what was
    // stored.
    std::shared_ptr<ExpenseDialogController> makeController()
    {
        auto branch = std::make_shared<BusinessLocation>();
        branch->id = QStringLiteral("4");
        branch->name = QStringLiteral("Main");
        auto c = std::make_shared<ExpenseDialogController>(
            [branch] { return ExpenseDialogController::Branches{branch}; }, repository,
            std::make_shared<NoAccounts>());
        c->start();
        return c;
    }

    // Opens the dialog as the header menu does and notes when it has ended.
    AddExpenseDialog *open()
    {
        // A new controller for each dialog, so a test that opens several in turn starts each from
        // an unfilled form.
        controller = makeController();
        // A new flag as well: when an earlier dialog ends late it sets its own flag and cannot
        // make the new one look finished.
        endedFlag = std::make_shared<bool>(false);
        auto *dialog = new AddExpenseDialog(window.get(), controller);
        // Nobody awaits this task. The test goes on while the dialog is open, and draining the
        // events gives the dialog a chance to appear before the test touches it.
        startDetached(waitForEnd(dialog, endedFlag));
        drainEvents();
        return dialog;
    }

    // Finds a descendant by object name and type. A missing one is recorded as a failure but does
    // not end the test, and null is returned, so a caller that wants to stop there asserts on the
    // result.
    template <typename T = QWidget>
    static T *child(QWidget *root, const QString &name)
    {
        auto *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Parent of the dialogs. It is declared before the other members and so destroyed after them.
    std::unique_ptr<QWidget> window;
    std::shared_ptr<HeldExpenses> repository = std::make_shared<HeldExpenses>();
    std::shared_ptr<ExpenseDialogController> controller;
    // Set when the dialog has ended; shared, so a dialog that outlives the test writes nowhere.
    std::shared_ptr<bool> endedFlag = std::make_shared<bool>(false);
    // Reads the flag of the dialog opened last, since open() replaces it.
    bool ended() const { return *endedFlag; }
};

// Lays the grid out at chosen widths and reads the positions of the first three fields: enough to
// see the columns, the gap between them and the start of the next row.
TEST_F(ExpenseDialog, TwoFieldsARowFrom700AndOneBelow)
{
    auto *dialog = open();
    auto *grid = dialog->fields()->layout();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->count(), 11);
    // 700 and 699 lie on the two sides of the switch from two columns to one; 920 shows that a
    // wider grid still has two.
    for (const auto &[width, columns] : {std::pair{700, 2}, std::pair{699, 1}, std::pair{920, 2}}) {
        // Sets the layout's geometry directly, so the tested width does not depend on the size of
        // the window or the panel.
        grid->setGeometry(QRect(0, 0, width, grid->heightForWidth(width)));
        const QRect first = grid->itemAt(0)->geometry();
        const QRect second = grid->itemAt(1)->geometry();
        const QRect third = grid->itemAt(2)->geometry();
        if (columns == 2) {
            // Each column gives up half of the 16 pixel gap. At 700 that is 350 - 8 = 342, and 342
            // + 16 + 342 fills the width again.
            EXPECT_EQ(first.width(), width / 2 - 8) << width;
            EXPECT_EQ(second.top(), first.top()) << width;
            // QRect::right() is the last pixel inside the rectangle, so 1 is added before the gap.
            // At 700 the first field ends at pixel 341 and the second starts at 341 + 1 + 16 =
            // 358.
            EXPECT_EQ(second.left(), first.right() + 1 + 16) << width;
            EXPECT_GT(third.top(), first.bottom()) << width;
        } else {
            EXPECT_EQ(first.width(), width);
            EXPECT_EQ(second.left(), first.left());
            EXPECT_GT(second.top(), first.bottom());
        }
    }
    EXPECT_LE(dialog->panel()->width(), AddExpenseDialog::kMaxWidth);
}

// Changes a date and the payment method before closing, because neither counts as typed input. The
// dialog must then end without a question.
TEST_F(ExpenseDialog, ClosingAnUntouchedFormAsksNothing)
{
    auto *dialog = open();
    EXPECT_EQ(controller->businessLocation(), QStringLiteral("4")) << "the one branch is chosen";
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("expense_total_amount"))->text(), QStringLiteral("0"));
    controller->setTransactionDate(QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
    controller->expensePaymentMethod.set(PaymentMethods::card);
    // The close below would prove nothing about an untouched form if the controller already saw
    // input, so the test stops here in that case.
    ASSERT_FALSE(controller->hasUnsavedInput());
    clickButton(dialog, QStringLiteral("expense_cancel"));
    ASSERT_TRUE(spinUntil([&] { return ended(); }));
    EXPECT_EQ(findDialog(QStringLiteral("discard_changes_dialog")), nullptr);
}

// Types a reference and tries the close button, the cancel button and Escape, declining the
// question each time, and only then confirms.
TEST_F(ExpenseDialog, TypedInputIsDroppedOnlyAfterTheQuestion)
{
    auto *dialog = open();
    auto *reference = child<QLineEdit>(dialog, QStringLiteral("expense_reference"));
    QTest::keyClicks(reference, QStringLiteral("R-7"));
    ASSERT_EQ(controller->referenceNo, QStringLiteral("R-7"));

    // Every close route asks; "keep editing" leaves everything in place.
    const std::vector<std::function<void()>> routes = {
        [&] { clickButton(dialog, QStringLiteral("expense_close")); },
        [&] { clickButton(dialog, QStringLiteral("expense_cancel")); },
        [&] { QTest::keyClick(dialog, Qt::Key_Escape); },
    };
    // Runs the routes in turn on the same dialog. A later route can work only if the refusal
    // before it left the form open and usable.
    for (std::size_t i = 0; i < routes.size(); ++i) {
        routes[i]();
        QDialog *question = waitForDialog(QStringLiteral("discard_changes_dialog"));
        ASSERT_NE(question, nullptr) << "route " << i;
        clickButton(question, QStringLiteral("discard_changes_keep"));
        // Lets pending events run first; otherwise a dialog that was about to close could still
        // pass as open.
        drainEvents();
        EXPECT_FALSE(ended()) << "route " << i;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(reference->text(), QStringLiteral("R-7"));
        EXPECT_EQ(controller->referenceNo, QStringLiteral("R-7"));
    }

    clickButton(dialog, QStringLiteral("expense_close"));
    QDialog *question = waitForDialog(QStringLiteral("discard_changes_dialog"));
    ASSERT_NE(question, nullptr);
    clickButton(question, QStringLiteral("discard_changes_confirm"));
    ASSERT_TRUE(spinUntil([&] { return ended(); }));
    // Confirming also empties the controller, so the dropped reference is not left behind in it.
    EXPECT_EQ(controller->referenceNo, QString());
    EXPECT_FALSE(controller->hasUnsavedInput());
}

// The total and the payment take the currency's decimals and no more: three in dinars, none
// in yen.
TEST_F(ExpenseDialog, AmountsTakeTheCurrencysPlaces)
{
    // Storing the currency needs an open box database, so this must be in place before the loop
    // and last beyond it.
    ScopedBoxDatabase boxes;
    // The same keys, 12.3456, go into both fields. With no decimals the point is refused and the
    // digits run together to 123456; three places keep 12.345 and two keep 12.34. Surplus digits
    // are refused, not rounded.
    for (const auto &[currency, kept] : {std::pair{"JPY", "123456"}, std::pair{"KWD", "12.345"}, std::pair{"SAR", "12.34"}}) {
        SCOPED_TRACE(currency);
        // Stored before the dialog is opened, so that its amount fields are made under this
        // currency.
        storeBusinessCurrency(QString::fromLatin1(currency));
        auto *dialog = open();
        for (const char *name : {"expense_total_amount", "expense_payment_amount"}) {
            auto *field = child<QLineEdit>(dialog, QString::fromLatin1(name));
            ASSERT_NE(field, nullptr);
            // The fields may start with a text such as 0; selecting it makes the keys replace it
            // instead of adding to it.
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("12.3456"));
            EXPECT_EQ(field->text(), QString::fromLatin1(kept)) << name;
        }
        // Deleted and not closed, because the typed amounts are unsaved input and closing would
        // bring up the question.
        delete dialog;
        drainEvents();
    }
}

// Fills a form that passes the checks, holds the save halfway, tries the ways out and then lets
// the save finish. The amounts are typed in two rounds to see the due label and the limit on
// decimals on the way.
TEST_F(ExpenseDialog, ASaveInProgressLocksEveryWayOut)
{
    auto *dialog = open();
    child<DropdownForm>(dialog, QStringLiteral("expense_category-field"))->choose(0);
    auto *person = child<DropdownForm>(dialog, QStringLiteral("expense_for-field"));
    EXPECT_EQ(person->comboBox()->itemText(0), QStringLiteral("Ms Dana"));
    person->choose(0);
    EXPECT_EQ(controller->expenseFor()->id, 3);
    auto *total = child<QLineEdit>(dialog, QStringLiteral("expense_total_amount"));
    total->selectAll();
    QTest::keyClicks(total, QStringLiteral("12.5"));
    auto *paid = child<QLineEdit>(dialog, QStringLiteral("expense_payment_amount"));
    paid->selectAll();
    QTest::keyClicks(paid, QStringLiteral("15"));
    // 12.5 - 15 gives -2.50: a payment above the total shows as a negative amount here and is
    // stopped later, by the checks on saving.
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("expense_payment_due"))->text(), QStringLiteral("Payment Due: -2.50"));
    paid->selectAll();
    // Brings the payment below the total again, without which the save would be refused. The third
    // decimal is dropped while typing, which leaves 2.55.
    QTest::keyClicks(paid, QStringLiteral("2.555"));
    EXPECT_EQ(paid->text(), QStringLiteral("2.55")) << "two decimals at most";

    // Only the form's own checks would stop it; they pass, so the save runs and is held.
    clickButton(dialog, QStringLiteral("expense_save"));
    drainEvents();
    // The locks checked below mean something only during a save, so the test ends here if none is
    // running.
    ASSERT_TRUE(controller->isSaving());
    for (const char *name : {"expense_save", "expense_cancel", "expense_close"})
        EXPECT_FALSE(child<QPushButton>(dialog, QString::fromLatin1(name))->isEnabled()) << name;
    // The form holds typed input, so outside a save Escape would ask the question. During the save
    // it must neither ask nor close.
    QTest::keyClick(dialog, Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(findDialog(QStringLiteral("discard_changes_dialog")), nullptr);
    EXPECT_FALSE(ended());
    EXPECT_TRUE(child<QWidget>(dialog, QStringLiteral("expense_spinner"))->isVisible());

    repository->released = true;
    // Keeps the event loop running until the held save wakes up, returns and the dialog ends.
    ASSERT_TRUE(spinUntil([&] { return ended(); })) << "a saved expense closes the dialog without a question";
    ASSERT_EQ(repository->saved.size(), 1u);
    EXPECT_EQ(repository->saved.front()->finalTotal, 12.5_money);
    EXPECT_EQ(repository->saved.front()->expenseCategoryId, 9);
    // The total is stored as money but the payment line keeps its amount as text, hence the two
    // kinds of comparison.
    EXPECT_EQ(repository->saved.front()->payment->front()->amount, QStringLiteral("2.55"));
    EXPECT_FALSE(controller->isSaving());
}

// A total typed with a bare leading point is the amount the checks accept; the amount due
// under the form says so too (it showed 0.00 for ".5").
TEST_F(ExpenseDialog, TheAmountDueReadsATotalTypedWithALeadingPoint)
{
    auto *dialog = open();
    auto *total = child<QLineEdit>(dialog, QStringLiteral("expense_total_amount"));
    total->selectAll();
    QTest::keyClicks(total, QStringLiteral(".5"));
    // The field leaves the text as typed; the label below is what turns it into 0.50, with the
    // payment still counted as nothing.
    EXPECT_EQ(total->text(), QStringLiteral(".5"));
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("expense_payment_due"))->text(), QStringLiteral("Payment Due: 0.50"));
    EXPECT_TRUE(ExpenseDialogController::isValidTotal(total->text()));
}

// Presses save with a total of 0 and no category or person. The form's own checks must stop it
// before the controller starts a save or sets a message of its own.
TEST_F(ExpenseDialog, AnEmptyFormShowsItsFieldErrorsAndSavesNothing)
{
    auto *dialog = open();
    auto *total = child<QLineEdit>(dialog, QStringLiteral("expense_total_amount"));
    total->selectAll();
    QTest::keyClicks(total, QStringLiteral("0"));
    clickButton(dialog, QStringLiteral("expense_save"));
    drainEvents();
    EXPECT_TRUE(repository->saved.empty());
    EXPECT_FALSE(controller->isSaving());
    EXPECT_EQ(controller->errorText(), QString()) << "the fields show their own messages";
    // Fields are found by their key with "-field" added. An empty result means the field shows no
    // error; a field that does not exist is reported by child() itself.
    const auto errorOf = [&](const char *key) {
        auto *field = child<BaseForm>(dialog, QString::fromLatin1(key) + QStringLiteral("-field"));
        return field ? field->errorText() : std::nullopt;
    };
    EXPECT_EQ(errorOf("expense_category"), translate(QStringLiteral("expense_category_required")));
    EXPECT_EQ(errorOf("expense_for"), translate(QStringLiteral("expense_person_required")));
    EXPECT_EQ(errorOf("expense_total_amount"), translate(QStringLiteral("expense_total_invalid")));
    EXPECT_EQ(errorOf("expense_location"), std::nullopt) << "the one branch is chosen";
    EXPECT_TRUE(dialog->isVisible());

    // Outside the form, the controller's own message shows under it.
    controller->errorText.set(QStringLiteral("expense_save_failed"));
    auto *message = child<QLabel>(dialog, QStringLiteral("expense_validation_message"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), translate(QStringLiteral("expense_save_failed")));
}

// Goes through both pickers for the transaction date, then cancels the first picker for the
// payment date. The two dates must not affect each other.
TEST_F(ExpenseDialog, ATapOnADateAsksForADayThenATime)
{
    auto *dialog = open();
    // Noted before any picker opens, since it has to come out unchanged at both checks below.
    const QDateTime before = controller->paymentDate();
    auto *dateLine = child<QLineEdit>(dialog, QStringLiteral("expense_transaction_date"));
    QTest::mouseClick(dateLine, Qt::LeftButton);
    QDialog *dayPicker = waitForDialog(QStringLiteral("expense-date-picker"));
    ASSERT_NE(dayPicker, nullptr);
    // A second tap while it is open opens nothing more.
    QTest::mouseClick(dateLine, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(visibleDialogCount(), 2) << "the form and one picker";
    child<QCalendarWidget>(dayPicker, QStringLiteral("expense-date-calendar"))->setSelectedDate(QDate(2026, 2, 27));
    clickButton(dayPicker, QStringLiteral("expense-date-picker-ok"));
    QDialog *timePicker = waitForDialog(QStringLiteral("expense-time-picker"));
    ASSERT_NE(timePicker, nullptr);
    child<QTimeEdit>(timePicker, QStringLiteral("expense-time-edit"))->setTime(QTime(7, 45));
    clickButton(timePicker, QStringLiteral("expense-time-picker-ok"));
    // The date is looked at only after the second picker was accepted, because the day and the
    // time arrive in the controller together as one value.
    ASSERT_TRUE(spinUntil([&] { return controller->transactionDate() == QDateTime(QDate(2026, 2, 27), QTime(7, 45)); }));
    EXPECT_EQ(dateLine->text(), QStringLiteral("27/02/2026 07:45"));
    EXPECT_EQ(controller->paymentDate(), before);

    // Cancelling the day leaves the paid-on date as it was.
    QTest::mouseClick(child<QLineEdit>(dialog, QStringLiteral("expense_payment_date")), Qt::LeftButton);
    QDialog *paidPicker = waitForDialog(QStringLiteral("expense-date-picker"));
    ASSERT_NE(paidPicker, nullptr);
    clickButton(paidPicker, QStringLiteral("expense-date-picker-cancel"));
    drainEvents();
    // Cancelling the day ends the whole question, so no time picker may follow it.
    EXPECT_EQ(findDialog(QStringLiteral("expense-time-picker")), nullptr);
    EXPECT_EQ(controller->paymentDate(), before);
    EXPECT_FALSE(controller->hasUnsavedInput()) << "dates are no input";
}

} // namespace
} // namespace quillomar::test
