#pragma once

#include "styles/theme_constants.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <cstddef>

class QWidget;

namespace quillomar {

enum class Brightness { light, dark };

// "light" or "dark".
QString brightnessName(Brightness brightness);

// `over` laid on `base` at `amount` (0 to 1), as one opaque colour: the tints the screens derive
// from the scheme's roles.
QColor mixColors(const QColor &base, const QColor &over, double amount);

// The tones of a hue as a tonal palette gives them: a container light in the light scheme and
// dark in the dark one, the greyer end of a gradient across it, and text on it at the opposite
// end. Hue and saturation run from 0 to 1.
struct HueTones {
    QColor container;
    QColor containerEnd;
    QColor onContainer;
};
HueTones hueTones(double hue, double saturation, Brightness brightness);
// The tones of one of the placeholder seeds (the index taken modulo their count).
const HueTones &placeholderTones(std::size_t index, Brightness brightness);

// The colour roles of one scheme as colours.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;

    static ColorScheme from(const theme::SchemeRgba &rgba);
};

// One complete theme: the scheme, the fonts, the palette and the application style sheet built
// from them. Built once per brightness and fallback list, then shared (see AppTheme).
struct AppThemeData {
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    QColor screenBackground;
    // The locale's own fallback fonts (empty for most languages).
    QStringList fallbackFonts;
    // Every family text is drawn with, in order: the design's family, the locale's fallbacks,
    // then the packaged families that stand in where the design's family is not installed.
    QStringList fontFamilies;
    QFont font;
    QPalette palette;
    // The application style sheet for left-to-right and for right-to-left screens (style
    // sheets have no start and end sides, so the few one-sided rules come in both forms).
    QString styleSheet;
    QString styleSheetRtl;

    const QString &styleSheetFor(Qt::LayoutDirection direction) const
    {
        return direction == Qt::RightToLeft ? styleSheetRtl : styleSheet;
    }

    bool isDark() const { return brightness == Brightness::dark; }
};

// The application's visual theme. Widgets pick their look from the application palette and
// style sheet; a few kinds are chosen with the dynamic property "variant":
//   QPushButton: none (filled), "raised", "outlined", "text", "segmented" (checkable), "chip";
//   QToolButton: none (icon button), "chip";
//   QFrame: "card", "dialog" (a framed panel with the dialog corners);
//   any widget: "header-bar".
// Text fields show their error state with the property "error" (see setErrorState).
class AppTheme {
public:
    // The two themes without fallback fonts.
    static const AppThemeData &light();
    static const AppThemeData &dark();

    // The theme for a locale and brightness. Locales without fallback fonts share light() and
    // dark(); the others are built once per first fallback family and brightness, then cached.
    // The returned reference stays valid for the whole run.
    static const AppThemeData &forLocale(const QLocale &locale, Brightness brightness);
    // Same, for a language tag such as "ar", "ja_JP" or "zh-Hant-TW".
    static const AppThemeData &forLocale(const QString &languageTag, Brightness brightness);

    // Fonts tried after the design's family for the locale's script: Japanese, Korean and
    // the two Chinese scripts have their own; every other language has none.
    static QStringList fontFallbackFor(const QLocale &locale);
    static QStringList fontFallbackFor(const QString &languageTag);

    // The design's own family, tried first everywhere.
    static QString designFontFamily();
    // Debian-packaged families with Latin and Arabic coverage that stand in for the design's
    // family on machines without it.
    static QStringList packagedFontFamilies();

    // Makes the theme the application's: style, palette, font and the style sheet for the
    // application's current layout direction (apply again after the direction changes). The
    // interface changes themes through ThemeController, which also tells the controls.
    static void apply(const AppThemeData &theme);

    // Whether the operating system asks for a light or a dark look. Read once, before the
    // application palette is replaced, and remembered.
    static Brightness platformBrightness();

    // Shows or clears a text field's error border.
    static void setErrorState(QWidget *field, bool error);

    // The application style sheet for a scheme (exposed for themes built elsewhere).
    static QString buildStyleSheet(const ColorScheme &colors, Qt::LayoutDirection direction = Qt::LeftToRight);
    static QPalette buildPalette(const ColorScheme &colors, const QColor &screenBackground);
    // The image of a combo box's drop-down arrow for a scheme.
    static QString dropDownArrowResource(const ColorScheme &colors);

private:
    static const AppThemeData &themeFor(const QStringList &fallbackFonts, Brightness brightness);
    static AppThemeData build(Brightness brightness, const QStringList &fallbackFonts);
};

} // namespace quillomar
