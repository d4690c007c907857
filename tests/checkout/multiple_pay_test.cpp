/*
 * Checks how a sale is split over several payment lines, both on the controller alone and through
 * the dialog with typed keys and clicks. The controller reads the invoice total from the fixture's
 * summary, so tests fill the cart before they make it. Finalising first validates the lines, then
 * may ask about an excess or a balance still due, and only then posts the payment event and waits
 * for the sale's outcome. Tests of refusals count the posted events, while tests of success look
 * at the dialog's result and the lines sent. Time in the outcome wait is the fake clock's.
 */
#include "checkout/checkout_widget_fixture.h"

#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"
#include "features/home/invoice_side_view/presentation/multiple_pay_dialog.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "support/async.h"
#include "support/money_literal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QLineEdit>


namespace quillomar::test {
namespace {

// One row of a test table: what setLines puts on a payment line. The account is left alone unless
// closedAccount is set.
struct PayLine {
    Money amount;
    PaymentMethods method;
    bool closedAccount = false;
};

// Adds a controller with fixed payment methods and a scripted answer to the due-balance question,
// so no prompt ever opens a window of its own.
class MultiplePayTest : public CheckoutWidgetTest {
public:
    // Fill the cart first: the line that onInit creates starts with the invoice total, such as
    // 16.92 for one item at 16.92. The hooks are set before onInit, so they are in place for
    // whatever it reads.
    std::shared_ptr<MultiplePayController> makeController()
    {
        auto controller = std::make_shared<MultiplePayController>(nullptr, summary);
        // The order matters: one test presses Down once on a new cash line and expects card.
        controller->paymentMethodsProvider = [] {
            return std::vector<PaymentMethods>{PaymentMethods::cash, PaymentMethods::card, PaymentMethods::cheque,
                                               PaymentMethods::bankTransfer, PaymentMethods::other};
        };
        // Writes the question down and answers it from answerDue at that moment. The parameters
        // come as due, paid, total but the text puts paid first: 80.00 paid of 100.00 reads "80.00
        // of 100.00, due 20.00".
        controller->dueBalancePrompt = [this](QString due, QString paid, QString total) -> QCoro::Task<bool> {
            prompts << QStringLiteral("%1 of %2, due %3").arg(paid, total, due);
            co_return answerDue;
        };
        controller->onInit();
        return controller;
    }

    // Replaces the controller's lines by these.
    static void setLines(MultiplePayController &controller, const std::vector<PayLine> &lines)
    {
        auto closed = std::make_shared<PaymentAccount>();
        closed->id = 9;
        closed->name = QStringLiteral("Old till");
        closed->isClosed = true;
        // Cuts back to one line rather than none, then adds what is lacking. The controller must
        // therefore hold at least one line on entry, and the surviving first line keeps its id and
        // whatever the changes below do not set, such as an account or a reference.
        while (controller.lines().size() > 1)
            controller.removePaymentLine(controller.lines().back().id);
        for (std::size_t i = 1; i < lines.size(); ++i)
            controller.addPaymentLine();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            MultiplePayModel::Changes changes;
            changes.amount = lines[i].amount;
            changes.method = lines[i].method;
            // The account is set but never cleared here, so a closed account stays on its line
            // through later calls with the same controller.
            if (lines[i].closedAccount)
                changes.account = std::shared_ptr<const PaymentAccount>(closed);
            // The line is read afresh from the controller for each edit, so the copy starts from
            // its current state and keeps its id.
            controller.onPaymentModelChanged(controller.lines()[i].copyWith(changes));
        }
    }

