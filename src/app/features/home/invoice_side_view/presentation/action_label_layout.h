#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillomar {

// Measures text for the label layout; tests hand in one with fixed widths.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The width of the text laid out on one line.
    virtual double widthOf(const QString &text, const QFont &font, Qt::LayoutDirection direction) const = 0;
    // The number of lines (at least 1) of the text laid out centred, wrapping at word breaks,
    // within the width.
    virtual int linesOf(const QString &text, const QFont &font, double width, Qt::LayoutDirection direction) const = 0;
};

// Measures with the font's own metrics (QTextLayout).
class FontTextMeasurer final : public TextMeasurer {
public:
    double widthOf(const QString &text, const QFont &font, Qt::LayoutDirection direction) const override;
    int linesOf(const QString &text, const QFont &font, double width, Qt::LayoutDirection direction) const override;
};

// One layout for a whole group of checkout buttons: icon beside or above the label, how much
// the label font shrinks, how many lines a label may take and how high every button is, so
// that the buttons look alike and no word is ever broken.
struct ActionLabelLayout {
    static constexpr double kMinHeight = 52.0;
    static constexpr double kDefaultFontSize = 14.0;

    bool stacked = false;
    double scale = 1.0;
    double height = kMinHeight;
    int maxLines = 1;

    bool operator==(const ActionLabelLayout &) const = default;

    // The layout of the labels on buttons of buttonWidth. textScale is the user's text size
    // factor (1: none).
    static ActionLabelLayout resolve(const QStringList &labels, const QFont &baseStyle, Qt::LayoutDirection direction,
                                     double textScale, double buttonWidth, const TextMeasurer &measurer);
    static ActionLabelLayout resolve(const QStringList &labels, const QFont &baseStyle, Qt::LayoutDirection direction,
                                     double textScale, double buttonWidth);
    // The base label style: the theme's large label style of the raised buttons.
    static QFont labelStyleOf();
    // The font size of a style (kDefaultFontSize when it sets none).
    static double fontSizeOf(const QFont &font);
};

} // namespace quillomar
