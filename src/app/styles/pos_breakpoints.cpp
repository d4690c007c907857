/*
 * Sorts a usable width into one of three layouts and gives each layout a text name.
 */
#include "styles/pos_breakpoints.h"

namespace quillomar {

PosLayout posLayoutForWidth(double usableWidth)
{
    // Both limits are exclusive: 719.5 gives phone, 720 gives tablet, 1180 gives desktop.
    if (usableWidth < 720)
        return PosLayout::phone;
    if (usableWidth < 1180)
        return PosLayout::tablet;
    return PosLayout::desktop;
}

QString toString(PosLayout layout)
{
    switch (layout) {
    case PosLayout::phone:
        return QStringLiteral("PosLayout.phone");
    case PosLayout::tablet:
        return QStringLiteral("PosLayout.tablet");
    case PosLayout::desktop:
        break;
    }
    return QStringLiteral("PosLayout.desktop");
}

} // namespace quillomar
