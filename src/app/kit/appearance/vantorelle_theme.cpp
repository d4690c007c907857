#include "kit/appearance/vantorelle_theme.h"

#include "widgets/widget_style.h"

namespace quillomar {

QColor VantorelleTheme::accent(const QWidget *) const
{
    return accentColor.isValid() ? accentColor : WidgetStyle::colors().primary;
}

VantorelleTheme VantorelleTheme::copyWith(const QColor &accent, const QColor &secondary, const QColor &brand) const
{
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
