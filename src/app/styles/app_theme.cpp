/*
 * Builds the light and dark looks of the application from colour tables and installs one of them
 * on the running application. A theme bundles palette, font and two style sheets, one per layout
 * direction; it is assembled on first request, cached for the rest of the run and handed out by
 * reference. Applying it sets style, palette, font and sheet in turn, and the sheet is picked by
 * the layout direction of that moment, so a change of direction needs another apply. The proxy
 * style draws tooltips' shape, scroll bars and check marks, reading the current theme while it
 * paints.
 */
#include "styles/app_theme.h"

#include "localization/app_locale.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

namespace quillomar {

namespace {

// This family stands first in every theme's family list; the language's fallbacks and then the
// packaged families follow it.
const QString kDesignFamily = QStringLiteral("Almarai");

// Noto Sans and Noto Sans Arabic are drawn to match each other; DejaVu Sans covers both
// scripts on its own and catches what the first two lack. The Arabic family's interface cut
// comes first: it keeps the Latin family's line height, where the plain cut's lines are half as
// tall again, which made every Arabic label, row and tile taller than its English twin and left
// the cart and the lists of a low window room for fewer rows.
const QStringList kPackagedFamilies = {
    QStringLiteral("Noto Sans"),
    QStringLiteral("Noto Sans Arabic UI"),
    QStringLiteral("Noto Sans Arabic"),
    QStringLiteral("DejaVu Sans"),
};

// The lists below name one family each for macOS, Windows and the Noto set, and font matching
// passes over those that are not installed. The first entry also serves as the cache key in
// themeFor, so no two lists may begin with the same family.
const QStringList kJapanese = {QStringLiteral("Hiragino Sans"), QStringLiteral("Yu Gothic UI"),
                               QStringLiteral("Noto Sans CJK JP")};
const QStringList kKorean = {QStringLiteral("Apple SD Gothic Neo"), QStringLiteral("Malgun Gothic"),
                             QStringLiteral("Noto Sans CJK KR")};
const QStringList kTraditionalChinese = {QStringLiteral("PingFang TC"),
                                         QStringLiteral("Microsoft JhengHei UI"),
                                         QStringLiteral("Noto Sans CJK TC")};
const QStringList kSimplifiedChinese = {QStringLiteral("PingFang SC"),
                                        QStringLiteral("Microsoft YaHei UI"),
                                        QStringLiteral("Noto Sans CJK SC")};

// An empty list means that the language needs no fonts of its own; themeFor then uses the shared
// light or dark theme. An unrecognised locale ends up there too.
QStringList fallbackFor(const std::optional<AppLocale> &locale)
{
    if (!locale)
        return {};
    if (locale->languageCode() == QLatin1String("ja"))
        return kJapanese;
    if (locale->languageCode() == QLatin1String("ko"))
        return kKorean;
    // Both Chinese scripts share many code points but draw them differently, so the language code
    // alone cannot choose the family.
    if (locale->languageCode() == QLatin1String("zh"))
        return locale->isTraditionalChinese() ? kTraditionalChinese : kSimplifiedChinese;
    return {};
}

QColor rgba(quint32 value)
{
    // The value is read as 0xAARRGGBB. The plain QColor constructor for such a number would ignore
    // the alpha byte.
    return QColor::fromRgba(value);
}

// The colour `overlay` laid over `base` at `opacity`, as one opaque colour.
QColor blend(const QColor &base, const QColor &overlay, double opacity)
{
    // Each channel moves from base towards overlay: 255 over to 0 at 0.08 gives 255 - 20.4 =
    // 234.6, rounded to 235. The overlay's own alpha plays no part, and the result keeps the
    // base's alpha.
    const auto mix = [&](int a, int b) { return qRound(a + (b - a) * opacity); };
    return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()),
                  mix(base.blue(), overlay.blue()), base.alpha());
}

