/*
 * Drives the invoice summary, the panel around it and the adjustments dialog as a cashier would,
 * with the real controllers behind them. Tests change a controller, the cart or a checkout setting
 * and then read the widgets by object name, or type into the dialog and read the controller
 * afterwards. The two fixtures differ in what they put on screen: one shows the whole panel, the
 * other only opens the dialog over a bare window. Expected texts come from translate, so they
 * follow the current language, while amounts are written out in full. The dialog runs as a
 * detached task, so a test has to wait for it before touching it.
 */
#include "panel_fixture.h"

#include "features/home/home_left_view/presentation/customer/customer_picker.h"
#include "features/home/home_left_view/presentation/home_left_view.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_adjustments_dialog.h"
#include "features/home/home_left_view/presentation/invoice_summary/invoice_summary_view.h"
#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"
#include "features/home/home_left_view/presentation/order_container/invoice_orders_list.h"
#include "runtime/detached_task.h"
#include "support/money_literal.h"
#include "support/sample_records.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace quillomar::test {
namespace {

class SummaryPanelTest : public PanelTest {
protected:
    std::unique_ptr<QWidget> window;
    HomeLeftView *view = nullptr;

    // May be called several times in one test: the new window replaces the old one, and view,
    // which its window owns, then points to the new panel. Events are drained so that the layout
    // has settled before sizes and children are read.
    void showPanel(int width, int height)
    {
        window = makeWindow(width, height);
        view = new HomeLeftView(window.get());
        view->setGeometry(0, 0, width, height);
        view->show();
        drainEvents();
    }
    // Gives "<absent>" when the tile has no value label, so that a tile left out can be told from
    // one showing an empty text or a zero.
    QString tileValue(const char *label)
    {
        auto *value = view->findChild<QLabel *>(QStringLiteral("summary_%1_value").arg(QString::fromLatin1(label)));
        return value ? value->text() : QStringLiteral("<absent>");
    }
};

TEST_F(SummaryPanelTest, CardAndButtonSideBySideFrom520)
{
    window = makeWindow(800, 400);
    // 519 and 520 are the two sides of the switch: one pixel less puts the button under the card,
    // and 520 itself already counts as wide.
    for (const auto &[width, beside] : std::vector<std::pair<int, bool>>{{519, false}, {520, true}}) {
        auto *summaryView = new InvoiceSummary(InvoiceSummaryFigures{}, window.get());
        summaryView->setGeometry(0, 0, width, 300);
        summaryView->show();
        drainEvents();
        EXPECT_EQ(summaryView->cardBesideButton(), beside) << width;
        auto *card = summaryView->findChild<QWidget *>(QStringLiteral("summary_total_payable_card"));
        auto *button = summaryView->findChild<QPushButton *>(QStringLiteral("summary_edit_adjustments"));
        ASSERT_TRUE(card && button);
        if (beside)
            EXPECT_GT(button->x(), card->x() + card->width() - 1) << "the button beside the card";
        else
            EXPECT_GT(button->y(), card->y()) << "the button under the card";
        delete summaryView;
    }
    // A whole percent is written without decimals and a broken one with two, so 12.5 becomes
    // "12.50".
    EXPECT_EQ(InvoiceSummary::_percent(10_money), QStringLiteral("10"));
    EXPECT_EQ(InvoiceSummary::_percent(12.5_money), QStringLiteral("12.50"));
}

TEST_F(SummaryPanelTest, DiscountPointsTaxTilesFollowTheController)
{
    summary->setSubtotal(200_money);
    showPanel(900, 800);
    struct DiscountCase {
        DiscountType type;
        Money value;
        QString shown;
    };
    // The tile shows the amount first and adds the percent only for a percentage discount: 12.5 %
    // of 200 is 25.00, 10 % is 20.00, and a fixed 20 stands alone.
    for (const auto &c : {DiscountCase{DiscountType::percentage, 12.5_money, QStringLiteral("25.00 (12.50%)")},
                          DiscountCase{DiscountType::percentage, 10_money, QStringLiteral("20.00 (10%)")},
                          DiscountCase{DiscountType::fixed, 20_money, QStringLiteral("20.00")}}) {
        // setAdjustments returns the reason for a refusal, so an empty result means that the
        // values were taken. The tile is read right after it, without draining events, so the new
        // figure has to be on screen by the time the call returns.
        ASSERT_FALSE(summary->setAdjustments(c.type, c.value, Money()).has_value());
        EXPECT_EQ(tileValue("discount"), c.shown);
    }
    EXPECT_EQ(tileValue("rp_redeemed"), QStringLiteral("<absent>")) << "no points redeemed";
    EXPECT_EQ(tileValue("order_tax"), QStringLiteral("<absent>")) << "no tax stored";

    // Points need the feature switched on, a worth for each point and a customer who may redeem.
    // With 0.5 a point, the 40 points redeemed below come to 20.00.
    settings.enableRp = true;
    settings.redeemAmountPerUnitRp = 0.5_money;
    reward = RewardCustomer{100, false};
    hasTaxes = true;
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 40).has_value());
    EXPECT_EQ(tileValue("rp_redeemed"), QStringLiteral("20.00"));
    EXPECT_EQ(tileValue("order_tax"), QStringLiteral("0.00"));
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("summary_order_tax_info")), nullptr);
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("summary_order_tax"))->toolTip(),
              translate(QStringLiteral("invoice_tax_unavailable")));

    // The subtotal is set to the same 200 again so that the changed setting reaches the tiles; the
    // tax tile must then go although taxes are still stored.
    settings.disableOrderTax = true;
    summary->setSubtotal(200_money);
    EXPECT_EQ(tileValue("order_tax"), QStringLiteral("<absent>")) << "disable_order_tax";

    // The dialog is cancelled at the end so that it is not left open when the test's window goes.
    QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("summary_rp_redeemed")), Qt::LeftButton);
    QDialog *dialog = waitForDialog(QStringLiteral("invoice_adjustments_dialog"));
    ASSERT_NE(dialog, nullptr) << "the points tile opens the adjustments";
    clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
}

