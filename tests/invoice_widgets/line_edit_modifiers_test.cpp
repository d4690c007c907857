/*
 * Tests the two popups of a cart line: the sheet that edits its price, discount and note, and the
 * drop-down that ticks its modifiers. Sheet tests type into the fields and then look at the live
 * total, or call _read, which yields either the finished edit or the translation key of an error.
 * Drop-down tests send keys and clicks and collect the ids passed to its callback. Both fixtures
 * keep the popup in a window they own, and sheet tests close one sheet before opening the next.
 */
#include "invoice_widget_fixture.h"

#include "features/home/home_left_view/presentation/order_container/line_edit_sheet.h"
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"
#include "runtime/detached_task.h"
#include "support/money_literal.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillomar::test {
namespace {

class LineEditSheetTest : public InvoiceWidgetTest {
protected:
    std::unique_ptr<QWidget> window;
    LineEditSheet *sheet = nullptr;

    // The window is created once and reused, so a test can open several sheets in turn; a test
    // that made its own window keeps it.
    void open(const OrderModel &line, CartLinePermissions rights = {true, true})
    {
        if (!window)
            window = makeWindow(900, 700);
        sheet = new LineEditSheet(line, rights, window.get());
        sheet->show();
        drainEvents();
    }
    void close()
    {
        // Rejected first, as a cancel would do, then deleted at once, so that the next sheet does
        // not share the window with the old one.
        sheet->reject();
        delete sheet;
        sheet = nullptr;
    }
    // Null when the line's rights do not include the price; discount works the same way for its
    // own right. Tests without that right must not use the result.
    QLineEdit *price() { return sheet->findChild<QLineEdit *>(QStringLiteral("cart_line_price_input")); }
    QLineEdit *discount() { return sheet->findChild<QLineEdit *>(QStringLiteral("cart_line_discount_input")); }
    QString total() { return sheet->findChild<QLabel *>(QStringLiteral("cart_line_edit_total"))->text(); }
    // Reads the edit without pressing save. On an error key it records a failure and returns an
    // empty edit, because std::get on the wrong alternative would throw, and an ASSERT cannot be
    // used in a function returning a value.
    CartLineEdit read()
    {
        auto result = sheet->_read();
        EXPECT_TRUE(std::holds_alternative<CartLineEdit>(result));
        return std::holds_alternative<CartLineEdit>(result) ? std::get<CartLineEdit>(result) : CartLineEdit{};
    }
    Money readPrice() { return read().unitPriceIncTax; }
};

TEST_F(LineEditSheetTest, PreviewsFollowTheTypedPriceAndDiscount)
{
    // Two units at 10 net and 11.50 gross, so the tax factor is 1.15 and the untouched total is
    // 23.00.
    const OrderModel line = sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 2, 10, 11.5, 1);
    struct PreviewCase {
        const char *label;
        QString price;
        const char *type;
        QString discount;
        QString total;
    };
    // A percentage comes off the total: 23.00 less a tenth is 20.70. A fixed amount comes off the
    // net unit price before tax: 2 × (10 − 2) × 1.15 = 18.40. A fixed 12 exceeds the net 10, so a
    // dash stands in place of a total. A null type or empty text leaves that field as it was.
    const std::vector<PreviewCase> cases = {
        {"a new price with tax", QStringLiteral("23"), nullptr, QString(), QStringLiteral("46.00")},
        {"a percentage", QString(), "cart_line_discount_type_percentage", QStringLiteral("10"), QStringLiteral("20.70")},
        {"a fixed amount per unit without tax", QString(), "cart_line_discount_type_fixed", QStringLiteral("2"),
         QStringLiteral("18.40")},
        // 2 × (10 − 0.33) × 1.15 = 22.241: a line total is rounded once at the currency's places,
        // as the cart row shows it.
        {"a line value beyond the cent", QString(), "cart_line_discount_type_fixed", QStringLiteral("0.33"),
         QStringLiteral("22.24")},
        {"a fixed discount above the price", QString(), "cart_line_discount_type_fixed", QStringLiteral("12"),
         QStringLiteral("\u2014")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open(line);
        // Checked before typing, so a case that began from another total would not pass by chance.
        EXPECT_EQ(total(), QStringLiteral("23.00"));
        if (!c.price.isEmpty())
            retype(price(), c.price);
        if (c.type)
            clickButton(sheet, QString::fromLatin1(c.type));
        if (!c.discount.isEmpty())
            retype(discount(), c.discount);
        EXPECT_EQ(total(), c.total);
        close();
    }
    open(line);
    retype(price(), QStringLiteral("23"));
    const CartLineEdit edit = read();
    EXPECT_EQ(edit.unitPriceIncTax, 23_money);
    // The net price follows from the typed gross price and the stored ratio: 23 / 1.15 = 20.
    EXPECT_EQ(edit.unitPrice, 20_money);
}

TEST_F(LineEditSheetTest, ErrorKeysAreShownOnSaveAndClearedByTyping)
{
    const OrderModel line = sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 10, 10);
    struct ErrorCase {
        const char *type;
        QString text;
        QString key;
    };
    // Both values are just wrong in their own way: a fixed 12 is more than the price of 10, and
    // 150 percent is more than the whole.
    for (const auto &c : {ErrorCase{"cart_line_discount_type_fixed", QStringLiteral("12"), QStringLiteral("cart_line_discount_exceeds_price")},
                          ErrorCase{"cart_line_discount_type_percentage", QStringLiteral("150"),
                                    QStringLiteral("cart_line_discount_percent_too_high")}}) {
        open(line);
        clickButton(sheet, QString::fromLatin1(c.type));
        retype(discount(), c.text);
        clickButton(sheet, QStringLiteral("cart_line_edit_save"));
        // A refused save keeps the sheet open, so the typed value can be corrected.
        EXPECT_TRUE(sheet->isVisible());
        auto *error = sheet->findChild<QLabel *>(QStringLiteral("cart_line_edit_error"));
        EXPECT_EQ(error->text(), translate(c.key));
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(total(), QStringLiteral("\u2014"));
        // Backspace alone leaves 1 or 15, either of which would be allowed; the error goes with
        // the keystroke, without another save.
        QTest::keyClick(discount(), Qt::Key_Backspace);
        EXPECT_TRUE(error->isHidden()) << "typing removes the error";
        close();
    }
    open(line, {true, false});
    retype(price(), QStringLiteral("1."));
    // retype has already emptied the field, so the letters are tested against the filter and not
    // against leftover text.
    retype(price(), QStringLiteral("abc"));
    EXPECT_NE(price()->text(), QStringLiteral("abc")) << "the decimal filter refuses letters";
    close();
}