QColor withOpacity(QColor colour, double opacity)
{
    // The opacity multiplies the alpha already there, so a colour at 0.5 taken to 0.5 ends at 0.25
    // rather than staying as it was.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QString css(const QColor &colour)
{
    // The short hex form carries no alpha, so it serves opaque colours only; the others are
    // written with their alpha as a number from 0 to 255, not as a fraction.
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString px(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

// A border side of a control: width and colour.
struct BorderSide {
    // In pixels; focusSide writes a width of 0 as "none" and takes nothing off the padding.
    int width = 0;
    QColor colour;
};

// The focus rule shared by the buttons: the focused border while the control has keyboard
// focus, the unfocused one (or none) otherwise. The padding shrinks by the border width so the
// label never moves when the border appears.
QString focusSide(const QString &selector, const BorderSide &focused, std::optional<BorderSide> unfocused,
                  int paddingV, int paddingH)
{
    // With a padding of 10, no border at rest and a focused border of 2, the rules read "none"
    // with 10 and "2px solid" with 8: border and padding add up to 10 both times. The padding
    // passed in must be at least as large as the wider border, or it would turn negative.
    const auto rule = [&](const QString &sel, const std::optional<BorderSide> &side) {
        const int width = side ? side->width : 0;
        const QString border = side && side->width > 0
            ? QStringLiteral("%1 solid %2").arg(px(side->width), css(side->colour))
            : QStringLiteral("none");
        return QStringLiteral("%1 { border: %2; padding: %3 %4; }\n")
            .arg(sel, border, px(paddingV - width), px(paddingH - width));
    };
    // In a comma list a pseudo-state belongs only to the part it is written on, so ":focus" is
    // added to each part separately. Added once at the end, it would leave the earlier parts with
    // the focused border all the time. The split is a plain one, so no attribute value in the
    // selector may contain a comma.
    QStringList focusedSelectors;
    for (const QString &part : selector.split(QLatin1Char(',')))
        focusedSelectors << part.trimmed() + QStringLiteral(":focus");
    return rule(selector, unfocused) + rule(focusedSelectors.join(QStringLiteral(", ")), focused);
}

// The application's style, laid over Fusion, which it owns. It answers for what the style sheet
// does not decide: tooltip timing and shape, icon and indicator sizes, the way scroll bars are
// painted and the look of check boxes and radio buttons. Whatever an override does not handle goes
// on to the base style, so a new case must keep that last call.
class AppStyle final : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return theme::metrics::kTooltipDelayMs;
        // The scale runs from 0 to 255, so this is a fully opaque tip.
        if (hint == SH_ToolTipLabel_Opacity)
            return 255;
        if (hint == SH_ToolTip_Mask) {
            // A tip is a window of its own: without a compositing window manager, its rounded
            // corners show only when the window itself is cut to them.
            auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData);
            // The cast gives null when the caller passed no mask structure; the question then
            // falls through to the base style. Returning 1 tells the caller that the region has
            // been filled in.
            if (mask && option) {
                QPainterPath path;
                path.addRoundedRect(QRectF(option->rect), theme::radius::kTooltip, theme::radius::kTooltip);
                mask->region = QRegion(path.toFillPolygon().toPolygon());
                return 1;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ButtonIconSize || metric == PM_ToolBarIconSize)
            return theme::metrics::kIconSize;
        // Width and height share one value for both kinds of indicator, so drawPrimitive normally
        // receives a square of this side.
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight || metric == PM_ExclusiveIndicatorWidth
            || metric == PM_ExclusiveIndicatorHeight)
            return theme::metrics::kSelectionIndicator;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Scroll bars as the base style draws them, painted a small tile at a time into a picture of
    // the tile's size and put in place. Qt 6.4's raster engine hands every fill of more than about
    // 96 spans that is not one opaque colour to its global thread pool in slices and waits for
    // them (the bar's gradients are not opaque colours, and its translucent outlines count a span
    // a pixel); on a busy two-core till each such wait is a wait for a core. No fill within a
    // tile is that large, so each is drawn in place, and the bar looks as the base style draws it.
    // The tile is a picture of its own rather than a clip, because the base style sets clips of
    // its own while it draws the bar.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        constexpr int kTile = 24;
        const QRect whole = option->rect;
        // A bar that fits into a single tile gains nothing from being cut up and is drawn
        // directly, as is every control other than a scroll bar.
        if (control != CC_ScrollBar || (whole.width() <= kTile && whole.height() <= kTile))
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The picture is made in device pixels: at a ratio of 1.5 a tile of 24 units becomes 36 by
        // 36 pixels. Setting the ratio on it keeps all coordinates below in logical units and the
        // bar as sharp as a direct drawing.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage tile(QSize(kTile, kTile) * ratio, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(ratio);
        // bottom() and right() are the last row and column inside the rectangle, hence the
        // inclusive comparison. A bar 14 wide and 100 high starting at 0 gets tiles at 0, 24, 48,
        // 72 and 96; what the last one has beyond the bar stays transparent.
        for (int top = whole.top(); top <= whole.bottom(); top += kTile) {
            for (int left = whole.left(); left <= whole.right(); left += kTile) {
                // One picture serves all tiles, so the previous tile's pixels must be cleared or
                // they would show through the translucent parts.
                tile.fill(Qt::transparent);
                {
                    // The inner block ends this painter before the tile is drawn, so the picture
                    // is complete and no longer being painted on.
                    QPainter piece(&tile);
                    piece.setRenderHints(painter->renderHints());
                    // Moves the tile's corner of the bar to the picture's origin. The option stays
                    // untouched, so the base style lays out the whole bar the same way each time
                    // and the pieces meet without seams in its gradients.
                    piece.translate(-left, -top);
                    QProxyStyle::drawComplexControl(control, option, &piece, widget);
                }
                painter->drawImage(QPoint(left, top), tile);
            }
        }
    }

    // Check boxes and radio buttons in the scheme's colours: the toolkit's own are drawn from
    // the window colour and vanish on the dark scheme.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Looked up at each painting rather than stored, so a change of theme shows with the next
        // repaint.
        const ColorScheme &c = currentTheme().colors;
        const bool enabled = option->state & State_Enabled;
        // State_NoChange is the partly checked state: it is filled like a checked box and differs
        // only in the mark drawn on it.
        const bool on = option->state & (State_On | State_NoChange);
        QColor accent = on ? c.primary : c.onSurfaceVariant;
        if (!enabled)
            accent = withOpacity(c.onSurface, theme::state::kDisabledContentOpacity);
        // The largest square that fits, centred: in a rectangle 20 wide and 16 high the side is 16
        // and the box starts 2 units from the left.
        const qreal side = qMin(option->rect.width(), option->rect.height());
        const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                         option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
        // A pen paints half its width to either side of the path, so the outlines below are inset
        // by half the stroke to stay inside the box.
        const qreal stroke = theme::metrics::kFocusBorder;
        // The painter belongs to the caller; pen, brush and render hint are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (element == PE_IndicatorRadioButton) {
            painter->setPen(QPen(accent, stroke));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(accent);
                // The last two arguments are radii, so the dot is half as wide as the ring: a side
                // of 20 gives a radius of 5 and a dot 10 across.
                painter->drawEllipse(box.center(), side * 0.25, side * 0.25);
            }
        } else if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(box, 2, 2);
            // A disabled box is filled with faint on-surface colour, against which the surface
            // colour is used for the mark in place of on-primary.
            const QColor mark = enabled ? c.onPrimary : c.surface;
            if (option->state & State_NoChange)
                painter->fillRect(QRectF(box.x() + side * 0.25, box.center().y() - 1, side * 0.5, 2), mark);
            else
                paintGlyph(*painter, box.adjusted(1, 1, -1, -1), Glyph::check, mark);
        } else {
            painter->setPen(QPen(accent, stroke));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 2, 2);
        }
        painter->restore();
    }
};

} // namespace