// Every tile writes its figure in the currency's places, the order tax and packing that the
// till never charges as well.
TEST_F(SummaryPanelTest, EveryTileWritesTheCurrencysPlaces)
{
    // Without stored taxes the order tax tile would be absent, and the packing tile is expected
    // with types of service switched on, so both are set before a panel is built.
    hasTaxes = true;
    settings.typesOfServiceEnabled = true;
    struct Case {
        const char *currency;
        const char *zero;
        const char *subtotal;
    };
    for (const Case &c : {Case{"JPY", "0", "200"}, Case{"KWD", "0.000", "200.000"}, Case{"SAR", "0.00", "200.00"}}) {
        SCOPED_TRACE(c.currency);
        // The currency is stored before the subtotal is set and the panel built, so each round
        // starts with its own number of places: none for JPY, three for KWD, two for SAR.
        storeBusinessCurrency(QString::fromLatin1(c.currency));
        summary->setSubtotal(200_money);
        showPanel(900, 800);
        EXPECT_EQ(tileValue("sub_total"), QString::fromLatin1(c.subtotal));
        for (const char *tile : {"discount", "shipping", "order_tax", "packing"})
            EXPECT_EQ(tileValue(tile), QString::fromLatin1(c.zero)) << tile;
    }
}

// A changed figure is shown in the summary already on screen (a sale's clearing changes
// several in a row); the tiles still speak and open the adjustments as a new summary's do.
TEST_F(SummaryPanelTest, ChangedFiguresAreShownInPlaceAndTheTilesStillWork)
{
    summary->setSubtotal(200_money);
    showPanel(900, 800);
    // The pointer is kept to compare identity later: an equal pointer after the changes shows that
    // the same widget took the new figures.
    InvoiceSummary *shown = view->summary();
    ASSERT_NE(shown, nullptr);

    // Three separate changes follow one another, each reaching the summary on its own. The end
    // result is 3 items and 45 less 5, so 40.00 to pay.
    summary->setItemsCount(3);
    summary->setSubtotal(45_money);
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 5_money, 0_money).has_value());
    EXPECT_EQ(view->summary(), shown) << "no summary built anew for new figures";
    EXPECT_EQ(tileValue("total_items"), QStringLiteral("3"));
    EXPECT_EQ(tileValue("sub_total"), QStringLiteral("45.00"));
    EXPECT_EQ(tileValue("discount"), QStringLiteral("5.00"));
    EXPECT_EQ(tileValue("total_payable_card"), QStringLiteral("40.00"));
    auto *subtotalTile = view->findChild<InvoiceSummaryTile *>(QStringLiteral("summary_sub_total"));
    ASSERT_NE(subtotalTile, nullptr);
    // The accessible name carries the figure as well, so it has to be renewed together with the
    // visible text when the summary is updated in place.
    EXPECT_EQ(subtotalTile->accessibleName(), translate(QStringLiteral("sub_total")) + QStringLiteral(": 45.00"));

    // One tile and the edit button are both tried, since a summary updated in place must keep its
    // click handling. Draining events after the cancel lets the closed dialog go before the next
    // round waits for one of the same name.
    for (const char *control : {"summary_discount", "summary_edit_adjustments"}) {
        QTest::mouseClick(view->findChild<QWidget *>(QString::fromLatin1(control)), Qt::LeftButton);
        QDialog *dialog = waitForDialog(QStringLiteral("invoice_adjustments_dialog"));
        ASSERT_NE(dialog, nullptr) << control;
        clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
        drainEvents();
    }

    // A reason the adjustments no longer pass needs another summary.
    summary->setSubtotal(3_money);
    // The stored fixed discount of 5 is now more than the subtotal of 3, which brings up the error
    // label.
    EXPECT_NE(view->findChild<QLabel *>(QStringLiteral("summary_validation_error")), nullptr);
    // The discount of 5 was kept all the while, so going back to 45 removes the error and gives
    // 40.00 again without entering it anew.
    summary->setSubtotal(45_money);
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("summary_validation_error")), nullptr);
    EXPECT_EQ(tileValue("total_payable_card"), QStringLiteral("40.00"));
}