// Prices and discounts are read as amounts whatever digits they hold; what is no amount is
// refused with the field's own key.
TEST_F(LineEditSheetTest, TypedAmountsAreReadInEitherDigitsAndRefusedWhenNoAmount)
{
    const OrderModel line = sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 10, 10);
    struct Case {
        const char *what;
        QString price;
        QString discount;
        // The variant mirrors what _read returns: amounts when the text is accepted, the error key
        // when it is not.
        std::variant<std::pair<Money, Money>, QString> result; // price and discount, or the key
    };
    // The first row uses Arabic-Indic digits with the Arabic decimal separator, and reads as 23.5
    // and 0.5. The last two rows fill one field only, so the key that comes back can be blamed on
    // that field.
    const std::vector<Case> cases = {
        {"Arabic-Indic digits", QStringLiteral("\u0662\u0663\u066b\u0665"), QStringLiteral("\u0660\u066b\u0665"),
         std::pair{23.5_money, 0.5_money}},
        {"a leading point", QStringLiteral(".5"), QStringLiteral(".25"), std::pair{0.5_money, 0.25_money}},
        {"a price that is no amount", QStringLiteral("."), QString(), QStringLiteral("cart_line_price_invalid")},
        {"a discount that is no amount", QString(), QStringLiteral("1.2.3"), QStringLiteral("cart_line_discount_invalid")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(line);
        clickButton(sheet, QStringLiteral("cart_line_discount_type_fixed"));
        // Set as pasted text would be, past the field's own filter.
        if (!c.price.isEmpty())
            price()->setText(c.price);
        if (!c.discount.isEmpty())
            discount()->setText(c.discount);
        const auto result = sheet->_read();
        // get_if picks the branch by what the row expects, and the assertion inside then checks
        // that the sheet answered with the same kind.
        if (const auto *key = std::get_if<QString>(&c.result)) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), *key);
        } else {
            const auto [unitPrice, discountAmount] = std::get<std::pair<Money, Money>>(c.result);
            ASSERT_TRUE(std::holds_alternative<CartLineEdit>(result));
            EXPECT_EQ(std::get<CartLineEdit>(result).unitPriceIncTax, unitPrice);
            EXPECT_EQ(std::get<CartLineEdit>(result).discountAmount, discountAmount);
        }
        close();
    }
}

