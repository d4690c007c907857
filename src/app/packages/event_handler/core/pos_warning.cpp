#include "packages/event_handler/core/pos_warning.h"

namespace quillomar {

QString PosWarning::toString() const
{
    return std::holds_alternative<UserNotClockedIn>(value_)
               ? QStringLiteral("PosWarning.userNotClockedIn()")
               : QStringLiteral("PosWarning.noProductSelected()");
}

std::size_t PosWarning::hash() const
{
    // Variants without fields hash by their kind alone.
    return std::hash<std::size_t>{}(value_.index());
}

} // namespace quillomar
