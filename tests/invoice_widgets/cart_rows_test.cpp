/*
 * Runs the cart list as real widgets against a real cart and checks both directions between them.
 * Cart changes must show up in the rows, and clicks, keys and dialogs in the rows must change the
 * cart. Each test fills the cart, shows the list at a chosen width, acts, and drains events before
 * it looks at the result. Widths on both sides of 680 are used because rows are laid out
 * differently there. Several tests compare widget pointers, since a rebuilt row would lose focus,
 * typed text or an open drop-down.
 */
#include "invoice_widget_fixture.h"

#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"
#include "features/home/home_left_view/presentation/order_container/invoice_orders_list.h"
#include "features/home/home_left_view/presentation/order_container/line_edit_sheet.h"
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"
#include "features/home/home_left_view/presentation/order_container/quantity_modifier.h"
#include "support/money_literal.h"

#include <QFont>
#include <QLabel>
#include <QToolButton>

namespace quillomar::test {
namespace {

class CartRowsTest : public InvoiceWidgetTest {
protected:
    // Owns the list through Qt parenting, so list is a plain pointer that is valid as long as this
    // window lives.
    std::unique_ptr<QWidget> window;
    InvoiceOrdersList *list = nullptr;

    // Calling it again destroys the previous window with its list and rows, so row pointers from
    // an earlier width must not be kept. The list is placed by hand in a window 40 larger each
    // way, which gives it exactly the requested width.
    void showList(int width, int height = 500)
    {
        window = makeWindow(width + 40, height + 40);
        list = new InvoiceOrdersList(window.get());
        list->setGeometry(0, 0, width, height);
        list->show();
        drainEvents();
    }
    QString labelText(QWidget *in, const char *name)
    {
        auto *label = in->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

TEST_F(CartRowsTest, HeaderAndWideRowsFrom680LogicalPixels)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    // 679 and 680 sit on the two sides of the limit, so an off-by-one in the comparison is caught.
    for (const auto &[width, wide] : std::vector<std::pair<int, bool>>{{679, false}, {680, true}, {900, true}}) {
        SCOPED_TRACE(width);
        showList(width);
        EXPECT_EQ(list->showsHeader(), wide);
        ASSERT_NE(list->rowOf(QStringLiteral("a")), nullptr);
        EXPECT_EQ(list->rowOf(QStringLiteral("a"))->isWide(), wide) << "titles exactly when rows are in columns";
        EXPECT_EQ(list->findChild<QWidget *>(QStringLiteral("invoice_order_action_header")) != nullptr, wide);
    }
    // The list is still 900 wide from the last pass. Shrinking it in place checks that a live
    // resize crosses the limit too, not just a fresh list.
    list->resize(679, 500);
    drainEvents();
    EXPECT_FALSE(list->showsHeader());
    EXPECT_FALSE(list->rowOf(QStringLiteral("a"))->isWide());
}

TEST_F(CartRowsTest, EmptyCartShowsTheMessageAndLinesReplaceIt)
{
    showList(700);
    EXPECT_TRUE(list->isEmptyState());
    auto *empty = list->findChild<QWidget *>(QStringLiteral("cart_empty_state"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(labelText(empty, "cart_empty_title"), translate(QStringLiteral("no_items")));
    EXPECT_EQ(labelText(empty, "cart_empty_text"), translate(QStringLiteral("no_products")));
    // The list is not shown again: adding and cancelling must switch the empty state through the
    // cart's own change notice.
    cart->addOrder(sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5));
    EXPECT_FALSE(list->isEmptyState());
    cart->onInvoiceCanceled();
    EXPECT_TRUE(list->isEmptyState());
}

TEST_F(CartRowsTest, CellsShowQuantityDiscountNoteAndPrices)
{
    // The last two numbers of sampleLine are the unit price without and with tax. 11.50 less 10
    // percent is 10.35, and three of them make 31.05.
    OrderModel percent = sampleLine(QStringLiteral("a"), QStringLiteral("Latte"), 3, 10, 11.5)
                             .withLineEdit(QStringLiteral("percentage"), QStringLiteral("no sugar"), 10_money, 10_money, 11.5_money);
    OrderModel fixed = sampleLine(QStringLiteral("b"), QStringLiteral("Mocha"), 1, 10, 10)
                           .withLineEdit(QStringLiteral("fixed"), std::nullopt, 2_money, 10_money, 10_money);
    OrderModel plain = sampleLine(QStringLiteral("c"), QStringLiteral("Water"), 2, 1, 1);
    cart->replaceOrders({percent, fixed, plain});
    // 500 gives the narrow layout and 800 the wide one; both must show the same texts.
    for (int width : {500, 800}) {
        SCOPED_TRACE(width);
        showList(width);
        InvoiceOrderRow *row = list->rowOf(QStringLiteral("a"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(labelText(row, "cart_line_name"), QStringLiteral("x3  Latte"));
        EXPECT_EQ(labelText(row, "cart_line_discount_label"),
                  translateParams(QStringLiteral("cart_line_discount_percent_label"), {{QStringLiteral("value"), QStringLiteral("10")}}));
        EXPECT_EQ(labelText(row, "cart_line_note_label"), QStringLiteral("no sugar"));
        auto *original = row->findChild<QLabel *>(QStringLiteral("cart_line_original_price"));
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(original->text(), QStringLiteral("11.50"));
        EXPECT_TRUE(original->font().strikeOut());
        EXPECT_EQ(labelText(row, "cart_line_unit_price"), QStringLiteral("10.35"));
        EXPECT_EQ(labelText(row, "cart_line_subtotal"), QStringLiteral("31.05"));

        InvoiceOrderRow *fixedRow = list->rowOf(QStringLiteral("b"));
        EXPECT_EQ(labelText(fixedRow, "cart_line_discount_label"),
                  translateParams(QStringLiteral("cart_line_discount_fixed_label"), {{QStringLiteral("value"), QStringLiteral("2.00")}}));
        InvoiceOrderRow *plainRow = list->rowOf(QStringLiteral("c"));
        // Without a discount there is nothing to strike through, so the label must be absent, not
        // merely empty.
        EXPECT_EQ(plainRow->findChild<QLabel *>(QStringLiteral("cart_line_original_price")), nullptr);
        EXPECT_EQ(plainRow->findChild<QLabel *>(QStringLiteral("cart_line_discount_label")), nullptr);
        EXPECT_EQ(plainRow->findChild<ModifiersDropDown *>(), nullptr) << "no modifiers offered, no drop-down";
    }
}

TEST_F(CartRowsTest, ModifiersCountInTheRowSubtotalAndTheDropDownReportsToTheCart)
{
    OrderModel line = sampleLine(QStringLiteral("a"), QStringLiteral("Burger"), 2, 10, 10);
    line.modifiers = modifierList({modifierRow(QStringLiteral("m1"), QStringLiteral("Cheese"), QStringLiteral("1.5")),
                                   modifierRow(QStringLiteral("m2"), QStringLiteral("Bacon"), QStringLiteral("2"))});
    cart->replaceOrders({line});
    showList(800);
    InvoiceOrderRow *row = list->rowOf(QStringLiteral("a"));
    ModifiersDropDown *dropDown = row->modifiersDropDown();
    ASSERT_NE(dropDown, nullptr);
    dropDown->setFocus();
    // After two presses of Space the list is open and the first modifier, m1, is chosen. The focus
    // set above matters, as the keys act on the focused drop-down.
    QTest::keyClick(dropDown, Qt::Key_Space);
    QTest::keyClick(dropDown, Qt::Key_Space);
    drainEvents();
    // A copy, so the checks below do not depend on the cart's own storage.
    const OrderModel now = cart->orders().front();
    ASSERT_TRUE(now.selectedModifier);
    ASSERT_EQ(now.selectedModifier->size(), 1u);
    EXPECT_EQ(now.selectedModifier->front().variationId, QStringLiteral("m1"));
    EXPECT_EQ(labelText(list->rowOf(QStringLiteral("a")), "cart_line_subtotal"), QStringLiteral("23.00"))
        << "20 plus the cheese at 1.50 for each of the 2 units";
    // Choosing a modifier changes the line and redraws the list. The same pointers prove that row
    // and drop-down were updated in place; new widgets would have closed the list and dropped the
    // focus.
    EXPECT_EQ(list->rowOf(QStringLiteral("a")), row) << "the row follows its line";
    EXPECT_EQ(row->modifiersDropDown(), dropDown);
    EXPECT_TRUE(dropDown->isOpen()) << "the list stays open while the cart redraws";
    EXPECT_TRUE(dropDown->hasFocus());
}

TEST_F(CartRowsTest, TextBeingTypedSurvivesAChangeOfAnotherLine)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5),
                         sampleLine(QStringLiteral("b"), QStringLiteral("Cake"), 1, 5, 5)});
    for (int width : {500, 800}) {
        SCOPED_TRACE(width);
        showList(width);
        // Kept to compare by address after the redraw.
        QLineEdit *field = list->rowOf(QStringLiteral("a"))->stepper()->field();
        retype(field, QStringLiteral("7"));
        // Changes the other line while 7 is typed but not yet committed. The redraw must not write
        // the stored quantity of 1 over it; Return commits it afterwards.
        cart->onUpdateQuantity(QStringLiteral("b"), 4);
        drainEvents();
        EXPECT_EQ(list->rowOf(QStringLiteral("a"))->stepper()->field(), field);
        EXPECT_EQ(field->text(), QStringLiteral("7"));
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(cart->orders().front().quantity, 7);
        // Both quantities go back to 1, so the second width starts from the same cart.
        cart->onUpdateQuantity(QStringLiteral("a"), 1);
        cart->onUpdateQuantity(QStringLiteral("b"), 1);
    }
}

TEST_F(CartRowsTest, EditButtonFollowsTheRightsReadAtEachDrawAndEachPress)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    // No user with the right has been stored yet, so neither layout may draw the button.
    for (int width : {500, 800}) {
        showList(width);
        EXPECT_EQ(list->findChild<QToolButton *>(QStringLiteral("cart_line_edit")), nullptr) << "no right, no button";
    }
    storeUser(true, false);
    // A new line forces a new draw, and that is when the right is read again.
    cart->replaceOrders({sampleLine(QStringLiteral("b"), QStringLiteral("Tea"), 1, 5, 5)});
    auto *edit = list->findChild<QToolButton *>(QStringLiteral("cart_line_edit"));
    ASSERT_NE(edit, nullptr);
    // The right is taken away without a redraw, so the button is still there to press. The press
    // has to read the right itself.
    storeUser(false, false);
    QTest::mouseClick(edit, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(findDialog(QStringLiteral("line_edit_sheet")), nullptr) << "the right was withdrawn after the draw";
}

TEST_F(CartRowsTest, AnEditFromTheSheetReachesTheCart)
{
    storeUser(true, true);
    // 11.50 over 10 means 15 percent tax. The sheet takes the price with tax, so 23 gives 23 /
    // 1.15 = 20 without it, and two units make 46.00.
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 2, 10, 11.5, 1)});
    showList(800);
    QTest::mouseClick(list->findChild<QToolButton *>(QStringLiteral("cart_line_edit")), Qt::LeftButton);
    QDialog *sheet = waitForDialog(QStringLiteral("line_edit_sheet"));
    ASSERT_NE(sheet, nullptr);
    retype(sheet->findChild<QLineEdit *>(QStringLiteral("cart_line_price_input")), QStringLiteral("23"));
    clickButton(sheet, QStringLiteral("cart_line_edit_save"));
    drainEvents();
    EXPECT_EQ(cart->orders().front().unitPriceIncTax, 23_money);
    EXPECT_EQ(cart->orders().front().unitPrice, 20_money);
    EXPECT_EQ(labelText(list->rowOf(QStringLiteral("a")), "cart_line_subtotal"), QStringLiteral("46.00"));
}

