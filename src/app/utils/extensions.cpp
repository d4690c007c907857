#include "utils/extensions.h"

namespace quillomar {

QString StringX::emptyIfNull(const std::optional<QString> &text)
{
    if (!text || *text == QLatin1String("null"))
        return QString();
    return *text;
}

QString DiscountX::discountTypeString(DiscountType type)
{
    switch (type) {
    case DiscountType::percentage:
        return QStringLiteral("percentage");
    case DiscountType::fixed:
        break;
    }
    return QStringLiteral("fixed");
}

} // namespace quillomar
