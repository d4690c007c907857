#pragma once

#include "styles/app_theme.h"

#include <QColor>
#include <QString>

class QFont;
class QWidget;

namespace quillomar {

// The colour roles the shared controls (dialogs, form fields, pagination) paint with: those of
// the theme in use.
using WidgetColors = ColorScheme;

// Sizes shared by the controls, in device-independent pixels.
namespace widget_metrics {
inline constexpr int kMinTapTarget = 48;
inline constexpr int kIconSize = 24;
inline constexpr int kButtonRadius = 12;
inline constexpr int kDialogRadius = 20;
inline constexpr int kChipRadius = 10;
inline constexpr int kFieldRadius = 4;
inline constexpr int kFieldPaddingH = 16;
inline constexpr int kFieldPaddingV = 14;
inline constexpr int kButtonPaddingH = 20;
inline constexpr int kButtonPaddingV = 12;
inline constexpr int kTextButtonPaddingH = 16;
inline constexpr int kTextButtonPaddingV = 12;
inline constexpr int kDialogPadding = 24;
inline constexpr int kDialogMinWidth = 280;
inline constexpr int kDialogMaxWidth = 560;
// Type sizes (pixel sizes).
inline constexpr int kBody = 14;
inline constexpr int kBodyLarge = 16;
inline constexpr int kBodySmall = 12;
inline constexpr int kLabel = 14;
inline constexpr int kHeadline = 24;
inline constexpr int kBoldWeight = 700;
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
};

} // namespace quillomar