    QStringList prompts;
    // False plays a cashier who cancels the question.
    bool answerDue = false;
};

namespace {

// Runs the dialog as the till does; its result lands in `result` when it closes.
void runDialog(MultiplePayDialog *dialog, std::optional<int> &result)
{
    // The lambda captures nothing and takes pointers as parameters, which are copied into the
    // coroutine's frame; captures would die with the temporary lambda at the end of this
    // statement. The caller's result must live until the dialog has closed.
    startDetached([](MultiplePayDialog *d, std::optional<int> *out) -> QCoro::Task<> { *out = co_await execDialog(d); }(dialog, &result));
}

} // namespace

// Runs one controller through the whole table against a total of 100.00, then checks the change, a
// controller without lines and an empty invoice. Each case replaces the lines of the one before.
TEST_F(MultiplePayTest, ValidationTable)
{
    addLine(QStringLiteral("a"), 1, 100.0);
    auto controller = makeController();
    const auto cash = PaymentMethods::cash;
    const auto card = PaymentMethods::card;
    struct Case {
        const char *name;
        std::vector<PayLine> lines;
        std::optional<QString> key;
    };
    // No key means the lines pass. The two overpaid cases both come to 110: with 110 on card the
    // non-cash part exceeds 100 and is refused, but with 60 in cash the card part is only 50 and
    // the rest is change. Underpaying passes too, since the due-balance question deals with it
    // later. The case of 600000000000 and 400000000000 also has too much on card, so its key shows
    // that the size limit is checked before the non-cash rule.
    const Case cases[] = {
        {"the whole total in cash", {{100_money, cash}}, std::nullopt},
        {"an added line left at 0", {{100_money, cash}, {0_money, cash}}, QStringLiteral("payment_line_amount_invalid")},
        {"a negative amount", {{-5_money, cash}}, QStringLiteral("payment_line_amount_invalid")},
        {"card overpays", {{60_money, card}, {50_money, card}}, QStringLiteral("payment_non_cash_exceeds_total")},
        {"cash overpays", {{60_money, cash}, {50_money, card}}, std::nullopt},
        {"underpaid", {{30_money, cash}, {50_money, card}}, std::nullopt},
        // The back-end books no sale whose payments reach what a sale may carry.
        {"a line at what a sale may carry", {{1000000000000_money, cash}}, QStringLiteral("payment_amount_too_large")},
        {"lines that add up to it", {{600000000000_money, cash}, {400000000000_money, card}},
         QStringLiteral("payment_amount_too_large")},
        {"lines a cent below it", {{600000000000_money, cash}, {399999999999.99_money, cash}}, std::nullopt},
        // Last: an account chosen stays chosen.
        {"a closed account", {{100_money, cash, true}}, QStringLiteral("payment_account_closed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setLines(*controller, c.lines);
        EXPECT_EQ(controller->validatePayment(), c.key);
    }
    setLines(*controller, {{60_money, cash}, {50_money, card}});
    // 60 and 50 on a total of 100 give 10 back; the balance stops at 0.00 and does not turn
    // negative.
    EXPECT_EQ(controller->changeReturn(), QStringLiteral("10.00"));
    EXPECT_EQ(controller->balance(), QStringLiteral("0.00"));

    // No lines at all; and an empty invoice.
    controller->removePaymentLine(controller->lines()[1].id);
    // The second line had to go first, as index 1 would no longer exist after removing index 0.
    // The controller lets its last line go as well, which leaves none to validate.
    controller->removePaymentLine(controller->lines()[0].id);
    EXPECT_EQ(controller->validatePayment(), std::optional<QString>(QStringLiteral("payment_line_required")));
    cart->orders.set({});
    // Makes the summary follow the emptied cart. There are still no payment lines, so the key
    // expected next also shows that the invoice total is checked before the missing line.
    panel->setItemsQuantityAndSubTotal();
    EXPECT_EQ(controller->validatePayment(), std::optional<QString>(QStringLiteral("payment_invoice_total_invalid")));
}

// A paid amount typed in either digits is the same amount; one that is no amount counts as 0,
// which the validation then refuses.
TEST_F(MultiplePayTest, TypedAmountsAreReadInEitherDigits)
{
    addLine(QStringLiteral("a"), 1, 100.0);
    auto controller = makeController();
    auto *dialog = new MultiplePayDialog(controller, showWindow());
    dialog->show();
    drainEvents();
    const QString id = controller->lines()[0].id;
    // Looks the field up by the line's id at each use, so no pointer is kept across edits that
    // might rebuild the row.
    const auto field = [&] { return dialog->findChild<QLineEdit *>(QStringLiteral("payment-amount-") + id); };
    struct Case {
        QString typed;
        Money amount;
    };
    // The first two cases use two different sets of Arabic digits, the first with the Arabic
    // decimal mark, for 12.5 and 30. The lone point must stay last: the validation after the loop
    // needs the 0 that it leaves behind.
    for (const Case &c : {Case{QStringLiteral("\u0661\u0662\u066b\u0665"), 12.5_money}, Case{QStringLiteral("\u06f3\u06f0"), 30_money},
                          Case{QStringLiteral(".5"), 0.5_money}, Case{QStringLiteral("0.1"), 0.1_money},
                          Case{QStringLiteral("."), 0_money}}) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_NE(field(), nullptr);
        field()->setFocus();
        field()->selectAll();
        // Empties the selected field first, so each case is typed from nothing and not onto the
        // previous amount.
        QTest::keyClick(field(), Qt::Key_Backspace);
        drainEvents();
        // Key events carrying the characters, as an Arabic keyboard layout sends them.
        for (const QChar ch : c.typed) {
            // Without a known key code the field can go only by the event's text. A press is
            // enough, as a line edit inserts text on the press and not on the release.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field(), &press);
        }
        drainEvents();
        EXPECT_EQ(controller->lines()[0].amount, c.amount);
    }
    EXPECT_EQ(controller->validatePayment(), std::optional<QString>(QStringLiteral("payment_line_amount_invalid")));
    dialog->done(QDialog::Rejected);
}

// The list of payment methods opens with every method in it, each whole, in either language
// and at either size.
TEST_F(MultiplePayTest, TheMethodListShowsEveryMethodWhole)
{
    addLine(QStringLiteral("a"), 1, 100.0);
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "SA"}}) {
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            setLocale(QLatin1String(language), QLatin1String(country));
            QWidget *host = showWindow(size.width(), size.height());
            // The direction is also set on the host itself, so the dialog under it is laid out
            // right to left in the Arabic rounds.
            host->setLayoutDirection(QGuiApplication::layoutDirection());
            auto controller = makeController();
            auto *dialog = new MultiplePayDialog(controller, host);
            dialog->show();
            drainEvents(20);
            auto *method = dialog->findChild<QComboBox *>(QStringLiteral("payment-method-") + controller->lines()[0].id);
            ASSERT_NE(method, nullptr);
            method->showPopup();
            drainEvents(20);
            QAbstractItemView *list = method->view();
            ASSERT_TRUE(list->isVisible());
            for (int row = 0; row < method->count(); ++row) {
                // The rectangle is in viewport coordinates and the list is not scrolled first, so
                // a row that needs scrolling fails. bottom() is the last pixel inside the row,
                // hence the strict comparison with the height.
                const QRect item = list->visualRect(method->model()->index(row, 0));
                SCOPED_TRACE(method->itemText(row).toStdString());
                EXPECT_TRUE(item.top() >= 0 && item.bottom() < list->viewport()->height()) << "a row out of sight";
                // The column's hint is the width its widest name asks for; if that is more than
                // the viewport has, a name would be cut.
                EXPECT_LE(list->sizeHintForRow(row) > 0 ? list->sizeHintForColumn(0) : 0, list->viewport()->width())
                    << "a name cut short";
            }
            // The popup is a window of its own and is closed before the dialog that owns the combo
            // box.
            method->hidePopup();
            dialog->done(QDialog::Rejected);
            drainEvents();
        }
    }
}