// An amount of 0 gives base and 1 gives over. Unlike blend it works on fractions without rounding
// to whole steps, and it ignores both alphas: the result is opaque.
QColor mixColors(const QColor &base, const QColor &over, double amount)
{
    return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * amount),
                            float(base.greenF() + (over.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (over.blueF() - base.blueF()) * amount));
}

// Derives three matching colours from one hue, all arguments being fractions from 0 to 1. The
// first is a container, pale on light (lightness 0.88) and deep on dark (0.28); the second is that
// container moved 60 percent towards a greyer tone of the same hue; the third lies at the other
// end of the lightness scale, 0.12 on light and 0.90 on dark, to contrast with both. The order
// must match the fields of HueTones.
HueTones hueTones(double hue, double saturation, Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    const auto tone = [&](double s, double light, double darkLight) {
        return QColor::fromHslF(float(hue), float(s), float(dark ? darkLight : light));
    };
    const QColor container = tone(saturation, 0.88, 0.28);
    return HueTones{container, mixColors(container, tone(0.22, 0.90, 0.30), 0.6), tone(saturation, 0.12, 0.90)};
}

// Any index is valid because it wraps around the table: with 8 seeds, index 10 would give the
// tones of seed 2. The same index therefore gives the same hue in both brightnesses.
const HueTones &placeholderTones(std::size_t index, Brightness brightness)
{
    // Computed on the first call and kept, so the returned reference stays valid for later calls.
    static const auto table = [] {
        constexpr std::size_t count = std::size(theme::kPlaceholderSeeds);
        std::array<std::array<HueTones, 2>, count> tones;
        for (std::size_t i = 0; i < count; ++i) {
            const QColor seed = QColor::fromRgba(theme::kPlaceholderSeeds[i]);
            // Qt reports a hue of -1 for a grey seed; it is raised to 0 so that hueTones gets a
            // value within its range.
            const double hue = std::max(0.0f, seed.hslHueF());
            // Weak seeds are lifted to a saturation of 0.45, since at the extreme lightness of a
            // container a lower one would hardly be told from grey.
            const double saturation = std::max(0.45f, seed.hslSaturationF());
            tones[i] = {hueTones(hue, saturation, Brightness::light), hueTones(hue, saturation, Brightness::dark)};
        }
        return tones;
    }();
    // Position 0 is light and 1 is dark, in the order in which the table was filled.
    return table[index % table.size()][brightness == Brightness::dark ? 1 : 0];
}

