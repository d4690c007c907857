#pragma once

#include <QString>

#include <cstddef>
#include <variant>

namespace quillomar {

namespace pos_error {
// Text for the cashier, normally a translation key (the look-up leaves an already translated
// text unchanged).
struct Message {
    QString message;
    bool operator==(const Message &) const = default;
};
} // namespace pos_error

// The payload of an error event.
using PosError = std::variant<pos_error::Message>;

// "PosError.message(message: <text>)"
QString toString(const PosError &error);
std::size_t hashOf(const PosError &error);

} // namespace quillomar