TEST_F(MultiplePayTest, PaymentLinesCarryReferencesOnlyForTheirMethods)
{
    addLine(QStringLiteral("a"), 1, 100.0);
    auto controller = makeController();
    // 40, 30 and 30 make up the total of 100, one line for each way a reference is treated: cheque
    // number, not sent, bank account number.
    setLines(*controller, {{40_money, PaymentMethods::cheque}, {30_money, PaymentMethods::card}, {30_money, PaymentMethods::bankTransfer}});
    auto lines = controller->lines();
    MultiplePayModel::Changes blank, typed, transfer;
    blank.reference = QStringLiteral("   ");
    typed.reference = QStringLiteral(" 778 ");
    transfer.reference = QStringLiteral("DE12 ");
    controller->onPaymentModelChanged(lines[0].copyWith(blank));
    controller->onPaymentModelChanged(lines[1].copyWith(typed)); // a card keeps but never sends it
    controller->onPaymentModelChanged(lines[2].copyWith(transfer));
    const auto built = controller->buildPaymentLines();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0]->method, QStringLiteral("cheque"));
    // A reference of blanks is trimmed to nothing and is sent as no value, not as an empty string.
    EXPECT_FALSE(built[0]->chequeNumber.has_value());
    EXPECT_EQ(built[1]->method, QStringLiteral("card"));
    EXPECT_FALSE(built[1]->chequeNumber.has_value());
    EXPECT_FALSE(built[1]->bankAccountNumber.has_value());
    EXPECT_EQ(built[2]->method, QStringLiteral("bank_transfer"));
    // The trailing blank of "DE12 " is gone: references are trimmed on the way out.
    EXPECT_EQ(built[2]->bankAccountNumber, std::optional<QString>(QStringLiteral("DE12")));
    // An exact time can be expected because the stamp does not follow the real clock.
    EXPECT_EQ(built[0]->paidOn, std::optional<QString>(QStringLiteral("2026-01-05 09:00:00.000")));
}