TEST_F(CartRowsTest, RemovalNeedsTheConfirmButton)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5),
                         sampleLine(QStringLiteral("b"), QStringLiteral("Cake"), 1, 5, 5)});
    showList(800);
    // how is the object name of the button to press, except "escape", which stands for the key.
    struct Answer {
        const char *how;
        bool removes;
    };
    // The confirming answer must come last: it removes line b, and a later pass would find no row
    // to click.
    for (const Answer &answer : {Answer{"cart_line_delete_cancel", false}, Answer{"escape", false},
                                 Answer{"cart_line_delete_confirm", true}}) {
        SCOPED_TRACE(answer.how);
        InvoiceOrderRow *row = list->rowOf(QStringLiteral("b"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("cart_line_delete")), Qt::LeftButton);
        QDialog *dialog = waitForDialog(QStringLiteral("cart_line_delete_dialog"));
        ASSERT_NE(dialog, nullptr);
        if (QString::fromLatin1(answer.how) == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickButton(dialog, QString::fromLatin1(answer.how));
        drainEvents();
        // Cancel and Escape leave both lines; confirming leaves one.
        EXPECT_EQ(cart->orders().size(), answer.removes ? 1u : 2u);
    }
    EXPECT_EQ(cart->orders().front().uuid, QStringLiteral("a"));

    // Minus at quantity 1 asks the same question.
    QTest::mouseClick(list->rowOf(QStringLiteral("a"))->findChild<QToolButton *>(QStringLiteral("quantity_decrease")),
                      Qt::LeftButton);
    // Going below 1 would mean removing the line, so the quantity is not lowered to 0 directly.
    // Confirming here empties the cart.
    QDialog *dialog = waitForDialog(QStringLiteral("cart_line_delete_dialog"));
    ASSERT_NE(dialog, nullptr);
    clickButton(dialog, QStringLiteral("cart_line_delete_confirm"));
    drainEvents();
    EXPECT_TRUE(cart->orders().empty());
}

TEST_F(CartRowsTest, StepperChangesReachTheCart)
{
    cart->replaceOrders({sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 5, 5)});
    showList(800);
    QTest::mouseClick(list->rowOf(QStringLiteral("a"))->findChild<QToolButton *>(QStringLiteral("quantity_increase")),
                      Qt::LeftButton);
    drainEvents();
    // The click takes effect without Return, unlike typed text. Cart and stepper are both checked,
    // as either could lag behind the other.
    EXPECT_EQ(cart->orders().front().quantity, 2);
    EXPECT_EQ(list->rowOf(QStringLiteral("a"))->stepper()->quantity(), 2);
}

} // namespace
} // namespace quillomar::test
