/*
 * Picks the colours of kit pages and combines themes colour by colour, with an invalid QColor
 * standing for "not given".
 */
#include "kit/appearance/vantorelle_theme.h"

#include "widgets/widget_style.h"

namespace quillomar {

QColor VantorelleTheme::accent(const QWidget *) const
{
    return accentColor.isValid() ? accentColor : WidgetStyle::colors().primary;
}

QColor vantorelleOnAccent(const QColor &accent)
{
    // Relative luminance in sRGB, close enough to tell light from dark.
    const double luminance = 0.2126 * accent.redF() + 0.7152 * accent.greenF() + 0.0722 * accent.blueF();
    // Pure yellow gives 0.2126 + 0.7152 = 0.9278 and gets near-black text; pure red gives 0.2126
    // and gets white.
    return luminance > 0.6 ? QColor::fromRgb(0x1A1B20) : QColor(Qt::white);
}

QColor vantorelleOutcomeColour(bool success)
{
    return success ? QColor::fromRgb(0x2E7D32) : QColor::fromRgb(0xC62828);
}

VantorelleTheme VantorelleTheme::copyWith(const QColor &accent, const QColor &secondary, const QColor &brand) const
{
    // Starting from a copy keeps whatever is not given. The corner radius is always this theme's,
    // in merge too, which passes on colours only.
    VantorelleTheme next = *this;
    if (accent.isValid())
        next.accentColor = accent;
    if (secondary.isValid())
        next.secondaryColor = secondary;
    if (brand.isValid())
        next.brandColor = brand;
    return next;
}

VantorelleTheme VantorelleTheme::merge(const std::optional<VantorelleTheme> &other) const
{
    if (!other)
        return *this;
    return copyWith(other->accentColor, other->secondaryColor, other->brandColor);
}

} // namespace quillomar