TEST_F(MultiplePayTest, DueBalanceIsAskedOnlyWhenTheShownFiguresDiffer)
{
    clockIn();
    // 33.333333 paid with 33.33: at two decimals nothing is due, so nothing is asked.
    addLine(QStringLiteral("a"), 1, 33.333333);
    // 33.333333 less 33.33 leaves 0.003333, which shows as 0.00 at two decimals and so counts as
    // nothing due.
    auto controller = makeController();
    setLines(*controller, {{33.33_money, PaymentMethods::cash}});
    EXPECT_FALSE(controller->hasDueBalance());
    std::optional<bool> stored;
    // The coroutine gets the controller as a shared pointer by value, which keeps it alive for as
    // long as finalizePayment runs.
    startDetached([](std::shared_ptr<MultiplePayController> c, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await c->finalizePayment();
    }(controller, &stored));
    drainEvents(10);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(*stored);
    // answerDue is false here, so had the question been asked, the sale would have been refused as
    // well.
    EXPECT_TRUE(prompts.isEmpty());

    // 30 cash and 50 card of 100: asked with the figures; "cancel" posts nothing.
    addLine(QStringLiteral("b"), 1, 100.0);
    // A new controller for the next invoice. The first sale emptied the cart, which is why the
    // total in the question below is 100.00 and not 133.33.
    auto second = makeController();
    setLines(*second, {{30_money, PaymentMethods::cash}, {50_money, PaymentMethods::card}});
    // A baseline is needed because the first sale already posted its payment event.
    const int posted = events.filter(QStringLiteral("onSellWithMultiplePayment")).size();
    std::optional<bool> refused;
    startDetached([](std::shared_ptr<MultiplePayController> c, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await c->finalizePayment();
    }(second, &refused));
    drainEvents();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(*refused);
    EXPECT_EQ(prompts, QStringList{QStringLiteral("80.00 of 100.00, due 20.00")});
    EXPECT_EQ(events.filter(QStringLiteral("onSellWithMultiplePayment")).size(), posted);
    // Cancelling is the cashier's choice, not an error, so no message is left on the dialog.
    EXPECT_FALSE(second->errorKey().has_value());
}

TEST_F(MultiplePayTest, TheWaitIsBoundedAndTheDialogClosesOnceItEnded)
{
    clockIn();
    addLine(QStringLiteral("a"), 1, 50.0);
    QWidget *host = showWindow();
    auto controller = makeController();
    // The sale is never answered and never stored.
    controller->awaitOutcome = [](std::function<void()>) {
        return awaitSaleOutcome([] {}, SaleOutcomeWait{QStringLiteral("CK-77"), &isSaleStored});
    };
    auto *dialog = new MultiplePayDialog(controller, host);
    // Becomes null if the dialog is deleted, so the check after reject tells a dialog still open
    // from one that is gone.
    QPointer<MultiplePayDialog> guard(dialog);
    std::optional<int> result;
    runDialog(dialog, result);
    drainEvents();
    auto *finalize = dialog->findChild<QPushButton *>(QStringLiteral("split-payment-finalize"));
    QTest::mouseClick(finalize, Qt::LeftButton);
    QTest::mouseClick(finalize, Qt::LeftButton); // a second quick press does nothing
    drainEvents();
    EXPECT_TRUE(controller->isSaving());
    dialog->reject(); // refused while waiting
    drainEvents();
    EXPECT_TRUE(guard && guard->isVisible());
    // Moves the fake clock over the whole wait at once; no real time passes.
    advance(MultiplePayController::kWaitMs);
    EXPECT_FALSE(controller->isSaving());
    // The outcome is unknown, not failed: the sale might still have been stored. For the same
    // reason the finalise button stays disabled, so that the same invoice is not paid twice.
    EXPECT_EQ(controller->errorKey(), std::optional<QString>(QStringLiteral("payment_outcome_unknown")));
    EXPECT_FALSE(finalize->isEnabled());
    // Nothing was edited: the close button closes at once.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("multiple-pay-close")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(result.has_value());
    // The dialog reports Accepted only for a sale known to be stored, so closing after an unknown
    // outcome counts as rejected.
    EXPECT_EQ(*result, int(QDialog::Rejected));
}

