/*
 * Checks that numbers typed with Arabic-Indic, Persian or ASCII digits end up as plain ASCII
 * decimals, at three levels. The string functions come first: one swaps digits and keeps the
 * length, the other also drops blanks, marks and thousands separators. The formatter tests hand
 * over an old and a new editing value and expect either the cleaned new value, with its offsets
 * moved along, or the old one when the edit is refused. The last tests send key events to a real
 * QLineEdit, where each key builds on the text and cursor the earlier ones left.
 */
#include "utils/digit_normalization.h"
#include "utils/decimal_input_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quillomar {
namespace {

TEST(AsciiDigits, ChangesDigitsAndTheArabicDecimalSeparatorOnly)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"١٢٣٫٤٥", "123.45"},
        {"۱۲,۵", "12,5"},                // the comma stays
        {"١٬٢٣٤", "1٬234"},              // the thousands separator stays
        {"٠١٢٣٤٥٦٧٨٩", "0123456789"},
        {"۰۱۲۳۴۵۶۷۸۹", "0123456789"},
        {"\u200F5 ٣", "\u200F5 3"},      // marks and blanks stay
        {"SKU-٤٢a", "SKU-42a"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = QString::fromUtf8(c.input);
        const QString out = asciiDigits(input);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
        // One code unit comes out for each that goes in, so an offset into the input still points
        // at the same place in the output.
        EXPECT_EQ(out.size(), input.size());
    }
}

// Unlike asciiDigits this may shorten the text: "١٬٢٣٤" has five units and gives the four of
// "1234". Text that is no number, such as "abc", passes through, so refusing it is left to the
// formatter.
TEST(NormalizeDigits, NormalisesNumbersFully)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"۱۲,۵", "12.5"},
        {"١٬٢٣٤", "1234"},
        {" 12 ", "12"},
        {"\u200F5", "5"},
        {"\u200E\u061C7\u200F", "7"},
        {"1,234.50", "1.234.50"},        // the comma is always a decimal separator
        {"٣٫٥", "3.5"},
        {"\u00A01\u20092\u3000\uFEFF3\t4\n\r\u2028\u2029\u202F\u205F\u1680\u0085", "1234"},
        {"\u200B1", "\u200B1"},          // a zero-width space is no white space here
        {"abc", "abc"},
        {"-5", "-5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalizeDigits(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
    // An empty result means the unit is dropped. The range ends at 0x200A because the next unit,
    // the zero-width space 0x200B, has to be kept, as the table above shows.
    for (char16_t unit = 0x2000; unit <= 0x200A; ++unit)
        EXPECT_FALSE(normalizeUnit(unit).has_value()) << int(unit);
    for (char16_t unit = 0x09; unit <= 0x0D; ++unit)
        EXPECT_FALSE(normalizeUnit(unit).has_value()) << int(unit);
    EXPECT_EQ(normalizeUnit(u'x'), QChar(u'x'));
}

TextEditingValue typed(const QString &text, int cursor)
{
    return {text, TextSelection::collapsed(cursor), TextRange::empty()};
}

