/*
 * Drives the form field widgets as a user would, with keys, clicks and inserted text, and checks
 * both what a widget shows and what its owner is told. The fixture holds one window with a
 * vertical layout; most tests put fields into it, find the inner editors by object name and
 * collect reported texts in a shared list. Layout, dialogs and animations finish in the event
 * loop, so events are drained or a condition is awaited before such results are checked. The tests
 * with several fields cover validation with focus and scrolling, and the column arithmetic of the
 * responsive grid.
 */
#include "widget_test_support.h"

#include "features/form_fields/check_form.h"
#include "features/form_fields/date_form.h"
#include "features/form_fields/dropdown_form.h"
#include "features/form_fields/field_frame.h"
#include "features/form_fields/form_operations.h"
#include "features/form_fields/multiple_items_form.h"
#include "features/form_fields/numeric_form.h"
#include "features/form_fields/responsive_form_fields.h"
#include "features/form_fields/text_form.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

// An unset QVariant converts to an empty string, so a drop-down with nothing chosen fails in the
// same way as a blank or all-space text. Returning std::nullopt means that the value is accepted.
std::optional<QString> requiredText(const QVariant &value)
{
    if (value.toString().trimmed().isEmpty())
        return QStringLiteral("required");
    return std::nullopt;
}

// GoogleTest builds a new fixture object for each test, so the window and the list of changes
// start fresh and no test sees the fields or texts of another.
class FormFieldsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window = makeWindow();
        // A layout constructed with a widget as its parent becomes that widget's layout, so
        // whatever is added to the column turns into a child of the window and is deleted with it.
        column = new QVBoxLayout(window.get());
    }

    // Hands the pointer back with its concrete type, so a test can create a field in place and
    // still call the methods of its class. The drained events let the field be laid out before the
    // first click or key reaches it.
    template <typename Field>
    Field *add(Field *field)
    {
        column->addWidget(field);
        field->show();
        drainEvents();
        return field;
    }

    // Searches the window's whole widget tree by object name; the tests pass the key from the
    // field's description. A key that matches no editor gives a null pointer.
    QLineEdit *lineEdit(const char *key) { return window->findChild<QLineEdit *>(QString::fromLatin1(key)); }

    std::unique_ptr<QWidget> window;
    QVBoxLayout *column = nullptr;
    // Texts reported through onChanged, oldest first, by the fields whose description appends
    // here. Calling last() needs a non-empty list, so it follows an action that must have reported
    // something.
    QStringList changes;
};

