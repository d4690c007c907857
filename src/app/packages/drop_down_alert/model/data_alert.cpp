/*
 * Turns the alert enums into fixed text made of the enum's name, a dot and the value's name.
 */
#include "packages/drop_down_alert/model/data_alert.h"

namespace quillomar {

QString toString(TypeAlert type)
{
    switch (type) {
    case TypeAlert::success:
        return QStringLiteral("TypeAlert.success");
    case TypeAlert::warning:
        return QStringLiteral("TypeAlert.warning");
    case TypeAlert::error:
        return QStringLiteral("TypeAlert.error");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QString toString(AlertPosition position)
{
    return position == AlertPosition::bottom ? QStringLiteral("AlertPosition.bottom")
                                             : QStringLiteral("AlertPosition.top");
}

} // namespace quillomar