TEST_F(SummaryPanelTest, InvalidAdjustmentsShowTheirReasonAndTheUncorrectedTotal)
{
    summary->setSubtotal(100_money);
    // The discount has to be accepted first, while the subtotal of 100 still covers 50. Lowering
    // the subtotal afterwards is what makes it invalid, as setSubtotal neither refuses nor trims
    // the stored discount.
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 50_money, 0_money).has_value());
    showPanel(900, 800);
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("summary_validation_error")), nullptr);
    summary->setSubtotal(30_money);
    auto *error = view->findChild<QLabel *>(QStringLiteral("summary_validation_error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), translate(QStringLiteral("invoice_discount_exceeds_subtotal")));
    // 30 less 50 gives -20.00: the total is shown as it comes out, not raised to zero, so that it
    // agrees with the reason shown beside it.
    EXPECT_EQ(tileValue("total_payable_card"), QStringLiteral("-20.00")) << "the uncorrected total";
}

TEST_F(SummaryPanelTest, ColumnLayoutFrom500HighAndScrollingBelow)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    showPanel(900, 499);
    EXPECT_FALSE(view->isColumnLayout());
    EXPECT_NE(view->findChild<QScrollArea *>(QStringLiteral("home_left_scroll")), nullptr);

    // The same view is resized rather than built again, so this also checks that the scroll area
    // is taken away when the height reaches 500.
    view->resize(900, 500);
    drainEvents();
    EXPECT_TRUE(view->isColumnLayout());
    EXPECT_EQ(view->findChild<QScrollArea *>(QStringLiteral("home_left_scroll")), nullptr);
    ASSERT_NE(view->summaryHolder(), nullptr);
    EXPECT_LE(view->summaryHolder()->height(), 250) << "at most half of the panel";
    // Half of the 500 pixels. The maximum is checked apart from the height, because a short
    // summary would stay under 250 even without a limit.
    EXPECT_EQ(view->summaryHolder()->maximumHeight(), 250);
}