TEST_F(FormFieldsTest, AmountFieldRefusesWhatIsNotANonNegativeDecimal)
{
    auto *field = add(new NumericForm({.key = QStringLiteral("amount"), .label = QStringLiteral("credit_limit"),
                                       .onChanged = [this](const QString &t) { changes.append(t); },
                                       .isNumeric = true}));
    QLineEdit *edit = lineEdit("amount");
    ASSERT_NE(edit, nullptr);

    // Both texts are UTF-16 so that the table can hold Arabic-Indic and Persian digits beside the
    // ASCII ones.
    struct Case {
        const char16_t *typed;
        const char16_t *shown;
    };
    const Case cases[] = {
        {u"12.3.4", u"12.34"},            // the second point is refused, the 4 after it is kept
        {u"-5", u"5"},                     // the minus sign is refused
        {u"\u0663\u066B\u0665", u"3.5"},   // Arabic-Indic digits and decimal separator
        {u"\u06F1\u06F2,\u06F5", u"12.5"}, // Persian digits and a decimal comma
        {u"1a2", u"12"},                   // letters are refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        // Without this the new keys would join the previous case's text: "-5" typed after "12.34"
        // would end as "12.345".
        edit->clear();
        typeText(edit, QString::fromUtf16(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf16(c.shown));
        // The editor and the field's own getter must agree on the normalised text, so digits of
        // other scripts do not reach the owner's side either.
        EXPECT_EQ(field->text(), QString::fromUtf16(c.shown));
    }
    // The owner heard every accepted text, never a refused one.
    for (const QString &text : changes)
        EXPECT_FALSE(text.contains(QLatin1Char('-')) || text.count(QLatin1Char('.')) > 1) << text.toStdString();
    EXPECT_EQ(changes.last(), QStringLiteral("12"));

    // A pasted "12.3.4" or "-5" is refused as a whole; texts from the on-screen keyboard obey
    // the same rule.
    edit->setText(QStringLiteral("7"));
    for (const char *pasted : {"12.3.4", "-5"}) {
        // With the 7 selected, the insert would replace the whole text, so what gets judged is the
        // pasted string alone. Finding 7 afterwards shows that a refusal also restores the
        // selection it was about to replace.
        edit->selectAll();
        edit->insert(QString::fromLatin1(pasted));
        EXPECT_EQ(edit->text(), QStringLiteral("7")) << pasted;
    }
    // Setting the text from code passes the same check as a paste: two points make the whole
    // string unacceptable and the 7 stays.
    field->setText(QStringLiteral("12.3.4"));
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    // The characters are the Arabic-Indic 1 and 2, the Arabic decimal separator and the
    // Arabic-Indic 5, which are stored as "12.5".
    field->setText(QStringLiteral("\u0661\u0662\u066B\u0665"));
    EXPECT_EQ(field->text(), QStringLiteral("12.5"));
}

TEST_F(FormFieldsTest, PhoneFieldKeepsOnlyDigits)
{
    add(new NumericForm({.key = QStringLiteral("phone"), .label = QStringLiteral("phone_number"),
                         .onChanged = [this](const QString &t) { changes.append(t); }, .isNumeric = true},
                        /*isPhone=*/true));
    QLineEdit *edit = lineEdit("phone");
    // Traced through: the plus sign, the space, the hyphen and the letter are dropped, and the two
    // Arabic-Indic digits become 1 and 0. What remains is 2, 0, 1, 0, 1, 2, 3.
    typeText(edit, QStringLiteral("+20 \u0661\u0660-12a3"));
    EXPECT_EQ(edit->text(), QStringLiteral("2010123"));
    EXPECT_EQ(changes.last(), QStringLiteral("2010123"));
}

TEST_F(FormFieldsTest, NumericValidatorRunsOnEveryUserChange)
{
    auto *field = add(new NumericForm({.key = QStringLiteral("qty"), .label = QStringLiteral("credit_limit"),
                                       .onChanged = [](const QString &) {},
                                       .isNumeric = true,
                                       .validator = [](const QVariant &v) -> std::optional<QString> {
                                           if (v.toString().toDouble() > 100)
                                               return QStringLiteral("too much");
                                           return std::nullopt;
                                       }}));
    // The values judged on the way are 1, 15 and 150, and the last is the first above 100.
    typeText(lineEdit("qty"), QStringLiteral("150"));
    EXPECT_EQ(field->errorText(), QStringLiteral("too much"));
    // The helper label is looked up inside the field and not in the window, so a label of the same
    // name in another field could not be taken for it.
    auto *helper = field->findChild<QLabel *>(QStringLiteral("field-helper"));
    EXPECT_TRUE(helper->isVisible());
    EXPECT_EQ(helper->text(), QStringLiteral("too much"));
    EXPECT_TRUE(field->frame()->hasError());
    // Backspace turns 150 into 15, which the validator accepts. The error and its label must then
    // go without a separate call to validate.
    QTest::keyClick(lineEdit("qty"), Qt::Key_Backspace);
    EXPECT_FALSE(field->errorText().has_value());
    EXPECT_FALSE(helper->isVisible());
}

TEST_F(FormFieldsTest, TextFieldLabelInitialTextAndReadOnly)
{
    // The initial value is a double on purpose of the check below: the field has to turn any
    // QVariant it is given into text, here 12.5 into "12.5".
    auto *required = add(new TextForm({.key = QStringLiteral("first"), .label = QStringLiteral("first_name"),
                                       .onChanged = [this](const QString &t) { changes.append(t); },
                                       .initialValue = 12.5,
                                       .isRequired = true}));
    // The label is given as a translation key and comes out translated, with a star added because
    // the field is required.
    EXPECT_EQ(required->labelText(), QStringLiteral("First Name *"));
    EXPECT_EQ(required->frame()->label(), QStringLiteral("First Name *"));
    EXPECT_EQ(lineEdit("first")->text(), QStringLiteral("12.5"));
    EXPECT_EQ(lineEdit("first")->accessibleDescription(), QStringLiteral("Required"));
    typeText(lineEdit("first"), QStringLiteral("x"));
    EXPECT_EQ(changes.last(), QStringLiteral("12.5x"));

    // A read-only field cannot be typed into and shows the owner's newest value.
    BaseFormDescription d{.key = QStringLiteral("shown"), .label = QStringLiteral("last_name"),
                          .initialValue = QStringLiteral("one"), .readOnly = true};
    auto *readOnly = add(new TextForm(d));
    // The keys are sent as for an editable field, and the text must still be "one" afterwards.
    typeText(lineEdit("shown"), QStringLiteral("typed"));
    EXPECT_EQ(readOnly->text(), QStringLiteral("one"));
    d.initialValue = QStringLiteral("two");
    // The field takes its new value through this call; changing the local description alone would
    // have no effect on a widget that was built from it earlier.
    readOnly->updateDescription(d);
    drainEvents();
    EXPECT_EQ(readOnly->text(), QStringLiteral("two"));

    // An editable field keeps what the user typed when the owner updates it.
    BaseFormDescription e{.key = QStringLiteral("edit"), .label = QStringLiteral("last_name"), .initialValue = QStringLiteral("a")};
    auto *editable = add(new TextForm(e));
    typeText(lineEdit("edit"), QStringLiteral("bc"));
    e.initialValue = QStringLiteral("zzz");
    // This is the same update as for the read-only field, with the opposite result: "a" plus the
    // typed "bc" stays "abc" and the owner's "zzz" is not shown. Otherwise an owner that refreshes
    // its description while the user types would wipe the input.
    editable->updateDescription(e);
    drainEvents();
    EXPECT_EQ(editable->text(), QStringLiteral("abc"));
}

TEST_F(FormFieldsTest, TapOnAFieldAttachesTheOnScreenKeyboard)
{
    // Stands in for the keyboard service and records which layout was asked for and which widget
    // was handed over last, so the test can play the part of the keyboard's keys itself.
    struct FakeKeyboard : FieldKeyboard {
        void attachToNormalKeyboard(QWidget *input) override
        {
            layouts.append(QStringLiteral("normal"));
            attached = input;
        }
        void attachToNumericKeyboard(QWidget *input) override
        {
            layouts.append(QStringLiteral("numeric"));
            attached = input;
        }
        QStringList layouts;
        QWidget *attached = nullptr;
    };
    auto keyboard = std::make_shared<FakeKeyboard>();
    // The fake is registered under its interface type before the fields are built and tapped,
    // while the test keeps its own shared pointer to read the records.
    ServiceRegistry::instance().put<FieldKeyboard>(keyboard);

    add(new TextForm({.key = QStringLiteral("name"), .label = QStringLiteral("first_name"),
                      .onChanged = [this](const QString &t) { changes.append(t); }, .initialValue = QStringLiteral("old")}));
    auto *amount = add(new NumericForm({.key = QStringLiteral("amount"), .label = QStringLiteral("credit_limit"), .isNumeric = true}));
    add(new TextForm({.key = QStringLiteral("fixed"), .label = QStringLiteral("last_name"), .readOnly = true}));

    QTest::mouseClick(lineEdit("name"), Qt::LeftButton);
    // Comparing the whole list also proves that one tap attaches the keyboard once. Both checks
    // are fatal because the attached widget is used right after.
    ASSERT_EQ(keyboard->layouts, QStringList{QStringLiteral("normal")});
    ASSERT_EQ(keyboard->attached, lineEdit("name"));
    // The keyboard's keys edit the field's own text at its cursor.
    lineEdit("name")->setCursorPosition(3);
    // The cursor stands after the three letters of "old", so the inserted letter gives "oldN". The
    // owner must hear of it just as it hears of typed keys.
    keyboardEditingOf(keyboard->attached).insert(QStringLiteral("N"));
    EXPECT_EQ(lineEdit("name")->text(), QStringLiteral("oldN"));
    EXPECT_EQ(changes.last(), QStringLiteral("oldN"));

    QTest::mouseClick(lineEdit("amount"), Qt::LeftButton);
    EXPECT_EQ(keyboard->layouts.last(), QStringLiteral("numeric"));
    // The three characters arrive as one insertion and not as separate keys, and are still
    // normalised: Arabic-Indic 4, decimal separator, Arabic-Indic 2 become "4.2".
    keyboardEditingOf(keyboard->attached).insert(QStringLiteral("\u0664\u066B\u0662"));
    EXPECT_EQ(amount->text(), QStringLiteral("4.2"));

    QTest::mouseClick(lineEdit("fixed"), Qt::LeftButton);
    EXPECT_EQ(keyboard->layouts.size(), 2); // read-only fields ignore taps
}

TEST_F(FormFieldsTest, DropDownHandsTheChosenItemsTextAndValidatesIt)
{
    // Keeps the raw values the validator was called with, to tell them apart from the texts handed
    // to the owner.
    QList<QVariant> validated;
    auto *field = add(new DropdownForm(
        {.key = QStringLiteral("kind"), .label = QStringLiteral("customer_type"),
         .onChanged = [this](const QString &t) { changes.append(t); },
         .initialValue = QStringLiteral("business"),
         .validator = [&validated](const QVariant &v) -> std::optional<QString> {
             validated.append(v);
             // An invalid QVariant is how this validator recognises that no item is chosen.
             return v.isValid() ? std::nullopt : std::optional<QString>(QStringLiteral("required"));
         }},
        {QStringLiteral("individual"), QStringLiteral("business")},
        [](const QVariant &v) { return QStringLiteral("code-") + v.toString(); },
        [](const QVariant &v) { return translate(v.toString()); }));
    QComboBox *combo = window->findChild<QComboBox *>(QStringLiteral("kind"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Business"));
    // Each item has three faces: the raw value "business", the shown text "Business" from the
    // second function, and "code-business" from the first function, which is what the owner
    // receives.
    EXPECT_EQ(field->text(), QStringLiteral("code-business"));

    combo->setFocus();
    // A key press is used because QComboBox reports it as a user's choice; setting the index from
    // code would not emit its activated signal. The step goes from index 1 to index 0.
    QTest::keyClick(combo, Qt::Key_Up); // the user picks the item above
    EXPECT_EQ(combo->currentText(), QStringLiteral("Individual"));
    EXPECT_EQ(changes.last(), QStringLiteral("code-individual"));
    // The validator gets the raw item, not the "code-" text, so a validator can be written against
    // the item list.
    EXPECT_EQ(validated.last(), QVariant(QStringLiteral("individual")));
    EXPECT_TRUE(field->validate());
}

TEST_F(FormFieldsTest, DateFieldReportsOnlyPickedDates)
{
    auto *field = add(new DateForm({.key = QStringLiteral("dob"), .label = QStringLiteral("date_of_birth"),
                                    .onChanged = [this](const QString &t) { changes.append(t); }, .isDate = true}));
    typeText(lineEdit("dob"), QStringLiteral("1990"));
    EXPECT_EQ(field->text(), QStringLiteral("1990"));
    // Typed text stays in the editor but is not reported, because the owner is to receive dates
    // that came from the picker.
    EXPECT_TRUE(changes.isEmpty());

    // The current time is passed in, so the range can be checked against a fixed day; the hour
    // plays no part in the result. For 5 January 2026 the last date, 6480 days back, is 9 April
    // 2008, and the shown date lies between the first and the last.
    const auto range = DateForm::pickerRange(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    EXPECT_EQ(range.first, QDate(2026, 1, 5).addDays(-25200));
    EXPECT_EQ(range.last, QDate(2026, 1, 5).addDays(-6480));
    EXPECT_EQ(range.shown, QDate(2026, 1, 5).addDays(-10800));

    // A tap opens the picker on the shown date; OK reports the date and shows its medium form.
    QTest::mouseClick(lineEdit("dob"), Qt::LeftButton);
    QDialog *picker = waitForDialog(QStringLiteral("date-picker"));
    ASSERT_NE(picker, nullptr);
    auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("date-picker-calendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->maximumDate(), QDate::currentDate().addDays(-6480));
    // The date has to lie inside the calendar's range, since QCalendarWidget moves a date outside
    // it to the nearest limit.
    calendar->setSelectedDate(QDate(1995, 6, 5));
    clickButton(picker, QStringLiteral("date-picker-ok"));
    // The answer of the dialog reaches the field through the event loop, so the click alone is not
    // enough to check the report.
    ASSERT_TRUE(spinUntil([&] { return !changes.isEmpty(); }));
    // The report carries midnight as its time, and a list of exactly one entry shows that the
    // typed "1990" was not sent along.
    EXPECT_EQ(changes, QStringList{QStringLiteral("1995-06-05 00:00:00.000")});
    EXPECT_EQ(field->text(), QStringLiteral("Jun 5, 1995"));

    // Cancelling changes nothing.
    QTest::mouseClick(lineEdit("dob"), Qt::LeftButton);
    picker = waitForDialog(QStringLiteral("date-picker"));
    ASSERT_NE(picker, nullptr);
    clickButton(picker, QStringLiteral("date-picker-cancel"));
    drainEvents();
    // The count is still the one from the accepted pick, and the shown text is unchanged as well.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("Jun 5, 1995"));
}

TEST_F(FormFieldsTest, ValidateFocusesTheFirstInvalidFieldAndScrollsToIt)
{
    // A tall form in a scroll area: two valid fields, spacers, then an invalid drop-down and
    // an invalid text field.
    auto *scroll = new QScrollArea;
    // Lets the scroll area resize the form to its viewport, while the form's minimum height, made
    // large by the spacers, still forces it to scroll.
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->addWidget(new TextForm({.key = QStringLiteral("ok1"), .label = QStringLiteral("first_name"),
                                  .initialValue = QStringLiteral("x"), .validator = requiredText}));
    // This spacer pushes the invalid fields far down, so that focusing the first one needs real
    // scrolling. The one at the end leaves room below them, so the scroll range does not stop
    // short of the wanted position.
    rows->addSpacing(900);
    // Nothing is chosen at the start, which makes this the first invalid field in the form's
    // order.
    auto *kind = new DropdownForm({.key = QStringLiteral("kind"), .label = QStringLiteral("customer_type"),
                                   .validator = requiredText},
                                  {QStringLiteral("a")}, nullptr, nullptr);
    rows->addWidget(kind);
    auto *last = new TextForm({.key = QStringLiteral("last"), .label = QStringLiteral("last_name"), .validator = requiredText});
    rows->addWidget(last);
    rows->addSpacing(900);
    scroll->setWidget(form);
    drainEvents();

    EXPECT_FALSE(validateFormAndFocusFirstError(form));
    EXPECT_TRUE(window->findChild<QComboBox *>(QStringLiteral("kind"))->hasFocus());
    EXPECT_EQ(kind->errorText(), QStringLiteral("required"));
    EXPECT_EQ(last->errorText(), QStringLiteral("required")); // every field shows its error
    // After the 150 ms animation the field stands 0.2 of the viewport from the top.
    QScrollBar *bar = scroll->verticalScrollBar();
    // For example, a field at y 980 in a viewport 400 high should bring the bar to 980 - 80 = 900.
    // The bounds cover a target outside the bar's range, where the bar stops at its end.
    const int expected = qBound(0, kind->mapTo(form, QPoint(0, 0)).y() - qRound(scroll->viewport()->height() * 0.2),
                                bar->maximum());
    ASSERT_TRUE(spinUntil([&] { return bar->value() == expected; }, 2000)) << bar->value() << " vs " << expected;

    // A valid form answers true and moves no focus.
    lineEdit("ok1")->setFocus();
    // Both errors are cured while the focus rests on a valid field, so a validation that moved the
    // focus would be noticed.
    kind->choose(0);
    last->setText(QStringLiteral("Nasser"));
    EXPECT_TRUE(validateFormAndFocusFirstError(form));
    EXPECT_TRUE(lineEdit("ok1")->hasFocus());
    EXPECT_FALSE(kind->errorText().has_value());
}

TEST_F(FormFieldsTest, ResponsiveColumns)
{
    struct Case {
        int width;
        int children;
        int columns;
        double each;
    };
    // The number of columns is limited by the width and by the number of fields, and 16 pixels lie
    // between columns. Three columns in 1000 lose two gaps, 1000 - 32; two columns give (1000 -
    // 16) / 2 = 492, and in 560 they give 272. A single column takes the full width.
    const Case cases[] = {
        {1000, 5, 3, (1000 - 32) / 3.0},
        {1000, 2, 2, 492},
        {200, 3, 1, 200},
        {560, 4, 2, 272},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ResponsiveFormLayout::columnsFor(c.width, c.children), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(ResponsiveFormLayout::fieldWidth(c.width, c.columns), c.each) << c.width;
    }

    // On screen: 2 fields in 1000 pixels stand side by side, 492 wide, 16 apart; right to left
    // the first stands at the right.
    auto *grid = new ResponsiveFormFields({new TextForm({.label = QStringLiteral("a")}), new TextForm({.label = QStringLiteral("b")})});
    column->addWidget(grid);
    grid->setFixedWidth(1000);
    drainEvents();
    const QList<QWidget *> fields = grid->fields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->geometry().width(), 492);
    EXPECT_EQ(fields[1]->geometry().x(), 492 + 16);
    // Mirrored, the first field moves to x 508, where the second one stood before.
    grid->setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    EXPECT_EQ(fields[0]->geometry().x(), 492 + 16);

    // An empty grid takes no space.
    ResponsiveFormFields empty;
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

// A form of four fields in a scrolling area 600 wide stands in two columns of two rows: the
// grid hints that height, and the scrolled form ends under its last row instead of being as
// tall as the four fields stacked one per row.
TEST_F(FormFieldsTest, ResponsiveGridIsAsTallAsTheRowsItUses)
{
    constexpr int kWidth = 600;
    constexpr int kMargin = 20;
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    // Without a frame, and with the vertical bar permanently shown, the viewport's width is the
    // scroll area's width minus the bar. The test relies on this to give the grid exactly 600
    // pixels.
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    QList<QWidget *> fields;
    for (const char *label : {"a", "b", "c", "d"})
        fields.append(new TextForm({.label = QString::fromLatin1(label)}));
    auto *grid = new ResponsiveFormFields(fields);
    rows->addWidget(grid);
    // The stretch takes up spare height, so a grid taller than its rows could not be blamed on the
    // form handing it extra space.
    rows->addStretch(1);
    scroll.setWidget(form);
    // Shorter than the form, so it scrolls and shows how tall it is.
    scroll.resize(kWidth + 2 * kMargin + scroll.verticalScrollBar()->sizeHint().width(), 60);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    drainEvents();

    ASSERT_EQ(grid->width(), kWidth);
    ASSERT_EQ(ResponsiveFormLayout::columnsFor(kWidth, 4), 2);
    // The height comes from the field's own hint, so the expected values hold for whatever font
    // and style the test runs with.
    const int field = fields[0]->sizeHint().height();
    // Four fields in two columns make two rows with one gap between them; stacked in one column
    // they make four rows with three gaps.
    const int twoRows = 2 * field + ResponsiveFormLayout::kRowGap;
    const int stacked = 4 * field + 3 * ResponsiveFormLayout::kRowGap;
    EXPECT_EQ(grid->heightForWidth(kWidth), twoRows);
    EXPECT_EQ(grid->minimumSizeHint().height(), twoRows);
    EXPECT_EQ(grid->layout()->sizeHint().height(), twoRows);
    EXPECT_EQ(grid->height(), twoRows);
    // QRect::bottom() is the last row inside the rectangle, hence the 1 taken off.
    EXPECT_EQ(fields[3]->geometry().bottom(), twoRows - 1);
    EXPECT_EQ(form->height(), twoRows + 2 * kMargin) << "stacked: " << stacked + 2 * kMargin;

    // Narrowed to one column, the grid and the form grow to the four rows.
    scroll.resize(ResponsiveFormLayout::kColumnWidth + 2 * kMargin + scroll.verticalScrollBar()->sizeHint().width(), 60);
    drainEvents();
    // Checked first, because the heights below mean something only if the narrower width really
    // leaves one column.
    ASSERT_EQ(ResponsiveFormLayout::columnsFor(grid->width(), 4), 1);
    EXPECT_EQ(grid->height(), stacked);
    EXPECT_EQ(grid->minimumSizeHint().height(), stacked);
    EXPECT_EQ(form->height(), stacked + 2 * kMargin);
}

TEST_F(FormFieldsTest, MultipleItemsAndSwitchHandTheirValuesToTheOwner)
{
    QStringList values;
    // The first function gives the text to show and the second the text to report, here in lower
    // case. "Port" is chosen from the start, and the last argument names the combo box.
    auto *multi = add(new MultipleItemsForm(QStringLiteral("Branches"), {QStringLiteral("Main"), QStringLiteral("Port")},
                                            [](const QVariant &v) { return v.toString(); },
                                            [](const QVariant &v) { return v.toString().toLower(); },
                                            [&values](const QString &v) { values.append(v); }, {QStringLiteral("Port")},
                                            QStringLiteral("branches")));
    QComboBox *combo = window->findChild<QComboBox *>(QStringLiteral("branches"));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    // One entry in the list means that the item chosen at the start was not reported, only the new
    // pick.
    EXPECT_EQ(values, QStringList{QStringLiteral("main")});
    QToolButton *remove = multi->chipRemoveButton(QStringLiteral("port"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Removing a chip calls the same callback as adding one, with the value of the removed item.
    EXPECT_EQ(values.last(), QStringLiteral("port"));

    QList<bool> flags;
    auto *check = add(new CheckForm(QStringLiteral("print_receipt"), false, [&flags](bool v) { flags.append(v); },
                                    QStringLiteral("auto_print")));
    QTest::mouseClick(check->switchButton(), Qt::LeftButton);
    // The switch starts off, so one click must report true, and report it once.
    EXPECT_EQ(flags, QList<bool>{true});
}

TEST_F(FormFieldsTest, DiscardQuestion)
{
    struct Case {
        const char *how;
        bool expected;
    };
    // Except for "escape", each entry is the object name of the button to click. Closing with the
    // key has to count as keeping the changes.
    for (const Case &c : {Case{"discard_changes_confirm", true}, Case{"discard_changes_keep", false}, Case{"escape", false}}) {
        SCOPED_TRACE(c.how);
        // The question is a coroutine: it opens the dialog and waits, so the task is held here
        // while the test answers and is run to its result at the end.
        auto task = confirmDiscardChanges(window.get());
        QDialog *dialog = waitForDialog(QStringLiteral("discard_changes_dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *keep = dialog->findChild<QPushButton *>(QStringLiteral("discard_changes_keep"));
        EXPECT_EQ(dialog->focusWidget(), keep); // the safe button has the focus
        EXPECT_GE(keep->width(), 64);
        EXPECT_GE(keep->height(), 48);
        if (QString::fromLatin1(c.how) == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickButton(dialog, QString::fromLatin1(c.how));
        EXPECT_EQ(runTask(std::move(task)), c.expected);
    }
}

} // namespace
} // namespace quillomar::test