TEST_F(MultiplePayTest, AnErrorDuringTheWaitShowsPaymentNotSaved)
{
    // Not clocked in: the checkout's warning answers the posted sale.
    addLine(QStringLiteral("a"), 1, 50.0);
    // The single line already covers the 50.00, so validation passes and no question comes up. The
    // payment event is posted, the checkout refuses the save with its clock-in warning, and that
    // warning ends the wait as failed.
    auto controller = makeController();
    std::optional<bool> stored;
    startDetached([](std::shared_ptr<MultiplePayController> c, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await c->finalizePayment();
    }(controller, &stored));
    drainEvents(10);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(*stored);
    EXPECT_EQ(controller->errorKey(), std::optional<QString>(QStringLiteral("payment_not_saved")));
    // The wait ended on the warning, not on the time limit, as the clock was never moved. Saving
    // is off again, so the cashier can try once more.
    EXPECT_FALSE(controller->isSaving());
}

// Where a control stands in the window, as the cashier's finger finds it.
QRect placeIn(const QWidget *control, const QWidget *window)
{
    // The window must be an ancestor of the control, as mapTo requires. Position and size are
    // compared together, so a button that merely grew would fail too.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// 34.38 paid as 20 in cash and a line added at 0.00: finalising refuses the empty line. The
// message neither moves the finalise button nor outlives its cause: typing 14.38 and choosing
// card on the new line mends it, the message goes at once, and a tap where the button stood
// before the message finalises the sale.
TEST_F(MultiplePayTest, AMendedLineTakesItsMessageAwayAndTheButtonStaysUnderTheFinger)
{
    clockIn();
    addLine(QStringLiteral("a"), 1, 34.38);
    // Both rounds end in a stored sale, so the cart is filled again at the end of each one.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget *host = showWindow(size.width(), size.height());
        auto controller = makeController();
        auto *dialog = new MultiplePayDialog(controller, host);
        std::optional<int> result;
        runDialog(dialog, result);
        drainEvents(20);
        const QString first = controller->lines().front().id;
        auto *firstAmount = dialog->findChild<QLineEdit *>(QStringLiteral("payment-amount-") + first);
        ASSERT_NE(firstAmount, nullptr);
        firstAmount->setFocus();
        firstAmount->selectAll();
        QTest::keyClicks(firstAmount, QStringLiteral("20"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("add-payment-line")), Qt::LeftButton);
        drainEvents(20);
        ASSERT_EQ(controller->lines().size(), 2u);
        auto *finalize = dialog->findChild<QPushButton *>(QStringLiteral("split-payment-finalize"));
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("split-payment-submit-error"));
        ASSERT_TRUE(finalize && error);
        // Taken after the second line was added and laid out, so that only the message can account
        // for a later move.
        const QRect before = placeIn(finalize, host);

        QTest::mouseClick(finalize, Qt::LeftButton);
        drainEvents(20);
        // Drawing the window also carries out pending layout, so the button's place below is the
        // final one.
        host->grab(); // drawn, as the cashier sees it
        EXPECT_EQ(error->text(), translate(QStringLiteral("payment_line_amount_invalid")));
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(placeIn(finalize, host), before) << "the message moved the button";

        const QString second = controller->lines().back().id;
        auto *secondAmount = dialog->findChild<QLineEdit *>(QStringLiteral("payment-amount-") + second);
        auto *method = dialog->findChild<QComboBox *>(QStringLiteral("payment-method-") + second);
        ASSERT_TRUE(secondAmount && method);
        secondAmount->setFocus();
        secondAmount->selectAll();
        QTest::keyClicks(secondAmount, QStringLiteral("14.38"));
        drainEvents(10);
        // The amount alone mends the line: 20 and 14.38 make 34.38 while both are still cash. The
        // message must go now, before the method is touched.
        EXPECT_TRUE(error->text().isEmpty()) << "the mended line keeps its message: " << error->text().toStdString();
        method->setFocus();
        // One step down the method list goes from cash to card.
        QTest::keyClick(method, Qt::Key_Down);
        drainEvents(20);
        host->grab();
        ASSERT_EQ(controller->lines().back().method, PaymentMethods::card);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("split-payment-balance"))->text(), QStringLiteral("0.00"));
        EXPECT_TRUE(error->text().isEmpty());
        EXPECT_EQ(placeIn(finalize, host), before) << "the message's going moved the button";

        // A tap where the button stood before the message finalises.
        const QPoint tap = before.center();
        // Asks the host what lies under the point, as a touch would. A label or another widget
        // covering the button would be found here instead and fail the test.
        QWidget *under = host->childAt(tap);
        ASSERT_NE(under, nullptr);
        EXPECT_TRUE(under == finalize || finalize->isAncestorOf(under)) << under->objectName().toStdString();
        // The click goes to the widget that was found, with the point turned from the host's
        // coordinates into its own.
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(host, tap));
        // The sale is stored through the running event loop, so this spins until the dialog
        // reports its result instead of draining once.
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(*result, int(QDialog::Accepted));
        ASSERT_EQ(controller->sentPaymentLines().size(), 2u);
        EXPECT_EQ(controller->sentPaymentLines()[1]->method, QStringLiteral("card"));
        // The next round sells again.
        addLine(QStringLiteral("a"), 1, 34.38);
    }
}