QString brightnessName(Brightness brightness)
{
    return brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The fields are filled by position. All of them are colours, so a line swapped or inserted
// against the order in the struct would still compile and merely show wrong colours. The screen
// background is not part of the scheme; build converts it separately.
ColorScheme ColorScheme::from(const theme::SchemeRgba &c)
{
    return ColorScheme{
        rgba(c.primary),          rgba(c.onPrimary),          rgba(c.primaryContainer),
        rgba(c.onPrimaryContainer), rgba(c.secondary),        rgba(c.onSecondary),
        rgba(c.secondaryContainer), rgba(c.onSecondaryContainer), rgba(c.tertiary),
        rgba(c.onTertiary),       rgba(c.tertiaryContainer),  rgba(c.onTertiaryContainer),
        rgba(c.error),            rgba(c.onError),            rgba(c.errorContainer),
        rgba(c.surface),
        rgba(c.onSurface),        rgba(c.onSurfaceVariant),   rgba(c.outline),
        rgba(c.outlineVariant),   rgba(c.shadow),             rgba(c.scrim),
    };
}

QString AppTheme::designFontFamily()
{
    return kDesignFamily;
}

QStringList AppTheme::packagedFontFamilies()
{
    return kPackagedFamilies;
}

// Both overloads turn their argument into an AppLocale first, so a QLocale and a language tag go
// through the same choice of fonts.
QStringList AppTheme::fontFallbackFor(const QLocale &locale)
{
    return fallbackFor(AppLocale::fromQLocale(locale));
}

QStringList AppTheme::fontFallbackFor(const QString &languageTag)
{
    return fallbackFor(AppLocale::parse(languageTag));
}

// Built on the first call, without language fonts. The object lives until the process ends, so the
// reference may be kept.
const AppThemeData &AppTheme::light()
{
    static const AppThemeData theme = build(Brightness::light, {});
    return theme;
}

const AppThemeData &AppTheme::dark()
{
    static const AppThemeData theme = build(Brightness::dark, {});
    return theme;
}

// Chooses between the two shared themes and those made for a language's fonts. A theme is built at
// its first request and never dropped, so references stay valid while more are added.
const AppThemeData &AppTheme::themeFor(const QStringList &fallback, Brightness brightness)
{
    if (fallback.isEmpty())
        return brightness == Brightness::dark ? AppTheme::dark() : AppTheme::light();
    // At most one theme per first fallback family and brightness for the whole run.
    static std::map<QString, std::unique_ptr<AppThemeData>> byLanguage;
    // Gives, for example, "PingFang TC/dark". Only the first family enters the key, so lists that
    // differ further down would get the same theme.
    const QString key = fallback.front() + QLatin1Char('/') + brightnessName(brightness);
    // Looked up before anything is built, because building a theme means composing two complete
    // style sheets. The map has no lock, so calls must stay on one thread.
    auto it = byLanguage.find(key);
    if (it == byLanguage.end())
        it = byLanguage.emplace(key, std::make_unique<AppThemeData>(build(brightness, fallback))).first;
    return *it->second;
}

// The locale decides only the fallback fonts; the colours depend on the brightness alone, and the
// layout direction is settled in apply.
const AppThemeData &AppTheme::forLocale(const QLocale &locale, Brightness brightness)
{
    return themeFor(fontFallbackFor(locale), brightness);
}

const AppThemeData &AppTheme::forLocale(const QString &languageTag, Brightness brightness)
{
    return themeFor(fontFallbackFor(languageTag), brightness);
}

// Assembles a complete theme from one colour table. The style sheets for both directions are made
// in advance, so apply only has to pick one of them.
AppThemeData AppTheme::build(Brightness brightness, const QStringList &fallbackFonts)
{
    AppThemeData theme;
    theme.brightness = brightness;
    const theme::SchemeRgba &rgbaScheme =
        brightness == Brightness::dark ? theme::kDarkScheme : theme::kLightScheme;
    theme.colors = ColorScheme::from(rgbaScheme);
    theme.screenBackground = rgba(rgbaScheme.screenBackground);
    theme.fallbackFonts = fallbackFonts;
    // Families are tried in this order for each character. The language's own fonts come before
    // the packaged ones, so that its characters take the shapes its readers expect.
    theme.fontFamilies = QStringList{kDesignFamily} + fallbackFonts + kPackagedFamilies;
    theme.font.setFamilies(theme.fontFamilies);
    // The size is in pixels, not points, to keep text in proportion to the paddings and heights,
    // which the style sheet also gives in pixels.
    theme.font.setPixelSize(theme::type::kBody);
    theme.palette = buildPalette(theme.colors, theme.screenBackground);
    theme.styleSheet = buildStyleSheet(theme.colors, Qt::LeftToRight);
    theme.styleSheetRtl = buildStyleSheet(theme.colors, Qt::RightToLeft);
    return theme;
}

// Translates the scheme into palette roles for whatever is painted from the palette instead of the
// style sheet. Tooltips take the surface pair reversed, as they do in the style sheet.
QPalette AppTheme::buildPalette(const ColorScheme &c, const QColor &screenBackground)
{
    QPalette p;
    // Writes the disabled group too, so that no role is left with the default palette's colour.
    // The disabled exceptions at the end must therefore come after these calls, or they would be
    // overwritten.
    const auto both = [&p](QPalette::ColorRole role, const QColor &colour) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
        p.setColor(QPalette::Disabled, role, colour);
    };
    both(QPalette::Window, screenBackground);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surface);
    // Alternate rows differ from the others by 4 percent of the text colour: on pure white with
    // black text, 255 becomes 245.
    both(QPalette::AlternateBase, blend(c.surface, c.onSurface, 0.04));
    both(QPalette::Text, c.onSurface);
    both(QPalette::Button, c.surface);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.onError);
    both(QPalette::ToolTipBase, c.onSurface);
    both(QPalette::ToolTipText, c.surface);
    both(QPalette::PlaceholderText, c.onSurfaceVariant);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.secondary);
    both(QPalette::Light, c.surface);
    both(QPalette::Midlight, c.outlineVariant);
    both(QPalette::Mid, c.outline);
    both(QPalette::Dark, c.outline);
    // Going through rgb() drops the alpha, so the palette gets an opaque shadow colour even when
    // the table's is translucent.
    both(QPalette::Shadow, QColor(c.shadow.rgb()));
    const QColor disabledText = withOpacity(c.onSurface, theme::state::kDisabledContentOpacity);
    // Only the text roles and the selection fade when disabled; backgrounds keep the colours set
    // above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(c.onSurface, theme::state::kDisabledContainerOpacity));
    return p;
}