TEST_F(SummaryPanelTest, ScrollingLayoutShowsEmptyMessageOrTitledRows)
{
    showPanel(900, 450);
    ASSERT_FALSE(view->isColumnLayout());
    // The block is looked up once and used again after the cart changes, so its contents must
    // change inside the same widget.
    auto *lines = view->findChild<QWidget *>(QStringLiteral("home_left_cart_lines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_NE(lines->findChild<QWidget *>(QStringLiteral("cart_empty_state")), nullptr);

    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    drainEvents();
    EXPECT_NE(lines->findChild<InvoiceOrderHeader *>(), nullptr) << "a wide block shows the titles";
    // A row is named after its line's key, so the line "a" is found as "cart_line_a".
    auto *row = lines->findChild<InvoiceOrderRow *>(QStringLiteral("cart_line_a"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isWide());
}

TEST_F(SummaryPanelTest, OrderHeaderStacksBelow560)
{
    window = makeWindow(900, 600);
    // The row is built on its own in a wide window, so that its own width, and not the window's,
    // decides between the two forms at 559 and 560.
    for (const auto &[width, side] : std::vector<std::pair<int, bool>>{{559, false}, {560, true}}) {
        auto *row = new OrderDetailsRow(customers, QStringLiteral("7"), window.get());
        row->setGeometry(0, 0, width, 200);
        row->show();
        drainEvents();
        EXPECT_EQ(row->isSideBySide(), side) << width;
        auto *title = row->findChild<QWidget *>(QStringLiteral("order_title_block"));
        auto *block = row->findChild<QWidget *>(QStringLiteral("order_customer_block"));
        if (side)
            EXPECT_GT(block->x(), title->x());
        else
            EXPECT_GT(block->y(), title->y() + title->height() - 1);
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("order_number"))->text(),
                  translate(QStringLiteral("order_number")) + QStringLiteral(": 7"));
        // Deleted at the end of each round so that the rows do not pile up in the shared window,
        // which would otherwise keep them until the test ends.
        delete row;
    }
}

TEST_F(SummaryPanelTest, CustomerFieldFollowsASelectionMadeElsewhere)
{
    const auto walkIn = contact(QStringLiteral("w"), QStringLiteral("Walk-In Customer"), QString(), QStringLiteral("1"));
    const auto sara = contact(QStringLiteral("s"), QStringLiteral("Sara"));
    // The contacts must be set before the reset, which picks the default customer from them; the
    // walk-in contact is marked with "1", the other has no mark.
    customers->contacts.set({walkIn, sara});
    customers->resetContact();
    showPanel(900, 800);
    // Looked up once and used to the end, so each selection has to change the text of this one
    // field rather than replace it.
    QLineEdit *field = view->findChild<QLineEdit *>(QStringLiteral("customer-search-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Walk-In Customer"));

    // A restored draft selects its customer through the panel's side of the selection.
    static_cast<CustomerSelection &>(*customers).selectContact(*sara);
    EXPECT_EQ(field->text(), QStringLiteral("Sara"));
    // The reset at log-out changes the selection without announcing the controller.
    customers->resetContact();
    EXPECT_EQ(field->text(), QStringLiteral("Walk-In Customer"));

    // While the cashier is searching, the typed text stays; a cancel shows the current choice.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    ASSERT_TRUE(view->findChild<CustomerSelectionWidget *>()->isOpen());
    static_cast<CustomerSelection &>(*customers).selectContact(*sara);
    EXPECT_EQ(field->text(), QStringLiteral("Walk-In Customerx"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("Sara"));
}

TEST_F(SummaryPanelTest, ARestoredDraftShowsItsCustomerAndLines)
{
    // Only the walk-in customer is among the contacts, so the draft's customer cannot come from
    // this list and is put into the customer box below.
    customers->contacts.set({contact(QStringLiteral("w"), QStringLiteral("Walk-In Customer"), QString(), QStringLiteral("1"))});
    customers->resetContact();
    showPanel(900, 800);
    QLineEdit *field = view->findChild<QLineEdit *>(QStringLiteral("customer-search-field"));
    ASSERT_EQ(field->text(), QStringLiteral("Walk-In Customer"));

    auto stored = std::make_shared<CustomerModel>();
    stored->id = 7;
    stored->name = QStringLiteral("Mira Holt");
    // Stored under the text form of its id, and before beginEditing, so that the record is there
    // when the draft is restored.
    PosBoxManager::customerBox().put(QStringLiteral("7"), stored);
    auto sale = coldBrewSale(QStringLiteral("INV-0042"), QStringLiteral("draft"));
    sale->finalTotal = decimalMoney(QStringLiteral("20.0"));
    // beginEditing is called on the implementation, while panel is held as the interface. The cast
    // is to a reference, so a different implementation would throw instead of giving null.
    ASSERT_TRUE(dynamic_cast<HomeLeftControllerImpl &>(*panel).beginEditing(sale));
    drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Mira Holt")) << "the sale goes to the customer shown";
    EXPECT_EQ(customers->customer()->name, QStringLiteral("Mira Holt"));
    EXPECT_FALSE(view->findChild<InvoiceOrdersList *>()->isEmptyState());
    EXPECT_EQ(tileValue("sub_total"), QStringLiteral("20.00"));

    // Cancelling the invoice and resetting the contact are two steps here; the field is checked
    // after both.
    panel->onCancelInvoice();
    customers->resetContact();
    EXPECT_EQ(field->text(), QStringLiteral("Walk-In Customer"));
}

TEST_F(SummaryPanelTest, ASwitchOfLanguageRedrawsTheTextsAndSides)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    showPanel(900, 800);
    // Finds the label afresh on each call, so the test does not hold on to a label that a redraw
    // may have replaced.
    auto title = [this] { return view->findChild<QLabel *>(QStringLiteral("order_title"))->text(); };
    EXPECT_EQ(title(), translate(QStringLiteral("new_order")));
    const QString english = title();
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    drainEvents();
    // The two checks belong together: the first shows that the text really changed, the second
    // that it is the text of the language now in use. Either alone could pass with a title that
    // did not follow the switch properly.
    EXPECT_NE(title(), english);
    EXPECT_EQ(title(), translate(QStringLiteral("new_order")));
    auto *price = view->findChild<QLabel *>(QStringLiteral("cart_line_unit_price"));
    ASSERT_NE(price, nullptr);
    EXPECT_TRUE(price->alignment() & Qt::AlignLeft) << "the end side is the left in Arabic";
    // Switching back checks the other direction too, against the title remembered from the start.
    LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    drainEvents();
    EXPECT_EQ(title(), english);
}

class AdjustmentsTest : public PanelTest {
protected:
    std::unique_ptr<QWidget> window;
    QDialog *dialog = nullptr;

    // Can be called again after the dialog has closed; the window is made once and reused. The
    // task is started detached so that control returns here while the dialog is open, and dialog
    // is set anew each time. A failed wait ends only this method, so callers that loop check
    // HasFatalFailure.
    void open()
    {
        if (!window)
            window = makeWindow(1000, 800);
        startDetached(openInvoiceAdjustments(summary, window.get()));
        dialog = waitForDialog(QStringLiteral("invoice_adjustments_dialog"));
        ASSERT_NE(dialog, nullptr);
    }
    // Gives null when the dialog has no such field, which the tests use to check that an input is
    // left out.
    QLineEdit *input(const char *key) { return dialog->findChild<QLineEdit *>(QString::fromLatin1(key)); }
    QString label(const char *key)
    {
        auto *found = dialog->findChild<QLabel *>(QString::fromLatin1(key));
        return found && !found->isHidden() ? found->text() : QStringLiteral("<none>");
    }
    // Saves and lets the events run, after which the dialog is either gone or still open with its
    // error label filled. Once it has closed, dialog must not be used until open sets it again.
    void confirm() { clickButton(dialog, QStringLiteral("invoice_adjustments_save")); drainEvents(); }
    // The controller's fixed discount as an amount.
    Money storedDiscount() { return summary->discountValue(); }
};

TEST_F(AdjustmentsTest, OpensWithTheStoredValuesSelectedAndRefusesUnreadableOnes)
{
    settings.enableRp = true;
    reward = RewardCustomer{10, false};
    summary->setSubtotal(50_money);
    open();
    EXPECT_EQ(input("invoice_discount_input")->text(), QStringLiteral("0.00"));
    // The whole text is selected on opening, so the first key typed replaces the stored value
    // instead of adding to it.
    EXPECT_EQ(input("invoice_discount_input")->selectedText(), QStringLiteral("0.00"));
    EXPECT_EQ(input("invoice_shipping_input")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(input("invoice_shipping_input")->selectedText(), QStringLiteral("0.00"));
    // Points start empty rather than as 0, unlike the two amounts.
    EXPECT_EQ(input("invoice_rp_input")->text(), QString());
    EXPECT_EQ(label("invoice_adjustments_subtotal"), translate(QStringLiteral("sub_total")) + QStringLiteral(": 50.00"));

    // An emptied shipping field is unreadable, not zero. The readable discount of 5 must not be
    // stored on its own: saving takes all the values or none.
    retype(input("invoice_shipping_input"), QString());
    retype(input("invoice_discount_input"), QStringLiteral("5"));
    confirm();
    EXPECT_EQ(label("invoice_adjustment_error"), translate(QStringLiteral("invoice_invalid_adjustment")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(storedDiscount(), 0_money) << "the controller keeps its values";

    // Twenty nines do not fit into 64 bits. Shipping is made readable in the same step, so the
    // refusal that follows can only come from the points.
    retype(input("invoice_rp_input"), QStringLiteral("99999999999999999999"));
    retype(input("invoice_shipping_input"), QStringLiteral("2"));
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("invoice_rp_input_helper"))
                    ->text()
                    .startsWith(translateParams(QStringLiteral("rp_value_preview"), {{QStringLiteral("amount"), QStringLiteral("0.00")}})));
    confirm();
    EXPECT_EQ(label("invoice_adjustment_error"), translate(QStringLiteral("invoice_invalid_adjustment")));

    // Empty points mean none, so this alone lets the save through, and the 5 and 2 still standing
    // in the other fields are stored.
    retype(input("invoice_rp_input"), QString());
    confirm();
    EXPECT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr);
    EXPECT_EQ(storedDiscount(), 5_money);
    EXPECT_EQ(summary->shipping(), 2_money);
}

// Amounts typed in Arabic-Indic digits with the Arabic decimal separator are kept as the exact
// decimals they spell, the percent as well as the shipping.
TEST_F(AdjustmentsTest, ArabicIndicAmountsAreStoredExactly)
{
    summary->setSubtotal(80_money);
    open();
    // The type is chosen before typing, so that the text is entered under the rules for a percent
    // and not under those for an amount of money.
    clickButton(dialog, QStringLiteral("invoice_discount_type_percentage"));
    retype(input("invoice_discount_input"), QStringLiteral("\u0661\u0662\u066b\u0665"));
    retype(input("invoice_shipping_input"), QStringLiteral("\u0663\u066b\u0662\u0665"));
    confirm();
    // The message is built only if the check fails, and then the dialog is still there for label
    // to read.
    ASSERT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr) << label("invoice_adjustment_error").toStdString();
    EXPECT_EQ(summary->discountType(), DiscountType::percentage);
    EXPECT_EQ(storedDiscount(), 12.5_money);
    EXPECT_EQ(summary->shipping(), 3.25_money);
    // 12.5 % of 80 is 10; 80 - 10 + 3.25.
    EXPECT_EQ(summary->discount(), 10_money);
    EXPECT_EQ(summary->payableTotal(), 73.25_money);
}

