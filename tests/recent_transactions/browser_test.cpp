// The recent-transactions browser as the cashier uses it: tabs, search, row actions, the server
// look-up offer and the return action.
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/presentation/recent_transaction_dialog.h"
#include "features/order/data/model/order_model.h"
#include "features/sell_return/presentation/return_lines_dialog.h"
#include "recent_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// The invoice panel as the browser sees it: only its cart.
class CartOnly final : public HomeLeftController {
public:
    // The three accessors hand out references to members of this object, so a caller may use them
    // only while the panel is alive.
    InvoiceSummaryController &invoiceSummaryController() override { return summary; }
    CustomerController &customerController() override { return customers; }
    InvoiceOrdersController &invoiceOrdersController() override { return cart; }
    void addProductToInvoice(const std::shared_ptr<const ProductUIModel> &) override {}
    void onCancelInvoice() override {}
    void setItemsQuantityAndSubTotal() override {}
    void onProductModifierChanged() override {}
    void refreshScreens() override {}
    QString orderNo() const override { return QString(); }
    // Both ways of taking over a sale report false whatever they are given, so the tests judge an
    // edit by the events posted and not by this panel.
    bool beginEditing(const SalePtr &) override { return false; }
    bool resumeSuspended(const SalePtr &) override { return false; }

    InvoiceSummaryController summary;
    CustomerController customers;
    // The one part the tests fill: an order in this cart is what makes the browser ask before it
    // opens a draft.
    InvoiceOrdersController cart;
};