// Writes the whole sheet as one string, from general rules to special ones. An attribute and a
// pseudo-state weigh the same in a selector, and between rules of equal weight the later one wins,
// so moving a block can change the look. The direction affects just one thing, the side on which a
// combo box keeps room for its arrow.
QString AppTheme::buildStyleSheet(const ColorScheme &c, Qt::LayoutDirection direction)
{
    using namespace theme;
    // Where arg() calls are chained, each fills the lowest-numbered markers still left. In the
    // text field rule the first call covers %1 to %8 and the second %9 and %10; a new value must
    // keep the markers and arguments in step.
    QString s;

    // Text fields.
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // The state has to be repeated for every type, because it applies only to the selector part it
    // is attached to.
    const QString focusedFields =
        QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus");
    // Matches the property that setErrorState writes. These rules weigh the same as the focus
    // rules and come after them, so the error colour wins over the focus colour.
    const QString errorFields = QStringLiteral(
        "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], "
        "QAbstractSpinBox[error=\"true\"], QComboBox[error=\"true\"]");
    // Needed because the plain error rule would otherwise also set a focused field back to the
    // thin border. With both conditions this selector outweighs either rule alone and gives the
    // wide border in the error colour.
    const QString focusedErrorFields = QStringLiteral(
        "QLineEdit[error=\"true\"]:focus, QTextEdit[error=\"true\"]:focus, QPlainTextEdit[error=\"true\"]:focus, "
        "QAbstractSpinBox[error=\"true\"]:focus, QComboBox[error=\"true\"]:focus");
    // If the vertical padding were 12 and the borders 1 and 2, the rules would write 11 and 10, so
    // the text starts 12 pixels from the edge each time.
    const int fpv = metrics::kTextFieldPaddingV;
    const int fph = metrics::kTextFieldPaddingH;
    const int b = metrics::kBorder;
    const int fb = metrics::kFocusBorder;
    // The padding shrinks as the border grows so the text never moves.
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: %4 solid %5; border-radius: %6; "
                        "padding: %7 %8; selection-background-color: %9; selection-color: %10; }\n")
             .arg(fields, css(c.surface), css(c.onSurface), px(b), css(c.outlineVariant), px(radius::kTextField),
                  px(fpv - b), px(fph - b))
             .arg(css(c.primary), css(c.onPrimary));
    s += QStringLiteral("%1 { border: %2 solid %3; padding: %4 %5; }\n")
             .arg(focusedFields, px(fb), css(c.primary), px(fpv - fb), px(fph - fb));
    s += QStringLiteral("%1 { border: %2 solid %3; padding: %4 %5; }\n")
             .arg(errorFields, px(b), css(c.error), px(fpv - b), px(fph - b));
    s += QStringLiteral("%1 { border: %2 solid %3; padding: %4 %5; }\n")
             .arg(focusedErrorFields, px(fb), css(c.error), px(fpv - fb), px(fph - fb));
    s += QStringLiteral(
             "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, "
             "QComboBox:disabled { border-color: %1; color: %2; }\n")
             .arg(css(withOpacity(c.outlineVariant, state::kDisabledBorderOpacity)),
                  css(withOpacity(c.onSurface, state::kDisabledContentOpacity)));
    // The drop-down arrow, in the on-surface-variant colour of the scheme.
    // The text keeps clear of it; the padding again shrinks as the border grows.
    const int arrowInset = metrics::kComboArrowInset;
    // The arrow with an inset on either side: an inset of 12 and an icon of 24 would reserve 48
    // pixels, written as 47 beside a border of 1 and as 46 beside a focus border of 2.
    const int arrowSpace = arrowInset + metrics::kIconSize + arrowInset;
    s += QStringLiteral("QComboBox::drop-down { border: none; background: transparent; width: %1; "
                        "subcontrol-origin: border; subcontrol-position: center right; right: %2; }\n"
                        "QComboBox::down-arrow { image: url(%3); width: %1; height: %1; }\n"
                        "QComboBox { padding-%4: %5; }\n"
                        "QComboBox:focus, QComboBox[error=\"true\"]:focus { padding-%4: %6; }\n")
             .arg(px(metrics::kIconSize), px(arrowInset), AppTheme::dropDownArrowResource(c),
                  direction == Qt::RightToLeft ? QStringLiteral("left") : QStringLiteral("right"), px(arrowSpace - b),
                  px(arrowSpace - fb));
    s += QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; border: %3 solid %4; "
                        "selection-background-color: %5; selection-color: %6; padding: 0; }\n")
             .arg(css(c.surface), css(c.onSurface), px(b), css(c.outlineVariant), css(c.primaryContainer),
                  css(c.onPrimaryContainer));

    // Buttons: all share the tap target, the corners and the bold label.
    const int bpv = metrics::kButtonPaddingV;
    // A minimum size in a style sheet covers the content without its padding, so the padding is
    // taken off the tap target. A target of 48 with a vertical padding of 10 leaves 28. Sideways,
    // two paddings alone may exceed the target, and qMax keeps the result from going below 0.
    const int bph = metrics::kButtonPaddingH;
    const int minSide = metrics::kMinTapTarget;
    s += QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: %3; "
                        "padding: %4 %5; min-height: %6; min-width: %7; font-weight: %8; }\n")
             .arg(css(c.primary), css(c.onPrimary), px(radius::kButton), px(bpv), px(bph),
                  px(minSide - 2 * bpv), px(qMax(0, minSide - 2 * bph)))
             .arg(type::kBoldWeight);
    // Filled buttons mix the label's colour into the fill and stay opaque. The transparent
    // variants further down use a translucent colour instead, because whatever lies behind them
    // has to show through.
    s += QStringLiteral("QPushButton:hover { background-color: %1; }\n")
             .arg(css(blend(c.primary, c.onPrimary, state::kHoverOpacity)));
    s += QStringLiteral("QPushButton:pressed { background-color: %1; }\n")
             .arg(css(blend(c.primary, c.onPrimary, state::kPressedOpacity)));
    // The focus border takes the on-surface colour, since a primary border would disappear against
    // the primary fill.
    s += focusSide(QStringLiteral("QPushButton"), {fb, c.onSurface}, std::nullopt, bpv, bph);
    s += QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }\n")
             .arg(css(withOpacity(c.onSurface, state::kDisabledContainerOpacity)),
                  css(withOpacity(c.onSurface, state::kDisabledContentOpacity)));

    // Destructive: filled in the error colours.
    s += QStringLiteral("QPushButton[variant=\"destructive\"] { background-color: %1; color: %2; }\n"
                        "QPushButton[variant=\"destructive\"]:hover { background-color: %3; }\n"
                        "QPushButton[variant=\"destructive\"]:pressed { background-color: %4; }\n")
             .arg(css(c.error), css(c.onError), css(blend(c.error, c.onError, state::kHoverOpacity)),
                  css(blend(c.error, c.onError, state::kPressedOpacity)));

    // Raised: flat, on the surface, primary label.
    s += QStringLiteral("QPushButton[variant=\"raised\"] { background-color: %1; color: %2; }\n"
                        "QPushButton[variant=\"raised\"]:hover { background-color: %3; }\n"
                        "QPushButton[variant=\"raised\"]:pressed { background-color: %4; }\n")
             .arg(css(c.surface), css(c.primary), css(blend(c.surface, c.primary, state::kHoverOpacity)),
                  css(blend(c.surface, c.primary, state::kPressedOpacity)));
    // A variant with this call gets its own pair of border rules, which override the general ones
    // above. The destructive variant sets colours only and so keeps the general focus border.
    s += focusSide(QStringLiteral("QPushButton[variant=\"raised\"]"), {fb, c.primary}, std::nullopt, bpv, bph);

    // Outlined: transparent with a thin outline.
    s += QStringLiteral("QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1; }\n"
                        "QPushButton[variant=\"outlined\"]:hover { background-color: %2; }\n"
                        "QPushButton[variant=\"outlined\"]:pressed { background-color: %3; }\n")
             .arg(css(c.primary), css(withOpacity(c.primary, state::kHoverOpacity)),
                  css(withOpacity(c.primary, state::kPressedOpacity)));
    // An outline is present at rest too, so here both rules take a border width off the padding,
    // first the thin one and then the wide one.
    s += focusSide(QStringLiteral("QPushButton[variant=\"outlined\"]"), {fb, c.primary},
                   BorderSide{b, c.outline}, bpv, bph);

    // Text buttons: no container.
    const int tpv = metrics::kTextButtonPaddingV;
    // The minimum width is worked out again from this variant's own side padding, so that a short
    // label still fills the tap target.
    const int tph = metrics::kTextButtonPaddingH;
    s += QStringLiteral("QPushButton[variant=\"text\"] { background-color: transparent; color: %1; "
                        "min-width: %2; }\n"
                        "QPushButton[variant=\"text\"]:hover { background-color: %3; }\n"
                        "QPushButton[variant=\"text\"]:pressed { background-color: %4; }\n")
             .arg(css(c.primary), px(qMax(0, minSide - 2 * tph)), css(withOpacity(c.primary, state::kHoverOpacity)),
                  css(withOpacity(c.primary, state::kPressedOpacity)));
    s += focusSide(QStringLiteral("QPushButton[variant=\"text\"]"), {fb, c.primary}, std::nullopt, tpv, tph);

    // Segmented buttons: outlined segments, the selected one in the secondary container.
    s += QStringLiteral("QPushButton[variant=\"segmented\"] { background-color: transparent; color: %1; }\n"
                        "QPushButton[variant=\"segmented\"]:hover { background-color: %2; }\n"
                        "QPushButton[variant=\"segmented\"]:checked { background-color: %3; color: %4; }\n")
             .arg(css(c.onSurface), css(withOpacity(c.onSurface, state::kHoverOpacity)), css(c.secondaryContainer),
                  css(c.onSecondaryContainer));
    // In the rules above :checked comes after :hover at equal weight, so a selected segment keeps
    // its container colour while the pointer is over it. Chips rely on the same order.
    s += focusSide(QStringLiteral("QPushButton[variant=\"segmented\"]"), {fb, c.primary},
                   BorderSide{b, c.outline}, bpv, bph);

    // Chips.
    const int cpv = metrics::kChipPaddingV;
    // Chips are compact: their rule sets the minimum sizes back to 0 and the weight to normal,
    // undoing what the general button rule gives them.
    const int cph = metrics::kChipPaddingH;
    s += QStringLiteral(
             "QPushButton[variant=\"chip\"], QToolButton[variant=\"chip\"] { background-color: %1; color: %2; "
             "border-radius: %3; min-height: 0; min-width: 0; font-weight: normal; }\n"
             "QPushButton[variant=\"chip\"]:hover, QToolButton[variant=\"chip\"]:hover { background-color: %4; }\n"
             "QPushButton[variant=\"chip\"]:checked, QToolButton[variant=\"chip\"]:checked { background-color: %5; }\n")
             .arg(css(c.surface), css(c.onSurface), px(radius::kChip), css(blend(c.surface, c.onSurface, state::kHoverOpacity)),
                  css(c.primaryContainer));
    // A selector for two widget types, which focusSide splits so that both get their own ":focus".
    s += focusSide(QStringLiteral("QPushButton[variant=\"chip\"], QToolButton[variant=\"chip\"]"), {fb, c.primary},
                   BorderSide{b, c.outlineVariant}, cpv, cph);

    // Icon buttons.
    const int ipad = (minSide - metrics::kIconSize) / 2;
    // Icon and padding together fill the tap target: with 48 and 24 the padding is 12, and a focus
    // border of 2 leaves 10 of it. The qproperty entry writes the button's own iconSize when the
    // sheet is applied to it, so the picture matches the space reserved for it.
    s += QStringLiteral("QToolButton { background-color: transparent; color: %1; border: none; border-radius: %2; "
                        "padding: %3; min-width: %4; min-height: %4; qproperty-iconSize: %4 %4; }\n"
                        "QToolButton:hover { background-color: %5; }\n"
                        "QToolButton:pressed, QToolButton:checked { background-color: %6; }\n"
                        "QToolButton:focus { border: %7 solid %8; padding: %9; }\n")
             .arg(css(c.onSurfaceVariant), px(radius::kIconButton), px(ipad), px(metrics::kIconSize),
                  css(withOpacity(c.onSurface, state::kHoverOpacity)),
                  css(withOpacity(c.onSurface, state::kPressedOpacity)), px(fb), css(c.primary), px(ipad - fb));

    // Page buttons of the pagination bar: text buttons whose current page is filled. The border
    // is always there (transparent until focused) so that the number never moves; the box stays
    // a 48 pixel target.
    const int pageBorder = fb;
    // With a target of 48 and a border of 2, the content is at least 44 high and 48 - 4 - 12 = 32
    // wide. Changing this padding therefore leaves the smallest button as wide as before. The
    // checked page uses a different focus colour, because its fill already has the primary one.
    const int pagePaddingH = 6;
    s += QStringLiteral("QPushButton[variant=\"page\"] { background-color: transparent; color: %1; "
                        "border: %2 solid transparent; padding: 0 %3; min-height: %4; min-width: %5; }\n"
                        "QPushButton[variant=\"page\"]:hover { background-color: %6; }\n"
                        "QPushButton[variant=\"page\"]:pressed { background-color: %7; }\n"
                        "QPushButton[variant=\"page\"]:focus { border-color: %1; padding: 0 %3; }\n"
                        "QPushButton[variant=\"page\"]:checked { background-color: %1; color: %8; }\n"
                        "QPushButton[variant=\"page\"]:checked:focus { border-color: %9; }\n")
             .arg(css(c.primary), px(pageBorder), px(pagePaddingH), px(minSide - 2 * pageBorder),
                  px(minSide - 2 * pageBorder - 2 * pagePaddingH), css(withOpacity(c.primary, state::kHoverOpacity)),
                  css(withOpacity(c.primary, state::kPressedOpacity)), css(c.onPrimary), css(c.onSurface));
    // These selectors match the object name, so the labels must carry exactly these names to be
    // coloured.
    s += QStringLiteral("QLabel#page-gap { color: %1; }\n"
                        "QLabel#page-compact { color: %2; }\n")
             .arg(css(c.onSurfaceVariant), css(c.onSurface));

    // The borders above are the focus marks: no second, dotted one from the base style.
    s += QStringLiteral("QPushButton, QToolButton, QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, "
                        "QComboBox { outline: none; }\n");

    // Header bars.
    s += QStringLiteral("QToolBar, QWidget[variant=\"header-bar\"] { background-color: %1; color: %2; border: none; }\n"
                        "QWidget[variant=\"header-bar\"] QLabel { color: %2; }\n")
             .arg(css(c.surface), css(c.onSurface));

    // Cards and dialogs.
    s += QStringLiteral("QFrame[variant=\"card\"] { background-color: %1; border: %2 solid %3; border-radius: %4; "
                        "margin: 0; }\n")
             .arg(css(c.surface), px(b), css(c.outlineVariant), px(radius::kCard));
    // The dialog and its panel share one surface colour, but only the panel has rounded corners.
    s += QStringLiteral("QDialog { background-color: %1; color: %2; }\n"
                        "QFrame[variant=\"dialog\"] { background-color: %1; border: none; border-radius: %3; }\n")
             .arg(css(c.surface), css(c.onSurface), px(radius::kDialog));
    // A dialog drawn inside the window covers it and paints the scrim itself; its panel is the
    // dialog surface above.
    s += QStringLiteral("QDialog[embedded=\"true\"] { background: transparent; }\n"
                        "QLabel#dialog-title { color: %1; }\n"
                        "QLabel#dialog-message { color: %2; }\n"
                        "QScrollArea#dialog-scroll, QScrollArea#dialog-scroll > QWidget > QWidget "
                        "{ background: transparent; }\n")
             .arg(css(c.onSurface), css(c.onSurfaceVariant));

    // Dividers (QFrame::HLine = 4, QFrame::VLine = 5).
    s += QStringLiteral("QFrame[frameShape=\"4\"] { border: none; background-color: %1; min-height: %2; "
                        "max-height: %2; }\n"
                        "QFrame[frameShape=\"5\"] { border: none; background-color: %1; min-width: %2; "
                        "max-width: %2; }\n")
             .arg(css(c.outlineVariant), px(metrics::kDivider));

    // Tabs: a primary indicator as wide as the tab over an outline-variant divider.
    s += QStringLiteral("QTabWidget::pane { border: none; border-top: %1 solid %2; top: -%1; }\n"
                        "QTabBar::tab { background-color: transparent; color: %3; border: none; "
                        "border-bottom: %4 solid transparent; padding: %5 %6; }\n"
                        "QTabBar::tab:hover { background-color: %7; }\n"
                        "QTabBar::tab:selected { color: %8; font-weight: %9; border-bottom-color: %10; }\n")
             .arg(px(metrics::kDivider), css(c.outlineVariant), css(c.onSurfaceVariant), px(metrics::kTabIndicator),
                  px(metrics::kTabPaddingV), px(metrics::kTabPaddingH), css(withOpacity(c.onSurface, state::kHoverOpacity)),
                  css(c.onPrimaryContainer))
             .arg(type::kBoldWeight)
             .arg(css(c.primary));

    // Tooltips.
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; border-radius: %3; "
                        "padding: %4 %5; }\n")
             .arg(css(c.onSurface), css(c.surface), px(radius::kTooltip), px(metrics::kTooltipPaddingV),
                  px(metrics::kTooltipPaddingH));

    // Progress indicators.
    s += QStringLiteral("QProgressBar { background-color: %1; color: %2; border: none; border-radius: %3; "
                        "text-align: center; min-height: %4; }\n"
                        "QProgressBar::chunk { background-color: %5; border-radius: %3; }\n")
             .arg(css(c.primaryContainer), css(c.onSurface), px(radius::kProgress), px(metrics::kProgressThickness),
                  css(c.primary));
    // The colours are written out as values, so another scheme needs a newly built sheet. In the
    // tab rules above, the bottom border exists at all times and is transparent until selected, so
    // choosing a tab does not shift its label.
    return s;
}