// A percent keeps its own form in every currency (two decimals, or the places it was stored
// with); the fixed discount, the shipping and the subtotal take the currency's places. The
// dialog confirmed unchanged, or with only the shipping changed, stores the discount it opened
// with: 12.5 % stays 12.5 % in yen.
TEST_F(AdjustmentsTest, ConfirmedUnchangedKeepsThePercentInEveryCurrency)
{
    struct Case {
        const char *currency;
        DiscountType type;
        Money discount;
        Money shipping;
        const char *discountShown;
        const char *shippingShown;
        const char *subtotalShown;
        const char *shippingTyped; // typed into the shipping field ...
        const char *shippingKept;  // ... and what it takes of it
    };
    // Typed shipping is cut, never rounded: 2.5555 becomes 2.555 in KWD and 2.555 becomes 2.55 in
    // SAR. JPY has no places, so the separator itself is dropped and 25.5 becomes 255. Shorter
    // input is not padded while typing, so 1.5 stays "1.5".
    const Case cases[] = {
        {"JPY", DiscountType::percentage, 12.5_money, 300_money, "12.50", "300", "1000", "25.5", "255"},
        {"KWD", DiscountType::percentage, 12.5_money, 1.25_money, "12.50", "1.250", "1000.000", "2.5555", "2.555"},
        {"SAR", DiscountType::percentage, 12.125_money, 2.5_money, "12.125", "2.50", "1000.00", "2.555", "2.55"},
        {"JPY", DiscountType::fixed, 150_money, 0_money, "150", "0", "1000", "25", "25"},
        {"KWD", DiscountType::fixed, 1.125_money, 0.5_money, "1.125", "0.500", "1000.000", "1.5", "1.5"},
        {"SAR", DiscountType::fixed, 7.5_money, 0_money, "7.50", "0.00", "1000.00", "3", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " " + c.discountShown);
        storeBusinessCurrency(QString::fromLatin1(c.currency));
        // 1000 is large enough for the fixed discounts and the percents alike, so no case is
        // refused for its size.
        summary->setSubtotal(1000_money);
        ASSERT_FALSE(summary->setAdjustments(c.type, c.discount, c.shipping).has_value());

        open();
        // A fatal failure inside open returns only from open, so without this check the loop would
        // go on with a null dialog.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(input("invoice_discount_input")->text(), QString::fromLatin1(c.discountShown));
        EXPECT_EQ(input("invoice_shipping_input")->text(), QString::fromLatin1(c.shippingShown));
        EXPECT_EQ(label("invoice_adjustments_subtotal"),
                  translate(QStringLiteral("sub_total")) + QStringLiteral(": ") + QString::fromLatin1(c.subtotalShown));
        confirm();
        ASSERT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr) << label("invoice_adjustment_error").toStdString();
        EXPECT_EQ(summary->discountType(), c.type);
        // Compared with the stored value and not with the text: a 12.5 % cut to the yen's places
        // would show up here as 12.
        EXPECT_EQ(storedDiscount(), c.discount) << "confirmed unchanged";
        EXPECT_EQ(summary->shipping(), c.shipping);

        // Opened again to change only the shipping: the shipping takes the currency's places as
        // it is typed, the discount stays as stored.
        open();
        ASSERT_FALSE(HasFatalFailure());
        retype(input("invoice_shipping_input"), QString::fromLatin1(c.shippingTyped));
        EXPECT_EQ(input("invoice_shipping_input")->text(), QString::fromLatin1(c.shippingKept));
        confirm();
        ASSERT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr) << label("invoice_adjustment_error").toStdString();
        EXPECT_EQ(storedDiscount(), c.discount) << "only the shipping changed";
        // The expected amount is read from the kept text, so for the first case it is 255 and not
        // 25.5.
        EXPECT_EQ(summary->shipping(), Money::of(QStringView(QString::fromLatin1(c.shippingKept))).value());
    }

    // A percent typed in yen keeps its decimals; switched to a fixed amount, new typing takes
    // the currency's places (none).
    storeBusinessCurrency(QStringLiteral("JPY"));
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 0_money, 0_money).has_value());
    open();
    ASSERT_FALSE(HasFatalFailure());
    clickButton(dialog, QStringLiteral("invoice_discount_type_percentage"));
    retype(input("invoice_discount_input"), QStringLiteral("7.25"));
    EXPECT_EQ(input("invoice_discount_input")->text(), QStringLiteral("7.25"));
    clickButton(dialog, QStringLiteral("invoice_discount_type_fixed"));
    // The same keys give another result under the fixed type: yen takes no separator, so 7.25 is
    // left as 725.
    retype(input("invoice_discount_input"), QStringLiteral("7.25"));
    EXPECT_EQ(input("invoice_discount_input")->text(), QStringLiteral("725"));
    clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
    drainEvents();
}

