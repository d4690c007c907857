/*
 * Turns a checkout warning into its log text and its hash, both decided by which alternative the
 * variant holds.
 */
#include "packages/event_handler/core/pos_warning.h"

#include "runtime/overloaded.h"

#include <functional>

namespace quillomar {

QString toString(const PosWarning &warning)
{
    // There is no generic lambda, so a new warning kind does not compile until it gets its text.
    return std::visit(Overloaded{
                          [](const pos_warning::UserNotClockedIn &) { return QStringLiteral("PosWarning.userNotClockedIn()"); },
                          [](const pos_warning::NoProductSelected &) { return QStringLiteral("PosWarning.noProductSelected()"); },
                      },
                      warning);
}

std::size_t hashOf(const PosWarning &warning)
{
    return std::hash<std::size_t>{}(warning.index());
}

} // namespace quillomar