TEST_F(LineEditSheetTest, UntouchedOrNearlySamePricesKeepTheStoredOnes)
{
    OrderModel line = sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 12.499, 12.499);
    open(line);
    // A unit price keeps the places it was entered with.
    EXPECT_EQ(price()->text(), QStringLiteral("12.499"));
    EXPECT_EQ(readPrice(), 12.499_money) << "untouched";
    // Differs from the stored price by 0.0000001, below the tolerance of 0.000001, so the stored
    // price is given back exactly and not the typed one.
    retype(price(), QStringLiteral("12.4990001"));
    EXPECT_EQ(readPrice(), 12.499_money) << "within 0.000001";
    close();

    // The line now starts with a fixed discount of 5. Only the type is switched at first, so the
    // same 5 is read back as a percentage.
    line.discountType = QStringLiteral("fixed");
    line.discountAmount = 5_money;
    open(line);
    clickButton(sheet, QStringLiteral("cart_line_discount_type_percentage"));
    EXPECT_EQ(read().discountType, QStringLiteral("percentage")) << "switching the type alone is a change";
    EXPECT_EQ(read().discountAmount, 5_money);
    // An empty field and a zero both mean no discount: the type is dropped as well, although
    // percentage is still the one picked in the sheet.
    for (const QString &text : {QString(), QStringLiteral("0")}) {
        retype(discount(), text);
        EXPECT_EQ(read().discountType, std::nullopt);
        EXPECT_EQ(read().discountAmount, 0_money);
    }
    close();
}

TEST_F(LineEditSheetTest, RightsAndAnUnknownTaxRatioDecideWhatCanBeChanged)
{
    // A net price of 0 with a gross of 5 gives no usable tax ratio, so a new gross price could not
    // be split. The field is shown but disabled, with the reason below it.
    OrderModel unknownRatio = sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 0, 5, 3);
    open(unknownRatio, {true, true});
    ASSERT_NE(price(), nullptr);
    EXPECT_FALSE(price()->isEnabled());
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("cart_line_price_input_helper"))->text(),
              translate(QStringLiteral("cart_line_price_unavailable")));
    EXPECT_EQ(QApplication::focusWidget(), discount()) << "the discount takes the focus";
    close();

    open(sampleLine(QStringLiteral("b"), QStringLiteral("Tea"), 1, 10, 10), {false, true});
    // A missing right leaves the field out altogether, unlike the unknown ratio above, which only
    // disables it.
    EXPECT_EQ(price(), nullptr);
    close();
    open(sampleLine(QStringLiteral("c"), QStringLiteral("Tea"), 1, 10, 10), {true, false});
    EXPECT_EQ(discount(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), price());
    close();
}

TEST_F(LineEditSheetTest, NotesAreTrimmedAndStopAt200Characters)
{
    open(sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 10, 10));
    auto *note = sheet->findChild<QPlainTextEdit *>(QStringLiteral("cart_line_note_input"));
    note->setFocus();
    // Spaces alone count as no note, not as an empty one.
    QTest::keyClicks(note, QStringLiteral("   "));
    EXPECT_EQ(read().note, std::nullopt);
    QTest::keyClicks(note, QString(210, QLatin1Char('n')));
    EXPECT_EQ(note->toPlainText().size(), LineEditSheet::kMaxNoteLength);
    // The limit of 200 applies to the raw text, which holds the three spaces typed earlier and 197
    // letters. Trimming comes afterwards and takes the spaces off, so the note is shorter than the
    // limit.
    EXPECT_EQ(read().note, QString(197, QLatin1Char('n')));
    close();
}

