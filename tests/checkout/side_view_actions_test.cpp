/*
 * Drives the payment buttons of the checkout side view with real mouse clicks and checks what each
 * press leads to: a dialog, a warning or a command on the bus. The fixture puts one 9.00 line in
 * the cart, shows the side view in a window and records the notes of suspend and credit sale
 * commands. Each test presses a button by its identifier, answers the dialog if one opens, then
 * reads the recorded notes or the event log inherited from the base fixture.
 */
#include "checkout/checkout_widget_fixture.h"

#include "features/home/invoice_side_view/presentation/bottom_bar_button.h"
#include "features/home/invoice_side_view/presentation/invoice_control_side_view.h"
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"
#include "features/sell/domain/checkout_context.h"
#include "packages/event_handler/core/checkout_command.h"
#include "support/sample_records.h"

#include <QLabel>

#include <QPlainTextEdit>

namespace quillomar::test {
namespace {

class SideViewActions : public CheckoutWidgetTest {
public:
    void SetUp() override
    {
        CheckoutWidgetTest::SetUp();
        // Subscribed before the view exists, so no command it posts can be missed. A command holds
        // one alternative, so it adds to at most one list, and other kinds are ignored.
        commands_ = EventBusDispatcher::commands().listen([this](const CheckoutCommand &command) {
            if (const auto *suspend = std::get_if<SuspendSaleCommand>(&command))
                suspendNotes << suspend->note;
            if (const auto *credit = std::get_if<CreditSaleCommand>(&command))
                creditNotes << credit->note;
        });
        addLine(QStringLiteral("a"), 1, 9.0);
        side = new InvoiceControlSideView(showWindow());
        side->resize(340, 760);
        side->show();
        drainEvents();
    }
    void TearDown() override
    {
        // The listener captures this and writes to the note lists, so it is cancelled before the
        // base fixture is taken down.
        commands_.cancel();
        CheckoutWidgetTest::TearDown();
    }
    void press(const QString &identifier)
    {
        QTest::mouseClick(side->paymentPanel()->button(identifier), Qt::LeftButton);
        // Lets the queued work of the click run, so a caller can check at once that no dialog
        // opened.
        drainEvents();
    }

    InvoiceControlSideView *side = nullptr;
    QStringList suspendNotes, creditNotes;

private:
    BusSubscription commands_;
};

TEST_F(SideViewActions, CashWhileNotClockedInWarnsAndOpensNothing)
{
    press(QStringLiteral("quick-cash"));
    EXPECT_EQ(findDialog(QStringLiteral("tendered-cash-dialog")), nullptr);
    // The list's contains matches a whole entry, so the warning's text must be exact; the tests
    // below join the log to search for a fragment instead.
    EXPECT_TRUE(events.contains(QStringLiteral("PosEventState.onWarning(warning: PosWarning.userNotClockedIn())")));

    clockIn();
    press(QStringLiteral("quick-cash"));
    EXPECT_NE(waitForDialog(QStringLiteral("tendered-cash-dialog")), nullptr);
}

TEST_F(SideViewActions, CancelAsksFirstAndOnlyYesEmptiesTheCart)
{
    press(QStringLiteral("cancel-invoice"));
    clickButton(waitForDialog(QStringLiteral("cancel-invoice-dialog")), QStringLiteral("keep-invoice"));
    drainEvents();
    // The first press must leave no trace here, otherwise the check after the second press would
    // prove nothing.
    EXPECT_FALSE(events.join(QLatin1Char('\n')).contains(QStringLiteral("cancelInvoice")));

    press(QStringLiteral("cancel-invoice"));
    clickButton(waitForDialog(QStringLiteral("cancel-invoice-dialog")), QStringLiteral("confirm-cancel-invoice"));
    drainEvents();
    EXPECT_TRUE(events.join(QLatin1Char('\n')).contains(QStringLiteral("cancelInvoice")));
}

TEST_F(SideViewActions, SuspendPostsTheNoteOnlyWhenConfirmed)
{
    press(QStringLiteral("suspend-sale"));
    QDialog *dialog = waitForDialog(QStringLiteral("suspend-sale-dialog"));
    ASSERT_NE(dialog, nullptr);
    clickButton(dialog, QStringLiteral("sale-note-cancel"));
    drainEvents();
    EXPECT_TRUE(suspendNotes.isEmpty());

    press(QStringLiteral("suspend-sale"));
    dialog = waitForDialog(QStringLiteral("suspend-sale-dialog"));
    ASSERT_NE(dialog, nullptr);
    auto *note = dialog->findChild<QPlainTextEdit *>(QStringLiteral("sale-note-input"));
    note->setFocus();
    // The outer spaces are typed on purpose: " table 4 " has to arrive as "table 4".
    QTest::keyClicks(note, QStringLiteral(" table 4 "));
    clickButton(dialog, QStringLiteral("sale-note-confirm"));
    drainEvents();
    // Comparing the whole list also shows that confirming posted exactly one command.
    EXPECT_EQ(suspendNotes, QStringList{QStringLiteral("table 4")});
}

TEST_F(SideViewActions, CreditSaleNeedsACustomerAndShowsTheAccountBeforeConfirming)
{
    press(QStringLiteral("credit-sale"));
    EXPECT_EQ(findDialog(QStringLiteral("credit-sale-dialog")), nullptr);
    EXPECT_TRUE(events.join(QLatin1Char('\n')).contains(translate(QStringLiteral("credit_sale_customer_required"))));

    auto contact = sampleCustomer(7, QStringLiteral("Mira Holt"));
    // Registered after the side view was built, so the second press has to see a selection that
    // was absent at the first.
    ServiceRegistry::instance().putPermanent<CheckoutContext::Selection>(std::make_shared<CheckoutContext::Selection>(
        CheckoutContext::Selection{[] { return std::optional<QString>(QStringLiteral("1")); },
                                   [contact]() -> std::shared_ptr<const CustomerModel> { return contact; }}));
    press(QStringLiteral("credit-sale"));
    QDialog *dialog = waitForDialog(QStringLiteral("credit-sale-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("sale-note-line-0"))->text(),
              translateParams(QStringLiteral("credit_sale_customer"), {{QStringLiteral("name"), QStringLiteral("Mira Holt")}}));
    // One line of 1 x 9.0 gives the 9.00 shown.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("sale-note-line-1"))->text(),
              translateParams(QStringLiteral("credit_sale_amount"), {{QStringLiteral("amount"), QStringLiteral("9.00")}}));
    clickButton(dialog, QStringLiteral("sale-note-confirm"));
    drainEvents();
    // One empty note, not an empty list: the command is posted even when nothing was typed.
    EXPECT_EQ(creditNotes, QStringList{QString()});
}

} // namespace
} // namespace quillomar::test