TEST_F(AdjustmentsTest, SwitchingToPercentageRelabelsAndPreviewsWithoutConverting)
{
    summary->setSubtotal(80_money);
    // Set before the dialog opens; the limit of 12.5 % is what turns down the 15 later on.
    maxPercent = 12.5;
    open();
    retype(input("invoice_discount_input"), QStringLiteral("15"));
    clickButton(dialog, QStringLiteral("invoice_discount_type_percentage"));
    EXPECT_EQ(label("invoice_discount_input_label"), translate(QStringLiteral("invoice_percent_discount")));
    EXPECT_EQ(label("invoice_discount_input_suffix"), QStringLiteral("%"));
    // The number stays and only its meaning changes: 15 as an amount becomes 15 %, not the 18.75 %
    // that 15 would be of 80.
    EXPECT_EQ(input("invoice_discount_input")->text(), QStringLiteral("15"));
    // Two lines: 15 % of 80 is 12.00, followed by the limit. The preview is shown even though 15
    // is above the limit; the refusal comes only on saving.
    EXPECT_EQ(label("invoice_discount_input_helper"),
              translateParams(QStringLiteral("invoice_discount_amount_preview"), {{QStringLiteral("amount"), QStringLiteral("12.00")}})
                  + QStringLiteral("\n")
                  + translateParams(QStringLiteral("invoice_discount_limit_hint"), {{QStringLiteral("percent"), QStringLiteral("12.50")}}));
    confirm();
    // The expected text comes from the controller's own check of the same values, so the dialog
    // must pass that reason on. The dereference needs a reason to be there, which 15 % against a
    // limit of 12.5 % gives.
    EXPECT_EQ(label("invoice_adjustment_error"), translate(*summary->_validate(summary->_adjustments(DiscountType::percentage, 0, 15_money, 0_money))))
        << "the controller's refusal";
}