// Adds a window and widget helpers to the shared fixture. The tests find widgets by object name,
// so renaming one in the dialog breaks them even when the screen looks the same.
class RecentBrowser : public RecentFixture {
protected:
    // Builds the window, then the controller, then the dialog that needs both. The size matters:
    // the default 1400 wide gives rows under a header, while 700 gives the narrow layout.
    RecentTransactionDialog *openBrowser(int width = 1400, int height = 900)
    {
        window = makeWindow(width, height);
        makeController();
        auto *dialog = new RecentTransactionDialog(controller, window.get());
        // Qt deletes the dialog once it closes, so the raw pointer returned here must not be used
        // after that. Tests that expect a close watch it through a QPointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, where exec() would block the test in its own event loop. The
        // drain then lets queued work finish before the caller looks for widgets.
        dialog->open();
        drainEvents();
        return dialog;
    }
    // Searches the whole tree under root and gives null when nothing matches. Tests use that null
    // to show that a widget was not built at all, which is stricter than hidden or disabled.
    template <typename T = QPushButton>
    static T *find(QWidget *root, const QString &name)
    {
        return root->findChild<T *>(name);
    }
    // The assertions leave only this helper, not the test that called it, so a missing or disabled
    // button is reported and the test goes on. The drain lets the effects of the click show up
    // before the next lookup.
    static void click(QWidget *root, const QString &name)
    {
        auto *button = find(root, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
    }
    // Copies out the events of one kind in the order they were posted. The order between different
    // kinds is lost, so a test that needs it reads the events list itself.
    template <typename Event>
    std::vector<Event> posted() const
    {
        std::vector<Event> out;
        for (const auto &event : events)
            if (const auto *e = std::get_if<Event>(&event))
                out.push_back(*e);
        return out;
    }

    // Parent and therefore owner of the dialog. As a member of the derived class it is destroyed
    // before the members of the base fixture, so a dialog left open goes away first.
    std::unique_ptr<QWidget> window;
};

// Follows one credit sale through two tabs: INV-1 is listed under final and under credit sale, but
// the actions on its row differ.
TEST_F(RecentBrowser, ACreditSaleOnBothTabsWithTheActionsOfEach)
{
    store({QStringLiteral("INV-1"), QStringLiteral("final"), QStringLiteral("2026-03-02 09:00:00"),
           QStringLiteral("30"), QStringLiteral("7"), 1});
    // An amount of -4 on an otherwise ordinary final sale: the row can still be printed, but it
    // gets no return button.
    store({QStringLiteral("INV-2"), QStringLiteral("final"), QStringLiteral("2026-03-01 09:00:00"),
           QStringLiteral("-4")});
    store({QStringLiteral("D-3"), QStringLiteral("draft")});
    auto *dialog = openBrowser();

    // The chips: final, draft, credit sale, return; no suspended sales or quotations.
    QStringList chips;
    // The names are gathered in the order the search finds the buttons, so the comparison below
    // fixes the order of the chips as well as the set.
    for (auto *chip : dialog->findChildren<QPushButton *>())
        if (chip->objectName().startsWith(QStringLiteral("recent-type-")))
            chips << chip->objectName();
    EXPECT_EQ(chips, (QStringList{"recent-type-final", "recent-type-draft", "recent-type-credit_sale",
                                  "recent-type-sell_return"}));
    EXPECT_TRUE(find(dialog, QStringLiteral("recent-type-final"))->isChecked());

    // Final: the credit sale offers a return; a negative amount does not; both print.
    EXPECT_NE(find(dialog, QStringLiteral("recent-return-INV-1")), nullptr);
    EXPECT_EQ(find(dialog, QStringLiteral("recent-return-INV-2")), nullptr);
    EXPECT_NE(find(dialog, QStringLiteral("recent-print-INV-2")), nullptr);
    EXPECT_NE(find<QWidget>(dialog, QStringLiteral("recent-header")), nullptr);

    click(dialog, QStringLiteral("recent-type-credit_sale"));
    EXPECT_TRUE(find(dialog, QStringLiteral("recent-type-credit_sale"))->isChecked());
    EXPECT_FALSE(find(dialog, QStringLiteral("recent-type-final"))->isChecked());
    EXPECT_NE(find<QWidget>(dialog, QStringLiteral("recent-row-INV-1")), nullptr);
    EXPECT_EQ(find<QWidget>(dialog, QStringLiteral("recent-row-INV-2")), nullptr);
    // The same sale had a return button on the final tab; here the row exists without one.
    EXPECT_EQ(find(dialog, QStringLiteral("recent-return-INV-1")), nullptr);
    click(dialog, QStringLiteral("recent-print-INV-1"));
    drainEvents();
    // Fatal on purpose, because the next line indexes the first element.
    ASSERT_EQ(posted<pos_event::OnPrintSell>().size(), 1u);
    EXPECT_EQ(posted<pos_event::OnPrintSell>()[0].invoiceNo, QStringLiteral("INV-1"));

    click(dialog, QStringLiteral("recent-type-draft"));
    EXPECT_NE(find(dialog, QStringLiteral("recent-edit-D-3")), nullptr);
    EXPECT_NE(find(dialog, QStringLiteral("recent-delete-D-3")), nullptr);
}

// The search takes effect 300 ms after the last key. The test's own clock moves 299 and then 1, so
// both sides of the limit are checked without real waiting.
TEST_F(RecentBrowser, TheSearchWaitsForTheTypingToStop)
{
    store({QStringLiteral("INV-1")});
    store({QStringLiteral("AB-2")});
    auto *dialog = openBrowser();
    auto *search = find<QLineEdit>(dialog, QStringLiteral("recent-transaction-search"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->hasFocus());
    // Sends A and B as separate key presses with no clock time between them, so the wait counts
    // from the same moment for both.
    QTest::keyClicks(search, QStringLiteral("AB"));
    clock.advance(299);
    drainEvents();
    // Still no query at all, which differs from an empty one: the typing has not reached the
    // filter yet.
    EXPECT_FALSE(controller->filter().query.has_value());
    clock.advance(1);
    drainEvents();
    EXPECT_EQ(controller->filter().query, QStringLiteral("AB"));
    EXPECT_EQ(find<QWidget>(dialog, QStringLiteral("recent-row-INV-1")), nullptr);
    EXPECT_NE(find<QWidget>(dialog, QStringLiteral("recent-row-AB-2")), nullptr);
}

TEST_F(RecentBrowser, ANotFoundSearchOffersTheServerLookUp)
{
    // Needed before the look-up, since an offline one is refused without a request.
    goOnline();
    backend.on("GET", QStringLiteral("connector/api/sell/*"),
               ScriptedReply::json(nlohmann::ordered_json{{"data", nlohmann::ordered_json::array()}}));
    auto *dialog = openBrowser();
    // Calling the controller directly skips the typing delay. The blanks around the number are
    // deliberate: the request path checked below ends in plain INV-77.
    controller->onSearch(QStringLiteral(" INV-77 "));
    drainEvents();
    auto *text = find<QLabel>(dialog, QStringLiteral("recent-not-on-device"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("INV-77")));
    click(dialog, QStringLiteral("recent-server-lookup"));
    // The answer arrives asynchronously, so the test runs the event loop until the flag drops
    // before it counts requests and errors.
    ASSERT_TRUE(spinUntil([&] { return !controller->isLookingUp(); }));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("connector/api/sell/INV-77"));
    EXPECT_EQ(errors, QStringList{translate(QStringLiteral("invoice_not_found_on_server"))});

    // While a look-up runs the button is disabled and shows a progress ring.
    controller->isLookingUp.set(true);
    // The flag was set by hand, which holds the busy state steady with no request in flight; the
    // drain lets the view follow it.
    drainEvents();
    EXPECT_FALSE(find(dialog, QStringLiteral("recent-server-lookup"))->isEnabled());
    EXPECT_NE(find<QWidget>(dialog, QStringLiteral("recent-server-lookup-busy")), nullptr);
    controller->isLookingUp.set(false);
    drainEvents();
    EXPECT_TRUE(find(dialog, QStringLiteral("recent-server-lookup"))->isEnabled());

    // On the other tabs an empty search result is just "no items".
    click(dialog, QStringLiteral("recent-type-draft"));
    controller->onSearch(QStringLiteral("INV-77"));
    drainEvents();
    EXPECT_EQ(find(dialog, QStringLiteral("recent-server-lookup")), nullptr);
    EXPECT_NE(find<QLabel>(dialog, QStringLiteral("recent-no-items")), nullptr);
}

// Confirming a deletion only posts an event here, and nothing carries it out. D-1 therefore stays
// in the box and its row stays visible with a busy mark.
TEST_F(RecentBrowser, ADeletedDraftIsBusyUntilTheBoxChanges)
{
    store({QStringLiteral("D-1"), QStringLiteral("draft")});
    auto *dialog = openBrowser();
    click(dialog, QStringLiteral("recent-type-draft"));
    click(dialog, QStringLiteral("recent-delete-D-1"));
    QDialog *confirm = waitForDialog(QStringLiteral("delete-draft-dialog"));
    clickButton(confirm, QStringLiteral("delete-draft-confirm"));
    drainEvents();
    ASSERT_EQ(posted<pos_event::OnDeleteSell>().size(), 1u);
    EXPECT_NE(find<QWidget>(dialog, QStringLiteral("recent-row-busy")), nullptr);
    // The two actions react differently to the mark: the delete button is gone, while the edit
    // button remains but is disabled.
    EXPECT_EQ(find(dialog, QStringLiteral("recent-delete-D-1")), nullptr);
    EXPECT_FALSE(find(dialog, QStringLiteral("recent-edit-D-1"))->isEnabled());

    // Another draft stored (or the deletion itself) clears the mark.
    store({QStringLiteral("D-2"), QStringLiteral("draft")});
    // The box tells its watchers on a later turn, so the mark goes only once the queue has run.
    // D-1 was never removed, which is why its delete button comes back.
    drainEvents();
    EXPECT_EQ(find<QWidget>(dialog, QStringLiteral("recent-row-busy")), nullptr);
    EXPECT_NE(find(dialog, QStringLiteral("recent-delete-D-1")), nullptr);
}

TEST_F(RecentBrowser, EditingADraftClosesTheBrowser)
{
    store({QStringLiteral("D-1"), QStringLiteral("draft")});
    auto *dialog = openBrowser();
    // Becomes null when the dialog is deleted. After the edit the dialog may be gone already or
    // just hidden, and the last check accepts either.
    QPointer<QDialog> alive(dialog);
    click(dialog, QStringLiteral("recent-type-draft"));
    click(dialog, QStringLiteral("recent-edit-D-1"));
    drainEvents();
    ASSERT_EQ(posted<pos_event::OnEditSell>().size(), 1u);
    EXPECT_TRUE(posted<pos_event::CancelInvoice>().empty()); // no invoice panel: nothing to empty
    EXPECT_TRUE(!alive || !alive->isVisible());
}

TEST_F(RecentBrowser, EditingOverAnOpenInvoiceAsksFirst)
{
    auto panel = std::make_shared<CartOnly>();
    // One default order is enough to make the invoice count as open; its contents play no part.
    panel->cart.orders.set({OrderModel()});
    // Registered before the click because the browser looks the panel up in the registry. With no
    // panel there, editing goes ahead without a question.
    ServiceRegistry::instance().putPermanent<HomeLeftController>(panel);
    store({QStringLiteral("D-1"), QStringLiteral("draft")});
    auto *dialog = openBrowser();
    QPointer<QDialog> alive(dialog);
    click(dialog, QStringLiteral("recent-type-draft"));

    // "cancel" changes nothing.
    click(dialog, QStringLiteral("recent-edit-D-1"));
    clickButton(waitForDialog(QStringLiteral("open-draft-dialog")), QStringLiteral("open-draft-cancel"));
    drainEvents();
    EXPECT_TRUE(posted<pos_event::OnEditSell>().empty());
    EXPECT_TRUE(posted<pos_event::CancelInvoice>().empty());
    // The test stops here if the dialog has gone, since the next click goes through the raw
    // pointer.
    ASSERT_TRUE(alive && alive->isVisible());

    // "open_draft" empties the invoice, then opens the draft and closes the browser.
    click(dialog, QStringLiteral("recent-edit-D-1"));
    clickButton(waitForDialog(QStringLiteral("open-draft-dialog")), QStringLiteral("open-draft-confirm"));
    drainEvents();
    // The full list is checked to fix the order as well: the cancel must come first, or the
    // invoice would be emptied after the draft was opened in it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<pos_event::CancelInvoice>(events[0]));
    EXPECT_EQ(std::get<pos_event::OnEditSell>(events[1]).invoiceNo, QStringLiteral("D-1"));
    EXPECT_TRUE(!alive || !alive->isVisible());
}

TEST_F(RecentBrowser, ReturnedSalesShowTheirState)
{
    // The default sale holds two units, so a return of 2 makes INV-1 fully returned and a return
    // of 1 leaves INV-2 partly returned and still returnable.
    store({QStringLiteral("INV-1")});
    storeReturn(QStringLiteral("INV-1"), QStringLiteral("r1"), 2);
    store({QStringLiteral("INV-2")});
    storeReturn(QStringLiteral("INV-2"), QStringLiteral("r2"), 1);
    auto *dialog = openBrowser();
    auto *returned = find<QLabel>(dialog, QStringLiteral("recent-returned"));
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned->text(), translate(QStringLiteral("Returned")));
    EXPECT_EQ(find(dialog, QStringLiteral("recent-return-INV-1")), nullptr);
    // Starting from the row of INV-2 ties the label to that sale, not merely to some row in the
    // list.
    EXPECT_NE(find<QLabel>(find<QWidget>(dialog, QStringLiteral("recent-row-INV-2")),
                           QStringLiteral("partially-returned")),
              nullptr);
    EXPECT_NE(find(dialog, QStringLiteral("recent-return-INV-2")), nullptr);

