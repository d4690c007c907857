/*
 * Tests the quantity stepper of an invoice line through real key presses and mouse clicks, and its
 * digit formatter through direct calls. The stepper reports through two callbacks, which the
 * fixture records as a list of quantities and a count of removal requests. The tests compare these
 * records with the text in the field, since a change can be shown without being reported. The
 * valid range they pin down runs from 1 to 999999.
 */
#include "invoice_widget_fixture.h"

#include "features/home/home_left_view/presentation/order_container/quantity_modifier.h"

#include <QToolButton>

namespace quillomar::test {
namespace {

class StepperTest : public InvoiceWidgetTest {
protected:
    std::unique_ptr<QWidget> window;
    QuantityModifier *stepper = nullptr;
    QLineEdit *field = nullptr;
    std::vector<std::int64_t> reported;
    int removals = 0;

    // The window owns the stepper, so stepper and field are valid until window is reset or make
    // runs again. The recorded quantities and removals are kept across calls; a test clears them
    // itself.
    void make(std::int64_t quantity)
    {
        window = makeWindow(400, 120);
        stepper = new QuantityModifier(
            quantity, [this](std::int64_t q) { reported.push_back(q); }, [this] { ++removals; }, window.get());
        stepper->setGeometry(10, 10, 240, 50);
        stepper->show();
        field = stepper->findChild<QLineEdit *>(QStringLiteral("quantity_input"));
        ASSERT_NE(field, nullptr);
    }
    // A missing button ends only this helper, not the calling test, because a fatal assertion
    // returns from the function it stands in.
    void press(const char *name)
    {
        auto *button = stepper->findChild<QToolButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// An empty reported list means that Enter must call nothing back, even where the field's text is
// put right.
struct TypedCase {
    const char *label;
    std::int64_t start;
    QString typed;
    std::vector<std::int64_t> reported;
    QString shown;
};

TEST_F(StepperTest, TypedQuantitiesAreTakenOnEnterWithinTheLimits)
{
    const std::vector<TypedCase> cases = {
        {"Arabic-Indic digits", 1, QStringLiteral("\u0661\u0662"), {12}, QStringLiteral("12")},
        {"extended Arabic-Indic digits", 1, QStringLiteral("\u06F3\u06F4"), {34}, QStringLiteral("34")},
        {"zero falls back", 3, QStringLiteral("0"), {}, QStringLiteral("3")},
        {"above the limit is cut", 1, QStringLiteral("1234567"), {999999}, QStringLiteral("999999")},
        {"letters and signs are dropped", 2, QStringLiteral("a-7b"), {7}, QStringLiteral("7")},
        {"too large to read falls back", 4, QStringLiteral("99999999999999999999999"), {}, QStringLiteral("4")},
        {"the same quantity reports nothing", 5, QStringLiteral("5"), {}, QStringLiteral("5")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        reported.clear();
        make(c.start);
        retype(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(field->text(), c.shown);
        window.reset();
    }
}

TEST_F(StepperTest, ButtonsStepTakePendingTextFirstAndAskForRemovalAtOne)
{
    make(1);
    retype(field, QStringLiteral("5"));
    press("quantity_decrease");
    EXPECT_EQ(reported, (std::vector<std::int64_t>{5, 4})) << "the typed 5 first, then one less";
    EXPECT_EQ(field->text(), QStringLiteral("4"));

    // The earlier 5 and 4 are cleared so that the next check sees only the new stepper; removals
    // is still 0 at this point.
    reported.clear();
    window.reset();
    make(1);
    press("quantity_decrease");
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(removals, 1) << "minus at 1 asks for removal instead of going to 0";
    EXPECT_EQ(stepper->quantity(), 1);

    window.reset();
    make(999999);
    press("quantity_increase");
    EXPECT_TRUE(reported.empty()) << "plus does nothing at the limit";
    press("quantity_decrease");
    EXPECT_EQ(reported, (std::vector<std::int64_t>{999998}));
}

TEST_F(StepperTest, LeavingAnEmptiedFieldShowsTheQuantityAgainAndAMergeShowsTheNewOne)
{
    make(2);
    // A second field is needed to take the focus, as the emptied one restores its text on losing
    // it.
    auto *other = new QLineEdit(window.get());
    other->setGeometry(10, 70, 100, 30);
    other->show();
    retype(field, QString());
    EXPECT_EQ(field->text(), QString());
    other->setFocus();
    drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    EXPECT_TRUE(reported.empty());

    stepper->setGivenQuantity(3);
    EXPECT_EQ(field->text(), QStringLiteral("3")) << "a line raised by a merge";
    EXPECT_EQ(stepper->quantity(), 3);
    EXPECT_TRUE(reported.empty());
}

TEST(QuantityDigitsFormatterTest, PastedTextKeepsItsDigitsWithTheCaretOnTheSameDigit)
{
    // The selection {5, 7} covers "b3". Two digits stand before position 5 and three before
    // position 7, so it becomes {2, 3} in "123".
    TextEditingValue pasted{QStringLiteral("a1-2 b3x"), {5, 7}, {}};
    const auto out = QuantityDigitsFormatter::formatEditUpdate({}, pasted);
    EXPECT_EQ(out.text, QStringLiteral("123"));
    EXPECT_EQ(out.selection, (TextSelection{2, 3}));

    TextEditingValue reversed{QStringLiteral("x9y8"), {4, 1}, {}};
    EXPECT_EQ(QuantityDigitsFormatter::formatEditUpdate({}, reversed).selection, (TextSelection{0, 2}))
        << "start and end are the smaller and larger mapped ends";
    // With no selection (-1, -1) the caret goes to the end of the kept digits, position 1 in "4".
    TextEditingValue noSelection{QStringLiteral("-4-"), {-1, -1}, {}};
    EXPECT_EQ(QuantityDigitsFormatter::formatEditUpdate({}, noSelection).selection, TextSelection::collapsed(1));
    TextEditingValue clean{QStringLiteral("42"), {1, 1}, {}};
    EXPECT_EQ(QuantityDigitsFormatter::formatEditUpdate({}, clean), clean);
}

} // namespace
} // namespace quillomar::test