TEST_F(AdjustmentsTest, ALockedDiscountShowsTheNoteAndAStoredOneStaysEditable)
{
    settings.disableDiscount = true;
    summary->setSubtotal(100_money);
    open();
    EXPECT_EQ(label("invoice_discount_disabled_note"), translate(QStringLiteral("invoice_discount_disabled")));
    // With the lock on and no discount stored, the field is left out altogether, so the focus
    // moves on to shipping.
    EXPECT_EQ(input("invoice_discount_input"), nullptr);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), input("invoice_shipping_input"));
    confirm();
    EXPECT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr);
    EXPECT_EQ(storedDiscount(), 0_money);

    // The lock is lifted to store the 5 and put back afterwards, as a discount is refused while it
    // is on. This gives an invoice whose discount is older than the lock.
    settings.disableDiscount = false;
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 5_money, 0_money).has_value());
    settings.disableDiscount = true;
    open();
    ASSERT_NE(input("invoice_discount_input"), nullptr) << "a discount already on the invoice stays editable";
    // Editable does not mean acceptable: saving the 5 unchanged is refused while the lock is on,
    // and the save goes through once the discount is 0.
    confirm();
    EXPECT_EQ(label("invoice_adjustment_error"), translate(QStringLiteral("invoice_discount_disabled")));
    retype(input("invoice_discount_input"), QStringLiteral("0"));
    confirm();
    EXPECT_EQ(findDialog(QStringLiteral("invoice_adjustments_dialog")), nullptr);
    EXPECT_EQ(storedDiscount(), 0_money);
}