    // The label is translated, not fixed English.
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    // The rows were built under the old locale, so they are redrawn to fetch their texts again.
    // The label is then looked up afresh, because the old pointer may no longer be valid.
    dialog->view()->redraw();
    drainEvents();
    returned = find<QLabel>(dialog, QStringLiteral("recent-returned"));
    ASSERT_NE(returned, nullptr);
    EXPECT_NE(returned->text(), QStringLiteral("Returned"));
}

TEST_F(RecentBrowser, TheReturnActionOpensTheReturnLinesAndSubmits)
{
    store({QStringLiteral("INV-1")});
    auto *dialog = openBrowser();
    click(dialog, QStringLiteral("recent-return-INV-1"));
    // The helper returns a plain QDialog; the cast gives access to setting quantities and
    // submitting.
    auto *lines = qobject_cast<ReturnLinesDialog *>(waitForDialog(QStringLiteral("return-lines-dialog")));
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(controller->busyInvoices().isEmpty()); // the mark ends with the preparation

    // A refused save keeps the dialog open for another attempt.
    submitAnswer = std::nullopt;
    lines->setQuantity(0, 1);
    lines->submit();
    drainEvents();
    // A refused attempt is recorded too, so the count reaches 1 here and 2 after the retry.
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].first, QStringLiteral("INV-1"));
    EXPECT_EQ(submitted[0].second, (ReturnSelection{{0, 1.0}}));
    EXPECT_TRUE(lines->isVisible());

    submitAnswer = QStringLiteral("RK1");
    // Submitted again without entering a quantity. This time the answer is a key and not null, and
    // that closes the dialog.
    lines->submit();
    drainEvents();
    EXPECT_EQ(submitted.size(), 2u);
    EXPECT_EQ(findDialog(QStringLiteral("return-lines-dialog")), nullptr);
}