// Tells the schemes apart by this one colour: a match with the dark table gives the dark picture,
// and any other scheme the light one. The sheet shows the picture as it is, so a new colour in the
// table also needs a matching image file.
QString AppTheme::dropDownArrowResource(const ColorScheme &colors)
{
    // One arrow image per scheme; each is drawn in that scheme's on-surface-variant colour.
    return colors.onSurfaceVariant == QColor::fromRgba(theme::kDarkScheme.onSurfaceVariant)
        ? QStringLiteral(":/images/icons/arrow_drop_down_dark.svg")
        : QStringLiteral(":/images/icons/arrow_drop_down_light.svg");
}

// Puts a theme on the whole application and may be called again for each change of theme or
// direction. It needs an existing QApplication.
void AppTheme::apply(const AppThemeData &theme)
{
    // Remember the platform's own preference before our palette replaces it.
    (void)platformBrightness();
    // The style is installed once; the application object remembers that it has it.
    static const char *const kStyleInstalled = "quillomarStyleInstalled";
    // The mark sits on the application object instead of in a static variable, so a new
    // application object in the same process gets the style as well.
    if (!qApp->property(kStyleInstalled).toBool()) {
        // The application takes ownership of the style and deletes it.
        QApplication::setStyle(new AppStyle);
        qApp->setProperty(kStyleInstalled, true);
    }
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    // The direction is read now, so it has to be set before this call;
    // chooseStartupFailureLanguage does so before the failure window applies a theme.
    qApp->setStyleSheet(theme.styleSheetFor(QGuiApplication::layoutDirection()));
}

// Judges the platform by its palette: a window darker than its text means dark, and equal
// lightness counts as light. The answer is fixed at the first call, which must come before our
// palette is set, since afterwards the comparison would only return our own choice. A later switch
// on the platform is not noticed.
Brightness AppTheme::platformBrightness()
{
    static const Brightness brightness = [] {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
        return window.lightness() < text.lightness() ? Brightness::dark : Brightness::light;
    }();
    return brightness;
}

void AppTheme::setErrorState(QWidget *field, bool error)
{
    // A property that was never set reads as false, so clearing an unmarked field costs nothing.
    // Leaving early also spares the restyling when validation reports the same state repeatedly.
    if (!field || field->property("error").toBool() == error)
        return;
    field->setProperty("error", error);
    // Attribute selectors such as [error="true"] are not evaluated again when a property changes.
    // Taking the style off and putting it back makes the field match the rules anew; without that
    // the border would keep its old colour.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

} // namespace quillomar