// A check's message stays while the lines still fail it, and goes only with its cause; what the
// sale's outcome said stays until the next press.
TEST_F(MultiplePayTest, AMessageStaysWhileItsCauseStays)
{
    addLine(QStringLiteral("a"), 1, 100.0);
    auto controller = makeController();
    // 110 on card against a total of 100, so the non-cash rule refuses it.
    setLines(*controller, {{60_money, PaymentMethods::card}, {50_money, PaymentMethods::card}});
    // Validation stops this before anything is posted, which is why the test needs no clocked-in
    // cashier.
    EXPECT_FALSE(runTask(controller->finalizePayment()));
    EXPECT_EQ(controller->errorKey(), std::optional<QString>(QStringLiteral("payment_non_cash_exceeds_total")));
    // Changes the last line only; the first stays at 60 on card throughout.
    const auto change = [&](Money amount, PaymentMethods method) {
        MultiplePayModel::Changes changes;
        changes.amount = amount;
        changes.method = method;
        controller->onPaymentModelChanged(controller->lines().back().copyWith(changes));
    };
    // Still too much on card: the message stays.
    change(45_money, PaymentMethods::card);
    // 60 and 45 on card are 105, still over 100.
    EXPECT_EQ(controller->errorKey(), std::optional<QString>(QStringLiteral("payment_non_cash_exceeds_total")));
    // Cash may be overpaid: mended.
    change(45_money, PaymentMethods::cash);
    // The lines still add up to 105, but just 60 of it is on card, so the excess is change and the
    // check passes.
    EXPECT_EQ(controller->errorKey(), std::nullopt);
    // Puts in place by hand what a failed sale would leave. Adding a line edits the payments, yet
    // this message speaks of the sale and not of the lines, so validating again must not clear it.
    controller->errorKey.set(QStringLiteral("payment_not_saved"));
    controller->addPaymentLine();
    EXPECT_EQ(controller->errorKey(), std::optional<QString>(QStringLiteral("payment_not_saved")));
}

