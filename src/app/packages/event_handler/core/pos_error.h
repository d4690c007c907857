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
    // The invoice whose sale or return the error concerns; empty when it concerns none. Lets a
    // dialog waiting for its own sale tell its outcome from unrelated errors.
    QString invoiceNo;
    bool operator==(const Message &) const = default;
};
} // namespace pos_error

// The payload of an error event.
using PosError = std::variant<pos_error::Message>;

// "PosError.message(message: <text>)", with ", invoiceNo: <number>" before the closing
// parenthesis when the error concerns an invoice.
QString toString(const PosError &error);
std::size_t hashOf(const PosError &error);

} // namespace quillomar
