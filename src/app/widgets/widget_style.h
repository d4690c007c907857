#pragma once

#include "styles/app_theme.h"

#include <QColor>
#include <QString>

class QFont;
class QFrame;
class QWidget;

class QLabel;
class QScrollArea;

namespace quillomar {

// The colour roles the shared controls (dialogs, form fields, pagination) paint with: those of
// the theme in use.
using WidgetColors = ColorScheme;

// Sizes shared by the controls, in device-independent pixels: the theme's, plus the few that
// only these controls have.
namespace widget_metrics {
inline constexpr int kMinTapTarget = theme::metrics::kMinTapTarget;
inline constexpr int kIconSize = theme::metrics::kIconSize;
inline constexpr int kButtonRadius = theme::radius::kButton;
inline constexpr int kDialogRadius = theme::radius::kDialog;
inline constexpr int kChipRadius = theme::radius::kChip;
inline constexpr int kFieldRadius = 4; // the form fields' own thin outline
inline constexpr int kFieldPaddingH = theme::metrics::kTextFieldPaddingH;
inline constexpr int kFieldPaddingV = theme::metrics::kTextFieldPaddingV;
inline constexpr int kButtonPaddingH = theme::metrics::kButtonPaddingH;
inline constexpr int kButtonPaddingV = theme::metrics::kButtonPaddingV;
inline constexpr int kTextButtonPaddingH = theme::metrics::kTextButtonPaddingH;
inline constexpr int kTextButtonPaddingV = theme::metrics::kTextButtonPaddingV;
inline constexpr int kDialogPadding = 24;
inline constexpr int kDialogMinWidth = 280;
inline constexpr int kDialogMaxWidth = 560;
// Type sizes (pixel sizes).
inline constexpr int kBody = theme::type::kBody;
inline constexpr int kBodyLarge = 16;
inline constexpr int kBodySmall = theme::type::kBodySmall;
inline constexpr int kLabel = theme::type::kLabel;
inline constexpr int kHeadline = theme::type::kHeadline;
inline constexpr int kBoldWeight = theme::type::kBoldWeight;
} // namespace widget_metrics

class WidgetStyle {
public:
    WidgetStyle() = delete;

    // The colours of the theme in use (see currentTheme). Controls that bake them into style
    // sheets restyle with followTheme.
    static const WidgetColors &colors();

    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor &colour);
    // The colour with its alpha multiplied by opacity.
    static QColor withOpacity(const QColor &colour, double opacity);

    // The application font at a pixel size and weight (the families stay the theme's).
    static QFont font(int pixelSize, int weight = 400);
    static void setFont(QWidget *widget, int pixelSize, int weight = 400);
    // A label showing text in the application font at that size and weight.
    static QLabel *label(const QString &text, int pixelSize, int weight, QWidget *parent = nullptr);
    // The widget's text in the colour (a style sheet, because the application's style sheet
    // colours labels over any palette); with clearBackground, nothing painted behind it.
    static void setTextColour(QWidget *widget, const QColor &colour, bool clearBackground = false);
    // The same colour through the widget's palette: far cheaper than a style sheet of its own
    // where many labels are made at once, for a widget that no style sheet rule gives a colour.
    static void setTextPalette(QWidget *widget, const QColor &colour);
    // A drop-down menu of the theme in use: its surface, outline, tall rows and the selected
    // row's tint. Call again when the theme changes.
    static void styleMenu(QWidget *menu);
    // A one-pixel rule in the theme's outline-variant colour, following theme changes.
    static QFrame *divider(QWidget *parent = nullptr);
    // The scroll area, its viewport and its content show what lies behind them; the scroll bars
    // keep their own look.
    static void makeTransparent(QScrollArea *scroll);
    // A strip that scrolls sideways is as tall as its content, plus its scroll bar while the
    // content is wider than the strip, so that the bar never covers the content. Follows the
    // content's and the strip's later changes (style polish, language, resizes).
    static void fitHeightToContent(QScrollArea *strip);
};

} // namespace quillomar
