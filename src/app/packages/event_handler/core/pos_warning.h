#pragma once

#include <QString>

#include <cstddef>
#include <variant>

namespace quillomar {

namespace pos_warning {
// Checkout attempted while the cashier may not check out.
struct UserNotClockedIn {
    bool operator==(const UserNotClockedIn &) const = default;
};
// Checkout attempted with an empty invoice.
struct NoProductSelected {
    bool operator==(const NoProductSelected &) const = default;
};
} // namespace pos_warning

// The payload of a warning event: a checkout was refused for a reason the cashier can fix.
using PosWarning = std::variant<pos_warning::UserNotClockedIn, pos_warning::NoProductSelected>;

// "PosWarning.userNotClockedIn()" or "PosWarning.noProductSelected()"
QString toString(const PosWarning &warning);
// Variants without fields hash by their kind alone.
std::size_t hashOf(const PosWarning &warning);

} // namespace quillomar