TEST(NormalizedDecimalFormatter, AcceptsNormalisesOrRefusesEdits)
{
    struct Case {
        // No value means any number of decimals, while 0 forbids the point itself: "12." is
        // refused there although no decimal follows it.
        std::optional<int> maxDecimals;
        bool digitsOnly;
        const char *typedText;
        int cursor;
        // Null and "" are different outcomes: "abc" is refused in a decimal field, but in a
        // digits-only field it is accepted as an empty text.
        const char *expected;  // null: refused
        int expectedCursor;
    };
    const std::vector<Case> cases{
        {2, false, "12.34", 5, "12.34", 5},
        {2, false, "12.345", 6, nullptr, 0},
        {2, false, ".", 1, ".", 1},
        {2, false, "", 0, "", 0},
        {std::nullopt, false, "12.3.4", 6, nullptr, 0},
        {std::nullopt, false, "-5", 2, nullptr, 0},
        {std::nullopt, false, "abc", 3, nullptr, 0},
        {std::nullopt, false, "1,234.50", 8, nullptr, 0},  // two points after normalising
        {std::nullopt, false, "٣٫٥", 3, "3.5", 3},
        {std::nullopt, false, "1,5", 3, "1.5", 3},
        {std::nullopt, false, "12.123456", 9, "12.123456", 9},
        {std::nullopt, false, "١ ٢٣", 2, "123", 1},       // cursor after the blank
        {std::nullopt, false, "١ ٢٣", 1, "123", 1},       // cursor before the blank
        {std::nullopt, false, "\u200F5", 2, "5", 1},
        {std::nullopt, false, "٥", 9, "5", 1},            // an offset past the end is clamped
        {std::nullopt, false, "١", -1, "1", -1},          // no selection stays no selection
        {0, false, "12", 2, "12", 2},
        {0, false, "12.", 3, nullptr, 0},
        {std::nullopt, true, "12.5", 4, "125", 3},
        {std::nullopt, true, "1 234", 5, "1234", 4},
        {std::nullopt, true, "abc", 3, "", 0},
        {std::nullopt, true, "-٥", 2, "5", 1},
        {2, true, "1.234", 5, "1234", 4},                 // digits only skips the pattern
        {std::nullopt, true, "১২", 2, "", 0},             // Bengali digits are no ASCII digits
    };
    // No case expects "7" as its result, so a refused edit cannot be mistaken for an accepted one.
    const TextEditingValue old = typed(QStringLiteral("7"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typedText) + " max " + (c.maxDecimals ? std::to_string(*c.maxDecimals) : "none")
                     + (c.digitsOnly ? " digits-only" : ""));
        const NormalizedDecimalFormatter formatter(c.maxDecimals, c.digitsOnly);
        const TextEditingValue result = formatter.formatEditUpdate(old, typed(QString::fromUtf8(c.typedText), c.cursor));
        // The whole old value is compared, selection and composing range included. The checks
        // below are skipped because there is no expected text to convert.
        if (!c.expected) {
            EXPECT_EQ(result, old) << "refused: the old value stays";
            continue;
        }
        EXPECT_EQ(result.text, QString::fromUtf8(c.expected));
        EXPECT_EQ(result.selection, TextSelection::collapsed(c.expectedCursor));
    }
}

TEST(NormalizedDecimalFormatter, MapsSelectionsAndComposingRanges)
{
    const NormalizedDecimalFormatter formatter;
    const TextEditingValue old = typed(QString(), 0);

    // A selection keeps its direction; both ends move over the dropped blank.
    TextEditingValue edit{QStringLiteral("1 2,5"), {4, 0}, {0, 4}};
    // Offset 4 in "1 2,5" has four units before it, of which the blank is dropped, so it becomes
    // 3; offset 0 stays 0.
    TextEditingValue result = formatter.formatEditUpdate(old, edit);
    EXPECT_EQ(result.text, QStringLiteral("12.5"));
    EXPECT_EQ(result.selection, (TextSelection{3, 0}));
    EXPECT_EQ(result.composing, (TextRange{0, 3}));

    // A collapsed composing range becomes the empty range.
    edit = {QStringLiteral("١٢"), {2, 2}, {1, 1}};
    result = formatter.formatEditUpdate(old, edit);
    EXPECT_EQ(result.composing, TextRange::empty());
    // A selection with a negative end is left as it is.
    edit = {QStringLiteral("١٢"), {-1, 2}, {-1, 1}};
    result = formatter.formatEditUpdate(old, edit);
    EXPECT_EQ(result.selection, (TextSelection{-1, 2}));
    EXPECT_EQ(result.composing, TextRange::empty());

    // Text that needs no change comes back exactly as given.
    edit = {QStringLiteral("12"), {1, 1}, {2, 2}};
    // The collapsed composing range {2, 2} also survives, unlike {1, 1} above, whose text had
    // digits to change.
    EXPECT_EQ(formatter.formatEditUpdate(old, edit), edit);
}

