#include "features/sell/domain/discount_type.h"

namespace quillomar {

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
