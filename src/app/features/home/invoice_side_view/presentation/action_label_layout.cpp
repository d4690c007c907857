/*
 * Finds one layout that suits a whole group of button labels. resolve measures the widest single
 * word, puts the icon above the label if that word does not fit beside it, and shrinks the font if
 * it still does not fit. With that font it counts the lines of the longest label and derives the
 * common height. The measuring goes through a TextMeasurer, so the arithmetic does not depend on
 * real fonts.
 */
#include "features/home/invoice_side_view/presentation/action_label_layout.h"

#include "styles/theme_controller.h"

#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

// Padding 12 on both sides, a 20 icon and an 8 gap beside the label.
constexpr double kInnerPadding = 24.0;
constexpr double kIconAndGap = 20.0 + 8.0;

QFont sized(const QFont &base, double pixelSize)
{
    QFont font = base;
    // Pixel sizes are whole and must be above zero: 15.4 becomes 15, and anything that would round
    // to 0 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

} // namespace

double FontTextMeasurer::widthOf(const QString &text, const QFont &font, Qt::LayoutDirection direction) const
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setNumColumns(int(text.size()));
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

int FontTextMeasurer::linesOf(const QString &text, const QFont &font, double width, Qt::LayoutDirection direction) const
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width can come in as zero or negative when the button is narrower than its padding
        // and icon.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

double ActionLabelLayout::fontSizeOf(const QFont &font)
{
    // A QFont set in points reports a pixel size of -1 and the other way round, so the first
    // positive value is the one that was set.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return kDefaultFontSize;
}

QFont ActionLabelLayout::labelStyleOf()
{
    QFont font = currentTheme().font;
    font.setPixelSize(int(kDefaultFontSize));
    font.setWeight(QFont::Medium);
    return font;
}

ActionLabelLayout ActionLabelLayout::resolve(const QStringList &labels, const QFont &baseStyle,
                                             Qt::LayoutDirection direction, double textScale, double buttonWidth)
{
    return resolve(labels, baseStyle, direction, textScale, buttonWidth, FontTextMeasurer());
}

ActionLabelLayout ActionLabelLayout::resolve(const QStringList &labels, const QFont &baseStyle,
                                             Qt::LayoutDirection direction, double textScale, double buttonWidth,
                                             const TextMeasurer &measurer)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const double baseSize = fontSizeOf(baseStyle);
    const QFont measuring = sized(baseStyle, baseSize * textScale);

    double widest = 0;
    // Labels wrap between words, so only the widest word decides whether a label fits.
    for (const QString &label : labels)
        for (const QString &word : label.trimmed().split(space, Qt::SkipEmptyParts))
            widest = std::max(widest, measurer.widthOf(word, measuring, direction));

    ActionLabelLayout layout;
    const double inner = buttonWidth - kInnerPadding;
    double labelWidth = inner - kIconAndGap;
    layout.stacked = widest > labelWidth;
    if (layout.stacked)
        labelWidth = inner;
    // At a button width of 120 there are 68 beside the icon and 96 below it. A word of 80 is
    // stacked at full size; a word of 120 is stacked and scaled to 96 / 120 x 0.97 = 0.776. The
    // 0.97 leaves a little room, and the scale stops at one half.
    if (widest > labelWidth && widest > 0)
        layout.scale = std::max(0.5, labelWidth / widest * 0.97);

    const double fontSize = baseSize * layout.scale;
    const QFont laidOut = sized(baseStyle, fontSize * textScale);
    int lines = 1;
    for (const QString &label : labels)
        lines = std::max(lines, measurer.linesOf(label, laidOut, labelWidth, direction));
    layout.maxLines = lines;

    double content = lines * (fontSize * textScale) * 1.2;
    // Stacked, the icon (20) and the gap (4) add to the text; side by side, the taller of text and
    // icon counts. The 20 added next is the button's top and bottom margin. Two stacked lines at
    // size 14 give 33.6 + 24 + 20 = 77.6, so a height of 80; one line beside the icon gives 42 and
    // is raised to 52.
    content = layout.stacked ? content + 24.0 : std::max(content, 20.0);
    layout.height = std::max(kMinHeight, std::ceil(content + 20.0) + 2.0);
    return layout;
}

} // namespace quillomar