TEST(NormalizedDecimalFormatter, PatternsFollowTheDecimalLimit)
{
    // Digits are optional on both sides of the point, so that half-typed numbers such as "", "."
    // and "12." are accepted on the way to a full one.
    EXPECT_EQ(NormalizedDecimalFormatter().pattern(), QStringLiteral("^\\d*(\\.\\d*)?$"));
    EXPECT_EQ(NormalizedDecimalFormatter(0).pattern(), QStringLiteral("^\\d*$"));
    EXPECT_EQ(NormalizedDecimalFormatter(2).pattern(), QStringLiteral("^\\d*(\\.\\d{0,2})?$"));

    const NonNegativeDecimalFormatter nonNegative(2);
    // The calls go through a reference to the base type, so the minus sign must be refused even
    // where the caller knows nothing of the derived class.
    const NormalizedDecimalFormatter &base = nonNegative;
    EXPECT_EQ(base.formatEditUpdate(typed("1", 1), typed("-1", 2)).text, QStringLiteral("1"));
    EXPECT_EQ(base.formatEditUpdate(typed("1", 1), typed("۱٫۵", 3)).text, QStringLiteral("1.5"));
}

// Types text into a widget as a keyboard with that layout would, one character per key press.
void typeInto(QWidget *widget, const QString &text)
{
    // The key code is 0, so the character travels only in the event's text. sendEvent delivers
    // before it returns, which lets the events live on the stack and the tests read the widget
    // right after.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

TEST(DecimalInputFilter, NormalisesTypingInALineEditAndRefusesBadKeys)
{
    QLineEdit edit;
    installDecimalInputFilter(&edit, NormalizedDecimalFormatter(2));
    typeInto(&edit, QStringLiteral("٣٫٥"));
    EXPECT_EQ(edit.text(), QStringLiteral("3.5"));
    EXPECT_EQ(edit.cursorPosition(), 3);

    typeInto(&edit, QStringLiteral(".-a"));
    EXPECT_EQ(edit.text(), QStringLiteral("3.5")) << "a second point, a minus sign and a letter are refused";
    // "3.5" has room for one more decimal, so "3.57" is reached here and the next digit at the end
    // breaks the limit of two.
    typeInto(&edit, QStringLiteral("٧"));
    EXPECT_EQ(edit.text(), QStringLiteral("3.57"));
    typeInto(&edit, QStringLiteral("1"));
    EXPECT_EQ(edit.text(), QStringLiteral("3.57")) << "a third decimal is refused";

    // Position 1 lies between "3" and the point. A digit added there belongs to the whole part, so
    // it is accepted although both decimals are used up.
    edit.setCursorPosition(1);
    typeInto(&edit, QStringLiteral("۲"));
    EXPECT_EQ(edit.text(), QStringLiteral("32.57"));
    EXPECT_EQ(edit.cursorPosition(), 2) << "the cursor stays after the typed digit";
    EXPECT_TRUE(edit.hasAcceptableInput());

    edit.clear();
    // The text arrives in one call instead of key by key: of its four units the mark and the
    // thousands separator go, which leaves "12".
    edit.insert(QStringLiteral("\u200F١٬٢"));  // pasted text
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
}

TEST(DecimalInputFilter, DigitsOnlyFieldsDropEverythingElse)
{
    QLineEdit edit;
    installDecimalInputFilter(&edit, NormalizedDecimalFormatter(std::nullopt, true));
    // Six keys are sent and three survive. The Arabic digit at the end shows that dropped keys do
    // not stop later ones from being accepted.
    typeInto(&edit, QStringLiteral("1 2a.٣"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_EQ(edit.cursorPosition(), 3);
}

} // namespace
} // namespace quillomar