// Payments far beyond the total (a code keyed into an amount) are confirmed once, in place:
// the first press says so and posts nothing, a second press with the same lines finalises,
// and lines changed since are asked about anew. The question does not move the button.
TEST_F(MultiplePayTest, PaymentsFarBeyondTheTotalAreConfirmedOnceInPlace)
{
    clockIn();
    addLine(QStringLiteral("a"), 1, 42.77);
    QWidget *host = showWindow(1024, 768);
    auto controller = makeController();
    auto *dialog = new MultiplePayDialog(controller, host);
    std::optional<int> result;
    runDialog(dialog, result);
    drainEvents(20);
    auto *amount = dialog->findChild<QLineEdit *>(QStringLiteral("payment-amount-") + controller->lines().front().id);
    auto *finalize = dialog->findChild<QPushButton *>(QStringLiteral("split-payment-finalize"));
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("split-payment-submit-error"));
    ASSERT_TRUE(amount && finalize && error);
    host->grab();
    // Measured while no message is shown, as the place the button must keep once the question
    // appears.
    const QRect before = placeIn(finalize, host);
    const auto typed = [&](const QString &text) {
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, text);
        drainEvents(10);
    };
    // Counted before the first press, so any payment event posted too early shows as a higher
    // number.
    const int posted = int(events.filter(QStringLiteral("onSellWithMultiplePayment")).size());

    // Far above 42.77 but below the limit on what a sale may carry, and in cash, so plain
    // validation lets it through and only the question stops it.
    typed(QStringLiteral("6290000001"));
    QTest::mouseClick(finalize, Qt::LeftButton);
    drainEvents(20);
    host->grab();
    EXPECT_EQ(error->text(), translate(QStringLiteral("payment_confirm_large")));
    EXPECT_EQ(placeIn(finalize, host), before) << "the question moved the button";
    EXPECT_EQ(events.filter(QStringLiteral("onSellWithMultiplePayment")).size(), posted);

    typed(QStringLiteral("5000"));
    // Changing the amount takes the question back at once, and with it the confirmation: 5000 is
    // still far beyond 42.77, so the next press asks again instead of finalising.
    EXPECT_TRUE(error->text().isEmpty());
    QTest::mouseClick(finalize, Qt::LeftButton);
    drainEvents(20);
    EXPECT_EQ(error->text(), translate(QStringLiteral("payment_confirm_large")));
    EXPECT_EQ(events.filter(QStringLiteral("onSellWithMultiplePayment")).size(), posted);
    // The lines are the same as when the question was asked, so this press counts as the answer.
    QTest::mouseClick(finalize, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10000));
    EXPECT_EQ(*result, int(QDialog::Accepted));
    ASSERT_EQ(controller->sentPaymentLines().size(), 1u);
    // The full amount given is sent, not one cut down to the total of 42.77.
    EXPECT_EQ(controller->sentPaymentLines().front()->amount, 5000_money);
}

// A scanner's burst typed into a payment's amount is no amount: the field and the line keep
// what they had, the Enter finalises nothing, and the cashier is told a code was scanned.
TEST_F(MultiplePayTest, AScannerBurstIntoAPaymentAmountIsNoAmount)
{
    clockIn();
    addLine(QStringLiteral("a"), 1, 16.92);
    QWidget *host = showWindow();
    // Made before the dialog, so the scanner service is already listening when the keys arrive.
    ListeningScanner scanner;
    auto controller = makeController();
    auto *dialog = new MultiplePayDialog(controller, host);
    std::optional<int> result;
    runDialog(dialog, result);
    drainEvents(20);
    auto *amount = dialog->findChild<QLineEdit *>(QStringLiteral("payment-amount-") + controller->lines().front().id);
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    // With everything selected, an accepted burst would replace the amount, so an unchanged 16.92
    // shows that the code was turned away.
    amount->selectAll();
    ASSERT_TRUE(amount->hasFocus());
    const int posted = int(events.filter(QStringLiteral("onSellWithMultiplePayment")).size());

    StampedKeys keys;
    // The stamps advance 5 ms a key, from 1005 to 1065 for the 13 digits, and the Enter follows at
    // 1070. The stamps mark it as a scan, however fast the test delivers it.
    keys.type(amount, QStringLiteral("6290000001051"), 5);
    keys.enter(amount, 5);
    drainEvents(20);
    EXPECT_EQ(amount->text(), QStringLiteral("16.92"));
    // Field, line and paying label are checked one by one, since the digits could be taken back
    // from one and linger in another.
    EXPECT_EQ(controller->lines().front().amount, 16.92_money);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("split-payment-paying"))->text(), QStringLiteral("16.92"));
    // One message for the whole code, not one for each key.
    EXPECT_EQ(scanner.messages, QStringList{QStringLiteral("scan_not_an_amount")});
    EXPECT_EQ(events.filter(QStringLiteral("onSellWithMultiplePayment")).size(), posted);
    EXPECT_FALSE(result.has_value());
    // The dialog is still open and its coroutine writes into the local result, so it is closed and
    // drained before that variable goes out of scope.
    dialog->done(QDialog::Rejected);
    drainEvents();
}

} // namespace
} // namespace quillomar::test