TEST_F(RecentBrowser, NarrowRowsAreColumnsWithoutAHeader)
{
    // The amount is not a number, so it is shown as a dash and the row offers no return.
    store({QStringLiteral("INV-1"), QStringLiteral("final"), QStringLiteral("2026-03-02 09:00:00"),
           QStringLiteral("xyz")});
    auto *dialog = openBrowser(700, 700);
    drainEvents();
    EXPECT_EQ(find<QWidget>(dialog, QStringLiteral("recent-header")), nullptr);
    auto *amount = find<QLabel>(dialog, QStringLiteral("recent-amount"));
    ASSERT_NE(amount, nullptr);
    // With no header above the columns, the cell carries its own label, giving the translated word
    // followed by a colon and the dash.
    EXPECT_EQ(amount->text(), translate(QStringLiteral("amount")) + QStringLiteral(": —"));
    EXPECT_EQ(find(dialog, QStringLiteral("recent-return-INV-1")), nullptr);
}

TEST_F(RecentBrowser, TheButtonOpensTheBrowserAndClosingItClosesItsController)
{
    // The factory runs when the controller is first asked for, and again after the earlier one has
    // been closed. It captures the test, so it must not run once the test has ended.
    ServiceRegistry::instance().lazyPut<RecentTransactionController>(
        [this] { return std::make_shared<RecentTransactionController>(customers, repository); });
    window = makeWindow(1200, 800);
    auto *button = RecentTransactionDialog::makeOpenButton(window.get());
    button->show();
    EXPECT_EQ(button->objectName(), QStringLiteral("recent-transaction-button"));
    EXPECT_EQ(button->height(), 52);
    EXPECT_EQ(button->text(), translate(QStringLiteral("recent_transaction")));
    // This pointer keeps the first controller alive after the registry lets go of it. Its closed
    // state can then still be read, and a new controller cannot turn up at the same address.
    auto first = ServiceRegistry::instance().find<RecentTransactionController>();
    // Moves off the default tab, so that a new controller showing the final tab proves its state
    // was not carried over.
    first->onSelect(SellRequestType::draftInvoice);
    QTest::mouseClick(button, Qt::LeftButton);
    QDialog *dialog = waitForDialog(QStringLiteral("recent-transactions-dialog"));
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("recent-transactions-close"));
    ASSERT_TRUE(spinUntil([&] { return first->isClosed(); }));
    auto next = ServiceRegistry::instance().find<RecentTransactionController>();
    EXPECT_NE(next, first);
    EXPECT_EQ(next->transactionType(), SellRequestType::finalInvoice);
}

} // namespace
} // namespace quillomar::test