TEST_F(LineEditSheetTest, CancelGivesNothingAndSaveGivesTheEdit)
{
    window = makeWindow(900, 700);
    // The outer optional tells whether the sheet has finished, the inner one whether it gave an
    // edit. A cancel is therefore a set outer value holding an empty inner one.
    std::optional<std::optional<CartLineEdit>> outcome;
    // The coroutine uses its captures through this lambda object, so the lambda must stay alive
    // until the sheet has finished; a temporary would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        outcome = co_await showLineEditSheet(window.get(), sampleLine(QStringLiteral("a"), QStringLiteral("Tea"), 1, 10, 10),
                                             {true, true});
    };
    startDetached(run());
    clickButton(waitForDialog(QStringLiteral("line_edit_sheet")), QStringLiteral("cart_line_edit_cancel"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    // Cleared so that the next wait cannot be satisfied by the result of the cancelled run.
    outcome.reset();
    startDetached(run());
    QDialog *dialog = waitForDialog(QStringLiteral("line_edit_sheet"));
    retype(dialog->findChild<QLineEdit *>(QStringLiteral("cart_line_discount_input")), QStringLiteral("1"));
    clickButton(dialog, QStringLiteral("cart_line_edit_save"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    // No type was clicked, so this also shows that a discount typed into a line without one is
    // taken as a fixed amount.
    EXPECT_EQ((*outcome)->discountType, QStringLiteral("fixed"));
    EXPECT_EQ((*outcome)->discountAmount, 1_money);
}

// Reported ids pile up over a whole test, since make does not clear them; a repeated id means that
// the modifier was toggled again.
class ModifiersTest : public InvoiceWidgetTest {
protected:
    std::unique_ptr<QWidget> window;
    ModifiersDropDown *dropDown = nullptr;
    QStringList reported;

    // A null chosen list means that nothing is ticked. Calling this again replaces the window,
    // which destroys the earlier drop-down with it.
    void make(ProductUIModelList offered, ProductUIModelList chosen = nullptr, QRect place = QRect(20, 20, 240, 52),
              QSize screen = QSize(800, 800))
    {
        window = makeWindow(screen.width(), screen.height());
        dropDown = new ModifiersDropDown(offered, chosen, [this](const QString &id) { reported << id; }, window.get());
        dropDown->setGeometry(place);
        dropDown->show();
        dropDown->setFocus();
        drainEvents();
    }
    ProductUIModelList three()
    {
        return modifierList({modifierRow(QStringLiteral("1"), QStringLiteral("Cheese"), QStringLiteral("1")),
                             modifierRow(QStringLiteral("2"), QStringLiteral("Bacon"), QStringLiteral("2")),
                             modifierRow(QStringLiteral("3"), QStringLiteral("Egg"), QStringLiteral("3"))});
    }
    QString fieldText() { return dropDown->findChild<QLabel *>(QStringLiteral("modifiers_field_value"))->toolTip(); }
};

TEST_F(ModifiersTest, OnlyPricedModifiersAreListedButAChosenOneIsStillNamed)
{
    // The price with spaces around it still counts as an amount and is shown as 2.50. The word
    // free is no amount, so Oat milk is not offered, yet it is named in the field because the line
    // already has it.
    const auto offered = modifierList({modifierRow(QStringLiteral("a"), QStringLiteral("Extra shot"), QStringLiteral(" 2.5 ")),
                                       modifierRow(QStringLiteral("b"), QStringLiteral("Oat milk"), QStringLiteral("free"))});
    make(offered, modifierList({modifierRow(QStringLiteral("b"), QStringLiteral("Oat milk"), QStringLiteral("free"))}));
    EXPECT_EQ(fieldText(), QStringLiteral("Oat milk"));
    QTest::keyClick(dropDown, Qt::Key_Down);
    ASSERT_TRUE(dropDown->isOpen());
    QFrame *list = dropDown->overlay();
    EXPECT_NE(list->findChild<QWidget *>(QStringLiteral("modifiers_highlight")), nullptr);
    EXPECT_EQ(list->findChild<QWidget *>(QStringLiteral("modifier_b")), nullptr);
    const auto prices = list->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(prices.begin(), prices.end(), [](QLabel *l) { return l->text() == QStringLiteral("2.50"); }));
    // Only the priced modifier is left as an option, so the chosen one was not added back to the
    // list.
    EXPECT_EQ(dropDown->_options().size(), 1u);
}

TEST_F(ModifiersTest, KeysOpenToggleWrapAndClose)
{
    make(three());
    QTest::keyClick(dropDown, Qt::Key_Space);
    ASSERT_TRUE(dropDown->isOpen()) << "space opens";
    // Opening has already put the highlight on the first row, so a second space toggles Cheese
    // without an arrow key.
    QTest::keyClick(dropDown, Qt::Key_Space);
    EXPECT_EQ(reported, QStringList{QStringLiteral("1")});
    EXPECT_TRUE(dropDown->isOpen()) << "the list stays open after a toggle";
    EXPECT_EQ(fieldText(), QStringLiteral("Cheese"));

    // Unlike the customer picker, this list wraps: up from 0 goes to 2, and down from 2 goes back
    // to 0. The moves end on 0, so return acts on Cheese again.
    const std::vector<std::pair<Qt::Key, int>> moves = {{Qt::Key_Up, 2}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1},
                                                        {Qt::Key_Down, 2}, {Qt::Key_Down, 0}};
    for (const auto &[key, index] : moves) {
        QTest::keyClick(dropDown, key);
        EXPECT_EQ(dropDown->highlightedIndex(), index);
    }
    QTest::keyClick(dropDown, Qt::Key_Return);
    // The callback gets the id for unticking too, and nothing tells the two apart; whoever
    // receives it has to toggle.
    EXPECT_EQ(reported, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(fieldText(), QString()) << "unticking removes the name";

    QTest::keyClick(dropDown, Qt::Key_Escape);
    EXPECT_FALSE(dropDown->isOpen());

    // Tab needs another control to go to. This one is created after the drop-down, so it follows
    // it in the tab order.
    auto *next = new QLineEdit(window.get());
    next->setGeometry(20, 300, 100, 30);
    next->show();
    dropDown->setFocus();
    QTest::keyClick(dropDown, Qt::Key_Return);
    ASSERT_TRUE(dropDown->isOpen());
    QTest::keyClick(dropDown, Qt::Key_Tab);
    drainEvents();
    EXPECT_FALSE(dropDown->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), next) << "tab goes on to the next control";
}

TEST_F(ModifiersTest, TickingARowReportsAtOnce)
{
    make(three());
    QTest::mouseClick(dropDown, Qt::LeftButton);
    ASSERT_TRUE(dropDown->isOpen());
    auto *row = dropDown->overlay()->findChild<QWidget *>(QStringLiteral("modifier_2"));
    ASSERT_NE(row, nullptr);
    // Clicks the check box itself and not the row around it. The highlight must follow to this
    // row, index 1, so that the keys continue from where the mouse was.
    QTest::mouseClick(row->findChild<QCheckBox *>(), Qt::LeftButton);
    EXPECT_EQ(reported, QStringList{QStringLiteral("2")});
    EXPECT_EQ(fieldText(), QStringLiteral("Bacon"));
    EXPECT_EQ(dropDown->highlightedIndex(), 1);
    EXPECT_TRUE(dropDown->isOpen());
}

TEST_F(ModifiersTest, TheListOpensWhereThereIsRoomAndFollowsTheLeadingEdge)
{
    // 500 from the top, 120 from the bottom of a 672-high screen.
    make(three(), nullptr, QRect(40, 500, 240, 52), QSize(800, 672));
    QTest::keyClick(dropDown, Qt::Key_Down);
    ASSERT_TRUE(dropDown->isOpen());
    EXPECT_TRUE(dropDown->overlay()->property("opensUpwards").toBool());
    EXPECT_EQ(dropDown->overlay()->property("heightLimit").toInt(), 320);
    // The list's lower edge meets the field's top at 500 without a gap; the 1 is added because
    // QRect::bottom lies inside the rectangle.
    EXPECT_EQ(dropDown->overlay()->geometry().bottom() + 1, 500);
    EXPECT_EQ(dropDown->overlay()->width(), 240 + 32);
    // The list is 32 wider than the field but starts only 4 before it, so the other 28 stick out
    // at the trailing edge.
    EXPECT_EQ(dropDown->overlay()->x(), 36);

    make(three(), nullptr, QRect(40, 300, 240, 52), QSize(800, 800));
    QTest::keyClick(dropDown, Qt::Key_Down);
    EXPECT_FALSE(dropDown->overlay()->property("opensUpwards").toBool());
    // With 448 free below, the list opens downwards and starts right where the field ends, 300 +
    // 52.
    EXPECT_EQ(dropDown->overlay()->y(), 352);

    // Built by hand instead of through make, because the direction has to be set on the window
    // before the drop-down is created in it.
    window = makeWindow(800, 800);
    window->setLayoutDirection(Qt::RightToLeft);
    dropDown = new ModifiersDropDown(three(), nullptr, [](const QString &) {}, window.get());
    dropDown->setGeometry(400, 100, 240, 52);
    dropDown->show();
    dropDown->setFocus();
    QTest::keyClick(dropDown, Qt::Key_Down);
    // The same overhang of 4, mirrored: the field ends at 640 and the list at 644, so the extra
    // width runs to the left.
    EXPECT_EQ(dropDown->overlay()->geometry().right() + 1, 400 + 240 + 4) << "right edges aligned in right to left";
}

} // namespace
} // namespace quillomar::test
