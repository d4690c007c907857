#include "features/home/invoice_side_view/presentation/action_label_layout.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace quillomar::test {
namespace {

// Every character is as wide as half the font's pixel size; lines wrap greedily at blanks.
class HalfEmMeasurer final : public TextMeasurer {
public:
    double widthOf(const QString &text, const QFont &font, Qt::LayoutDirection) const override
    {
        return text.size() * font.pixelSize() * 0.5;
    }
    int linesOf(const QString &text, const QFont &font, double width, Qt::LayoutDirection direction) const override
    {
        int lines = 1;
        double used = 0;
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const double w = widthOf(word, font, direction);
            const double gap = used > 0 ? font.pixelSize() * 0.5 : 0;
            if (used > 0 && used + gap + w > width) {
                ++lines;
                used = w;
            } else {
                used += gap + w;
            }
        }
        return lines;
    }
};

QFont fourteen()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

ActionLabelLayout layoutOf(const QStringList &labels, double width, double textScale = 1.0)
{
    return ActionLabelLayout::resolve(labels, fourteen(), Qt::LeftToRight, textScale, width, HalfEmMeasurer());
}

// A word of n characters is 7n wide at 14 px.
QString word(int characters)
{
    return QString(characters, QLatin1Char('w'));
}

TEST(ActionLabelLayoutTest, ResolvesAGroupFromItsWidestWord)
{
    // Button 135 (two columns at 280): inner width 111, label width 83.
    struct Case {
        const char *name;
        QStringList labels;
        double width;
        bool stacked;
        double scale;
        int maxLines;
        double height;
    };
    const Case cases[] = {
        {"fits beside the icon", {QStringLiteral("Cash"), QStringLiteral("Card")}, 135, false, 1.0, 1, 52},
        {"no labels", {}, 135, false, 1.0, 1, 52},
        {"blank labels", {QStringLiteral("   "), QString()}, 135, false, 1.0, 1, 52},
        // 12 characters = 84 > 83 but <= 111: stacked, full size; 24 (icon and gap) + 16.8 + 20.
        {"a word just too wide stacks", {word(12)}, 135, true, 1.0, 1, 63},
        // 32 characters = 224 = 2 x 111 + 2: 111 / 224 x 0.97 = 0.48 is raised to 0.5.
        {"a word twice the inner width halves", {word(32) + QStringLiteral(" ") + word(32)}, 135, true, 0.5, 2, 63},
        // At the full width 280 (several payments): label width 228 holds every word.
        {"full width", {QStringLiteral("Multiple payment")}, 280, false, 1.0, 1, 52},
        // One column at 279: button 279, the same label stays beside its icon on one line.
        {"one column", {QStringLiteral("Multiple payment")}, 279, false, 1.0, 1, 52},
        // Three lines of short words at label width 83 (11 characters a line).
        {"wrapping label", {QStringLiteral("aaaa bbbb cccc dddd eeee ffff")}, 135, false, 1.0, 3, 73},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ActionLabelLayout layout = layoutOf(c.labels, c.width);
        EXPECT_EQ(layout.stacked, c.stacked);
        EXPECT_NEAR(layout.scale, c.scale, 1e-9);
        EXPECT_EQ(layout.maxLines, c.maxLines);
        EXPECT_DOUBLE_EQ(layout.height, c.height);
    }
}

TEST(ActionLabelLayoutTest, LargerTextRaisesEveryButtonOfTheGroupAlike)
{
    const QStringList labels{QStringLiteral("Cash"), QStringLiteral("Quotation")};
    const ActionLabelLayout normal = layoutOf(labels, 135);
    const ActionLabelLayout large = layoutOf(labels, 135, 2.0);
    EXPECT_DOUBLE_EQ(normal.height, 52);
    EXPECT_GT(large.height, normal.height);
    // Scaled 2x, "Quotation" (9 x 14 = 126) no longer fits beside the icon.
    EXPECT_TRUE(large.stacked);
}

} // namespace
} // namespace quillomar::test