TEST_F(AdjustmentsTest, PointsUseTheMaximumAndTheWalkInCustomerRedeemsNone)
{
    settings.enableRp = true;
    settings.redeemAmountPerUnitRp = 0.5_money;
    reward = RewardCustomer{500, false};
    summary->setSubtotal(80_money);
    open();
    auto *useMax = dialog->findChild<QPushButton *>(QStringLiteral("invoice_rp_use_max"));
    ASSERT_NE(useMax, nullptr);
    EXPECT_TRUE(useMax->isEnabled());
    QTest::mouseClick(useMax, Qt::LeftButton);
    // The subtotal of 80 at 0.5 a point takes 160 points, fewer than the 500 the customer has, so
    // the subtotal sets the maximum and not the balance.
    EXPECT_EQ(input("invoice_rp_input")->text(), QStringLiteral("160"));
    // The discount now covers all 80, so nothing is left for points to pay. The button reacts to
    // the typing itself, before anything is saved.
    retype(input("invoice_discount_input"), QStringLiteral("80"));
    EXPECT_FALSE(useMax->isEnabled()) << "a discount of the whole subtotal leaves no room for points";
    clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
    drainEvents();

    // The second value now marks the walk-in customer. The balance is still 500, so it is the kind
    // of customer and not a lack of points that takes the input away.
    reward = RewardCustomer{500, true};
    ASSERT_FALSE(summary->setAdjustments(DiscountType::fixed, 0_money, 0_money, 0).has_value());
    open();
    EXPECT_EQ(label("invoice_rp_walk_in_note"), translate(QStringLiteral("rp_walk_in_not_allowed")));
    EXPECT_TRUE(label("invoice_rp_available").contains(translate(QStringLiteral("reward_points"))));
    EXPECT_EQ(input("invoice_rp_input"), nullptr);
    // Saving has to work without a points field, and the points then stay at 0.
    confirm();
    EXPECT_EQ(summary->rewardPoints(), 0);
}

TEST_F(AdjustmentsTest, ATapOutsideLeavesItOpen)
{
    open();
    // The point is in the dialog's own coordinates, so the click lands on the dialog widget close
    // to its top left corner.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    drainEvents();
    EXPECT_TRUE(dialog->isVisible());
    clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
}

} // namespace
} // namespace quillomar::test
